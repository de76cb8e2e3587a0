// Storing rows: encoding values, long values, index entries, and keeping the
// file within its size limit.
#include <algorithm>

#include "common/le.h"
#include "jetdb/database_state.h"
#include "jetdb/indexes/index_key.h"
#include "jetdb/indexes/index_page_format.h"
#include "jetdb/indexes/table_indexes.h"
#include "jetdb/tables/row_format.h"
#include "jetdb/text/name_fold.h"
#include "jetdb/text/text_codec.h"
#include "jetdb/values/field_builders.h"

namespace tessaly::jetdb {

using namespace layout;

namespace {

// Map rows that fit on one map page.
constexpr std::uint32_t kMapRowsPerPage =
    (kPageSize - kDataRowTableOffset) / (kMapRowSize + kDataRowOffsetSize);
// Bitmap pages a reference-form global map may need at most.
constexpr std::uint32_t kGlobalMapReserve = kReferenceMapSlots;
// Pages kept back for rounding in the estimates.
constexpr std::uint32_t kReserveSlack = 8;

struct PendingLongValue {
    std::size_t column = 0;
    std::vector<std::uint8_t> data;
    LongValueKind kind = LongValueKind::Inline;
};

std::uint32_t map_row_count(const TableDefinition& def) {
    std::uint32_t n = 2 + static_cast<std::uint32_t>(def.real_indexes().size());
    for (const auto& c : def.columns())
        if (c.is_long_value()) n += 2;
    return n;
}

// True when text stored in column `c` is compressed where it can be.
bool compresses(const Column& c) {
    return !c.is_fixed() && (c.ext_flags & kColumnExtCompressedUnicode);
}

// True when text value `v` came in the compressed form column `c` stores
// (field_value.h): it is stored as it came, not encoded again.
bool stored_as_given(const Column& c, const FieldValue& v) {
    return compresses(c) && !v.bytes.empty();
}

std::uint32_t capped(std::size_t pages) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(pages, kReferenceMapSlots));
}

}  // namespace

int DatabaseState::find_table(std::string_view name) const {
    const auto folded = fold_name(name);
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (tables[i]->definition().key() == folded) return static_cast<int>(i);
    return -1;
}

bool DatabaseState::name_in_use(std::string_view name) const {
    if (find_table(name) >= 0) return true;
    const auto folded = fold_name(name);
    return std::find(query_keys.begin(), query_keys.end(), folded) != query_keys.end();
}

void DatabaseState::account(const TableDefinition& def, int sign) {
    const auto apply = [sign](std::uint32_t& total, std::size_t amount) {
        total = sign > 0 ? total + static_cast<std::uint32_t>(amount)
                         : total - static_cast<std::uint32_t>(amount);
    };
    apply(map_rows, map_row_count(def));
    apply(real_index_count, def.real_indexes().size());
    apply(tdef_extra_pages, tdef_page_count(def.encoded_size()) - 1);
}

std::uint64_t DatabaseState::close_reserve(bool quick) const {
    // Index pages: leaves are at least half full, and the node levels above
    // them take fewer pages than the leaves; a map of one page stays inline.
    constexpr std::size_t kLeafCapacity = index_page::kEntryCapacity;
    const std::size_t leaf_room =
        std::max(kLeafCapacity / 2, kLeafCapacity - std::min(index_entry_max, kLeafCapacity));
    const std::uint64_t leaf_pages = (index_bytes + leaf_room - 1) / leaf_room;
    const std::uint64_t index_pages = 2 * leaf_pages + real_index_count;
    const std::uint64_t index_map_pages = std::min<std::uint64_t>(
        2 * leaf_pages, std::uint64_t{kReferenceMapSlots} * real_index_count);
    std::uint64_t map_pages = std::uint64_t{kReferenceMapSlots} * map_rows;
    if (!quick) {
        map_pages = 0;
        const auto bitmap_pages = [](const UsageMap& m) {
            return m.pages().size() > 1 ? capped(m.pages().size()) : 0;
        };
        for (const auto& t : tables) {
            map_pages += bitmap_pages(t->owned()) + bitmap_pages(t->free());
            for (const auto& lv : t->all_long_values())
                map_pages += bitmap_pages(lv.owned()) + bitmap_pages(lv.free());
        }
    }
    map_pages += (map_rows + kMapRowsPerPage - 1) / kMapRowsPerPage;
    const std::uint64_t catalog_pages =
        (pending_catalog_bytes + kPageSize / 2 - 1) / (kPageSize / 2);
    std::uint64_t total = index_pages + index_map_pages + map_pages + tdef_extra_pages +
                          catalog_pages + kReserveSlack;
    // The global map needs bitmap pages once the file outgrows page 1.
    if (file->page_count() + total > kGlobalInlinePages) total += kGlobalMapReserve;
    return total;
}

void DatabaseState::require_room(std::uint32_t pages) const {
    const std::uint64_t room = file->room();
    if (room >= pages + close_reserve(true)) return;
    if (room >= pages + close_reserve(false)) return;
    throw EngineError("The database has reached its maximum size of 2 GB");
}

