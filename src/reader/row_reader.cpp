#include "reader/row_reader.h"

#include <algorithm>
#include <array>

#include "format/row_layout.h"
#include "reader/long_value.h"
#include "reader/page_owners.h"
#include "reader/row_soundness.h"
#include "reader/row_table.h"
#include "reader/value_render.h"

namespace tessaly::reader {

namespace {

constexpr std::int64_t kBitsPerByte = 8;

bool is_data_page(const JetFile& file) {
    return format::is_table_data_header(file.page);
}

bool bit_set(ByteView bitmap, std::int64_t bit) {
    auto byte = bitmap.u8(bit / kBitsPerByte);
    return byte && ((*byte >> (bit % kBitsPerByte)) & 1) != 0;
}

// First set bit at or after `from` and below `count`, or -1.
std::int64_t first_set_bit(ByteView bitmap, std::int64_t from, std::int64_t count) {
    std::int64_t i = from;
    while (i < count) {
        if (i % kBitsPerByte == 0) {
            auto byte = bitmap.u8(i / kBitsPerByte);
            if (!byte) return -1;
            if (*byte == 0) {
                i += kBitsPerByte;
                continue;
            }
        }
        if (bit_set(bitmap, i)) return i;
        ++i;
    }
    return -1;
}

// Fills `offsets` with the variable-column offsets j = 0 .. min(count, needed)
// of one row. False when the Jet 3 offset area lies outside the page (every
// variable-length column of the row is then null).
bool read_var_offsets(const JetFile& file, std::int64_t start, std::int64_t end,
                      std::int64_t mask_bytes, std::int64_t count, std::int64_t needed,
                      std::vector<std::int64_t>& offsets) {
    namespace rl = format::row_layout;
    const PageBuffer& p = file.page;
    const std::int64_t last = std::min(count, needed);
    const std::int64_t size = end - start + 1;
    offsets.clear();
    if (file.is_jet4()) {
        for (std::int64_t j = 0; j <= last; ++j)
            offsets.push_back(buf_u16(p, start + rl::jet4_offset_at(size, mask_bytes, j)));
        return true;
    }
    const rl::Jet3Offsets area = rl::jet3_offsets(size, mask_bytes, count);
    const std::int64_t top = start + area.top;
    if (top < 0 || top >= file.page_size()) return false;
    rl::read_jet3_offsets(
        area, size, mask_bytes, last,
        [&p, start](std::int64_t at) { return buf_u8(p, start + at); }, offsets);
    return true;
}

// Makes page `number` the current page and answers whether it is a data page
// (long-value pages are not). A page that cannot be read whole leaves a zeroed
// buffer behind, so nothing of another page is taken for it later.
bool make_data_page_current(JetFile& file, std::int64_t number) {
    if (number != file.current_page) {
        const std::int64_t got = read_page(file, file.page, number);
        file.current_page = number;
        file.cursor = 0;
        if (got == 0) {
            file.page.fill(0);
            return false;
        }
    }
    return is_data_page(file);
}

// Whether the row just split holds a value read_value would give as
// non-empty, judged from its null mask and fixed-length columns alone.
bool row_surely_has_value(const TableDef& table) {
    const JetFile& file = table.file();
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const RowField& f = table.fields[i];
        if (value_surely_present(table.columns[i], file, f.position, f.is_null)) return true;
    }
    return false;
}

bool is_long_value_column(const ColumnDef& c) {
    return c.type == format::ColumnType::Memo || c.type == format::ColumnType::Ole;
}

// The table's row shape, worked out again when its column list changed.
const TableDef::RowShape& row_shape(TableDef& table) {
    TableDef::RowShape& s = table.row_shape;
    if (s.columns == table.columns.data() && s.count == table.columns.size()) return s;
    s = TableDef::RowShape{};
    s.columns = table.columns.data();
    s.count = table.columns.size();
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDef& c = table.columns[i];
        s.has_boolean = s.has_boolean || c.type == format::ColumnType::Boolean;
        s.has_long_values = s.has_long_values || is_long_value_column(c);
        if (!c.is_fixed) {
            s.any_variable = true;
            s.var_needed = std::max<std::int64_t>(s.var_needed, c.var_index + 1);
        } else if (s.first_fixed < 0) {
            s.first_fixed = static_cast<int>(i);
        }
    }
    return s;
}

