/*
 * Reads a Jet table definition (TDEF) and the rows stored under it, and checks both against the
 * format's rules, collecting findings instead of stopping at the first. read_table_def follows the
 * TDEF page chain into one contiguous buffer. It then parses, in file order, the header, column
 * blocks, column names, real and logical index blocks and the long-value map list. Each finding
 * goes to a ProblemList with the table's label prefixed. crack_row splits one row using that
 * TableDef, and read_table_rows applies it to every live row on the pages of the table's owned
 * usage map. read_long_value, decode_text and the value_as_* helpers then turn cracked column
 * values into bytes, integers or text.
 */
#include "support/jet_tdef.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "common/utf8.h"
#include "support/jet_layout.h"

namespace tessaly::test::jet {

namespace {

std::string num(std::uint64_t v) {
    return std::to_string(v);
}

// The definition bytes of a TDEF chain laid end to end: the first page whole,
// continuation pages without their 8-byte header.
class TdefBuffer {
  public:
    // The first page is copied whole, header included, so header offsets apply to the buffer
    // directly; each later page adds only the bytes after its kTdefPageHeader-byte header.
    std::vector<std::uint8_t> bytes;
    // Chain pages in the order they were followed; pages[i] supplied the i-th slice of bytes.
    std::vector<std::uint32_t> pages;

    ByteView view() const { return ByteView(bytes.data(), bytes.size()); }
    // The page an offset of the buffer lives on.
    std::uint32_t page_of(std::size_t offset) const {
        // With no pages there is nothing to point at, and 0 is returned.
        if (pages.empty()) return 0;
        if (offset < kPageSize) return pages[0];
        // Past the first page each page adds kPageSize - kTdefPageHeader bytes. With page size P
        // and the 8-byte header, offset P + k lands on pages[1 + k / (P - 8)], so offset P + (P -
        // 8) is the first byte of the third page. The index is clamped to the last page so an
        // offset past the buffer still gets a page to report.
        std::size_t i = 1 + (offset - kPageSize) / (kPageSize - kTdefPageHeader);
        return pages[std::min(i, pages.size() - 1)];
    }
};

// Prefixes every finding with the table's name.
struct LabelledProblems {
    // Held by reference, so the ProblemList must outlive this wrapper.
    ProblemList& out;
    // Empty when read_table_def gets no label, leaving messages unprefixed.
    std::string prefix;
    void error(std::uint32_t page, const std::string& message) {
        out.error(page, prefix + message);
    }
    void warning(std::uint32_t page, const std::string& message) {
        out.warning(page, prefix + message);
    }
};

std::string utf16_to_utf8(const std::vector<std::uint16_t>& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t u = units[i];
        // A high surrogate followed by a low one is combined into one code point and both units
        // are consumed. Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            u = 0xFFFD;  // unpaired surrogate
        }
        append_utf8(out, u);
    }
    return out;
}