void DatabaseState::check_foreign_keys(const TableStore& table,
                                       const std::vector<FieldValue>& values,
                                       const RowKeys& own_keys) const {
    for (const ForeignKey& fk : table.foreign_keys) {
        if (std::any_of(fk.columns.begin(), fk.columns.end(),
                        [&](std::size_t c) { return values[c].is_null; }))
            continue;
        const TableStore& primary = *tables[fk.primary_table];
        const TableDefinition& pdef = primary.definition();
        const RealIndex& index = pdef.real_indexes()[fk.primary_index];
        std::vector<std::uint8_t> key;
        for (std::size_t k = 0; k < index.columns.size() && k < fk.columns.size(); ++k) {
            const IndexColumn& ic = index.columns[k];
            for (const Column& c : pdef.columns())
                if (c.number == ic.column)
                    append_index_key(key, c.spec, values[fk.columns[k]], ic.ascending);
        }
        if (unique_index_has(primary, fk.primary_index, key)) continue;
        // A row may refer to itself in a relationship of a table with itself.
        if (&primary == &table && own_keys.has(fk.primary_index) &&
            std::ranges::equal(own_keys.key(fk.primary_index), key))
            continue;
        throw EngineError(
            "You cannot add or change a record because a related record is required in table '" +
            fk.primary_name + "'.");
    }
}

void DatabaseState::insert_row(TableStore& table, std::vector<FieldValue>& values) {
    const TableDefinition& def = table.definition();
    const auto& columns = def.columns();
    if (values.size() != columns.size())
        throw EngineError("Internal error: row does not match its table");

    // Autonumbers are handed out only when the row is stored; a number given
    // with the row moves the next one past it.
    std::uint32_t autonumber = table.last_autonumber;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!columns[i].spec.autonumber) continue;
        if (values[i].is_null) {
            if (autonumber == static_cast<std::uint32_t>(INT32_MAX))
                throw EngineError("The autonumber field has run out of numbers");
            values[i] = field_uint32(++autonumber);
        } else if (values[i].bytes.size() == sizeof(std::uint32_t)) {
            const auto given = static_cast<std::int32_t>(
                *ByteView(values[i].bytes.data(), values[i].bytes.size()).u32(0));
            if (given > static_cast<std::int32_t>(autonumber))
                autonumber = static_cast<std::uint32_t>(given);
        }
    }

    // Index keys are built first and checked once the fields are encoded,
    // so that what the checks read is loaded meanwhile.
    RowKeys& keys = row_keys;
    build_row_keys(table, values, keys);

    // Stored forms of every field; long values first as bare headers.
    if (field_buffers.size() < columns.size()) field_buffers.resize(columns.size());
    std::vector<EncodedField>& fields = encoded_fields;
    fields.assign(columns.size(), EncodedField{});
    std::vector<PendingLongValue> long_values;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        const FieldValue& v = values[i];
        EncodedField& f = fields[i];
        if (v.is_null) continue;
        std::vector<std::uint8_t>& buf = field_buffers[i];
        switch (c.spec.type) {
            case ColumnType::Boolean:
                f.present = !v.bytes.empty() && v.bytes[0] != 0;
                break;
            case ColumnType::Text: {
                std::span<const std::uint8_t> stored = v.bytes;
                if (!stored_as_given(c, v)) {
                    encode_jet4_text(v.text, compresses(c), buf);
                    stored = buf;
                }
                if (stored.size() > c.spec.size)
                    throw EngineError(
                        "The field is too small to accept the amount of data you attempted to "
                        "add.");
                // A fixed-length text fills its whole width, zeros after the text.
                if (c.is_fixed()) {
                    buf.resize(c.spec.size, 0);
                    stored = buf;
                }
                f.present = true;
                f.bytes = stored;
                break;
            }
            case ColumnType::Binary:
                if (v.bytes.size() > c.spec.size)
                    throw EngineError(
                        "The field is too small to accept the amount of data you attempted to "
                        "add.");
                f.present = true;
                f.bytes = v.bytes;
                break;
            case ColumnType::Memo:
            case ColumnType::Ole: {
                PendingLongValue lv;
                lv.column = i;
                lv.data = c.spec.type == ColumnType::Memo && !stored_as_given(c, v)
                              ? encode_jet4_text(v.text, compresses(c))
                              : v.bytes;
                if (lv.data.size() > kLongValueLengthMask)
                    throw EngineError("The value is too large for a long-value field");
                long_values.push_back(std::move(lv));
                f.present = true;
                buf.assign(kLongValueHeaderSize, 0);
                f.bytes = buf;
                break;
            }
            default:
                if (v.bytes.size() != fixed_width(c.spec.type))
                    throw EngineError("Internal error: fixed value of the wrong size");
                f.present = true;
                f.bytes = v.bytes;
                break;
        }
    }

    std::size_t row_size = encoded_row_size(def, fields);
    if (row_size > kMaxRowSize) throw EngineError("Record is too large.");

    // Short long values go into the row while it has room.
    std::uint32_t pages_needed = 0;
    for (auto& lv : long_values) {
        lv.kind = choose_long_value_kind(lv.data.size(), kMaxRowSize - row_size);
        if (lv.kind == LongValueKind::Inline) row_size += lv.data.size();
        pages_needed += long_value_pages_needed(lv.kind, lv.data.size());
    }
    if (!table.fits_current_page(row_size)) ++pages_needed;

    // A row without long values is encoded before the keys' checks, which
    // gives the loads the checks start (build_row_keys) time to arrive.
    const bool encoded_early = long_values.empty();
    if (encoded_early) encode_row(def, fields, row_size, row_buffer);

    // The keys' checks, before anything is written; refused here when the
    // row breaks a unique or required index.
    check_row_keys(table, keys);
    check_foreign_keys(table, values, keys);
    std::uint64_t entry_bytes = 0;
    std::size_t entry_max = index_entry_max;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (!keys.has(k)) continue;
        const std::size_t size = keys.key(k).size() + index_page::kRowPointerSize;
        entry_bytes += size;
        entry_max = std::max(entry_max, size);
    }
    {
        // The reserve grows with this row's index entries.
        const std::uint64_t saved_bytes = index_bytes;
        const std::size_t saved_max = index_entry_max;
        index_bytes += entry_bytes;
        index_entry_max = entry_max;
        try {
            require_room(pages_needed);
        } catch (...) {
            index_bytes = saved_bytes;
            index_entry_max = saved_max;
            throw;
        }
    }

    // Nothing can be refused from here on: write long values, then the row.
    for (auto& lv : long_values) {
        const Column& c = columns[lv.column];
        std::vector<std::uint8_t>& buf = field_buffers[lv.column];
        std::uint32_t first_row = 0;
        if (lv.kind == LongValueKind::SingleRow)
            first_row = table.long_values(c.number).write_single(*file, lv.data);
        else if (lv.kind == LongValueKind::Chain)
            first_row = table.long_values(c.number).write_chain(*file, lv.data);
        const auto header = long_value_header(lv.kind, lv.data.size(), first_row);
        buf.assign(header.begin(), header.end());
        if (lv.kind == LongValueKind::Inline) buf.insert(buf.end(), lv.data.begin(), lv.data.end());
        fields[lv.column].bytes = buf;
    }
    if (!encoded_early) encode_row(def, fields, row_size, row_buffer);
    const std::uint32_t where = table.place_row(*file, row_buffer);
    add_row_keys(table, keys, where);
    ++table.row_count;
    table.last_autonumber = autonumber;
}

