/*
 * Builds one table's definition and serializes it to TDEF bytes. add_column numbers each new
 * column and calls place, which gives fixed columns an offset in the fixed area and variable
 * columns the next variable slot; set_column_attributes resets both counters and replays place
 * over every column. encode writes the page header, table header, per-index row counts, column
 * blocks and names, real index blocks, logical index blocks and names, and long-value map entries,
 * then patches the total length. tdef_page_count and split_definition spread those bytes over
 * linked pages, writing each page's free space and next-page pointer.
 */
#include "jetdb/tables/table_definition.h"

#include <algorithm>
#include <numeric>

#include "common/le.h"
#include "jetdb/text/name_fold.h"
#include "jetdb/text/text_codec.h"

namespace tessaly::jetdb {

using namespace layout;

namespace {

// Appends little-endian integers and raw bytes to a growing buffer.
class Writer {
  public:
    // Holds a reference, so the buffer must outlive the writer; every write appends at the
    // buffer's end.
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) {
        // Grows first and then writes into the two new tail bytes, so the value lands at the old
        // end.
        grow(2);
        put_u16(out_, out_.size() - 2, v);
    }
    void u32(std::uint32_t v) {
        grow(4);
        put_u32(out_, out_.size() - 4, v);
    }
    void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
    void name(std::u16string_view text) {
        // The prefix counts bytes, not characters: "Id" writes 4 and then two 16-bit code units.
        u16(static_cast<std::uint16_t>(text.size() * 2));
        for (char16_t c : text)
            u16(static_cast<std::uint16_t>(c));
    }

  private:
    void grow(std::size_t n) { out_.resize(out_.size() + n); }
    std::vector<std::uint8_t>& out_;
};

}  // namespace

// name_ is declared before key_, so it is already initialized here; the parameter `name` has been
// moved from and would fold to an empty key.
TableDefinition::TableDefinition(std::u16string name, bool system)
    : name_(std::move(name)), key_(fold_name(utf16_to_utf8(name_))), system_(system) {}

// Booleans record 1, Text and Binary their declared size, Memo and Ole 0, and every other type its
// fixed width.
std::uint16_t Column::stored_length() const {
    switch (spec.type) {
        case ColumnType::Boolean:
            return 1;
        case ColumnType::Text:
        case ColumnType::Binary:
            return spec.size;
        case ColumnType::Memo:
        case ColumnType::Ole:
            return 0;
        default:
            return fixed_width(spec.type);
    }
}

std::size_t TableDefinition::add_column(const ColumnSpec& spec, std::u16string name,
                                        std::uint8_t extra_flags, std::uint8_t ext_flags) {
    Column c;
    c.spec = spec;
    c.name = std::move(name);
    c.key = fold_name(utf16_to_utf8(c.name));
    // Numbers follow insertion order, 0 for the first column, and stay the same when
    // set_column_attributes lays the columns out again.
    c.number = static_cast<std::uint16_t>(columns_.size());
    c.ext_flags = ext_flags;
    c.flags = kColumnFlagUpdatable | extra_flags;
    // Runs before push_back, so the counters it reads cover only earlier columns.
    place(c);
    columns_.push_back(std::move(c));
    return columns_.size() - 1;
}

void TableDefinition::place(Column& c) {
    const ColumnSpec& spec = c.spec;
    // Clears every bit that place derives, so a second call from set_column_attributes leaves no
    // stale bit; other bits from extra_flags survive.
    c.flags &= static_cast<std::uint8_t>(
        ~(kColumnFlagFixed | kColumnFlagAutoLong | kColumnFlagAutoGuid | kColumnFlagHyperlink));
    c.ext_flags &= static_cast<std::uint8_t>(~kColumnExtCompressedUnicode);
    if (c.is_fixed()) {
        c.flags |= kColumnFlagFixed;
        // For a fixed column this records how many variable columns come before it.
        c.var_index = variable_count_;
        // Booleans record offset 0, yet the fixed area still grows by their fixed_size below.
        c.fixed_offset = spec.type == ColumnType::Boolean ? 0 : fixed_area_;
        // If the first fixed column's fixed_size is 4, the next fixed column starts at offset 4.
        fixed_area_ = static_cast<std::uint16_t>(fixed_area_ + spec.fixed_size());
        if (spec.autonumber && spec.type == ColumnType::Long) c.flags |= kColumnFlagAutoLong;
        if (spec.guid_autonumber && spec.type == ColumnType::Guid) c.flags |= kColumnFlagAutoGuid;
    } else {
        c.var_index = variable_count_++;
        if (spec.hyperlink && spec.type == ColumnType::Memo) c.flags |= kColumnFlagHyperlink;
    }
    const bool text = spec.type == ColumnType::Text || spec.type == ColumnType::Memo;
    // Compression is flagged only for Text and Memo columns of non-system tables.
    if (text && spec.compressed && !system_) c.ext_flags |= kColumnExtCompressedUnicode;
}