// Lowers only through std::tolower on each byte, so UTF-8 multibyte sequences are left alone under
// the default C locale. Name comparisons in this file are therefore case-insensitive for ASCII
// letters only.
std::string lower_ascii(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reads a u16-length-prefixed UTF-16LE name at `pos`, advancing it.
bool read_name(ByteView v, std::size_t& pos, std::string& name, std::size_t& chars) {
    // The prefix counts bytes, not characters. A missing prefix or bytes that run past the buffer
    // return false with pos unchanged.
    auto len = v.u16(pos);
    if (!len || !v.contains(pos + 2, *len)) return false;
    std::vector<std::uint16_t> units;
    // An odd byte length drops its last byte from the units, yet pos still moves by the full
    // length and the call returns false. Example: length 7 yields 3 units, pos advances 9, and the
    // result is false. chars counts UTF-16 units, so a surrogate pair counts as two.
    for (std::size_t i = 0; i + 1 < *len; i += 2)
        units.push_back(*v.u16(pos + 2 + i));
    chars = units.size();
    name = utf16_to_utf8(units);
    pos += 2 + *len;
    return (*len % 2) == 0;
}

// Gives the fixed storage size for types that have one, and 0 for every other type. Callers read 0
// as having no natural size. Bool is given 1, but callers skip it because its value lives in the
// row's null mask.
std::size_t natural_length(std::uint8_t type) {
    switch (type) {
        case kTypeBool:
        case kTypeByte:
            return 1;
        case kTypeInt:
            return 2;
        case kTypeLong:
        case kTypeFloat:
            return 4;
        case kTypeMoney:
        case kTypeDouble:
        case kTypeDate:
            return 8;
        case kTypeGuid:
            return 16;
        case kTypeNumeric:
            return 17;
        default:
            return 0;
    }
}

// The range test relies on the type constants from kTypeBool to kTypeMemo being contiguous; the
// three listed types lie outside that range.
bool known_type(std::uint8_t type) {
    return (type >= kTypeBool && type <= kTypeMemo) || type == kTypeGuid || type == kTypeNumeric ||
           type == kTypeFixedBlob;
}

// Runs after every column name has been read, because it reports names and detects duplicates by
// them. Errors are tied to the page holding each column's block.
void check_columns(const TableDef& def, const TdefBuffer& buf, std::size_t col_start,
                   LabelledProblems& problems) {
    // Sets detect repeats: column numbers, variable slots, and lowered names.
    std::set<std::uint16_t> numbers, var_slots;
    std::set<std::string> names;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> fixed_ranges;
    std::size_t var_count = 0;
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        // Each column block sits at col_start + i * kColBlockSize, so the page of a finding
        // follows from its buffer offset.
        std::uint32_t where = buf.page_of(col_start + i * kColBlockSize);
        std::string who = "column '" + c.name + "'";
        if (!known_type(c.type))
            problems.error(where, who + " has unknown type " + hex_byte(c.type));
        if (c.number >= def.max_columns)
            problems.error(where, who + " number " + num(c.number) +
                                      " is not below the table's column total " +
                                      num(def.max_columns));
        if (!numbers.insert(c.number).second)
            problems.error(where, who + " repeats column number " + num(c.number));
        // Names are lowered before insertion, so "Name" and "NAME" count as a repeat.
        if (!names.insert(lower_ascii(c.name)).second)
            problems.error(where, who + " repeats a column name");
        // The column is named by position here because it has no name to show.
        if (c.name.empty()) problems.error(where, "column " + num(i) + " has an empty name");
        std::size_t natural = natural_length(c.type);
        // Bool is excluded because its stored length says nothing about its value, which is the
        // mask bit.
        if (natural && c.type != kTypeBool && c.length != natural)
            problems.error(where, who + " of type " + hex_byte(c.type) + " has length " +
                                      num(c.length) + ", expected " + num(natural));
        // Text lengths are byte counts of UTF-16 data, so they must be even and at most
        // kMaxTextBytes.
        if (c.type == kTypeText && (c.length == 0 || c.length > kMaxTextBytes || c.length % 2))
            problems.error(where, who + " text length " + num(c.length) + " is not 2..510 even");
        if (c.type == kTypeBinary && (c.length == 0 || c.length > kMaxBinaryBytes))
            problems.error(where, who + " binary length " + num(c.length) + " is not 1..510");
        if (!(c.flags & kColFlagUpdatable))
            problems.error(
                where, who + " lacks the updatable flag 0x02 (flags " + hex_byte(c.flags) + ")");
        if (c.long_value() && c.fixed())
            problems.error(where, who + " is a long-value column marked fixed");
        // This is only a warning: a fixed-size type kept in the variable area is accepted, and
        // crack_row still checks its stored size.
        if (natural && !c.fixed() && c.type != kTypeBool)
            problems.warning(where, who + " of fixed-size type " + hex_byte(c.type) +
                                        " is stored as variable-length (Access does so in"
                                        " some of its own system tables)");
        // Bool columns get no fixed range because their value occupies no bytes of the fixed area.
        if (c.fixed()) {
            if (c.type != kTypeBool)
                fixed_ranges.push_back({c.fixed_offset, c.fixed_offset + c.length});
        } else {
            ++var_count;
            // Only variable columns claim a slot, and two claiming the same one would read the
            // same bytes of a row.
            if (!var_slots.insert(c.var_index).second)
                problems.error(where, who + " repeats variable slot " + num(c.var_index));
        }
    }
    // The TDEF counts variable columns ever defined, as the column total does
    // for all columns; they differ from the live counts only after deletions.
    if (var_count > def.var_columns)
        problems.error(def.page, "TDEF says " + num(def.var_columns) +
                                     " variable columns, the column blocks hold " + num(var_count));
    else if (var_count < def.var_columns)
        problems.warning(def.page, "TDEF counts " + num(def.var_columns) +
                                       " variable columns ever defined, " + num(var_count) +
                                       " remain (columns were deleted)");
    // More columns declared than present is expected after deletions, so it is only a warning.
    if (def.columns.size() < def.max_columns)
        problems.warning(def.page, "TDEF column total " + num(def.max_columns) + ", " +
                                       num(def.columns.size()) +
                                       " columns remain (columns were deleted)");
    // Checked after the counting loop; a slot at or above the total would fall outside the offset
    // table crack_row reads.
    for (const auto& c : def.columns)
        if (!c.fixed() && c.var_index >= def.var_columns)
            problems.error(def.page, "column '" + c.name + "' variable slot " + num(c.var_index) +
                                         " is not below the variable-column total " +
                                         num(def.var_columns));
    // Ranges are half-open [start, end), sorted by start, and each start is compared with the
    // previous end. [0,4) then [4,8) pass, while [0,4) then [2,6) report offset 2.
    std::sort(fixed_ranges.begin(), fixed_ranges.end());
    for (std::size_t i = 1; i < fixed_ranges.size(); ++i)
        if (fixed_ranges[i].first < fixed_ranges[i - 1].second)
            problems.error(def.page,
                           "fixed columns overlap at fixed offset " + num(fixed_ranges[i].first));
}

}  // namespace

