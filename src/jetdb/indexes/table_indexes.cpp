/*
 * Builds, checks and records index keys for a table's rows, and adds new indexes to a table. A row
 * insert calls build_row_keys, then check_row_keys, then add_row_keys. The first lays every index
 * key of the row end to end in one RowKeys buffer and starts loading the unique key sets' memory;
 * the second may throw before anything changes; the third appends the entries. create_index
 * indexes the rows already stored through index_stored_rows, which applies the same null and
 * duplicate rules, and changes the table definition only after that scan succeeds.
 */
#include "jetdb/indexes/table_indexes.h"

#include <cstdio>
#include <string_view>

#include "jetdb/engine_error.h"
#include "jetdb/indexes/index_key.h"
#include "jetdb/indexes/index_page_format.h"
#include "jetdb/tables/row_format.h"
#include "jetdb/text/name_fold.h"
#include "jetdb/text/text_codec.h"

namespace tessaly::jetdb {

using namespace layout;

namespace {

const char* const kDuplicateMessage =
    "The changes you requested to the table were not successful because they would create "
    "duplicate values in the index, primary key, or relationship.";
const char* const kNullMessage = "Index or primary key cannot contain a Null value.";

// Returns the column's index in def.columns() for a column number, or -1 when no column has it.
int position_of(const TableDefinition& def, std::uint16_t number) {
    const auto& columns = def.columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].number == number) return static_cast<int>(i);
    return -1;
}

// Appends the key of one row for one real index to `key`;
// `any_null`/`all_null` describe its columns.
void append_row_key(std::vector<std::uint8_t>& key, const TableDefinition& def,
                    const RealIndex& index, const std::vector<FieldValue>& values, bool& any_null,
                    bool& all_null) {
    // Flags are reset here, so callers need not initialise them; with zero columns all_null would
    // stay true.
    any_null = false;
    all_null = true;
    for (const IndexColumn& ic : index.columns) {
        const int pos = position_of(def, ic.column);
        if (pos < 0) throw EngineError("Internal error: index on a missing column");
        const Column& c = def.columns()[static_cast<std::size_t>(pos)];
        const FieldValue& v = values[static_cast<std::size_t>(pos)];
        // A Boolean column never counts as null, so a Boolean-only key can never trip the Required
        // or IgnoreNulls rules.
        const bool is_null = v.is_null && c.spec.type != ColumnType::Boolean;
        any_null = any_null || is_null;
        all_null = all_null && is_null;
        append_index_key(key, c.spec, v, ic.ascending);
    }
}

// The name the engine gives an index created without one.
std::string generated_index_name(std::uint64_t seed) {
    // A mix of the seed spread over the three groups of the engine's pattern.
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    char name[32];
    // At most 6 + 8 + 1 + 4 + 1 + 4 = 24 characters plus the terminator, so the 32-byte buffer
    // never truncates.
    std::snprintf(name, sizeof name, "Index_%08X_%04X_%04X", static_cast<unsigned>(x >> 32),
                  static_cast<unsigned>((x >> 16) & 0xFFFF), static_cast<unsigned>(x & 0xFFFF));
    return name;
}

}  // namespace

void build_row_keys(TableStore& table, const std::vector<FieldValue>& values, RowKeys& keys) {
    const TableDefinition& def = table.definition();
    const auto& real = def.real_indexes();
    auto& states = table.indexes();
    // Resizing states keeps every real index's state present before unique_keys_of reads it.
    states.resize(real.size());
    keys.bytes_.clear();
    keys.slots_.assign(real.size(), RowKeys::Slot{});
    // Every key, starting the loads of what the unique indexes' checks read.
    for (std::size_t k = 0; k < real.size(); ++k) {
        RowKeys::Slot& slot = keys.slots_[k];
        // Each key is the byte range [offset, offset + size) of the shared buffer, so the keys
        // stay valid only until the next build.
        slot.offset = keys.bytes_.size();
        append_row_key(keys.bytes_, def, real[k], values, slot.any_null, slot.all_null);
        slot.size = keys.bytes_.size() - slot.offset;
        if (real[k].flags & kIndexFlagUnique) {
            slot.hash = KeySet::hash_of(keys.key(k));
            // Starts loading the filter block that check_row_keys' contains() reads shortly after,
            // so the check does not wait on memory.
            unique_keys_of(states[k]).prefetch(slot.hash);
        }
    }
}

void check_row_keys(TableStore& table, RowKeys& keys) {
    const auto& real = table.definition().real_indexes();
    auto& states = table.indexes();
    for (std::size_t k = 0; k < real.size(); ++k) {
        RowKeys::Slot& slot = keys.slots_[k];
        // Required is checked before IgnoreNulls, so a Required index rejects a key with a null
        // even when all its columns are null.
        if ((real[k].flags & kIndexFlagRequired) && slot.any_null) throw EngineError(kNullMessage);
        // Skipped slots keep present false from the reset in build_row_keys and get no entry.
        if ((real[k].flags & kIndexFlagIgnoreNulls) && slot.all_null) continue;
        slot.present = true;
        // Keys with any null column skip the duplicate check, so a unique index may hold many of
        // them.
        if ((real[k].flags & kIndexFlagUnique) && !slot.any_null &&
            unique_keys_of(states[k]).contains(keys.key(k), slot.hash, states[k].entries))
            throw EngineError(kDuplicateMessage);
    }
}