// The same answer as split_row followed by row_surely_has_value when it is
// true, found without splitting the row: a Boolean column, or a value in the
// first fixed-length column of the list (located by the same rules as
// split_row's). False says nothing.
bool row_shows_value(TableDef& table, std::int64_t start, std::int64_t end) {
    const TableDef::RowShape& shape = row_shape(table);
    if (shape.has_boolean) return true;
    if (shape.first_fixed < 0) return false;
    const ColumnDef* first_fixed = &table.columns[static_cast<std::size_t>(shape.first_fixed)];
    const bool any_variable = shape.any_variable;
    const JetFile& file = table.file();
    const PageBuffer& p = file.page;
    const std::int64_t n = file.is_jet4() ? buf_u16(p, start) : buf_u8(p, start);
    const std::int64_t mask_bytes = (n + 7) / kBitsPerByte;
    std::int64_t v = 0;
    if (any_variable)
        v = file.is_jet4() ? file.page_view().u16(end - mask_bytes - 1).value_or(0)
                           : buf_u8(p, end - mask_bytes);
    if (n - v == 0) return false;  // no fixed-length column is located
    const std::int64_t mask_byte = first_fixed->number / kBitsPerByte;
    const bool present =
        mask_byte < mask_bytes &&
        ((buf_u8(p, end - mask_bytes + 1 + mask_byte) >> (first_fixed->number % kBitsPerByte)) & 1);
    const std::int64_t position =
        start + file.format->row_column_count_width + first_fixed->fixed_offset;
    return value_surely_present(*first_fixed, file, position, !present);
}

}  // namespace

void rewind_rows(TableDef& table) {
    table.deleted_entries_seen = 0;
    table.deleted_entries_refused = 0;
    table.deleted_delivered.clear();
    table.deleted_entry_pages.clear();
    table.walk_next = 0;
    table.row_shape = TableDef::RowShape{};
    table.rows_started = false;
    table.data_page = 0;
    table.row_index = 0;
    table.page_rows = RowTableBounds{};
    table.map_led_to_data = false;
    table.pages_by_owner = false;
}

std::int64_t usage_map_next(TableDef& table, std::int64_t after) {
    const auto& map = table.usage_map;
    if (map.empty() || after < 0) return 0;
    ByteView view(map.data(), map.size());
    JetFile& file = table.file();
    const std::int64_t length = static_cast<std::int64_t>(map.size());
    if (map[0] == format::kMapTypeInline) {
        constexpr auto kBitmapOffset = std::int64_t{format::kInlineMapBitmapOffset};
        if (length <= kBitmapOffset) return 0;
        const std::int64_t first = *view.u32(format::kInlineMapStartOffset);
        const std::int64_t from = after >= first ? after - first + 1 : 0;
        const std::int64_t bits = (length - kBitmapOffset) * kBitsPerByte;
        std::int64_t bit =
            first_set_bit(view.sub(kBitmapOffset, length - kBitmapOffset), from, bits);
        return bit < 0 ? 0 : first + bit;
    }
    if (map[0] == format::kMapTypeReference) {
        constexpr auto kPagesOffset = std::int64_t{format::kReferenceMapPagesOffset};
        constexpr auto kEntrySize = std::int64_t{format::kReferenceMapEntrySize};
        constexpr auto kBitmapHeader = std::int64_t{format::kBitmapPageHeader};
        const std::int64_t span = (file.page_size() - kBitmapHeader) * kBitsPerByte;
        const std::int64_t map_pages = (length - kPagesOffset) / kEntrySize;
        std::int64_t m = (after + 1) / span;
        std::int64_t b = (after + 1) % span;
        ByteView bitmap(file.alt_page.data() + kBitmapHeader,
                        static_cast<std::size_t>(file.page_size() - kBitmapHeader));
        for (; m < map_pages; ++m, b = 0) {
            const std::int64_t p = *view.u32(kPagesOffset + kEntrySize * m);
            if (p == 0) continue;
            if (load_alt_page(file, p) != file.page_size()) continue;
            std::int64_t bit = first_set_bit(bitmap, b, span);
            if (bit >= 0) return m * span + bit;
        }
    }
    return 0;
}