// Linear search returning the first match, so with repeated numbers the earliest column wins. The
// pointer refers into columns and must not outlive changes to that vector.
const ColumnDef* TableDef::column_by_number(std::uint16_t number) const {
    for (const auto& c : columns)
        if (c.number == number) return &c;
    return nullptr;
}

// Compares ASCII-lowered copies on every step; the first match wins.
const ColumnDef* TableDef::column_by_name(const std::string& name) const {
    for (const auto& c : columns)
        if (lower_ascii(c.name) == lower_ascii(name)) return &c;
    return nullptr;
}

bool read_table_def(const Jet4File& file, std::uint32_t page, TableDef& def,
                    ProblemList& table_problems, const std::string& label) {
    // Reset first, so a false return leaves only what was parsed before the failure.
    def = {};
    LabelledProblems problems{table_problems, label.empty() ? "" : "table '" + label + "': "};
    def.page = page;
    TdefBuffer buf;
    std::set<std::uint32_t> seen;
    // Follows each page's next-page field until it reads 0. The walk stops on a page past the end
    // of the file, a revisited page or a non-TDEF page. Each stop is reported, and the pages
    // gathered so far are kept.
    for (std::uint32_t p = page; p != 0;) {
        ByteView pg = file.page(p);
        if (pg.size() == 0) {
            // The error is tied to the last good page, or to the starting page when the first page
            // itself is missing.
            problems.error(buf.pages.empty() ? page : buf.pages.back(),
                           "TDEF chain points at page " + num(p) + " past the end of the file");
            break;
        }
        if (!seen.insert(p).second) {
            problems.error(buf.pages.back(), "TDEF chain loops back to page " + num(p));
            break;
        }
        if (pg.u8(0) != kPageTdef) {
            problems.error(p, "TDEF chain page has type " + hex_byte(*pg.u8(0)));
            break;
        }
        // The first page keeps its header because the table header fields are read at their
        // in-page offsets.
        std::size_t from = buf.pages.empty() ? 0 : kTdefPageHeader;
        buf.bytes.insert(buf.bytes.end(), pg.data() + from, pg.data() + kPageSize);
        buf.pages.push_back(p);
        p = *pg.u32(kTdefNextPage);
    }
    def.chain = buf.pages;
    // Only an unusable first page makes the definition unreadable at this point.
    if (buf.pages.empty()) return false;
    ByteView v = buf.view();

    def.tdef_len = *v.u32(kTdefLength);
    if (v.u32(kTdefMagic) != kTdefMagicValue)
        problems.error(page, "TDEF constant at 0x0C is " + num(*v.u32(kTdefMagic)) + ", not 1625");
    def.row_count = *v.u32(kTdefRowCount);
    def.autonumber = *v.u32(kTdefAutonumber);
    def.table_type = *v.u8(kTdefTableType);
    def.max_columns = *v.u16(kTdefMaxColumns);
    def.var_columns = *v.u16(kTdefVarColumns);
    def.column_count = *v.u16(kTdefColumnCount);
    def.logical_count = *v.u32(kTdefLogicalCount);
    def.real_count = *v.u32(kTdefRealCount);
    def.owned_map = RowPointer::from_u32(*v.u32(kTdefOwnedMap));
    def.free_map = RowPointer::from_u32(*v.u32(kTdefFreeMap));

    if (def.table_type != kTableUser && def.table_type != kTableSystem)
        problems.error(
            page, "table type byte " + hex_byte(def.table_type) + " is neither user nor system");
    if (def.column_count == 0 || def.column_count > kMaxColumns)
        problems.error(page, "column count " + num(def.column_count) + " outside 1..255");
    if (def.column_count > def.max_columns)
        problems.error(page, "column count " + num(def.column_count) + " exceeds column total " +
                                 num(def.max_columns));
    // These counts size the loops below, so out-of-range values stop parsing rather than read far
    // into the buffer.
    if (def.real_count > kMaxIndexes || def.logical_count > kMaxIndexes) {
        problems.error(page, "index counts " + num(def.real_count) + " real / " +
                                 num(def.logical_count) + " logical exceed 32");
        return false;
    }
    // Already reported above; a count this large is not used to read column blocks.
    if (def.column_count > kMaxColumns) return false;

    // One entry per real index follows the header, each kTdefRealRowCountSize bytes. Only the u32
    // at +4 is kept, and a read past the buffer gives 0.
    std::size_t pos = kTdefRealRowCounts;
    for (std::uint32_t i = 0; i < def.real_count; ++i) {
        RealIndexDef r;
        r.row_count = v.u32(pos + i * kTdefRealRowCountSize + 4).value_or(0);
        def.real_indexes.push_back(r);
    }
    pos += def.real_count * kTdefRealRowCountSize;

    // Kept so check_columns can map each column block back to its page.
    std::size_t col_start = pos;
    // Column blocks are contiguous; after this loop pos points at the first column name.
    for (std::uint16_t i = 0; i < def.column_count; ++i, pos += kColBlockSize) {
        if (!v.contains(pos, kColBlockSize)) {
            problems.error(buf.page_of(pos), "column block " + num(i) + " runs past the TDEF");
            return false;
        }
        ColumnDef c;
        c.type = *v.u8(pos + kColType);
        c.number = *v.u16(pos + kColNumber);
        c.var_index = *v.u16(pos + kColVarIndex);
        c.index = *v.u16(pos + kColIndex);
        for (int k = 0; k < 4; ++k)
            c.misc[k] = *v.u8(pos + kColMisc + k);
        c.flags = *v.u8(pos + kColFlags);
        c.ext_flags = *v.u8(pos + kColExtFlags);
        c.fixed_offset = *v.u16(pos + kColFixedOffset);
        c.length = *v.u16(pos + kColLength);
        def.columns.push_back(c);
    }
    // Names follow in the same order as the blocks, each advancing pos. An unreadable name ends
    // parsing because every later offset depends on it.
    for (auto& c : def.columns) {
        std::size_t chars = 0;
        std::size_t at = pos;
        if (!read_name(v, pos, c.name, chars)) {
            problems.error(buf.page_of(at),
                           "column name at TDEF offset " + num(at) + " is unreadable");
            return false;
        }
        // chars counts UTF-16 units, not code points.
        if (chars == 0 || chars > kMaxNameChars)
            problems.error(buf.page_of(at), "column name '" + c.name + "' has " + num(chars) +
                                                " characters (1..64 allowed)");
    }
    check_columns(def, buf, col_start, problems);

    // Real index blocks follow the last column name. real_indexes already has real_count entries,
    // so block i fills entry i.
    for (std::uint32_t i = 0; i < def.real_count; ++i, pos += kRealIdxBlockSize) {
        if (!v.contains(pos, kRealIdxBlockSize)) {
            problems.error(buf.page_of(pos), "real index block " + num(i) + " runs past the TDEF");
            return false;
        }
        RealIndexDef& r = def.real_indexes[i];
        std::uint32_t where = buf.page_of(pos);
        for (std::size_t s = 0; s < kRealIdxColumnSlots; ++s) {
            std::size_t at = pos + kRealIdxColumns + s * kRealIdxColumnSlotSize;
            std::uint16_t col = *v.u16(at);
            // Unused slots carry a marker value and are skipped, so r.columns holds only the slots
            // in use, in slot order.
            if (col == kRealIdxUnusedColumn) continue;
            r.columns.push_back({col, *v.u8(at + 2)});
            // Index columns refer to column numbers, not to positions in def.columns.
            if (!def.column_by_number(col))
                problems.error(where,
                               "real index " + num(i) + " names missing column number " + num(col));
        }
        if (r.columns.empty()) problems.error(where, "real index " + num(i) + " has no columns");
        r.map = RowPointer::from_u32(*v.u32(pos + kRealIdxMap));
        r.root = *v.u32(pos + kRealIdxRoot);
        r.flags = *v.u8(pos + kRealIdxFlags);
    }
    std::set<std::uint32_t> logical_numbers;
    // Logical index blocks follow the real ones; each maps onto a real index by position.
    for (std::uint32_t i = 0; i < def.logical_count; ++i, pos += kLogIdxBlockSize) {
        if (!v.contains(pos, kLogIdxBlockSize)) {
            problems.error(buf.page_of(pos),
                           "logical index block " + num(i) + " runs past the TDEF");
            return false;
        }
        LogicalIndexDef l;
        std::uint32_t where = buf.page_of(pos);
        if (v.u32(pos + kLogIdxMagic) != kTdefMagicValue)
            problems.error(where, "logical index block " + num(i) + " lacks the 1625 constant");
        l.number = *v.u32(pos + kLogIdxNumber);
        l.real_index = *v.u32(pos + kLogIdxRealIndex);
        l.rel_role = *v.u8(pos + kLogIdxRelRole);
        // Read as unsigned and reinterpreted as a signed 32-bit value.
        l.other_index = static_cast<std::int32_t>(*v.u32(pos + kLogIdxOtherIndex));
        l.other_tdef = *v.u32(pos + kLogIdxOtherTdef);
        l.cascade_update = *v.u8(pos + kLogIdxCascadeUpdate);
        l.cascade_delete = *v.u8(pos + kLogIdxCascadeDelete);
        l.type = *v.u8(pos + kLogIdxType);
        // A logical index must name one of the real indexes read above.
        if (l.real_index >= def.real_count)
            problems.error(where, "logical index " + num(i) + " uses real index " +
                                      num(l.real_index) + " of " + num(def.real_count));
        if (!logical_numbers.insert(l.number).second)
            problems.error(where, "logical index number " + num(l.number) + " repeats");
        def.logical_indexes.push_back(l);
    }
    std::set<std::string> index_names;
    int primary_keys = 0;
    // Logical index names follow the logical blocks in the same order and move pos past each name.
    for (auto& l : def.logical_indexes) {
        std::size_t chars = 0;
        std::size_t at = pos;
        if (!read_name(v, pos, l.name, chars)) {
            problems.error(buf.page_of(at),
                           "logical index name at TDEF offset " + num(at) + " is unreadable");
            return false;
        }
        if (chars == 0 || chars > kMaxNameChars)
            problems.error(buf.page_of(at),
                           "index name '" + l.name + "' has " + num(chars) + " characters");
        // Index names are compared ASCII-case-insensitively, as column names are.
        if (!index_names.insert(lower_ascii(l.name)).second)
            problems.error(buf.page_of(at), "index name '" + l.name + "' repeats");
        if (l.type == kLogIdxPrimaryKey) ++primary_keys;
    }
    // At most one logical index may carry the primary-key type.
    if (primary_keys > 1) problems.error(page, "table has " + num(primary_keys) + " primary keys");

    // Long-value column map list, ended by FF FF.
    std::set<std::uint16_t> lv_columns;
    // Each entry is a u16 column number followed by owned and free usage-map pointers at +2 and
    // +6. The loop ends only at the end marker or at an error.
    for (;;) {
        auto col = v.u16(pos);
        if (!col) {
            problems.error(buf.page_of(pos), "long-value map list runs past the TDEF");
            return false;
        }
        // The end marker is consumed so pos lands on the byte after the list.
        if (*col == kLvMapEnd) {
            pos += 2;
            break;
        }
        if (!v.contains(pos, kLvMapEntrySize)) {
            problems.error(buf.page_of(pos), "long-value map entry runs past the TDEF");
            return false;
        }
        LvMapDef m;
        m.column = *col;
        m.owned = RowPointer::from_u32(*v.u32(pos + 2));
        m.free = RowPointer::from_u32(*v.u32(pos + 6));
        const ColumnDef* c = def.column_by_number(m.column);
        // A map entry must name an existing memo/OLE column.
        if (!c || !c->long_value())
            problems.error(buf.page_of(pos), "long-value map names column number " + num(m.column) +
                                                 ", not a memo/OLE column");
        if (!lv_columns.insert(m.column).second)
            problems.error(buf.page_of(pos),
                           "long-value map for column " + num(m.column) + " repeats");
        def.lv_maps.push_back(m);
        pos += kLvMapEntrySize;
    }
    // The reverse check: every memo/OLE column needs its own map entry.
    for (const auto& c : def.columns)
        if (c.long_value() && !lv_columns.count(c.number))
            problems.error(page, "memo/OLE column '" + c.name + "' has no long-value map entry");

    // The stored length counts the definition bytes from the start of the first page.
    def.defined_bytes = static_cast<std::uint32_t>(pos);
    // pos now marks the end of the definition in buffer terms, first page header included.
    if (def.tdef_len != pos)
        problems.error(page, "TDEF length field " + num(def.tdef_len) +
                                 " but the definition ends at " + num(pos));
    // A rounded-up division: the first page holds kPageSize bytes and each later page kPageSize -
    // kTdefPageHeader. With page size P and header 8, pos = P needs 1 page, P + 1 needs 2, P + (P
    // - 8) needs 2, and P + (P - 8) + 1 needs 3.
    std::size_t pages_needed = pos <= kPageSize
                                   ? 1
                                   : 1 + (pos - kPageSize + kPageSize - kTdefPageHeader - 1) /
                                             (kPageSize - kTdefPageHeader);
    // Surplus pages and too few pages are both reported, but the definition is still returned as
    // read.
    if (pages_needed != buf.pages.size())
        problems.error(page, "TDEF spans " + num(buf.pages.size()) +
                                 " pages, its definition needs " + num(pages_needed));
    return true;
}

