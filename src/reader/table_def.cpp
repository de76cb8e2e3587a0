/*
 * Reads a table's definition: its counts and usage map from the definition page, then its column
 * descriptors and names, which may run on across chained definition pages. read_table_def, or its
 * variant that keeps damaged maps, loads the definition page and copies the usage map row.
 * read_columns must follow; it starts after the real-index entries and reads through a
 * DefinitionCursor that follows each page's next-page pointer. Damaged values reject the
 * definition, clear the index counts, or give columns a repaired name.
 */
#include "reader/table_def.h"

#include <algorithm>

#include "format/catalog.h"
#include "format/jet4_layout.h"
#include "format/page_layout.h"

namespace tessaly::reader {

namespace {

// Type codes at or below this are plausible in a catalog descriptor.
constexpr std::int32_t kMaxPlausibleCatalogType = 20;
// Row start offsets above this are damaged (largest offset in a Jet 4 page).
constexpr std::int32_t kMaxRowStart = 4095;

// Keeps at most `max_chars` UTF-8 characters of `text`.
void cut_utf8(std::string& text, std::size_t max_chars) {
    // Only bytes without the 10xxxxxx continuation pattern are counted, so each character counts
    // once at its lead byte. Example: "héllo" with max_chars 2: h and é count 1 and 2, é's second
    // byte is passed over, and at l chars is already 2, so the text is cut to its first 3 bytes.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == max_chars) {
                text.resize(i);
                return;
            }
            ++chars;
        }
    }
}

// Copies one map row named by (row byte, u24 page) at `pointer_offset` of the
// definition page. Answers false when the row's bounds are damaged; `require_page`
// makes an unreadable map page a failure too. `copy` receives the row's bytes.
bool read_map_row(JetFile& file, std::int64_t pointer_offset, bool require_page,
                  std::vector<std::uint8_t>* copy) {
    const format::JetFormat& f = *file.format;
    // A negative row or page is taken as a failed read.
    std::int32_t row = get_u8(file, pointer_offset);
    std::int32_t map_page = get_u24(file, pointer_offset + 1);
    if (row < 0 || map_page < 0) return false;
    // The map page is loaded into the second buffer and swapped in, so the reads below see the map
    // page; the swap at the end makes the definition page current again on every path.
    if (load_alt_page(file, map_page) == 0 && require_page) return false;
    swap_page_buffers(file);
    bool ok = false;
    // Entry of row `row`: the u16 starts begin two bytes after the row count.
    std::int32_t start = get_u16(file, f.data_row_count_offset + 2 + 2 * std::int64_t{row});
    if (start >= 0 && start <= kMaxRowStart && start < file.page_size()) {
        // The row ends one byte before the start of the row above it (row_end), cut at the page's
        // last byte.
        std::int64_t end = std::min<std::int64_t>(row_end(file, row), file.page_size() - 1);
        std::int64_t length = end - start + 1;
        if (copy) {
            // A copied map must be non-empty and at most kMaxUsageMapLength bytes; without a copy,
            // only a non-negative length is required.
            ok = length > 0 && length <= kMaxUsageMapLength;
            if (ok) copy->assign(file.page.begin() + start, file.page.begin() + start + length);
        } else {
            ok = length >= 0;
        }
    }
    swap_page_buffers(file);
    return ok;
}

}  // namespace

DefinitionCursor::DefinitionCursor(JetFile& file, std::int64_t position)
    : file_(file), position_(position) {}

bool DefinitionCursor::next_definition_page() {
    if (ended_) return false;
    // A next-page pointer at or below 0 ends the chain for good: ended_ stays set and every later
    // read fails.
    std::int32_t next = get_u32(file_, format::kTdefNextPageOffset);
    if (next <= 0) {
        ended_ = true;
        return false;
    }
    PageBuffer& page = file_.page;
    if (next != file_.current_page && read_page(file_, page, next) == 0) {
        ended_ = true;
        return false;
    }
    file_.current_page = next;
    file_.cursor = 0;
    // Positions keep counting past the page end, so stepping to the next page takes off one page
    // size and adds the header; e.g. a position 5 bytes past the end lands 5 bytes after the next
    // page's header.
    position_ += std::int64_t{format::kTdefPageHeaderSize} - file_.page_size();
    return true;
}

bool DefinitionCursor::ensure_byte() {
    // This loops because a skip may land more than one page ahead; each failed page step sets
    // ended_, so the loop always ends.
    while (!ended_ && position_ >= file_.page_size())
        next_definition_page();
    return !ended_ && position_ >= 0;
}

std::optional<std::uint8_t> DefinitionCursor::read_u8() {
    if (!ensure_byte()) return std::nullopt;
    return file_.page[static_cast<std::size_t>(position_++)];
}

