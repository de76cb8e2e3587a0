/*
 * Recreates the source's relationships from the relationship system table. rebuild_relationships
 * opens the table, maps its columns with relationship_slots, and converts each row that next_row
 * leaves in state.column_values through relationship_row. group_relationships then merges rows of
 * one name into multi-field relationships. Each relationship is offered to the destination up to
 * three times through try_relation, with the property blob from relationship_properties. A stop
 * confirmed during reading means no relationship is created.
 */
#include "rebuild/relationship_rebuild.h"

#include <algorithm>
#include <limits>

#include "reader/catalog.h"
#include "reader/row_reader.h"
#include "reader/table_def.h"
#include "rebuild/destination.h"
#include "rebuild/property_copy.h"
#include "rebuild/system_tables.h"

namespace tessaly::rebuild {
namespace {

// Column positions in the struct's field order (attributes, foreign_field, foreign_table, field,
// table, name, pair_index): Jet 4 has grbit at 1 and szRelationship at 7, Jet 3 has szRelationship
// at 0.
constexpr RelationshipSlots kJet4Order{1, 3, 4, 5, 6, 7, 2};
constexpr RelationshipSlots kJet3Order{1, 5, 4, 7, 6, 0, 3};
// The flags a fallback without enforcement keeps: one-to-one and join kind.
constexpr std::int32_t kKeptWithoutEnforcement = 0x1 | 0x01000000 | 0x02000000;

std::int32_t to_attributes(const std::string& text) {
    // A value outside the int32 range gives 0 instead of a truncated value.
    const std::int64_t v = static_cast<std::int64_t>(reader::decode_catalog_number(text));
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(v);
}

bool try_relation(DestDatabase* database, const std::string& name, const Relationship& r,
                  std::int32_t attributes, const std::string& properties) {
    if (!database) return false;
    // Only an EngineError counts as a refusal and returns false, so the caller can try the next
    // form; a null database also gives false.
    try {
        database->create_relation(name, r.table, r.foreign_table, attributes, r.fields,
                                  r.foreign_fields, properties);
        return true;
    } catch (const jetdb::EngineError&) {
        return false;
    }
}

// The property blob the catalog holds for the relationship `name`.
std::string relationship_properties(const PassContext& state, reader::JetFile& file,
                                    const std::string& name) {
    if (!state.catalog) return {};
    // The first relationship-type catalog object with exactly this name supplies the blob; with no
    // catalog or no match the blob is empty.
    for (const reader::CatalogObject& o : state.catalog->objects)
        if (o.type == reader::kObjectTypeRelationship && o.name == name)
            return jet4_property_blob(file, o.properties);
    return {};
}

}  // namespace

RelationshipSlots relationship_slots(const std::vector<reader::ColumnDef>& columns, bool jet4) {
    // When any of the names is found, columns are matched by name alone and a missing one gets
    // kNoSlot; only when none is found do the usual positions apply.
    const bool by_name =
        has_any_column(columns, {"grbit", "szColumn", "szObject", "szReferencedColumn",
                                 "szReferencedObject", "szRelationship", "icolumn"});
    const RelationshipSlots& usual = jet4 ? kJet4Order : kJet3Order;
    auto slot = [&](std::string_view name, std::size_t usual_slot) {
        return column_slot(columns, name, by_name ? kNoSlot : usual_slot);
    };
    return {slot("grbit", usual.attributes),         slot("szColumn", usual.foreign_field),
            slot("szObject", usual.foreign_table),   slot("szReferencedColumn", usual.field),
            slot("szReferencedObject", usual.table), slot("szRelationship", usual.name),
            slot("icolumn", usual.pair_index)};
}

RelationshipRow relationship_row(const std::vector<reader::ColumnValue>& values,
                                 const RelationshipSlots& slots) {
    RelationshipRow row;
    row.attributes = to_attributes(slot_text(values, slots.attributes));
    row.foreign_field = slot_text(values, slots.foreign_field);
    row.foreign_table = slot_text(values, slots.foreign_table);
    row.field = slot_text(values, slots.field);
    row.table = slot_text(values, slots.table);
    row.name = slot_text(values, slots.name);
    row.pair_index = to_attributes(slot_text(values, slots.pair_index));
    return row;
}

std::vector<Relationship> group_relationships(const std::vector<RelationshipRow>& rows) {
    std::vector<Relationship> out;
    std::vector<std::vector<const RelationshipRow*>> members;
    for (const RelationshipRow& row : rows) {
        // Linear search keeps names in first-seen order; members, parallel to out, gathers
        // pointers into rows for each group.
        auto at = std::find_if(out.begin(), out.end(),
                               [&](const Relationship& r) { return r.name == row.name; });
        if (at == out.end()) {
            // Tables and attributes come from the group's first row; later rows add only their
            // field pairs.
            out.push_back({row.name, row.attributes, row.table, row.foreign_table, {}, {}});
            members.emplace_back();
            at = out.end() - 1;
        }
        members[static_cast<std::size_t>(at - out.begin())].push_back(&row);
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Stable, so equal pair indexes keep read order; e.g. rows of R with pair index 1 (field
        // B) then 0 (field A) give fields [A, B].
        std::stable_sort(members[i].begin(), members[i].end(),
                         [](const RelationshipRow* a, const RelationshipRow* b) {
                             return a->pair_index < b->pair_index;
                         });
        for (const RelationshipRow* row : members[i]) {
            out[i].fields.push_back(row->field);
            out[i].foreign_fields.push_back(row->foreign_field);
        }
    }
    return out;
}

int rebuild_relationships(PassContext& state, const std::shared_ptr<reader::JetFile>& file) {
    if (!file) return 1;
    // The page the catalog names, else kRelationshipTablePage.
    const std::int64_t page =
        system_table_page(state.catalog, file, kRelationshipTableName, kRelationshipTablePage);
    reader::CatalogEntry entry{file, std::string(kRelationshipTableName), 0, page};
    std::unique_ptr<reader::TableDef> table = reader::read_table_def(entry);
    if (!table) return 1;
    // Each early exit after the definition is read releases it through free_table_def.
    if (table->row_count == 0 || !reader::read_columns(*table)) {
        reader::free_table_def(std::move(table), state);
        return 1;
    }
    reader::rewind_rows(*table);
    const RelationshipSlots slots = relationship_slots(table->columns, file->is_jet4());

    std::vector<RelationshipRow> rows;
    int result = 1;
    while (true) {
        // state.column_values is overwritten by the next call, so each row is converted at once.
        const int read = reader::next_row(*table, state);
        if (read == STOP_CODE) {
            result = STOP_CODE;
            break;
        }
        // Any result other than 1 or STOP_CODE ends the table.
        if (read != 1) break;
        rows.push_back(relationship_row(state.column_values, slots));
    }
    DestDatabase* database = state.destination ? state.destination->destDatabase : nullptr;
    for (const Relationship& r :
         result == STOP_CODE ? std::vector<Relationship>{} : group_relationships(rows)) {
        const std::string properties = relationship_properties(state, *file, r.name);
        const std::int32_t unenforced =
            kRelationNotEnforced | (r.attributes & kKeptWithoutEnforcement);
        // The first name joins the two table names with no separator: "Customers" and "Orders"
        // give "CustomersOrders".
        if (try_relation(database, r.table + r.foreign_table, r, r.attributes, properties))
            continue;
        if (try_relation(database, r.name, r, r.attributes, properties)) continue;
        // Skipped when the attributes already equal the unenforced set, as it would repeat the
        // second attempt.
        if (r.attributes != unenforced) try_relation(database, r.name, r, unenforced, properties);
    }
    reader::free_table_def(std::move(table), state);
    return result;
}

}  // namespace tessaly::rebuild