void TableDefinition::set_column_attributes(std::size_t position, const ColumnSpec& attributes) {
    // at() throws std::out_of_range for a position past the last column.
    ColumnSpec& spec = columns_.at(position).spec;
    spec.compressed = attributes.compressed;
    spec.hyperlink = attributes.hyperlink;
    spec.guid_autonumber = attributes.guid_autonumber;
    spec.fixed_length = attributes.fixed_length;
    // Resetting and replaying place in column order recomputes every offset and slot as if the
    // columns were added afresh.
    fixed_area_ = 0;
    variable_count_ = 0;
    for (Column& c : columns_)
        place(c);
}

int TableDefinition::find_column(std::string_view name) const {
    const auto folded = fold_name(name);
    // Compares folded keys linearly; with duplicate names the lowest position wins.
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].key == folded) return static_cast<int>(i);
    return -1;
}

std::vector<std::uint8_t> TableDefinition::encode() const {
    // The engine keeps its own tables' columns in name order, user tables'
    // in column-number order.
    std::vector<const Column*> order;
    for (const auto& c : columns_)
        order.push_back(&c);
    // System table columns go in folded-name order; the stable sort keeps equal names in number
    // order.
    if (system_)
        std::stable_sort(order.begin(), order.end(),
                         [](const Column* a, const Column* b) { return a->key < b->key; });
    std::vector<const LogicalIndex*> logical;
    for (const auto& li : logical_indexes_)
        logical.push_back(&li);
    // Logical indexes are always written in folded-name order, refolded at each comparison.
    std::stable_sort(
        logical.begin(), logical.end(), [](const LogicalIndex* a, const LogicalIndex* b) {
            return fold_name(utf16_to_utf8(a->name)) < fold_name(utf16_to_utf8(b->name));
        });

    std::vector<std::uint8_t> out;
    Writer w(out);
    w.u8(kPageTypeTdef);
    w.u8(kPageMarker);
    w.zeros(kTdefPageHeaderSize - 2);  // free space and next page, set by split_definition
    w.u32(0);                          // length, patched below
    w.u32(kTdefMagic);
    w.u32(row_count);
    w.u32(last_autonumber);
    w.u8(kTdefAutonumberFlag);
    // Pads from just after the autonumber flag up to the table-type byte.
    w.zeros(kTdefTableTypeOffset - kTdefAutonumberFlagOffset - 1);
    w.u8(system_ ? kTableTypeSystem : kTableTypeUser);
    w.u16(static_cast<std::uint16_t>(columns_.size()));
    w.u16(variable_count_);
    // The column count is written a second time here.
    w.u16(static_cast<std::uint16_t>(columns_.size()));
    w.u32(static_cast<std::uint32_t>(logical_indexes_.size()));
    w.u32(static_cast<std::uint32_t>(real_indexes_.size()));
    w.u32(owned_map);
    w.u32(free_map);
    // One entry per real index: zero, the row count, zero.
    for (std::size_t i = 0; i < real_indexes_.size(); ++i) {
        w.u32(0);
        w.u32(row_count);
        w.u32(0);
    }
    for (const Column* c : order) {
        w.u8(static_cast<std::uint8_t>(c->spec.type));
        w.u32(kTdefMagic);
        w.u16(c->number);
        w.u16(c->var_index);
        // System tables write 0 here instead of the column number.
        w.u16(system_ ? 0 : c->number);
        // Numeric columns record precision and scale; every other type records the locale and sort
        // version.
        if (c->spec.type == ColumnType::Numeric) {
            w.u8(c->spec.precision);
            w.u8(c->spec.scale);
            w.u16(0);
        } else {
            w.u16(kLcidEnglishUs);
            w.u8(0);
            w.u8(kSortVersionGeneral);
        }
        w.u8(c->flags);
        w.u8(c->ext_flags);
        w.u32(0);
        // Variable columns record offset 0.
        w.u16(c->is_fixed() ? c->fixed_offset : 0);
        w.u16(c->stored_length());
    }
    // All names follow all column blocks, in the same order.
    for (const Column* c : order)
        w.name(c->name);
    for (const auto& ri : real_indexes_) {
        w.u32(kRealIndexMagic);
        // Each real index fills a fixed number of slots; unused ones get the unused-column marker,
        // and columns past the last slot are not written.
        for (std::size_t slot = 0; slot < kRealIndexColumnSlots; ++slot) {
            if (slot < ri.columns.size()) {
                w.u16(ri.columns[slot].column);
                w.u8(ri.columns[slot].ascending ? kRealIndexAscending : kRealIndexDescending);
            } else {
                w.u16(kRealIndexUnusedColumn);
                w.u8(0);
            }
        }
        w.u32(ri.map_pointer);
        w.u32(ri.root_page);
        w.u32(0);
        w.u8(ri.flags);
        // Pads the block out to its full size.
        w.zeros(kRealIndexBlockSize - kRealIndexFlagsOffset - 1);
    }
    for (const LogicalIndex* li : logical) {
        w.u32(kTdefMagic);
        w.u32(li->number);
        w.u32(li->real_index);
        w.u8(li->side);
        w.u32(static_cast<std::uint32_t>(li->other_index));
        w.u32(li->other_table);
        w.u8(li->cascade_update);
        w.u8(li->cascade_delete);
        w.u8(li->kind);
        w.u32(0);
    }
    for (const LogicalIndex* li : logical)
        w.name(li->name);
    for (const Column* c : order) {
        // Only long-value columns get a map entry; with several matches the last one wins, and
        // with none both pointers are written as 0.
        if (!c->is_long_value()) continue;
        LongValueMapPointers maps;
        for (const auto& m : long_value_maps)
            if (m.column == c->number) maps = m;
        w.u16(c->number);
        w.u32(maps.owned);
        w.u32(maps.free);
    }
    w.u16(kTdefEndMarker);
    // The length counts the whole buffer, including the page header written first.
    put_u32(out, kTdefLengthOffset, static_cast<std::uint32_t>(out.size()));
    return out;
}