bool crack_row(const TableDef& def, ByteView row, CrackedRow& out, std::string& error) {
    // Reset first, so a failed row leaves no values from an earlier call.
    out = {};
    // Values are indexed like def.columns, not by column number. Columns skipped below keep their
    // default value.
    out.values.resize(def.columns.size());
    auto count = row.u16(kRowColumnCount);
    if (!count) {
        error = "row of " + num(row.size()) + " bytes is too short";
        return false;
    }
    out.column_count = *count;
    // The row's own count may be below max_columns for rows written before columns were added, but
    // never 0 or above.
    if (*count > def.max_columns || *count == 0) {
        error = "row column count " + num(*count) + " outside 1.." + num(def.max_columns);
        return false;
    }
    // One mask bit per counted column, rounded up to whole bytes (9 columns give 2 bytes). The
    // mask is the last bytes of the row.
    std::size_t mask_size = (*count + 7) / 8;
    if (row.size() < kRowFixedArea + mask_size) {
        error = "row of " + num(row.size()) + " bytes cannot hold its null mask";
        return false;
    }
    std::size_t mask_pos = row.size() - mask_size;
    // Bit number % 8 of mask byte number / 8 is the presence bit, so number 10 is bit 2 of byte 1.
    // A clear bit means null, and numbers the row does not count read as absent.
    auto present = [&](std::uint16_t number) {
        return number < *count && (*row.u8(mask_pos + number / 8) >> (number % 8)) & 1;
    };

    std::size_t var_table_start = mask_pos;  // first byte of the trailer before the mask
    std::vector<std::uint16_t> offsets;      // var column i starts; back() = end of data
    // The offset table is read only when the table declares variable columns.
    if (def.var_columns > 0) {
        if (mask_pos < kRowFixedArea + 2) {
            error = "row too short for its variable-column count";
            return false;
        }
        // The variable count is the u16 just before the mask. The nvar + 1 offsets sit below it in
        // reverse order, with the end-of-data offset lowest.
        std::size_t count_pos = mask_pos - 2;
        std::uint16_t nvar = *row.u16(count_pos);
        // The whole offset table must fit above the fixed area start.
        if (count_pos < kRowFixedArea + 2 * (static_cast<std::size_t>(nvar) + 1)) {
            error = "variable-column count " + num(nvar) + " does not fit the row";
            return false;
        }
        // Example: mask_pos 100, nvar 2 puts the count at 98, slot 0's offset at 96, slot 1's at
        // 94, and the end-of-data offset at 92, which becomes var_table_start.
        var_table_start = count_pos - 2 * (static_cast<std::size_t>(nvar) + 1);
        for (std::size_t i = 0; i < nvar; ++i)
            offsets.push_back(*row.u16(count_pos - 2 * (i + 1)));
        offsets.push_back(*row.u16(var_table_start));  // end of variable data
        // Offsets must not decrease and must stay between the fixed area start and the offset
        // table. A zero-length slice therefore reads as an empty value.
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            if (offsets[i] < kRowFixedArea || offsets[i] > var_table_start ||
                (i > 0 && offsets[i] < offsets[i - 1])) {
                error = "variable offset " + num(i) + " = " + num(offsets[i]) +
                        " is out of order or outside the data area (ends " + num(var_table_start) +
                        ")";
                return false;
            }
        }
    }
    // The fixed area ends where variable data begins, or at the trailer when there are no variable
    // offsets.
    std::size_t fixed_end = offsets.empty() ? var_table_start : offsets.front();

    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        ColumnValue& val = out.values[i];
        if (c.number >= *count) continue;  // column added after this row was written
        bool bit = present(c.number);
        // Bool values are the mask bit itself and are never null.
        if (c.type == kTypeBool) {
            val.null = false;
            val.bool_value = bit;
            continue;
        }
        // Fixed columns are placed by fixed_offset relative to the start of the fixed area, not of
        // the row.
        if (c.fixed()) {
            std::size_t at = kRowFixedArea + c.fixed_offset;
            // Every fixed column the row counts has its space, null or not.
            if (at + c.length > fixed_end) {
                error = "fixed column '" + c.name + "' at " + num(at) + "+" + num(c.length) +
                        " passes the fixed area end " + num(fixed_end);
                return false;
            }
            // A null fixed column still has its bytes checked above, but keeps its default value.
            if (!bit) continue;
            val.null = false;
            val.bytes = row.sub(at, c.length);
            continue;
        }
        // A slot with no offset pair in this row leaves the column at its default.
        if (offsets.empty() || static_cast<std::size_t>(c.var_index) + 1 >= offsets.size())
            continue;
        // A null variable column must take up no bytes; equal neighbouring offsets prove it.
        if (!bit) {
            if (offsets[c.var_index + 1] != offsets[c.var_index]) {
                error = "null column '" + c.name + "' occupies " +
                        num(offsets[c.var_index + 1] - offsets[c.var_index]) + " bytes";
                return false;
            }
            continue;
        }
        val.null = false;
        // The slice runs from this slot's offset to the next one, so slot i's length is
        // offsets[i+1] - offsets[i].
        val.bytes = row.sub(offsets[c.var_index], offsets[c.var_index + 1] - offsets[c.var_index]);
        if (c.type == kTypeText && val.bytes.size() > 0) {
            // Text starting with the two-byte compressed marker must be allowed by the column's
            // extended flags. Otherwise it is plain UTF-16 and needs an even byte count.
            bool compressed = val.bytes.size() >= 2 && val.bytes.u8(0) == kTextCompressed[0] &&
                              val.bytes.u8(1) == kTextCompressed[1];
            if (compressed && !(c.ext_flags & kColExtCompressible)) {
                error = "column '" + c.name + "' holds compressed text but does not allow it";
                return false;
            }
            if (!compressed && val.bytes.size() % 2) {
                error = "column '" + c.name + "' holds " + num(val.bytes.size()) +
                        " bytes of UTF-16 text, an odd count";
                return false;
            }
        }
        // The limit applies to stored bytes, so compressed text is measured before decoding.
        if ((c.type == kTypeText || c.type == kTypeBinary) && val.bytes.size() > c.length) {
            error = "column '" + c.name + "' holds " + num(val.bytes.size()) +
                    " bytes, more than its length " + num(c.length);
            return false;
        }
        std::size_t natural = natural_length(c.type);
        // A fixed-size type stored as a variable column must still hold exactly its natural size.
        if (natural && c.type != kTypeBool && val.bytes.size() != natural) {
            error = "variable-stored column '" + c.name + "' holds " + num(val.bytes.size()) +
                    " bytes, its type needs " + num(natural);
            return false;
        }
        // Memo/OLE bytes must hold at least the header that read_long_value parses.
        if (c.long_value() && val.bytes.size() < kLvHeaderSize) {
            error = "memo/OLE column '" + c.name + "' holds " + num(val.bytes.size()) +
                    " bytes, less than a long-value header";
            return false;
        }
    }
    return true;
}