std::optional<std::uint16_t> DefinitionCursor::read_u16() {
    auto low = read_u8();
    auto high = read_u8();
    if (!low || !high) return std::nullopt;
    // Little-endian: the first byte read is the low one, even when the two bytes lie on different
    // pages.
    return static_cast<std::uint16_t>(*low | (*high << 8));
}

bool DefinitionCursor::read_definition_bytes(std::size_t count, std::vector<std::uint8_t>& out) {
    out.clear();
    out.reserve(count);
    while (out.size() < count) {
        if (!ensure_byte()) return false;
        // Each pass copies only up to the current page's end, so a run spanning pages is gathered
        // in pieces; a failed step returns false with `out` holding only what was read.
        std::size_t here = std::min<std::size_t>(
            count - out.size(), static_cast<std::size_t>(file_.page_size() - position_));
        out.insert(out.end(), file_.page.begin() + position_,
                   file_.page.begin() + position_ + here);
        position_ += static_cast<std::int64_t>(here);
    }
    return true;
}

bool DefinitionCursor::skip(std::int64_t count) {
    if (count < 0) return false;
    while (count > 0) {
        if (!ensure_byte()) return false;
        std::int64_t here = std::min(count, file_.page_size() - position_);
        position_ += here;
        count -= here;
    }
    // A cursor whose chain has ended answers false, even for a zero count.
    return !ended_;
}

std::int64_t row_end(JetFile& file, std::int32_t row) {
    // Rows are packed downward, so row 0 runs to the page's last byte and row r ends one byte
    // before the start held in row r - 1's entry; e.g. if that entry holds 3000 after masking, row
    // r ends at 2999.
    if (row == 0) return file.page_size() - 1;
    std::int32_t entry = get_u16(file, file.format->data_row_count_offset + 2 * std::int64_t{row});
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(entry) & kRowStartMask) - 1;
}

namespace {

std::unique_ptr<TableDef> read_definition(const CatalogEntry& entry, bool keep_damaged_maps) {
    if (!entry.file) return nullptr;
    JetFile& file = *entry.file;
    const format::JetFormat& f = *file.format;
    auto table = std::make_unique<TableDef>();
    table->entry = entry;
    table->name = entry.name;

    load_page(file, entry.definition_page);
    if (file.is_jet4()) {
        // The length covers every page of the definition, so it may exceed one page.
        std::int32_t length = get_u32(file, format::jet4::kTdefLengthOffset);
        if (length < 1 || length > kJet4DefinitionLengthMax) return nullptr;
    }
    table->row_count = get_u32(file, f.tdef_row_count_offset);
    table->column_count = get_u16(file, f.tdef_column_count_offset);
    table->index_count = get_u32(file, f.tdef_index_count_offset);
    table->real_index_count = get_u32(file, f.tdef_real_index_count_offset);

    // The usage map must come from a readable page and is copied; the free map is only checked for
    // sane row bounds and its bytes are not kept.
    const bool maps_ok = read_map_row(file, f.tdef_usage_map_offset, true, &table->usage_map) &&
                         read_map_row(file, f.tdef_free_map_offset, false, nullptr);
    if (maps_ok) return table;
    if (!keep_damaged_maps) return nullptr;
    // With damaged maps the definition is kept only when its page header marks a table definition
    // and its counts are plausible; the map is emptied and usage_map_damaged set.
    const bool marked = format::is_table_definition_header(file.page);
    const bool plausible = table->column_count > 0 && table->column_count <= kMaxColumns &&
                           table->index_count >= 0 && table->real_index_count >= 0;
    if (!marked || !plausible) return nullptr;
    table->usage_map.clear();
    table->usage_map_damaged = true;
    return table;
}

}  // namespace

std::unique_ptr<TableDef> read_table_def(const CatalogEntry& entry) {
    return read_definition(entry, false);
}

std::unique_ptr<TableDef> read_table_def_keeping_damaged_maps(const CatalogEntry& entry) {
    return read_definition(entry, true);
}