std::int64_t next_data_page(TableDef& table) {
    JetFile& file = table.file();
    if (!table.walk_only.empty()) {
        while (table.walk_next < table.walk_only.size()) {
            const std::int64_t candidate = table.walk_only[table.walk_next++];
            if (make_data_page_current(file, candidate)) {
                table.data_page = candidate;
                table.page_rows = row_table_bounds(file);
                return candidate;
            }
        }
        return 0;
    }
    const std::int64_t pages = file.whole_pages();
    if (!table.pages_by_owner) {
        // Candidates strictly increase and stay below `pages`: at most one
        // read per page of the file.
        std::int64_t after = table.data_page;
        for (;;) {
            const std::int64_t candidate = usage_map_next(table, after);
            if (candidate <= 0 || candidate >= pages) break;
            if (make_data_page_current(file, candidate)) {
                table.data_page = candidate;
                table.page_rows = row_table_bounds(file);
                table.map_led_to_data = true;
                return candidate;
            }
            after = candidate;
        }
        // Only a definition that claims rows while its map leads to none is
        // damaged for sure; an empty table must not take up pages a dropped
        // table with the same definition page left behind.
        if (table.map_led_to_data || table.row_count == 0 || table.entry.definition_page <= 0)
            return 0;
        table.pages_by_owner = true;
        table.data_page = 0;
    }
    // Candidates strictly increase through a finite list.
    for (std::int64_t after = table.data_page;;) {
        const std::int64_t candidate = next_page_owned_by(file, table.entry.definition_page, after);
        if (candidate <= 0) return 0;
        if (make_data_page_current(file, candidate)) {
            table.data_page = candidate;
            table.page_rows = row_table_bounds(file);
            return candidate;
        }
        after = candidate;
    }
}

RowEntry find_row(const JetFile& file, std::int32_t row) {
    RowEntry e;
    if (row < 0 || row > kMaxRowNumber) return e;
    e.found = true;
    const std::int64_t table = file.format->data_row_count_offset + 2;
    e.raw = buf_u16(file.page, table + 2 * std::int64_t{row});
    const std::int64_t previous =
        row == 0 ? file.page_size()
                 : (buf_u16(file.page, table + 2 * std::int64_t{row - 1}) & kRowStartMask);
    const std::int64_t size = previous - (e.raw & kRowStartMask);
    e.size_ok = size >= 0 && size < kMaxRowSize;
    e.size = e.size_ok ? static_cast<std::int32_t>(size) : 0;
    return e;
}