std::vector<CrackedRow> read_table_rows(const Jet4File& file, const TableDef& def,
                                        std::size_t* skipped) {
    std::vector<CrackedRow> rows;
    std::size_t bad = 0;
    std::string error;
    // The owned usage map lives in a data row located by the TDEF's owned-map pointer.
    auto map_row = data_row(file, def.owned_map.page, def.owned_map.row, error);
    UsageMap owned;
    // When the map cannot be found or decoded, no rows are returned and skipped is set to 1.
    if (!map_row || !decode_usage_map(file, *map_row, owned, error)) {
        if (skipped) *skipped = 1;
        return rows;
    }
    for (std::uint32_t page : owned.pages) {
        ByteView pg = file.page(page);
        DataPageInfo info;
        // Pages that are not data pages, cannot be parsed or belong to another TDEF are passed
        // over without counting as skipped.
        if (pg.u8(0) != kPageData || !read_data_page(pg, info, error) || info.owner != def.page)
            continue;
        for (const RowSlot& slot : info.rows) {
            if (slot.deleted()) continue;
            ByteView body = pg.sub(slot.start, slot.length());
            // An overflow slot's first u32 is a row pointer to the real row body. Exactly one hop
            // is followed, and an unresolved pointer counts as skipped.
            if (slot.overflow()) {
                auto target = body.u32(0);
                std::optional<ByteView> t;
                if (target) {
                    RowPointer ptr = RowPointer::from_u32(*target);
                    t = data_row(file, ptr.page, ptr.row, error);
                }
                if (!t) {
                    ++bad;
                    continue;
                }
                body = *t;
            }
            CrackedRow row;
            // The crack error text is discarded; the caller sees only the count of skipped rows.
            if (crack_row(def, body, row, error))
                rows.push_back(std::move(row));
            else
                ++bad;
        }
    }
    if (skipped) *skipped = bad;
    return rows;
}

