/*
 * Reconstructs a table's column layout from its data rows alone, for a table whose definition
 * cannot be used. sample_rows copies live rows from the data pages owned by the table's definition
 * page. agreed_shape looks for a column count, fixed-area size and variable-column count that
 * every row agrees on, first with a variable section and then without one. var_numbers gives the
 * variable columns their column numbers from the rows' null bits; the remaining numbers become
 * fixed columns, which fixed_columns splits and types by width and values. var_column types each
 * variable column from its bytes. The result is sorted by column number, named Field1..FieldN, and
 * marked as an inferred layout.
 */
#include "reader/layout_inference.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "format/row_layout.h"
#include "reader/page_owners.h"
#include "reader/row_reader.h"
#include "reader/row_table.h"

namespace tessaly::reader {
namespace {

constexpr std::int64_t kBitsPerByte = 8;
constexpr std::int32_t kMaxBinarySize = 255;
constexpr std::int32_t kJet4TextSize = 510;  // 255 characters of two bytes
constexpr std::int32_t kJet3TextSize = 255;
// OLE automation dates of 1920-01-01 and 2100-01-01.
constexpr double kFirstLikelyDate = 7306.0;
constexpr double kLastLikelyDate = 73051.0;
// Currency values read as scaled integers stay far below this.
constexpr std::int64_t kMaxLikelyCurrency = 1'000'000'000'000'000;
// A Jet 4 value starting with these two bytes is accepted as text without checking its units.
constexpr std::uint8_t kCompressedTextMark[2] = {0xFF, 0xFE};
// The top two bits of the long-value header word select its kind. The rest is the length, masked
// by kLongValueLengthMask.
constexpr std::uint32_t kLongValueKindMask = 0xC0000000u;
// A pointer-form long value keeps a u24 page number at this byte offset of its header.
constexpr std::int64_t kLongValuePageOffset = 5;

// One live row, copied out of its page.
struct SampleRow {
    // The row's bytes run from its column count at the start to its null mask at the end.
    std::vector<std::uint8_t> bytes;
    std::int64_t columns = 0;  // n, as stored
    // ceil(columns / 8), so 9 columns take 2 mask bytes.
    std::int64_t mask_bytes = 0;
    // The shape with a variable section, when the bytes hold a sound one.
    bool var_sound = false;
    std::vector<std::int64_t> offsets;  // v + 1 offsets from the row start
    // -1 when offsets is empty (no sound variable section).
    std::int64_t var_count() const { return static_cast<std::int64_t>(offsets.size()) - 1; }