std::uint64_t DatabaseState::catalog_row_bytes(const TableStore& table) {
    // The fixed and variable parts of a catalog row, its name, and its
    // property blob with a long-value header and page overhead.
    constexpr std::uint64_t kRowOverhead = 128;
    return kRowOverhead + 2 * table.definition().name().size() +
           2 * table.catalog_properties.size() + kLongValueHeaderSize;
}

void DatabaseState::write_pending_catalog() {
    pending_catalog_bytes = 0;
    for (std::size_t i = kUserTablesStart; i < tables.size(); ++i) {
        TableStore& t = *tables[i];
        if (!t.catalog_pending) continue;
        add_catalog_entry(t.catalog_id(), kTablesContainerId, t.definition().name(),
                          kObjectTypeTable, t.catalog_flags, Account::Admin, t.catalog_properties);
        t.catalog_pending = false;
    }
}

void DatabaseState::add_catalog_entry(std::uint32_t id, std::uint32_t parent,
                                      const std::u16string& name, std::int16_t type,
                                      std::uint32_t flags, Account owner,
                                      std::span<const std::uint8_t> properties) {
    TableStore& objects = system_table(SystemTable::Objects);
    std::vector<FieldValue> row(objects.definition().columns().size());
    namespace o = msys_objects;
    row[o::Id] = field_uint32(id);
    row[o::ParentId] = field_uint32(parent);
    row[o::Name] = field_text(name);
    row[o::Type] = field_int16(type);
    row[o::DateCreate] = field_double(creation_date);
    row[o::DateUpdate] = field_double(creation_date);
    const Sid sid = sids.sid(owner);
    row[o::Owner] = field_binary(sid);
    row[o::Flags] = field_uint32(flags);
    if (!properties.empty()) {
        row[o::LvProp].is_null = false;
        row[o::LvProp].bytes.assign(properties.begin(), properties.end());
    }
    insert_row(objects, row);
}

void DatabaseState::add_aces(const std::vector<AceRow>& aces) {
    TableStore& t = system_table(SystemTable::Aces);
    for (const AceRow& a : aces) {
        std::vector<FieldValue> row(t.definition().columns().size());
        row[msys_aces::ObjectId] = field_uint32(a.object_id);
        const Sid sid = sids.sid(a.account);
        row[msys_aces::SID] = field_binary(sid);
        row[msys_aces::ACM] = field_uint32(a.rights);
        row[msys_aces::FInheritable] = field_bool(a.inheritable);
        insert_row(t, row);
    }
}

}  // namespace tessaly::jetdb
