/*
 * Tests whether a run of page bytes forms a row of a given table, working through the row layout
 * and answering false at the first check that fails. is_sound_row reads the stored column count
 * and null-mask size first. It then builds the variable-column offsets through the Jet 4 or Jet 3
 * layout helper and checks their order and bounds. Last, it walks the table's column list, testing
 * each stored fixed column against the fixed area and each stored variable value through
 * variable_value_fits. Nothing is kept between calls.
 */
#include "reader/row_soundness.h"

#include <algorithm>
#include <vector>

#include "format/jet4_layout.h"
#include "format/row_layout.h"

namespace tessaly::reader {

namespace {

constexpr std::int64_t kBitsPerByte = 8;
// The two flag bits of a long-value header's length word.
constexpr std::uint32_t kLongValueFlagBits = format::kLongValueInline | format::kLongValueSingleRow;

namespace rl = format::row_layout;

// The variable-column offsets of a row (relative to its start) and where its
// tail (offset table, variable count, null mask) begins; empty when the
// layout does not fit the row.
struct VarLayout {
    bool fits = false;
    std::vector<std::int64_t> offsets;  // v + 1 of them
    std::int64_t tail = 0;              // first tail byte, relative to start
};

VarLayout jet4_layout(ByteView row, std::int64_t n, std::int64_t mask_bytes) {
    VarLayout l;
    const std::int64_t size = static_cast<std::int64_t>(row.size());
    const auto count = row.u16(rl::var_count_at(true, size, mask_bytes));
    // The count is refused when it cannot be read or exceeds the stored column count n, since
    // every variable value is one of the row's n columns.
    if (!count || *count > n) return l;
    const std::int64_t v = *count;
    // Offset v is stored lowest of all, so its position is where the tail begins; refusing a tail
    // below kJet4VarCountSize (negative included) keeps every offset read below inside the row,
    // which is why those reads are dereferenced unchecked.
    l.tail = rl::jet4_offset_at(size, mask_bytes, v);
    if (l.tail < rl::kJet4VarCountSize) return l;
    for (std::int64_t j = 0; j <= v; ++j)
        l.offsets.push_back(*row.u16(rl::jet4_offset_at(size, mask_bytes, j)));
    l.fits = true;
    return l;
}

VarLayout jet3_layout(ByteView row, std::int64_t n, std::int64_t mask_bytes) {
    VarLayout l;
    const std::int64_t size = static_cast<std::int64_t>(row.size());
    const auto count = row.u8(rl::var_count_at(false, size, mask_bytes));
    if (!count || *count > n) return l;
    const std::int64_t v = *count;
    const rl::Jet3Offsets area = rl::jet3_offsets(size, mask_bytes, v);
    l.tail = area.top - v;
    if (l.tail < rl::kJet3VarCountSize) return l;
    // Every position read lies between the tail and the count.
    rl::read_jet3_offsets(
        area, size, mask_bytes, v,
        [&row](std::int64_t at) -> std::int64_t {
            const auto b = row.u8(at);
            // An unreadable byte comes back as -1 instead of stopping the read.
            return b ? std::int64_t{*b} : -1;
        },
        l.offsets);
    l.fits = true;
    return l;
}

bool variable_value_fits(const ColumnDef& c, ByteView value, bool jet4) {
    const auto length = static_cast<std::int64_t>(value.size());
    // An empty value, where two neighbouring offsets are equal, fits every column type.
    if (length == 0) return true;
    switch (c.type) {
        case format::ColumnType::Text: {
            if (length > c.size) return false;
            const bool compressed = format::jet4::has_compressed_marker(value.data(), value.size());
            // Uncompressed Jet 4 text must have an even length; Jet 3 text is held only to the
            // column size.
            return !jet4 || compressed || length % 2 == 0;
        }
        case format::ColumnType::Binary:
            return length <= c.size;
        case format::ColumnType::Memo:
        case format::ColumnType::Ole: {
            const auto word = value.u32(format::kLongValueLengthOffset);
            // A non-empty memo or long binary value must hold a whole long-value header, and its
            // length word must not carry both flag bits at once.
            return length >= static_cast<std::int64_t>(format::kLongValueHeaderSize) && word &&
                   (*word & kLongValueFlagBits) != kLongValueFlagBits;
        }
        default:
            return true;
    }
}

}  // namespace

bool is_sound_row(const TableDef& table, std::int64_t start, std::int64_t end) {
    const JetFile& file = table.file();
    const ByteView row = file.page_view().sub(start, end - start + 1);
    const std::int64_t size = static_cast<std::int64_t>(row.size());
    const std::int64_t width = file.format->row_column_count_width;
    // The row must be longer than its column-count field, which keeps the unchecked read of n
    // below inside it.
    if (size <= width) return false;
    const std::int64_t n = file.is_jet4() ? *row.u16(0) : *row.u8(0);
    if (n < 1 || n > kMaxColumns) return false;
    // Example: n = 10 gives (10 + 7) / 8 = 2 mask bytes.
    const std::int64_t mask_bytes = (n + 7) / kBitsPerByte;
    if (width + mask_bytes > size) return false;

    const bool any_variable = std::any_of(table.columns.begin(), table.columns.end(),
                                          [](const ColumnDef& c) { return !c.is_fixed; });
    VarLayout vars;
    if (any_variable) {
        vars = file.is_jet4() ? jet4_layout(row, n, mask_bytes) : jet3_layout(row, n, mask_bytes);
        if (!vars.fits) return false;
        // The first offset may not fall inside the column-count field, and the last may not run
        // into the tail, so every variable value lies between the two.
        if (vars.offsets.front() < width) return false;
        for (std::size_t j = 1; j < vars.offsets.size(); ++j)
            if (vars.offsets[j] < vars.offsets[j - 1]) return false;
        if (vars.offsets.back() > vars.tail) return false;
    } else {
        // Without variable columns a single offset at the mask's start stands in for the table, so
        // v comes out 0 and the fixed area runs up to the null mask.
        vars.offsets = {size - mask_bytes};
        vars.tail = size - mask_bytes;
    }
    const std::int64_t v = static_cast<std::int64_t>(vars.offsets.size()) - 1;
    // Of the row's n stored columns, v are variable, so only the first n - v fixed columns of the
    // list are stored; e.g. n = 5 with v = 2 leaves 3.
    const std::int64_t fixed = n - v;
    const std::int64_t fixed_end = v > 0 ? vars.offsets.front() : vars.tail;

    std::int64_t seen = 0;
    for (const ColumnDef& c : table.columns) {
        if (c.is_fixed) {
            // Fixed columns past that count are not stored in this row and are not checked.
            if (seen++ >= fixed) continue;
            if (width + c.fixed_offset + c.size > fixed_end) return false;
        } else if (c.var_index < v) {
            const std::int64_t from = vars.offsets[static_cast<std::size_t>(c.var_index)];
            const std::int64_t to = vars.offsets[static_cast<std::size_t>(c.var_index) + 1];
            if (!variable_value_fits(c, row.sub(from, to - from), file.is_jet4())) return false;
        }
    }
    return true;
}

}  // namespace tessaly::reader