void add_row_keys(TableStore& table, const RowKeys& keys, std::uint32_t row_pointer) {
    const auto& real = table.definition().real_indexes();
    auto& states = table.indexes();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (!keys.has(k)) continue;
        IndexState& state = states[k];
        // Splits the row pointer into its upper 24 bits and its low byte: 0x00012A03 gives 0x12A
        // and 0x03.
        state.entries.add(keys.key(k), row_pointer >> 8,
                          static_cast<std::uint8_t>(row_pointer & 0xFF));
        // Any appended entry drops the write-order flag and clears the layout built for it.
        if (state.in_write_order) {
            state.in_write_order = false;
            state.layout = {};
        }
        // The key set lists the entry just appended, at position size() - 1, reusing the hash from
        // build_row_keys.
        if (real[k].flags & kIndexFlagUnique)
            unique_keys_of(state).insert(static_cast<std::uint32_t>(state.entries.size() - 1),
                                         keys.slots_[k].hash, state.entries);
    }
}

IndexState index_stored_rows(const TableStore& table, PageFile& file, const RealIndex& real,
                             std::uint64_t& bytes) {
    const TableDefinition& def = table.definition();
    IndexState state;
    std::vector<FieldValue> values;
    std::vector<std::uint8_t> key;
    table.for_each_row(file, [&](std::span<const std::uint8_t> row, std::uint32_t pointer) {
        decode_row(def, row, values);
        bool any_null = false, all_null = false;
        key.clear();
        append_row_key(key, def, real, values, any_null, all_null);
        if ((real.flags & kIndexFlagRequired) && any_null) throw EngineError(kNullMessage);
        if ((real.flags & kIndexFlagIgnoreNulls) && all_null) return;
        // Counts each entry's key bytes plus its row pointer; the total is returned by
        // create_index.
        bytes += key.size() + index_page::kRowPointerSize;
        const bool check = (real.flags & kIndexFlagUnique) && !any_null;
        // The lookup comes before the add, so a row is compared only with earlier rows, and the
        // first repeat throws.
        if (check && state.unique_keys.contains(key, state.entries))
            throw EngineError(kDuplicateMessage);
        state.entries.add(key, pointer >> 8, static_cast<std::uint8_t>(pointer & 0xFF));
        if (check)
            state.unique_keys.insert(static_cast<std::uint32_t>(state.entries.size() - 1),
                                     state.entries);
    });
    return state;
}

bool unique_index_has(const TableStore& table, std::size_t real_index,
                      const std::vector<std::uint8_t>& key) {
    const auto& states = table.indexes();
    // An out-of-range real index gives false rather than a lookup.
    return real_index < states.size() &&
           unique_keys_of(states[real_index]).contains(key, states[real_index].entries);
}

std::uint64_t create_index(TableStore& table, PageFile& file, const CreateIndexStmt& s,
                           std::uint64_t name_seed) {
    TableDefinition& def = table.definition();
    // Columns.
    RealIndex real;
    real.flags = kIndexFlagAlways;
    if (s.unique || s.primary) real.flags |= kIndexFlagUnique;
    if (s.disallow_null || s.primary) real.flags |= kIndexFlagRequired;
    if (s.ignore_null) real.flags |= kIndexFlagIgnoreNulls;
    for (const IndexColumnRef& ref : s.columns) {
        const int pos = def.find_column(ref.name);
        if (pos < 0) throw EngineError("Field '" + ref.name + "' not found in table.");
        const Column& c = def.columns()[static_cast<std::size_t>(pos)];
        if (c.is_long_value())
            throw EngineError("Cannot create an index on the memo or OLE field '" + ref.name +
                              "'.");
        real.columns.push_back({c.number, ref.ascending});
    }
    // Rejects both an empty column list and more columns than a real index has slots for.
    if (real.columns.empty() || real.columns.size() > kRealIndexColumnSlots)
        throw EngineError("Invalid number of fields in an index.");
    // Name, uniqueness of the name and of the primary key, index count.
    std::string name = s.name;
    if (name.empty()) name = generated_index_name(name_seed);
    check_object_name(name);
    for (const LogicalIndex& li : def.logical_indexes()) {
        // Names are compared after folding, so names that differ only in ways fold_name removes
        // clash.
        if (fold_name(utf16_to_utf8(li.name)) == fold_name(name))
            throw EngineError("Index '" + name + "' already exists.");
        if (s.primary && li.kind == kLogicalIndexKindPrimary)
            throw EngineError("Table already has a primary key.");
    }
    if (def.logical_indexes().size() >= kMaxTableIndexes)
        throw EngineError("Cannot create more indexes on this table.");

    // Entries for the rows already stored, checked like new rows.
    std::uint64_t bytes = 0;
    // Rows are indexed before the definition changes, so a null or duplicate error leaves the
    // table's indexes as they were.
    IndexState state = index_stored_rows(table, file, real, bytes);

    LogicalIndex logical;
    logical.name = utf8_to_utf16(name);
    // Taken before the push_backs, these are the positions the new logical and real index get.
    logical.number = static_cast<std::uint32_t>(def.logical_indexes().size());
    logical.real_index = static_cast<std::uint32_t>(def.real_indexes().size());
    logical.kind = s.primary ? kLogicalIndexKindPrimary : kLogicalIndexKindPlain;
    def.real_indexes().push_back(real);
    def.logical_indexes().push_back(logical);
    table.indexes().resize(def.real_indexes().size());
    // The new state goes at the back, matching the real index just appended.
    table.indexes().back() = std::move(state);
    return bytes;
}

}  // namespace tessaly::jetdb