std::int32_t split_row(TableDef& table, std::int64_t start, std::int64_t end) {
    JetFile& file = table.file();
    const PageBuffer& p = file.page;
    const std::int64_t n = file.is_jet4() ? buf_u16(p, start) : buf_u8(p, start);
    const std::int64_t mask_bytes = (n + 7) / kBitsPerByte;
    // A row of a table without variable-length columns stores no variable
    // count: the bytes there are fixed data and must not shorten the row.
    const TableDef::RowShape& shape = row_shape(table);
    const std::int64_t needed = shape.var_needed;
    const bool any_variable = shape.any_variable;
    std::int64_t v = 0;
    const std::int64_t count_at =
        start + format::row_layout::var_count_at(file.is_jet4(), end - start + 1, mask_bytes);
    if (!any_variable) {
        v = 0;
    } else if (file.is_jet4()) {
        v = std::max<std::int32_t>(get_u16(file, count_at), 0);
    } else {
        v = buf_u8(p, count_at);
    }
    auto& offsets = table.var_offsets;
    const bool have_offsets = table.column_count != 0 &&
                              read_var_offsets(file, start, end, mask_bytes, v, needed, offsets);

    const std::int64_t fixed = n - v;
    const std::int64_t width = file.format->row_column_count_width;
    const std::int64_t mask_start = end - mask_bytes + 1;
    std::int64_t seen = 0;
    table.fields.resize(table.columns.size());
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDef& c = table.columns[i];
        RowField& f = table.fields[i];
        f = RowField{};
        f.column = static_cast<int>(i);
        f.is_fixed = c.is_fixed;
        const std::int64_t mask_byte = c.number / kBitsPerByte;
        const bool present = mask_byte < mask_bytes &&
                             ((buf_u8(p, mask_start + mask_byte) >> (c.number % kBitsPerByte)) & 1);
        bool located = false;
        if (c.is_fixed) {
            if (fixed < 0 || seen < fixed) {
                f.position = start + width + c.fixed_offset;
                f.length = c.size;
                ++seen;
                located = true;
            }
        } else if (have_offsets && c.var_index < v) {
            const std::int64_t from = offsets[static_cast<std::size_t>(c.var_index)];
            f.position = start + from;
            f.length = offsets[static_cast<std::size_t>(c.var_index) + 1] - from;
            located = true;
        }
        f.is_null = !present;
        if (!located) {
            f.position = 0;
            f.length = 0;
            f.is_null = true;
        }
    }
    return static_cast<std::int32_t>(n);
}

namespace {

// The memo and long binary values of the row just split whose chains break
// (read as bytes, never decoded).
std::int64_t count_partial_long_values(TableDef& table, ReadContext& context) {
    std::int64_t partial_values = 0;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const RowField& f = table.fields[i];
        if (f.is_null || !is_long_value_column(table.columns[i])) continue;
        bool partial = false;
        read_long_binary(table.file(), f.position, f.length, context.long_value_scratch, &partial);
        partial_values += partial ? 1 : 0;
    }
    return partial_values;
}

// Splits the row [start, end] of the current page and delivers it as
// context.row_delivery asks: its values read into context.column_values
// (in their stored form for Stored),
// or (Emptiness) row_has_value with row_partial_long_values when the row
// surely holds a value.
void render_row(TableDef& table, std::int64_t start, std::int64_t end, ReadContext& context) {
    JetFile& file = table.file();
    const bool emptiness = context.row_delivery == ReadContext::RowDelivery::Emptiness;
    context.row_partial_long_values = 0;
    const bool long_values = emptiness && row_shape(table).has_long_values;
    if (emptiness && !long_values && row_shows_value(table, start, end)) {
        context.row_has_value = true;
        return;
    }
    split_row(table, start, end);
    context.row_has_value = emptiness && row_surely_has_value(table);
    if (context.row_has_value) {
        if (long_values)
            context.row_partial_long_values = count_partial_long_values(table, context);
        return;
    }
    const ValueForm form = context.row_delivery == ReadContext::RowDelivery::Stored
                               ? ValueForm::Stored
                               : ValueForm::Text;
    context.column_values.resize(table.columns.size());
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const RowField& f = table.fields[i];
        read_value(table.columns[i], file, f.position, f.length, f.is_null,
                   context.column_values[i], form);
    }
}

bool is_deleted_entry(std::uint16_t raw) {
    return (raw & kRowDeletedMark) == kRowDeletedMark;
}

