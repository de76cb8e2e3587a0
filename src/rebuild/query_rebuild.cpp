/*
 * Rebuilds one saved query in the destination from the rows of the saved-query system table.
 * Columns are located by name when any known column name is present, and otherwise by the usual
 * Jet 3 or Jet 4 positions. Each row that belongs to the query is read twice: once as texts for
 * building SQL and once as a typed jetdb::QueryRow for storing the rows directly. Storing falls
 * back from the stored rows, to the built SQL, to an empty definition, and stops at the first form
 * the destination accepts.
 */
#include "rebuild/query_rebuild.h"

#include <optional>
#include <utility>

#include "reader/catalog.h"
#include "reader/value_render.h"

#include "reader/row_reader.h"
#include "reader/table_def.h"
#include "rebuild/destination.h"
#include "rebuild/property_copy.h"
#include "rebuild/system_tables.h"

namespace tessaly::rebuild {
namespace {

constexpr SavedQuerySlots kJet4Order{0, 1, 2, 3, 4, 5, 6, 7};
// In member order, a Jet 3 table has ObjectId in column 0 and Attribute in column 1, and it has no
// LvExtra column.
constexpr SavedQuerySlots kJet3Order{1, 5, 6, kNoSlot, 3, 4, 0, 2};

// Creates and appends one saved query through `create`; false when the
// destination refused any step. A query object left open by a refused step
// is closed first.
template <class Create>
bool store_query(DestQueryDef* query, Create&& create) {
    if (!query) return false;
    try {
        // Closes a query left open by an earlier refused attempt, so each fallback starts from a
        // closed object.
        if (query->is_open()) query->close();
        create(*query);
        query->append();
        return true;
    } catch (const jetdb::EngineError&) {
        // Only EngineError becomes false, which lets the caller try the next form; other
        // exceptions propagate.
        return false;
    }
}

}  // namespace

SavedQuerySlots saved_query_slots(const std::vector<reader::ColumnDef>& columns, bool jet4) {
    // If any of the eight names is present, the fallback passed to column_slot is kNoSlot, so a
    // missing name stays missing instead of taking a usual position.
    const bool by_name = has_any_column(columns, {"Attribute", "Expression", "Flag", "LvExtra",
                                                  "Name1", "Name2", "ObjectId", "Order"});
    const SavedQuerySlots& usual = jet4 ? kJet4Order : kJet3Order;
    auto slot = [&](std::string_view name, std::size_t usual_slot) {
        return column_slot(columns, name, by_name ? kNoSlot : usual_slot);
    };
    return {slot("Attribute", usual.attribute), slot("Expression", usual.expression),
            slot("Flag", usual.flag),           slot("LvExtra", usual.lv_extra),
            slot("Name1", usual.name1),         slot("Name2", usual.name2),
            slot("ObjectId", usual.object_id),  slot("Order", usual.order)};
}

namespace {

const reader::ColumnValue* slot_value(const std::vector<reader::ColumnValue>& values,
                                      std::size_t slot) {
    // A slot past the row's values, or a null value, counts as absent.
    if (slot >= values.size() || values[slot].null) return nullptr;
    return &values[slot];
}

std::optional<std::string> optional_text(const std::vector<reader::ColumnValue>& values,
                                         std::size_t slot) {
    const reader::ColumnValue* v = slot_value(values, slot);
    if (!v) return std::nullopt;
    // Byte values are rendered through value_text; other values are taken as their data.
    return v->is_bytes() ? reader::value_text(*v) : v->data;
}

std::optional<std::int64_t> optional_number(const std::vector<reader::ColumnValue>& values,
                                            std::size_t slot) {
    const reader::ColumnValue* v = slot_value(values, slot);
    if (!v || v->is_bytes()) return std::nullopt;
    // Byte values give no number; other values are decoded as catalog numbers.
    return static_cast<std::int64_t>(reader::decode_catalog_number(v->data));
}

// The catalog's flags and property blob of the query `name`.
std::pair<std::uint32_t, std::string> query_attributes(const PassContext& state,
                                                       reader::JetFile& file,
                                                       std::string_view name) {
    // Without a catalog, the query gets flags 0 and an empty property blob.
    if (!state.catalog) return {};
    for (const reader::CatalogObject& o : state.catalog->objects)
        if (o.type == reader::kObjectTypeQuery && o.name == name)
            return {o.flags, jet4_property_blob(file, o.properties)};
    return {};
}

}  // namespace

jetdb::QueryRow stored_query_row(const std::vector<reader::ColumnValue>& values,
                                 const SavedQuerySlots& slots) {
    jetdb::QueryRow row;
    // An absent attribute becomes 0, while an absent flag or lv_extra leaves QueryRow's default in
    // place; the casts truncate to each field's width.
    row.attribute = static_cast<std::uint8_t>(optional_number(values, slots.attribute).value_or(0));
    row.expression = optional_text(values, slots.expression);
    if (auto flag = optional_number(values, slots.flag))
        row.flag = static_cast<std::int16_t>(*flag);
    if (auto extra = optional_number(values, slots.lv_extra))
        row.lv_extra = static_cast<std::int32_t>(*extra);
    row.name1 = optional_text(values, slots.name1);
    row.name2 = optional_text(values, slots.name2);
    if (const reader::ColumnValue* order = slot_value(values, slots.order))
        row.order = order->is_bytes() ? order->data : reader::value_text(*order);
    return row;
}

SavedQueryRow saved_query_row(const std::vector<reader::ColumnValue>& values,
                              const SavedQuerySlots& slots) {
    SavedQueryRow row;
    row.attribute = slot_text(values, slots.attribute);
    row.expression = slot_text(values, slots.expression);
    row.flag = slot_text(values, slots.flag);
    row.lv_extra = slot_text(values, slots.lv_extra);
    row.name1 = slot_text(values, slots.name1);
    row.name2 = slot_text(values, slots.name2);
    row.object_id = slot_text(values, slots.object_id);
    row.order = slot_text(values, slots.order);
    return row;
}

int rebuild_query(PassContext& state, const std::shared_ptr<reader::JetFile>& file,
                  std::int32_t /*object_type*/, std::int64_t key, std::string_view name) {
    // Every path returns 1 except a stop from next_row, so an unreadable table skips the query
    // without stopping the caller.
    if (!file) return 1;
    const std::int64_t page =
        system_table_page(state.catalog, file, kSavedQueryTableName, kSavedQueryTablePage);
    // The entry carries the query's name but points at the saved-query table's page.
    reader::CatalogEntry entry{file, std::string(name), 0, page};
    std::unique_ptr<reader::TableDef> table = reader::read_table_def(entry);
    if (!table) return 1;
    if (!reader::read_columns(*table)) {
        reader::free_table_def(std::move(table), state);
        return 1;
    }
    reader::rewind_rows(*table);
    const SavedQuerySlots slots = saved_query_slots(table->columns, file->is_jet4());

    // Truncated to 32 bits for comparison with the rows' ObjectId.
    const auto query_key = static_cast<std::uint32_t>(key);
    std::vector<SavedQueryRow> rows;
    std::vector<jetdb::QueryRow> stored;
    while (true) {
        const int read = reader::next_row(*table, state);
        if (read == STOP_CODE) {
            // The table definition is freed on every exit, including a stop.
            reader::free_table_def(std::move(table), state);
            return STOP_CODE;
        }
        if (read != 1) break;
        SavedQueryRow row = saved_query_row(state.column_values, slots);
        // Rows of other queries are skipped; rows and stored stay parallel, one entry per matching
        // row.
        if (!row_belongs_to_query(row, query_key)) continue;
        rows.push_back(std::move(row));
        stored.push_back(stored_query_row(state.column_values, slots));
    }

    // With no destination, store_query returns false at once for every form, so nothing is
    // written.
    DestQueryDef* query = state.destination ? state.destination->destQueryDef : nullptr;
    const auto [flags, properties] = query_attributes(state, *file, name);
    const std::string sql = build_query_text(rows);
    // Short-circuit order: the stored rows are tried only when some were found, then the SQL text,
    // then an empty definition.
    const bool done =
        (!stored.empty() &&
         store_query(query, [&](DestQueryDef& q) { q.create(name, stored, flags, properties); })) ||
        store_query(query, [&](DestQueryDef& q) { q.create(name, sql); }) ||
        store_query(query, [&](DestQueryDef& q) { q.create(name); });
    (void)done;  // every path is tried; a query refused three times is passed over

    reader::free_table_def(std::move(table), state);
    if (query) {
        // A refusal to close is swallowed so that the pass still returns 1.
        try {
            if (query->is_open()) query->close();
        } catch (const jetdb::EngineError&) {
        }
    }
    return 1;
}

}  // namespace tessaly::rebuild