bool read_columns(TableDef& table) {
    table.columns.clear();
    JetFile& file = table.file();
    const format::JetFormat& f = *file.format;
    const std::int64_t start =
        std::int64_t{f.real_index_entry_size} * table.real_index_count + f.tdef_index_start_offset;
    // The second test catches a negative real_index_count; the first refuses a start past
    // kMaxRowStart.
    if (start > kMaxRowStart || start < f.tdef_index_start_offset) return false;

    DefinitionCursor cursor(file, start);
    // A negative stored count reads nothing; a count above kMaxColumns still reads every
    // descriptor, to reach the names, but keeps only the first kMaxColumns.
    const std::int32_t stored = std::max(table.column_count, 0);
    const std::int32_t kept = std::min(stored, kMaxColumns);
    std::vector<ColumnDef> columns;
    columns.reserve(static_cast<std::size_t>(kept));
    std::vector<std::uint8_t> d;
    for (std::int32_t c = 0; c < stored; ++c) {
        if (!cursor.read_definition_bytes(f.column_entry_size, d)) return false;
        if (c >= kept) continue;
        ByteView v(d.data(), d.size());
        ColumnDef col;
        col.type = static_cast<format::ColumnType>(*v.u8(format::kColumnTypeOffset));
        // A boolean column keeps size 0, since its value is its null-mask bit.
        col.size = col.type == format::ColumnType::Boolean ? 0 : *v.u16(f.column_size_offset);
        col.flags = *v.u8(f.column_flags_offset);
        col.is_fixed = (col.flags & format::kColumnFlagFixed) != 0;
        if (file.is_jet4()) col.ext_flags = *v.u8(format::jet4::kColumnExtFlagsOffset);
        if (file.is_jet4() &&
            (col.type == format::ColumnType::Text || col.type == format::ColumnType::Memo))
            col.sort_order = *v.u16(format::jet4::kColumnSortOrderOffset);
        col.var_index = *v.u16(f.column_var_index_offset);
        col.number = *v.u8(f.column_number_offset);
        if (col.type == format::ColumnType::Numeric) {
            col.precision = *v.u8(format::kColumnPrecisionOffset);
            col.scale = *v.u8(format::kColumnScaleOffset);
        }
        col.fixed_offset = *v.u16(f.column_fixed_offset_offset);
        if (file.current_page == format::kCatalogTdefPage && col.fixed_offset > file.page_size() &&
            static_cast<std::int32_t>(col.type) > kMaxPlausibleCatalogType)
            return false;
        columns.push_back(std::move(col));
    }

    // Names, one per stored descriptor; a damaged name area repairs the rest.
    bool repair = false;
    std::vector<std::uint8_t> bytes;
    for (std::int32_t c = 0; c < stored; ++c) {
        std::string name;
        // Once one name cannot be read, this name and every later kept one become
        // kRepairedFieldName, since the following names can no longer be located.
        if (!repair) {
            std::optional<std::uint32_t> length;
            if (file.is_jet4()) {
                length = cursor.read_u16();
                // A Jet 4 length above kMaxJet4NameLength is treated as unreadable and starts the
                // repair.
                if (length && *length > static_cast<std::uint32_t>(kMaxJet4NameLength))
                    length.reset();
            } else {
                length = cursor.read_u8();
            }
            if (!length || !cursor.read_definition_bytes(*length, bytes)) {
                repair = true;
            } else if (c < kept) {
                ByteView text(bytes.data(), bytes.size());
                if (file.is_jet4())
                    decode_text(text, name);
                else
                    file.decode_8bit_text(text, name);
                cut_utf8(name, kMaxColumnNameChars);
            }
        }
        if (c >= kept) continue;
        columns[static_cast<std::size_t>(c)].name =
            repair ? std::string(kRepairedFieldName) : std::move(name);
    }
    // After a repair the cursor no longer marks where the index data begins, so both index counts
    // are cleared.
    if (repair) {
        table.index_count = 0;
        table.real_index_count = 0;
    }
    // names_end and names_end_page record where the names stop, on whichever definition page the
    // cursor reached; an end outside 0 to kMaxRowStart clears the index counts too.
    table.names_end = cursor.position();
    table.names_end_page = file.current_page;
    if (table.names_end < 0 || table.names_end > kMaxRowStart) {
        table.index_count = 0;
        table.real_index_count = 0;
    }
    table.columns = std::move(columns);
    return true;
}

std::uint16_t table_sort_order(const TableDef& table) {
    for (const ColumnDef& c : table.columns) {
        if (c.type != format::ColumnType::Text && c.type != format::ColumnType::Memo) continue;
        // Jet 4 keeps a sort order for each text or memo column, Jet 3 one for the whole file. The
        // first such column whose order is neither 0 nor the general order decides, and 0 means
        // none was found.
        const std::uint16_t lcid = table.file().is_jet4() ? c.sort_order : table.file().sort_order;
        if (lcid != 0 && lcid != format::kGeneralSortOrder) return lcid;
    }
    return 0;
}

void free_table_def(std::unique_ptr<TableDef> table, const ReadContext& context) {
    // The TableDef is released when `table` goes out of scope; the source file is closed only when
    // the entry has one and the context asks for it.
    if (table && table->entry.file && context.close_source_on_release) table->entry.file->close();
}

}  // namespace tessaly::reader
