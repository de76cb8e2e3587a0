#include "reader/row_soundness.h"

#include <algorithm>
#include <vector>

#include "format/jet4_layout.h"

namespace tessaly::reader {

namespace {

constexpr std::int64_t kBitsPerByte = 8;
constexpr std::int64_t kJet3JumpSpan = 256;
constexpr std::int64_t kJet4OffsetSize = 2;
constexpr std::int64_t kJet4VarCountSize = 2;
constexpr std::int64_t kJet3VarCountSize = 1;
// The two flag bits of a long-value header's length word.
constexpr std::uint32_t kLongValueFlagBits = format::kLongValueInline | format::kLongValueSingleRow;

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
    const auto count = row.u16(size - mask_bytes - kJet4VarCountSize);
    if (!count || *count > n) return l;
    const std::int64_t v = *count;
    l.tail = size - mask_bytes - kJet4VarCountSize - kJet4OffsetSize * (v + 1);
    if (l.tail < kJet4VarCountSize) return l;
    for (std::int64_t j = 0; j <= v; ++j)
        l.offsets.push_back(
            *row.u16(size - mask_bytes - kJet4VarCountSize - kJet4OffsetSize * (j + 1)));
    l.fits = true;
    return l;
}

// Jet 3: below the count, one jump byte per 256 bytes of row (each the
// number of the first offset that lies past that boundary), then v + 1
// 8-bit offsets read downward.
VarLayout jet3_layout(ByteView row, std::int64_t n, std::int64_t mask_bytes) {
    VarLayout l;
    const std::int64_t size = static_cast<std::int64_t>(row.size());
    const auto count = row.u8(size - mask_bytes - kJet3VarCountSize);
    if (!count || *count > n) return l;
    const std::int64_t v = *count;
    std::int64_t jumps = (size - 1) / kJet3JumpSpan;
    const std::int64_t top = size - 1 - jumps - mask_bytes - kJet3VarCountSize;
    if ((top - v) / kJet3JumpSpan < jumps) --jumps;
    l.tail = top - v;
    if (l.tail < kJet3VarCountSize) return l;
    std::int64_t used = 0;
    for (std::int64_t j = 0; j <= v; ++j) {
        while (used < jumps && row.u8(size - 1 - mask_bytes - kJet3VarCountSize - used) == j)
            ++used;
        l.offsets.push_back(kJet3JumpSpan * used + *row.u8(top - j));
    }
    l.fits = true;
    return l;
}

bool variable_value_fits(const ColumnDef& c, ByteView value, bool jet4) {
    const auto length = static_cast<std::int64_t>(value.size());
    if (length == 0) return true;
    switch (c.type) {
        case format::ColumnType::Text: {
            if (length > c.size) return false;
            const bool compressed = length >= 2 &&
                                    value.data()[0] == format::jet4::kCompressedTextMarker[0] &&
                                    value.data()[1] == format::jet4::kCompressedTextMarker[1];
            return !jet4 || compressed || length % 2 == 0;
        }
        case format::ColumnType::Binary:
            return length <= c.size;
        case format::ColumnType::Memo:
        case format::ColumnType::Ole: {
            const auto word = value.u32(format::kLongValueLengthOffset);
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
    if (size <= width) return false;
    const std::int64_t n = file.is_jet4() ? *row.u16(0) : *row.u8(0);
    if (n < 1 || n > kMaxColumns) return false;
    const std::int64_t mask_bytes = (n + 7) / kBitsPerByte;
    if (width + mask_bytes > size) return false;

    const bool any_variable = std::any_of(table.columns.begin(), table.columns.end(),
                                          [](const ColumnDef& c) { return !c.is_fixed; });
    VarLayout vars;
    if (any_variable) {
        vars = file.is_jet4() ? jet4_layout(row, n, mask_bytes) : jet3_layout(row, n, mask_bytes);
        if (!vars.fits) return false;
        if (vars.offsets.front() < width) return false;
        for (std::size_t j = 1; j < vars.offsets.size(); ++j)
            if (vars.offsets[j] < vars.offsets[j - 1]) return false;
        if (vars.offsets.back() > vars.tail) return false;
    } else {
        vars.offsets = {size - mask_bytes};
        vars.tail = size - mask_bytes;
    }
    const std::int64_t v = static_cast<std::int64_t>(vars.offsets.size()) - 1;
    const std::int64_t fixed = n - v;
    const std::int64_t fixed_end = v > 0 ? vars.offsets.front() : vars.tail;

    std::int64_t seen = 0;
    for (const ColumnDef& c : table.columns) {
        if (c.is_fixed) {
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