bool read_long_value(const Jet4File& file, ByteView value, std::vector<std::uint8_t>& out,
                     std::string& error, std::vector<std::uint32_t>* rows_visited) {
    out.clear();
    // The first u32 packs the byte length in the kLvLengthMask bits and the storage kind in the
    // kLvTypeMask bits. A row pointer follows at kLvPointer.
    auto word = value.u32(0);
    if (!word || value.size() < kLvHeaderSize) {
        error = "long-value header shorter than 12 bytes";
        return false;
    }
    std::uint32_t length = *word & kLvLengthMask;
    std::uint32_t kind = *word & kLvTypeMask;
    RowPointer ptr = RowPointer::from_u32(*value.u32(kLvPointer));
    // Inline data follows the header directly and must fill the rest of the value exactly.
    if (kind == kLvInline) {
        if (length != value.size() - kLvHeaderSize) {
            error = "inline long value says " + num(length) + " bytes, holds " +
                    num(value.size() - kLvHeaderSize);
            return false;
        }
        out.assign(value.data() + kLvHeaderSize, value.data() + value.size());
        return true;
    }
    // Resolves a pointer to a live row on a page whose owner field holds kLvalTag. When asked, it
    // records each row as page << 8 | row.
    auto lval_row = [&](RowPointer p) -> std::optional<ByteView> {
        RowSlot slot;
        auto r = data_row(file, p.page, p.row, error, &slot);
        if (!r) return std::nullopt;
        if (file.page(p.page).u32(kDataOwner) != kLvalTag) {
            error = "long value points at page " + num(p.page) + ", not an LVAL page";
            return std::nullopt;
        }
        if (slot.deleted()) {
            error = "long value points at deleted row " + num(p.row) + " of page " + num(p.page);
            return std::nullopt;
        }
        if (rows_visited) rows_visited->push_back(p.page << 8 | p.row);
        return r;
    };
    // A single-row value is the whole target row, whose size must equal the header length.
    if (kind == kLvSingleRow) {
        auto r = lval_row(ptr);
        if (!r) return false;
        if (r->size() != length) {
            error = "single-row long value says " + num(length) + " bytes, its row holds " +
                    num(r->size());
            return false;
        }
        out.assign(r->data(), r->data() + length);
        return true;
    }
    // Kind 0 means a chain of rows; any other value reaches this error.
    if (kind != 0) {
        error = "long-value header has both type bits set";
        return false;
    }
    // Each chain row starts with a kLvChainLink-byte link to the next row, and the rest is data.
    // seen is keyed by page << 8 | row to catch loops.
    std::set<std::uint32_t> seen;
    while (out.size() < length) {
        if (ptr.page == 0) {
            error =
                "long-value chain ends after " + num(out.size()) + " of " + num(length) + " bytes";
            return false;
        }
        if (!seen.insert(ptr.page << 8 | ptr.row).second) {
            error = "long-value chain loops at page " + num(ptr.page) + " row " + num(ptr.row);
            return false;
        }
        auto r = lval_row(ptr);
        if (!r) return false;
        std::uint32_t ptr_page = ptr.page;
        if (r->size() < kLvChainLink) {
            error = "long-value chain row shorter than its link";
            return false;
        }
        ptr = RowPointer::from_u32(*r->u32(0));
        // Each row's data must fit within what is still missing, so the last row must end exactly
        // at length. With length 10, rows carrying 6 and 4 data bytes pass, but 6 and 6 fail on
        // the second row.
        std::size_t take = std::min<std::size_t>(r->size() - kLvChainLink, length - out.size());
        if (take != r->size() - kLvChainLink) {
            error = "long-value chain row on page " + num(ptr_page) + " holds " +
                    num(r->size() - kLvChainLink - take) + " bytes past the value's " + num(length);
            return false;
        }
        out.insert(out.end(), r->data() + kLvChainLink, r->data() + kLvChainLink + take);
    }
    // Once length bytes are gathered, the last link must be 0.
    if (ptr.page != 0) {
        error = "long-value chain continues past its " + num(length) + " bytes (to page " +
                num(ptr.page) + ")";
        return false;
    }
    return true;
}

