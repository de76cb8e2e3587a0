// Relationships: MSysRelationships rows, the catalog row of type 8, and for
// an enforced relationship the foreign-key logical indexes on both tables.
#include <algorithm>

#include "jetdb/database.h"
#include "jetdb/database_state.h"
#include "jetdb/indexes/index_key.h"
#include "jetdb/indexes/table_indexes.h"
#include "jetdb/sql/ddl.h"
#include "jetdb/tables/row_format.h"
#include "jetdb/text/name_fold.h"
#include "jetdb/text/text_codec.h"
#include "jetdb/values/field_builders.h"

namespace tessaly::jetdb {

using namespace layout;

namespace {

// The most column pairs a relationship has (the columns of one index).
constexpr std::size_t kMaxRelationColumns = 10;
// Logical-index cascade bytes of a foreign key.
constexpr std::uint8_t kCascadeNone = 0;
// Creates a named relationship between a primary and a foreign user table over one to ten column
// pairs. All validation and the room reservation happen before any change. For an enforced
// relationship, it needs a unique index over the primary columns and checks every stored foreign
// row against that index. It then adds a pair of foreign-kind logical indexes that point at each
// other, reusing or building a real index on the foreign side, and records a foreign-key entry on
// the foreign table. Every relationship, enforced or not, then gets a catalog entry, two
// permission rows and one MSysRelationships row per column pair.
constexpr std::uint8_t kCascadeYes = 1;
constexpr std::uint8_t kCascadeSetNull = 2;
// The primary side's logical index is named ".r" and a letter: 'A' plus its number.
constexpr char kPrimarySideNamePrefix[] = ".r";
// Permissions of a new relationship: the creator's rights for the default
// user, and what the Relationships container grants the Users group.
constexpr std::uint32_t kRelationshipUsersRights = kRightsFull;

// Position of a table in state.tables. Throws for unknown names and for any position below
// kUserTablesStart.
std::size_t user_table(const DatabaseState& state, std::string_view name) {
    const int i = state.find_table(name);
    if (i < 0 || static_cast<std::size_t>(i) < DatabaseState::kUserTablesStart)
        throw EngineError(
            "The Microsoft Jet database engine cannot find the input table or query '" +
            std::string(name) + "'.");
    return static_cast<std::size_t>(i);
}

// Position of the named column in def. Throws when it is absent.
std::size_t column_of(const TableDefinition& def, std::string_view name) {
    const int pos = def.find_column(name);
    if (pos < 0) throw EngineError("Field '" + std::string(name) + "' not found in table.");
    return static_cast<std::size_t>(pos);
}

// Position of the real index over exactly `columns` (column numbers, in
// that order), or -1; with `unique_only`, only unique ones count.
int index_over(const TableDefinition& def, const std::vector<std::uint16_t>& columns,
               bool unique_only) {
    // Column order matters here: an index on (B, A) does not match columns (A, B).
    const auto& real = def.real_indexes();
    for (std::size_t k = 0; k < real.size(); ++k) {
        if (real[k].columns.size() != columns.size()) continue;
        if (unique_only && !(real[k].flags & kIndexFlagUnique)) continue;
        bool same = true;
        for (std::size_t i = 0; i < columns.size(); ++i)
            same = same && real[k].columns[i].column == columns[i];
        if (same) return static_cast<int>(k);
    }
    return -1;
}

// Position of a unique real index over the set `columns` (column numbers, in
// any order), or -1.
int unique_index_over_set(const TableDefinition& def, const std::vector<std::uint16_t>& columns) {
    // Set match: with equal sizes, every requested column must appear somewhere in the index, so
    // (B, A) matches a unique index on (A, B).
    const auto& real = def.real_indexes();
    for (std::size_t k = 0; k < real.size(); ++k) {
        if (!(real[k].flags & kIndexFlagUnique) || real[k].columns.size() != columns.size())
            continue;
        const bool same = std::all_of(columns.begin(), columns.end(), [&](std::uint16_t c) {
            return std::any_of(real[k].columns.begin(), real[k].columns.end(),
                               [&](const IndexColumn& ic) { return ic.column == c; });
        });
        if (same) return static_cast<int>(k);
    }
    return -1;
}

std::string primary_side_name(std::uint32_t number) {
    // Number 0 gives ".rA" and 2 gives ".rC". From 26 on the letters repeat, so 27 gives ".rB".
    return std::string(kPrimarySideNamePrefix) + static_cast<char>('A' + number % 26);
}

}  // namespace

void Database::create_relation(std::string_view name, std::string_view table,
                               std::string_view foreign_table, std::int32_t attributes,
                               std::string_view field, std::string_view foreign_field) {
    // Single-pair form, wrapped into one-element lists for the general overload.
    const std::vector<std::string> fields{std::string(field)};
    const std::vector<std::string> foreign_fields{std::string(foreign_field)};
    create_relation(name, table, foreign_table, attributes, fields, foreign_fields);
}

void Database::create_relation(std::string_view name, std::string_view table,
                               std::string_view foreign_table, std::int32_t attributes,
                               const std::vector<std::string>& fields,
                               const std::vector<std::string>& foreign_fields,
                               std::string_view properties) {
    guarded([&] {
        if (!state_) throw EngineError("The database is not open.");
        DatabaseState& state = *state_;
        check_object_name(name);
        const auto key = fold_name(name);
        // Relationship names are compared after folding, so two names that fold to the same key
        // collide.
        if (std::find(state.relation_keys.begin(), state.relation_keys.end(), key) !=
            state.relation_keys.end())
            throw EngineError("Relationship '" + std::string(name) + "' already exists.");
        // Both lists must be non-empty, of equal length and at most kMaxRelationColumns long.
        if (fields.empty() || fields.size() != foreign_fields.size() ||
            fields.size() > kMaxRelationColumns)
            throw EngineError(
                "Relationship must be on the same number of fields with the same data types.");
        if (!properties.empty() && !properties.starts_with(kPropertyBlobPrefix))
            throw EngineError("Invalid property data for relationship '" + std::string(name) +
                              "'.");
        // Both names may resolve to the same table, giving a self-relationship. The pi == fi
        // checks below handle that case.
        const std::size_t pi = user_table(state, table), fi = user_table(state, foreign_table);
        TableStore& primary = *state.tables[pi];
        TableStore& foreign = *state.tables[fi];
        const bool enforced = (attributes & kRelationNotEnforced) == 0;
        std::vector<std::size_t> pcs, fcs;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            pcs.push_back(column_of(primary.definition(), fields[i]));
            fcs.push_back(column_of(foreign.definition(), foreign_fields[i]));
            // Pairs are matched by position: fields[i] goes with foreign_fields[i]. Long-value
            // columns are refused whether or not the relationship is enforced.
            const Column& pcol = primary.definition().columns()[pcs.back()];
            const Column& fcol = foreign.definition().columns()[fcs.back()];
            // Only an enforced relationship needs its pairs to match in type.
            if ((enforced && pcol.spec.type != fcol.spec.type) || pcol.is_long_value() ||
                fcol.is_long_value())
                throw EngineError(
                    "Relationship must be on the same number of fields with the same data "
                    "types.");
        }
        // Reserves four units plus one per full page of property data before anything is written.
        // For example, 2.5 pages of properties reserve 6.
        state.require_room(4 + static_cast<std::uint32_t>(properties.size() / kPageSize));

        if (enforced) {
            std::vector<std::uint16_t> pnumbers;
            for (std::size_t pc : pcs)
                pnumbers.push_back(primary.definition().columns()[pc].number);
            // The primary columns may be given in any order, since only a set match is required.
            const int pk = unique_index_over_set(primary.definition(), pnumbers);
            if (pk < 0)
                throw EngineError(
                    "No unique index found for the referenced field of the primary table.");
            const RealIndex& pindex =
                primary.definition().real_indexes()[static_cast<std::size_t>(pk)];
            // The foreign columns in the order of the primary index's columns.
            std::vector<std::size_t> ordered;
            std::vector<std::uint16_t> fnumbers;
            // The foreign columns are reordered to follow the primary index. For fields (B, A)
            // with an index on (A, B), ordered holds the foreign partner of A, then that of B.
            // Because pk came from the set match, each index column is found in pnumbers.
            for (const IndexColumn& ic : pindex.columns) {
                const auto at = std::find(pnumbers.begin(), pnumbers.end(), ic.column);
                const std::size_t fc = fcs[static_cast<std::size_t>(at - pnumbers.begin())];
                ordered.push_back(fc);
                fnumbers.push_back(foreign.definition().columns()[fc].number);
            }
            // Stored rows of the foreign table must refer to existing keys.
            std::vector<FieldValue> values;
            // This scan runs before any index is added or accounting changes, so a violating row
            // throws with the table definitions untouched.
            foreign.for_each_row(
                *state.file, [&](std::span<const std::uint8_t> row, std::uint32_t) {
                    decode_row(foreign.definition(), row, values);
                    // A row with any null foreign column is skipped, since it refers to no key.
                    if (std::any_of(ordered.begin(), ordered.end(),
                                    [&](std::size_t c) { return values[c].is_null; }))
                        return;
                    std::vector<std::uint8_t> k;
                    // The key is built in the primary index's column order and direction, with
                    // each value taken from its paired foreign column, so it matches that index's
                    // entries.
                    for (std::size_t i = 0; i < ordered.size(); ++i)
                        for (const Column& c : primary.definition().columns())
                            if (c.number == pindex.columns[i].column)
                                append_index_key(k, c.spec, values[ordered[i]],
                                                 pindex.columns[i].ascending);
                    if (!unique_index_has(primary, static_cast<std::size_t>(pk), k))
                        throw EngineError("Data in the table '" + std::string(foreign_table) +
                                          "' violates referential integrity rules.");
                });
            // A self-relationship adds both logical indexes to one table, so it needs two free
            // slots there rather than one.
            if (primary.definition().logical_indexes().size() >= kMaxTableIndexes ||
                foreign.definition().logical_indexes().size() + (pi == fi ? 1 : 0) >=
                    kMaxTableIndexes)
                throw EngineError("Cannot create more indexes on this table.");

            // The foreign side reuses a real index over its columns, or gets a
            // new one (its entries gathered before anything changes).
            int freal = index_over(foreign.definition(), fnumbers, false);
            RealIndex new_index;
            IndexState new_entries;
            std::uint64_t new_bytes = 0;
            // Entries for a new real index are gathered before any accounting or definition
            // change, so a failure here leaves both tables as they were.
            if (freal < 0) {
                new_index.flags = kIndexFlagAlways;
                for (std::uint16_t n : fnumbers)
                    new_index.columns.push_back({n, true});
                new_entries = index_stored_rows(foreign, *state.file, new_index, new_bytes);
            }
            // Each definition's size is taken out of the accounting here and added back after the
            // indexes are appended. A table shared by both sides is counted once.
            state.account(foreign.definition(), -1);
            if (pi != fi) state.account(primary.definition(), -1);
            if (freal < 0) {
                foreign.definition().real_indexes().push_back(new_index);
                // The gathered entries go into the slot at the new real index's position.
                foreign.indexes().resize(foreign.definition().real_indexes().size());
                foreign.indexes().back() = std::move(new_entries);
                state.index_bytes += new_bytes;
                freal = static_cast<int>(foreign.definition().real_indexes().size() - 1);
            }
            const std::uint8_t cascade_update =
                (attributes & kRelationCascadeUpdates) ? kCascadeYes : kCascadeNone;
            // Cascade-deletes wins over cascade-to-null when both bits are set. Both logical
            // indexes carry the same two cascade bytes.
            const std::uint8_t cascade_delete = (attributes & kRelationCascadeDeletes) ? kCascadeYes
                                                : (attributes & kRelationCascadeToNull)
                                                    ? kCascadeSetNull
                                                    : kCascadeNone;
            LogicalIndex pside, fside;
            // Each side's number is its position in its table's logical-index list. On a
            // self-relationship with 3 existing indexes, the primary side is 3 (".rD") and the
            // foreign side is 4.
            pside.number =
                static_cast<std::uint32_t>(primary.definition().logical_indexes().size());
            fside.number =
                pi == fi
                    ? pside.number + 1
                    : static_cast<std::uint32_t>(foreign.definition().logical_indexes().size());
            // The primary side gets the generated name, and the foreign side gets the
            // relationship's own name.
            pside.name = utf8_to_utf16(primary_side_name(pside.number));
            pside.real_index = static_cast<std::uint32_t>(pk);
            pside.kind = kLogicalIndexKindForeign;
            pside.side = 1;
            // Each side stores the other side's index number and table definition page, linking
            // the pair.
            pside.other_index = static_cast<std::int32_t>(fside.number);
            pside.other_table = foreign.tdef_page();
            fside.name = utf8_to_utf16(name);
            fside.real_index = static_cast<std::uint32_t>(freal);
            fside.kind = kLogicalIndexKindForeign;
            fside.side = 2;
            fside.other_index = static_cast<std::int32_t>(pside.number);
            fside.other_table = primary.tdef_page();
            for (LogicalIndex* li : {&pside, &fside}) {
                li->cascade_update = cascade_update;
                li->cascade_delete = cascade_delete;
            }
            primary.definition().logical_indexes().push_back(pside);
            foreign.definition().logical_indexes().push_back(fside);
            // Records the ordered foreign columns, the primary table position, its unique index
            // and the primary table name as given.
            foreign.foreign_keys.push_back(
                {ordered, pi, static_cast<std::size_t>(pk), std::string(table)});
            state.account(foreign.definition(), +1);
            if (pi != fi) state.account(primary.definition(), +1);
        }

        // From here on the steps run for unenforced relationships too.
        const std::uint32_t id = state.next_document_id++;
        state.relation_keys.push_back(key);
        state.add_catalog_entry(
            id, kRelationshipsContainerId, utf8_to_utf16(name), kObjectTypeRelationship, 0,
            Account::Admin,
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(properties.data()),
                                          properties.size()));
        // Admin gets the creator's default rights and Users gets kRelationshipUsersRights.
        state.add_aces({{id, Account::Admin, kRightsCreatorDefault, false},
                        {id, Account::Users, kRelationshipUsersRights, false}});
        TableStore& rel = state.system_table(SystemTable::Relationships);
        namespace r = msys_relationships;
        // One row per pair, each with the pair count in ccolumn and its position in icolumn. A
        // two-pair relationship writes icolumn 0 and 1, both with ccolumn 2. Table and column
        // names come from the definitions, not from the strings passed in.
        for (std::size_t i = 0; i < pcs.size(); ++i) {
            std::vector<FieldValue> row(rel.definition().columns().size());
            row[r::szRelationship] = field_text(utf8_to_utf16(name));
            row[r::grbit] = field_int32(attributes);
            row[r::ccolumn] = field_int32(static_cast<std::int32_t>(pcs.size()));
            row[r::icolumn] = field_int32(static_cast<std::int32_t>(i));
            row[r::szObject] = field_text(foreign.definition().name());
            row[r::szColumn] = field_text(foreign.definition().columns()[fcs[i]].name);
            row[r::szReferencedObject] = field_text(primary.definition().name());
            row[r::szReferencedColumn] = field_text(primary.definition().columns()[pcs[i]].name);
            state.insert_row(rel, row);
        }
    });
}

}  // namespace tessaly::jetdb