// Follows the overflow pointer at `start` of the current data page to a
// deleted record on another data page of the table and renders it when its
// bytes are sound and it was not delivered yet. On 1 the record's page is
// the current page; on 0 the data page is current again. Answers -1 when the
// bytes lead to no sound record (not a pointer, or a target that is not one).
int read_overflow_target(TableDef& table, std::int64_t start, ReadContext& context) {
    JetFile& file = table.file();
    const ByteView page = file.page_view();
    if (!page.contains(start, kOverflowPointerSize)) return -1;
    const std::int64_t row = *page.u8(start);
    const std::int64_t target = *page.u24(start + kOverflowPointerPageOffset);
    if (target <= 0 || target >= file.whole_pages() || row > kMaxRowNumber) return -1;
    if (table.deleted_delivered.count(target * kRowKeySpan + row)) return 0;
    int result = -1;
    if (make_data_page_current(file, target) &&
        static_cast<std::uint32_t>(buf_u32(file.page, format::kDataOwnerOffset)) ==
            table.entry.definition_page) {
        const RowTableBounds bounds = row_table_bounds(file);
        const RowEntry e = find_row(file, static_cast<std::int32_t>(row));
        const std::int64_t at = e.raw & kRowStartMask;
        if (row < bounds.entries && (e.raw & kRowDeletedFlag) && e.size_ok &&
            is_row_start(file, bounds, at) && is_sound_row(table, at, at + e.size - 1)) {
            table.deleted_delivered.insert(target * kRowKeySpan + row);
            render_row(table, at, at + e.size - 1, context);
            return 1;
        }
    }
    load_page(file, table.data_page);
    return result;
}

// The Deleted selection's read of one entry: a deleted record whose bytes
// are sound, or the one its overflow pointer leads to. An entry whose bytes
// were reclaimed (size 0) holds nothing and is not counted as refused.
int read_deleted_row(TableDef& table, std::int32_t row, const RowEntry& e, ReadContext& context) {
    const std::int64_t key = table.data_page * kRowKeySpan + row;
    if (table.deleted_delivered.count(key) || (e.size_ok && e.size == 0)) return 0;
    const std::int64_t start = e.raw & kRowStartMask;
    if (e.size_ok && is_sound_row(table, start, start + e.size - 1)) {
        table.deleted_delivered.insert(key);
        render_row(table, start, start + e.size - 1, context);
        return 1;
    }
    const int followed = read_overflow_target(table, start, context);
    if (followed < 0) ++table.deleted_entries_refused;
    return followed > 0 ? 1 : 0;
}

}  // namespace

int read_row(TableDef& table, std::int32_t row, ReadContext& context) {
    JetFile& file = table.file();
    RowEntry e = find_row(file, row);
    if (!e.found) return 0;
    // An entry pointing outside the page or into the offset table holds no row.
    if (!is_row_start(file, table.page_rows, e.raw & kRowStartMask)) return 0;
    const bool deleted = is_deleted_entry(e.raw);
    if (deleted) {
        ++table.deleted_entries_seen;
        if (table.deleted_entry_pages.empty() ||
            table.deleted_entry_pages.back() != table.data_page)
            table.deleted_entry_pages.push_back(table.data_page);
    }
    table.last_row_deleted = false;
    if (table.row_selection == RowSelection::Deleted)
        return deleted ? read_deleted_row(table, row, e, context) : 0;
    if (deleted && table.row_selection == RowSelection::LiveAndDeleted) {
        const int read = read_deleted_row(table, row, e, context);
        table.last_row_deleted = read == 1;
        return read;
    }
    if (e.raw & kRowLookupFlag) return 0;
    // A definition claiming no rows: only live rows, so that an emptied table
    // does not come back from its deleted rows while a stale count loses nothing.
    if (table.row_count == 0 && (e.raw & kRowDeletedFlag)) return 0;
    const std::int64_t start = e.raw & kRowStartMask;
    render_row(table, start, start + e.size - 1, context);
    return 1;
}

int next_row(TableDef& table, ReadContext& context) {
    if (context.check_stop() == STOP_CODE) return STOP_CODE;
    JetFile& file = table.file();
    if (!table.rows_started) {
        table.rows_started = true;
        table.row_index = 0;
        if (next_data_page(table) == 0) return 0;
    } else if (table.data_page == 0) {
        return 0;
    } else if (file.current_page != table.data_page) {
        load_page(file, table.data_page);
    }
    for (;;) {
        if (table.row_index >= table.page_rows.entries) {
            table.row_index = 0;
            if (next_data_page(table) == 0) {
                table.data_page = 0;
                return 0;
            }
            continue;
        }
        const int r = read_row(table, table.row_index, context);
        ++table.row_index;
        if (r == 1) return 1;
    }
}

}  // namespace tessaly::reader