std::size_t TableDefinition::encoded_size() const {
    // Sums the fixed header, the per-index row counts and index blocks, and the end marker; the
    // loops add each column's and logical index's block plus its length-prefixed name.
    std::size_t size = kTdefFixedHeaderSize + kTdefIndexRowCountSize * real_indexes_.size() +
                       kRealIndexBlockSize * real_indexes_.size() + sizeof(kTdefEndMarker);
    for (const auto& c : columns_) {
        size += kColumnBlockSize + 2 + 2 * c.name.size();
        if (c.is_long_value()) size += kLongValueMapEntrySize;
    }
    for (const auto& li : logical_indexes_)
        size += kLogicalIndexBlockSize + 2 + 2 * li.name.size();
    return size;
}

std::size_t tdef_page_count(std::size_t definition_size) {
    // The first page holds a full kPageSize of the definition, since the definition starts with
    // its own header; each later page holds kPageSize minus the header.
    if (definition_size <= kPageSize) return 1;
    const std::size_t per_page = kPageSize - kTdefPageHeaderSize;
    // Rounds up: a definition of kPageSize + per_page + 1 bytes gives 1 + 2 = 3 pages.
    return 1 + (definition_size - kPageSize + per_page - 1) / per_page;
}

std::vector<PageBytes> split_definition(const std::vector<std::uint8_t>& definition,
                                        const std::vector<std::uint32_t>& pages) {
    std::vector<PageBytes> out(pages.size());
    std::size_t pos = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        PageBytes& page = out[i];
        page.fill(0);
        std::size_t used;
        if (i == 0) {
            // The first page takes the definition's first bytes as they are, header included.
            used = std::min(definition.size(), kPageSize);
            std::copy_n(definition.begin(), used, page.begin());
            pos = used;
        } else {
            // Later pages get a fresh type and marker, then the next chunk after the header.
            page[0] = kPageTypeTdef;
            page[1] = kPageMarker;
            const std::size_t chunk =
                std::min(definition.size() - pos, kPageSize - kTdefPageHeaderSize);
            std::copy_n(definition.begin() + static_cast<std::ptrdiff_t>(pos), chunk,
                        page.begin() + kTdefPageHeaderSize);
            pos += chunk;
            used = kTdefPageHeaderSize + chunk;
        }
        // Free space is the page size minus the used bytes and one header size, clamped to 0.
        const std::size_t free =
            used + kTdefPageHeaderSize >= kPageSize ? 0 : kPageSize - kTdefPageHeaderSize - used;
        put_u16(page, kTdefFreeSpaceOffset, static_cast<std::uint16_t>(free));
        // The last page's next pointer is 0, ending the chain.
        put_u32(page, kTdefNextPageOffset, i + 1 < pages.size() ? pages[i + 1] : 0);
    }
    return out;
}

}  // namespace tessaly::jetdb
