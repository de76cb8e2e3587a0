#include "reader/long_value.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace tessaly::reader {

namespace {

struct RowBounds {
    std::int64_t start = 0;
    std::int64_t end = -1;  // inclusive; end < start means no bytes
};

// Bounds of row `row` on the long-value page in `buffer`, kept inside the page.
// `zero_end_means_page_end` gives a single long-value row whose previous entry
// reads 0 the rest of the page.
RowBounds long_value_row(const JetFile& file, const PageBuffer& buffer, std::int64_t row,
                         bool zero_end_means_page_end) {
    const std::int64_t page_size = file.page_size();
    const std::int64_t table = file.format->data_row_count_offset + 2;
    ByteView page(buffer.data(), static_cast<std::size_t>(page_size));
    RowBounds b;
    if (row == 0) {
        b.end = page_size - 1;
    } else {
        std::uint32_t e = page.u16(table + 2 * (row - 1)).value_or(kLongValueRowStartMask) &
                          kLongValueRowStartMask;
        b.end = (e == 0 && zero_end_means_page_end) ? page_size - 1 : std::int64_t{e} - 1;
    }
    auto start = page.u16(table + 2 * row);
    if (!start) return {0, -1};
    b.start = *start & kRowStartMask;
    b.end = std::min(b.end, page_size - 1);
    if (b.start >= page_size) return {0, -1};
    return b;
}

void decode_long_text(JetFile& file, ByteView bytes, std::string& out) {
    if (file.is_jet4())
        decode_text(bytes, out);
    else
        file.decode_8bit_text(bytes, out);
}

// Bytes up to (not including) the first zero byte.
ByteView until_zero(ByteView v) {
    std::size_t n = 0;
    while (n < v.size() && v.data()[n] != 0)
        ++n;
    return ByteView(v.data(), n);
}

// The bytes of row `row` of long-value page `page_number`; false when the
// page cannot be read.
bool collect_single_row(JetFile& file, std::int64_t row, std::int64_t page_number,
                        ByteView& bytes) {
    bytes = ByteView();
    if (load_alt_page(file, page_number) != file.page_size()) return false;
    RowBounds b = long_value_row(file, file.alt_page, row, true);
    if (b.end < b.start) return true;
    ByteView page(file.alt_page.data(), static_cast<std::size_t>(file.page_size()));
    bytes = page.sub(b.start, b.end - b.start + 1);
    return true;
}

// The parts of the chain starting at row `row` of page `page_number`, each
// without its link, joined into `collected` up to `limit` bytes; `text_parts`
// ends each Jet 3 part at its first zero byte. False when a chain page cannot
// be read.
bool collect_chain(JetFile& file, std::int64_t row, std::int64_t page_number, std::size_t limit,
                   bool text_parts, std::vector<std::uint8_t>& collected) {
    std::set<std::pair<std::int64_t, std::int64_t>> visited;
    std::int64_t loaded = -1;
    ByteView page(file.alt_page.data(), static_cast<std::size_t>(file.page_size()));
    while (page_number != 0 && collected.size() < limit) {
        if (!visited.emplace(page_number, row).second) break;
        if (page_number != loaded) {
            if (load_alt_page(file, page_number) != file.page_size()) return false;
            loaded = page_number;
        }
        RowBounds b = long_value_row(file, file.alt_page, row, false);
        constexpr auto kLinkSize = std::int64_t{format::kChainLinkSize};
        if (!page.contains(b.start, kLinkSize) || b.end < b.start) break;
        ByteView part = page.sub(b.start + kLinkSize, b.end - b.start + 1 - kLinkSize);
        if (text_parts && !file.is_jet4()) part = until_zero(part);
        std::size_t take = std::min(part.size(), limit - collected.size());
        collected.insert(collected.end(), part.data(), part.data() + take);
        row = *page.u8(b.start);
        page_number = *page.u24(b.start + 1);
    }
    return true;
}

// A long value's 12-byte header in the row: its length and kind bits, the
// bytes after the header (the data of an inline value), and the first row it
// points to (other kinds).
struct LongValueRef {
    std::uint32_t header = 0;
    ByteView in_row;
    std::int64_t row = 0;
    std::int64_t page = 0;
};

// False when the value at position/length of the current page is shorter
// than the header or lies outside the page.
bool read_long_value_ref(JetFile& file, std::int64_t position, std::int64_t length,
                         LongValueRef& ref) {
    ByteView value = file.page_view().sub(position, length);
    constexpr auto kHeaderSize = std::int64_t{format::kLongValueHeaderSize};
    if (length < kHeaderSize || value.size() == 0) return false;
    ref.header = *value.u32(format::kLongValueLengthOffset);
    ref.in_row = value.sub(kHeaderSize, length - kHeaderSize);
    ref.row = *value.u8(format::kLongValuePointerOffset);
    ref.page = *value.u24(format::kLongValuePointerOffset + 1);
    return true;
}

}  // namespace

void render_memo(JetFile& file, std::int64_t position, std::int64_t length, std::string& out) {
    out.clear();
    LongValueRef ref;
    if (!read_long_value_ref(file, position, length, ref)) return;
    const std::uint32_t stored_length = ref.header & kMemoLengthBits;
    if (ref.header & format::kLongValueInline) {
        if (stored_length == 0) return;
        if (file.is_jet4()) {
            decode_text(ref.in_row, out);
        } else {
            std::size_t n = std::min<std::size_t>(stored_length, ref.in_row.size());
            file.decode_8bit_text(ByteView(ref.in_row.data(), n), out);
        }
        return;
    }
    if (ref.header & format::kLongValueSingleRow) {
        ByteView bytes;
        if (collect_single_row(file, ref.row, ref.page, bytes) && bytes.size() > 0)
            decode_long_text(file, bytes, out);
        return;
    }
    std::vector<std::uint8_t> collected;
    if (collect_chain(file, ref.row, ref.page, file.limits.max_long_value_bytes, true, collected))
        decode_long_text(file, ByteView(collected.data(), collected.size()), out);
}

void read_long_binary(JetFile& file, std::int64_t position, std::int64_t length, std::string& out) {
    out.clear();
    LongValueRef ref;
    if (!read_long_value_ref(file, position, length, ref)) return;
    const std::size_t stored_length = std::min<std::size_t>(
        ref.header & format::kLongValueLengthMask, file.limits.max_long_value_bytes);
    auto take = [&](ByteView bytes) {
        const std::size_t n = std::min(stored_length, bytes.size());
        out.assign(reinterpret_cast<const char*>(bytes.data()), n);
    };
    if (ref.header & format::kLongValueInline) {
        take(ref.in_row);
        return;
    }
    if (ref.header & format::kLongValueSingleRow) {
        ByteView bytes;
        if (collect_single_row(file, ref.row, ref.page, bytes)) take(bytes);
        return;
    }
    std::vector<std::uint8_t> collected;
    if (collect_chain(file, ref.row, ref.page, stored_length, false, collected))
        take(ByteView(collected.data(), collected.size()));
}

}  // namespace tessaly::reader