// Compressed text starts with a two-byte marker. After it, a 0 byte switches modes: in compressed
// mode each byte is one UTF-16 unit, otherwise units are two-byte little-endian values. Example:
// marker, 41 42 00 3A 04 gives units 0x41, 0x42, 0x043A.
std::string decode_text(ByteView bytes) {
    std::vector<std::uint16_t> units;
    if (bytes.size() >= 2 && bytes.u8(0) == kTextCompressed[0] &&
        bytes.u8(1) == kTextCompressed[1]) {
        bool compressed = true;
        std::size_t i = 2;
        while (i < bytes.size()) {
            std::uint8_t b = *bytes.u8(i);
            if (b == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                units.push_back(b);
                ++i;
            } else {
                // A lone trailing byte in uncompressed mode is dropped, and so is an odd trailing
                // byte of plain text below.
                if (i + 1 >= bytes.size()) break;
                units.push_back(*bytes.u16(i));
                i += 2;
            }
        }
    } else {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            units.push_back(*bytes.u16(i));
    }
    return utf16_to_utf8(units);
}

std::optional<std::int64_t> value_as_int(const ColumnDef& column, const ColumnValue& value) {
    // Nulls give no value, as do types other than the four below and bytes too short for the type.
    if (value.null) return std::nullopt;
    switch (column.type) {
        case kTypeBool:
            // True maps to -1 and false to 0.
            return value.bool_value ? -1 : 0;
        case kTypeByte:
            return value.bytes.u8(0);
        case kTypeInt:
            // Int and Long are sign-extended from 16 and 32 bits, so stored FFFF gives -1; Byte
            // stays unsigned.
            if (auto v = value.bytes.u16(0)) return static_cast<std::int16_t>(*v);
            return std::nullopt;
        case kTypeLong:
            if (auto v = value.bytes.u32(0)) return static_cast<std::int32_t>(*v);
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::string value_as_text(const Jet4File& file, const ColumnDef& column, const ColumnValue& value) {
    // Null gives an empty string, indistinguishable from empty text.
    if (value.null) return "";
    char buf[64];
    switch (column.type) {
        case kTypeBool:
            return value.bool_value ? "true" : "false";
        case kTypeByte:
        case kTypeInt:
        case kTypeLong:
            // Bytes too short for the type print as 0, as value_or(0) does for the types below.
            return std::to_string(value_as_int(column, value).value_or(0));
        case kTypeMoney:
            // Money is a signed 64-bit integer divided by kCurrencyScale and printed with four
            // decimals.
            std::snprintf(
                buf, sizeof buf, "%.4f",
                static_cast<double>(static_cast<std::int64_t>(value.bytes.u64(0).value_or(0))) /
                    kCurrencyScale);
            return buf;
        case kTypeFloat:
            std::snprintf(buf, sizeof buf, "%g", value.bytes.f32(0).value_or(0));
            return buf;
        // Dates print as the raw stored double, not as a calendar date.
        case kTypeDouble:
        case kTypeDate:
            std::snprintf(buf, sizeof buf, "%.10g", value.bytes.f64(0).value_or(0));
            return buf;
        case kTypeText:
            return decode_text(value.bytes);
        case kTypeMemo: {
            std::vector<std::uint8_t> data;
            std::string error;
            // A long value that cannot be read prints its error text in angle brackets, in place
            // of the value.
            if (!read_long_value(file, value.bytes, data, error)) return "<" + error + ">";
            return decode_text(ByteView(data.data(), data.size()));
        }
        case kTypeOle: {
            std::vector<std::uint8_t> data;
            std::string error;
            if (!read_long_value(file, value.bytes, data, error)) return "<" + error + ">";
            return hex_bytes(data, data.size());
        }
        // Any other type prints its raw bytes as hex.
        default: {
            std::vector<std::uint8_t> data(value.bytes.data(),
                                           value.bytes.data() + value.bytes.size());
            return hex_bytes(data, data.size());
        }
    }
}

}  // namespace tessaly::test::jet