    // The mask is the last mask_bytes bytes of the row, with column k in byte k/8 and bit k%8. For
    // example, column 10 with a 2-byte mask is bit 2 of the final byte. Numbers beyond the mask
    // read as clear.
    bool mask_bit(std::int64_t number) const {
        if (number / kBitsPerByte >= mask_bytes) return false;
        const std::size_t at = bytes.size() - static_cast<std::size_t>(mask_bytes) +
                               static_cast<std::size_t>(number / kBitsPerByte);
        return ((bytes[at] >> (number % kBitsPerByte)) & 1) != 0;
    }
    ByteView view() const { return ByteView(bytes.data(), bytes.size()); }
};

std::int64_t u16_at(const std::vector<std::uint8_t>& b, std::int64_t at) {
    // Reads a little-endian u16 from the copied row, answering -1 if either byte lies outside it.
    if (at < 0 || at + 1 >= static_cast<std::int64_t>(b.size())) return -1;
    return b[static_cast<std::size_t>(at)] | (b[static_cast<std::size_t>(at) + 1] << 8);
}

std::int64_t u8_at(const std::vector<std::uint8_t>& b, std::int64_t at) {
    if (at < 0 || at >= static_cast<std::int64_t>(b.size())) return -1;
    return b[static_cast<std::size_t>(at)];
}

// Reads the variable section of `row` the way the row reader splits rows;
// sets var_sound when the count and its offsets fit inside the row and rise.
void read_var_section(SampleRow& row, bool jet4, std::int64_t width) {
    namespace rl = format::row_layout;
    const auto& b = row.bytes;
    const std::int64_t size = static_cast<std::int64_t>(b.size());
    const std::int64_t m = row.mask_bytes;
    row.offsets.clear();
    std::int64_t lowest = 0;  // first byte of the offset table
    if (jet4) {
        // The variable count cannot exceed the row's column count, and a count outside the row
        // (-1) is rejected.
        const std::int64_t v = u16_at(b, rl::var_count_at(true, size, m));
        if (v < 0 || v > row.columns) return;
        lowest = rl::jet4_offset_at(size, m, v);
        // If the offset table would start inside the column-count field, the row has no room for a
        // variable section.
        if (lowest < width) return;
        for (std::int64_t j = 0; j <= v; ++j)
            row.offsets.push_back(u16_at(b, rl::jet4_offset_at(size, m, j)));
    } else {
        const std::int64_t v = u8_at(b, rl::var_count_at(false, size, m));
        if (v < 0 || v > row.columns) return;
        const rl::Jet3Offsets area = rl::jet3_offsets(size, m, v);
        // Jet 3 offsets are one byte each and sit below area.top, so the table's lowest byte is v
        // bytes under it.
        lowest = area.top - v;
        if (lowest < width) return;
        rl::read_jet3_offsets(
            area, size, m, v, [&b](std::int64_t at) { return u8_at(b, at); }, row.offsets);
    }
    // The first value must start after the column-count field, and the last end must not run into
    // the offset table.
    if (row.offsets.front() < width || row.offsets.back() > lowest) {
        row.offsets.clear();
        return;
    }
    // Offsets may repeat (empty values) but never fall. A single fall discards the whole section.
    for (std::size_t j = 1; j < row.offsets.size(); ++j) {
        if (row.offsets[j] < row.offsets[j - 1]) {
            row.offsets.clear();
            return;
        }
    }
    row.var_sound = true;
}

// Copies the live rows of the owner's data pages, at most the sample bounds.
std::vector<SampleRow> sample_rows(JetFile& file, std::int64_t owner) {
    std::vector<SampleRow> rows;
    const bool jet4 = file.is_jet4();
    const std::int64_t width = file.format->row_column_count_width;
    std::int64_t page = 0;
    // At most kInferenceMaxPages owned pages are visited, and pages that cannot be read whole
    // still use up the count.
    for (int pages = 0; pages < kInferenceMaxPages; ++pages) {
        page = next_page_owned_by(file, owner, page);
        if (page <= 0) break;
        if (read_page(file, file.page, page) != file.page_size()) continue;
        // The page is read straight into file.page, so current_page and cursor are set by hand for
        // row_table_bounds and find_row, which work on the current page.
        file.current_page = page;
        file.cursor = 0;
        const RowTableBounds bounds = row_table_bounds(file);
        for (std::int32_t r = 0; r < bounds.entries; ++r) {
            const RowEntry e = find_row(file, r);
            // Entries carrying either flag (overflow pointers, rows reached through one, deleted
            // rows) are left out of the sample.
            if (!e.found || !e.size_ok || (e.raw & (kRowLookupFlag | kRowDeletedFlag))) continue;
            const std::int64_t start = e.raw & kRowStartMask;
            // A row must start where the row table allows and be longer than its column-count
            // field.
            if (!is_row_start(file, bounds, start) || e.size <= width) continue;
            if (start + e.size > file.page_size()) continue;
            SampleRow row;
            row.bytes.assign(file.page.begin() + start, file.page.begin() + start + e.size);
            row.columns = jet4 ? u16_at(row.bytes, 0) : u8_at(row.bytes, 0);
            if (row.columns < 1 || row.columns > kMaxColumns) continue;
            row.mask_bytes = (row.columns + 7) / kBitsPerByte;
            // The row must hold at least its count field plus its null mask. The row is kept even
            // when its variable section is unsound.
            if (e.size < width + row.mask_bytes) continue;
            read_var_section(row, jet4, width);
            rows.push_back(std::move(row));
            // Sampling stops once kInferenceMaxRows rows are collected.
            if (static_cast<int>(rows.size()) >= kInferenceMaxRows) return rows;
        }
    }
    return rows;
}

// The shape every row agrees on.
struct Shape {
    std::int64_t columns = 0;  // n
    std::int64_t var_count = 0;
    std::int64_t fixed_bytes = 0;  // F
    bool with_var_section = false;
};

std::int64_t fixed_bytes_of(const SampleRow& row, bool with_var, std::int64_t width) {
    // With a variable section, the fixed area ends where the first variable value begins. Without
    // one, it is everything between the count field and the mask. For example, a 12-byte Jet 4 row
    // (count width 2) with 3 columns and 1 mask byte has 9 fixed bytes.
    if (with_var) return row.offsets.front() - width;
    return static_cast<std::int64_t>(row.bytes.size()) - width - row.mask_bytes;
}

std::optional<Shape> agreed_shape(const std::vector<SampleRow>& rows, bool with_var,
                                  std::int64_t width) {
    if (rows.empty()) return std::nullopt;
    Shape s;
    s.with_var_section = with_var;
    for (const SampleRow& r : rows) {
        // One row without a sound variable section rules out the with-variable shape.
        if (with_var && !r.var_sound) return std::nullopt;
        // The widest column count is taken as the table's current width.
        s.columns = std::max(s.columns, r.columns);
    }
    bool first = true;
    for (const SampleRow& r : rows) {
        // Only rows of the full width define the shape, and all of them must agree exactly on
        // fixed bytes and variable count.
        if (r.columns != s.columns) continue;
        const std::int64_t f = fixed_bytes_of(r, with_var, width);
        const std::int64_t v = with_var ? r.var_count() : 0;
        if (first) {
            s.fixed_bytes = f;
            s.var_count = v;
            first = false;
        } else if (f != s.fixed_bytes || v != s.var_count) {
            return std::nullopt;
        }
    }
    // Negative fixed bytes, or more variable columns than columns, cannot be a layout.
    if (s.fixed_bytes < 0 || s.var_count > s.columns) return std::nullopt;
    // Older rows store fewer columns and never more data of either kind.
    for (const SampleRow& r : rows) {
        if (r.columns == s.columns) continue;
        const std::int64_t v = with_var ? r.var_count() : 0;
        if (fixed_bytes_of(r, with_var, width) > s.fixed_bytes || v > s.var_count)
            return std::nullopt;
    }
    return s;
}

// The bytes of variable column `j` of a row, when the row stores it.
std::optional<ByteView> var_value(const SampleRow& r, std::int64_t j) {
    if (!r.var_sound || j >= r.var_count()) return std::nullopt;
    // Offsets are positions from the row start. Equal neighbours give an empty view, which callers
    // treat as a missing value.
    const auto from = static_cast<std::size_t>(r.offsets[static_cast<std::size_t>(j)]);
    const auto to = static_cast<std::size_t>(r.offsets[static_cast<std::size_t>(j) + 1]);
    return r.view().sub(from, to - from);
}

bool is_text_unit(std::uint32_t c) {
    // Control units other than tab, newline and carriage return make a value non-text.
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
}

bool looks_like_text(ByteView v, bool jet4) {
    if (!jet4) {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (!is_text_unit(*v.u8(i))) return false;
        return true;
    }
    if (v.size() >= 2 && *v.u8(0) == kCompressedTextMark[0] && *v.u8(1) == kCompressedTextMark[1])
        return true;
    // Jet 4 text is UTF-16LE, so an odd byte count cannot be text. Units FFFE and FFFF are also
    // rejected.
    if (v.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < v.size(); i += 2) {
        const std::uint32_t unit = *v.u16(i);
        if (!is_text_unit(unit) || unit == 0xFFFE || unit == 0xFFFF) return false;
    }
    return true;
}

// A long-value header (long_value.h) whose inline length fits the value, or
// whose first row lies on a page of the file.
bool looks_like_long_value(ByteView v, const JetFile& file) {
    if (v.size() < format::kLongValueHeaderSize) return false;
    const std::uint32_t header = *v.u32(format::kLongValueLengthOffset);
    const std::uint32_t length = header & format::kLongValueLengthMask;
    switch (header & kLongValueKindMask) {
        case format::kLongValueInline:
            // An inline value stores its bytes right after the header, so the length must equal
            // exactly what follows.
            return length == v.size() - format::kLongValueHeaderSize;
        case format::kLongValueSingleRow:
        case format::kLongValueChain: {
            // The pointer kinds hold only the header. A zero length does not count as a long
            // value.
            if (length == 0 || v.size() != format::kLongValueHeaderSize) return false;
            // (The row byte can name any row of a page.)
            const std::uint32_t page = *v.u24(kLongValuePageOffset);
            // The pointed-to page must be past page 0 and lie whole within the source.
            return page > 0 && page < file.whole_pages();
        }
        default:
            return false;
    }
}

ColumnDef var_column(const std::vector<SampleRow>& rows, std::int64_t j, const JetFile& file) {
    const bool jet4 = file.is_jet4();
    // Empty values are skipped and leave every flag unchanged.
    bool any = false, all_text = true, all_long = true, inline_text = true;
    std::size_t longest = 0;
    for (const SampleRow& r : rows) {
        const auto v = var_value(r, j);
        if (!v || v->size() == 0) continue;
        any = true;
        longest = std::max(longest, v->size());
        const bool text = looks_like_text(*v, jet4);
        all_text = all_text && text;
        if (looks_like_long_value(*v, file)) {
            const std::uint32_t header = *v->u32(format::kLongValueLengthOffset);
            // Only inline values can clear inline_text, so a column whose long values are all
            // pointers still becomes Memo.
            if ((header & kLongValueKindMask) == format::kLongValueInline)
                inline_text =
                    inline_text && looks_like_text(v->sub(format::kLongValueHeaderSize,
                                                          v->size() - format::kLongValueHeaderSize),
                                                   jet4);
        } else {
            all_long = false;
        }
    }
    ColumnDef c;
    c.var_index = static_cast<std::int32_t>(j);
    // The long-value check comes first, so a value that is both text and a long value counts as a
    // long value. A column with no values at all becomes 255-character Text.
    if (any && all_long) {
        c.type = inline_text ? format::ColumnType::Memo : format::ColumnType::Ole;
    } else if (!any || all_text) {
        c.type = format::ColumnType::Text;
        c.size = jet4 ? kJet4TextSize : kJet3TextSize;
    } else {
        c.type = format::ColumnType::Binary;
        // Binary size is the longest value seen, capped at 255.
        c.size = static_cast<std::int32_t>(std::min<std::size_t>(longest, kMaxBinarySize));
    }
    return c;
}

// Column numbers for the variable columns: for each in turn, a number above
// the one before whose null bit is set in every row that stores a value for
// it, best matching the rows where the value is empty (the highest of equals);
// numbers enough for the columns still to come are left.
std::vector<std::int64_t> var_numbers(const std::vector<SampleRow>& rows, const Shape& s) {
    std::vector<std::int64_t> numbers;
    std::int64_t previous = -1;
    for (std::int64_t j = 0; j < s.var_count; ++j) {
        // `last` leaves one number for each variable column still to come. For example, with 5
        // columns and 2 variable columns, column 0 may take numbers up to 3.
        const std::int64_t last = s.columns - (s.var_count - j);
        std::int64_t best = -1, best_score = -1;
        for (std::int64_t k = previous + 1; k <= last; ++k) {
            std::int64_t score = 0;
            bool consistent = true;
            for (const SampleRow& r : rows) {
                const auto v = var_value(r, j);
                if (!v) continue;
                const bool present = v->size() > 0;
                const bool bit = r.mask_bit(k);
                // A row holding a value with its bit clear rules that number out.
                if (present && !bit) {
                    consistent = false;
                    break;
                }
                // The score counts rows where presence and bit agree, so empty values with a clear
                // bit also raise it.
                if (present == bit) ++score;
            }
            // Ties go to the later number: tables mostly start with their
            // fixed columns (a key first).
            if (consistent && score >= best_score) {
                best = k;
                best_score = score;
            }
        }
        // When no number is consistent, the next free number is used so the order keeps rising.
        if (best < 0) best = previous + 1;
        numbers.push_back(best);
        previous = best;
    }
    return numbers;
}

format::ColumnType eight_byte_type(const std::vector<SampleRow>& rows, std::int64_t number,
                                   std::int64_t at) {
    bool dates = true, currency = true, any = false;
    for (const SampleRow& r : rows) {
        // Only rows with the column's bit set are used. With no such row, the result is Double.
        if (!r.mask_bit(number)) continue;
        const auto d = r.view().f64(static_cast<std::size_t>(at));
        const auto bits = r.view().u64(static_cast<std::size_t>(at));
        if (!d || !bits) continue;
        any = true;
        // DateTime is tested first, so values that fit both ranges give DateTime.
        dates = dates && std::isfinite(*d) && *d >= kFirstLikelyDate && *d <= kLastLikelyDate;
        const auto scaled = static_cast<std::int64_t>(*bits);
        currency = currency && scaled > -kMaxLikelyCurrency && scaled < kMaxLikelyCurrency;
    }
    if (any && dates) return format::ColumnType::DateTime;
    if (any && currency) return format::ColumnType::Currency;
    return format::ColumnType::Double;
}

// Splits the fixed area over the fixed column numbers (see the header).
std::vector<ColumnDef> fixed_columns(const std::vector<SampleRow>& rows, const Shape& s,
                                     const std::vector<std::int64_t>& numbers, std::int64_t width) {
    std::vector<ColumnDef> out;
    const auto count = static_cast<std::int64_t>(numbers.size());
    auto fixed = [](format::ColumnType type, std::int64_t number, std::int64_t offset,
                    std::int64_t size) {
        ColumnDef c;
        c.type = type;
        c.is_fixed = true;
        c.flags = format::kColumnFlagFixed;
        c.number = static_cast<std::int32_t>(number);
        c.fixed_offset = static_cast<std::int32_t>(offset);
        c.size = static_cast<std::int32_t>(size);
        return c;
    };
    if (count == 0) return out;
    // With no fixed bytes, every fixed number becomes a zero-size Boolean.
    if (s.fixed_bytes == 0) {
        for (std::int64_t k : numbers)
            out.push_back(fixed(format::ColumnType::Boolean, k, 0, 0));
        return out;
    }
    // The area is split evenly only when the column count divides it. Shares of 1, 2, 4 and 8
    // become Byte, Int, Long and an eight-byte type; for example, 12 bytes over 3 numbers gives
    // three Longs at 0, 4 and 8. 12 bytes over 5 numbers falls through to Binary.
    const std::int64_t share = s.fixed_bytes % count == 0 ? s.fixed_bytes / count : 0;
    if (share == 1 || share == 2 || share == 4 || share == 8) {
        for (std::int64_t i = 0; i < count; ++i) {
            const std::int64_t at = share * i;
            format::ColumnType type = format::ColumnType::Long;
            if (share == 1) type = format::ColumnType::Byte;
            if (share == 2) type = format::ColumnType::Int;
            if (share == 8)
                type = eight_byte_type(rows, numbers[static_cast<std::size_t>(i)], width + at);
            out.push_back(fixed(type, numbers[static_cast<std::size_t>(i)], at, share));
        }
        return out;
    }
    // Widths unknown: the fixed area as binary, under the fixed number whose
    // bit is set in the most rows (a clear bit would hide the bytes).
    std::int64_t number = numbers.front(), most = -1;
    for (std::int64_t k : numbers) {
        std::int64_t set = 0;
        for (const SampleRow& r : rows)
            set += r.mask_bit(k) ? 1 : 0;
        // A strict comparison keeps the earliest number among ties.
        if (set > most) {
            most = set;
            number = k;
        }
    }
    // Cuts the area into Binary pieces of at most 255 bytes under one number. For example, 600
    // bytes gives pieces at 0, 255 and 510 of sizes 255, 255 and 90.
    for (std::int64_t at = 0; at < s.fixed_bytes; at += kMaxBinarySize)
        out.push_back(fixed(format::ColumnType::Binary, number, at,
                            std::min<std::int64_t>(kMaxBinarySize, s.fixed_bytes - at)));
    return out;
}

}  // namespace

std::unique_ptr<TableDef> infer_table_layout(const CatalogEntry& entry) {
    // The definition page serves as the owner whose data pages are sampled.
    if (!entry.file || entry.definition_page <= 0) return nullptr;
    JetFile& file = *entry.file;
    const std::int64_t width = file.format->row_column_count_width;
    const std::vector<SampleRow> rows = sample_rows(file, entry.definition_page);
    // The shape with a variable section is tried first. The fixed-only shape is the fallback.
    std::optional<Shape> shape = agreed_shape(rows, true, width);
    if (!shape) shape = agreed_shape(rows, false, width);
    if (!shape) return nullptr;

    const std::vector<std::int64_t> var_nums = var_numbers(rows, *shape);
    // Every number in 0..n-1 not taken by a variable column becomes a fixed number.
    std::vector<std::int64_t> fixed_nums;
    for (std::int64_t k = 0; k < shape->columns; ++k)
        if (std::find(var_nums.begin(), var_nums.end(), k) == var_nums.end())
            fixed_nums.push_back(k);

    std::vector<ColumnDef> columns = fixed_columns(rows, *shape, fixed_nums, width);
    for (std::int64_t j = 0; j < shape->var_count; ++j) {
        ColumnDef c = var_column(rows, j, file);
        c.number = static_cast<std::int32_t>(var_nums[static_cast<std::size_t>(j)]);
        columns.push_back(std::move(c));
    }
    if (columns.empty()) return nullptr;
    // The stable sort keeps Binary pieces that share one number in offset order.
    std::stable_sort(columns.begin(), columns.end(),
                     [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
    // Names follow sorted position, not column number.
    for (std::size_t i = 0; i < columns.size(); ++i)
        columns[i].name = "Field" + std::to_string(i + 1);

    auto table = std::make_unique<TableDef>();
    table->entry = entry;
    table->name = entry.name;
    table->columns = std::move(columns);
    table->column_count = static_cast<std::int32_t>(shape->columns);
    table->row_count = static_cast<std::int32_t>(rows.size());  // not 0: the rows are read
    // Both flags are set, so the table is marked as rebuilt from its rows rather than read from
    // its definition.
    table->usage_map_damaged = true;
    table->layout_inferred = true;
    return table;
}

}  // namespace tessaly::reader
