#include "reader/long_value.h"

#include <algorithm>
#include <set>
#include <utility>

namespace tessaly::reader {

namespace {

struct RowBounds {
    std::int64_t start = 0;
    std::int64_t end = -1;  // inclusive; end < start means no bytes
};

// Bounds of row `row` on the long-value page in `buffer`, kept inside the page
// and below its offset table: none for a row number the page's row count
// does not reach or a start inside the table (a page reused since).
// `zero_end_means_page_end` gives a single long-value row whose previous entry
// reads 0 the rest of the page.
RowBounds long_value_row(const JetFile& file, const PageBuffer& buffer, std::int64_t row,
                         bool zero_end_means_page_end) {
    const std::int64_t page_size = file.page_size();
    const std::int64_t table = file.format->data_row_count_offset + 2;
    ByteView page(buffer.data(), static_cast<std::size_t>(page_size));
    const std::int64_t rows = page.u16(file.format->data_row_count_offset).value_or(0);
    if (row >= rows) return {0, -1};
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
    if (b.start >= page_size || b.start < table + 2 * rows) return {0, -1};
    return b;
}

// Bytes up to (not including) the first zero byte.
ByteView until_zero(ByteView v) {
    std::size_t n = 0;
    while (n < v.size() && v.data()[n] != 0)
        ++n;
    return ByteView(v.data(), n);
}

bool is_long_value_page(const PageBuffer& buffer) {
    return std::equal(std::begin(format::kLongValueOwnerTag), std::end(format::kLongValueOwnerTag),
                      buffer.begin() + format::kDataOwnerOffset);
}

// How the collection of a value's bytes ended.
struct Collected {
    bool broken = false;     // a page or row of the value could not be read
    std::size_t stored = 0;  // bytes the value's rows held, before any cut
};

// The bytes of a value held by one long-value row, appended to `out`. Broken
// when the page cannot be read or is no long-value page, or the row holds no
// bytes.
Collected collect_single_row(JetFile& file, std::int64_t row, std::int64_t page_number,
                             std::string& out) {
    Collected c;
    if (load_alt_page(file, page_number) != file.page_size() ||
        !is_long_value_page(file.alt_page)) {
        c.broken = true;
        return c;
    }
    RowBounds b = long_value_row(file, file.alt_page, row, true);
    if (b.end < b.start) {
        c.broken = true;
        return c;
    }
    ByteView page(file.alt_page.data(), static_cast<std::size_t>(file.page_size()));
    ByteView part = page.sub(b.start, b.end - b.start + 1);
    out.append(reinterpret_cast<const char*>(part.data()), part.size());
    c.stored = part.size();
    return c;
}

// The bytes of a value spread over a chain of long-value rows, appended to
// `out`, at most `length` bytes (and file.limits.max_long_value_bytes); Jet 3
// text parts end at their first zero byte when `jet3_text`. The chain breaks
// at a page that cannot be read or is no long-value page, at a row whose
// bounds hold no link, and where it returns to a row already read; what was
// collected before stays.
Collected collect_chain(JetFile& file, std::int64_t row, std::int64_t page_number, bool jet3_text,
                        std::size_t length, std::string& out) {
    const std::size_t limit = std::min(file.limits.max_long_value_bytes, length);
    std::set<std::pair<std::int64_t, std::int64_t>> visited;
    std::int64_t loaded = -1;
    ByteView page(file.alt_page.data(), static_cast<std::size_t>(file.page_size()));
    Collected c;
    while (page_number != 0 && out.size() < limit) {
        if (!visited.emplace(page_number, row).second) {
            c.broken = true;
            break;
        }
        if (page_number != loaded) {
            if (load_alt_page(file, page_number) != file.page_size() ||
                !is_long_value_page(file.alt_page)) {
                c.broken = true;
                break;
            }
            loaded = page_number;
        }
        RowBounds b = long_value_row(file, file.alt_page, row, false);
        constexpr auto kLinkSize = std::int64_t{format::kChainLinkSize};
        if (!page.contains(b.start, kLinkSize) || b.end < b.start) {
            c.broken = true;
            break;
        }
        ByteView part = page.sub(b.start + kLinkSize, b.end - b.start + 1 - kLinkSize);
        c.stored += part.size();
        if (jet3_text) part = until_zero(part);
        std::size_t take = std::min(part.size(), limit - out.size());
        out.append(reinterpret_cast<const char*>(part.data()), take);
        row = *page.u8(b.start);
        page_number = *page.u24(b.start + 1);
    }
    return c;
}

// Where a long value's header says its bytes are.
struct LongValueHeader {
    bool readable = false;
    std::uint32_t flags = 0;
    std::uint32_t length = 0;  // the stored length field (flags removed)
    ByteView inline_bytes;     // the row bytes after the header
    std::int64_t row = 0;      // first long-value row ...
    std::int64_t page = 0;     // ... and its page
};

LongValueHeader read_header(JetFile& file, std::int64_t position, std::int64_t length) {
    LongValueHeader h;
    ByteView value = file.page_view().sub(position, length);
    constexpr auto kHeaderSize = std::int64_t{format::kLongValueHeaderSize};
    if (length < kHeaderSize || value.size() == 0) return h;
    const std::uint32_t word = *value.u32(format::kLongValueLengthOffset);
    h.readable = true;
    h.flags = word & ~format::kLongValueLengthMask;
    h.length = word & format::kLongValueLengthMask;
    h.inline_bytes = value.sub(kHeaderSize, length - kHeaderSize);
    h.row = *value.u8(format::kLongValuePointerOffset);
    h.page = *value.u24(format::kLongValuePointerOffset + 1);
    return h;
}

}  // namespace

namespace {

// Whether a value whose bytes were collected is partial: its chain broke, or
// its rows held fewer bytes than its header records, and something was kept.
bool is_partial(const Collected& c, std::uint32_t length, const std::string& kept) {
    return !kept.empty() && (c.broken || c.stored < length);
}

}  // namespace

bool read_long_binary(JetFile& file, std::int64_t position, std::int64_t length, std::string& out,
                      bool* partial) {
    out.clear();
    if (partial) *partial = false;
    const LongValueHeader h = read_header(file, position, length);
    if (!h.readable) return false;
    if (h.flags & format::kLongValueInline) {
        const std::size_t n = std::min<std::size_t>(h.length, h.inline_bytes.size());
        out.assign(reinterpret_cast<const char*>(h.inline_bytes.data()), n);
        return true;
    }
    const Collected c = (h.flags & format::kLongValueSingleRow)
                            ? collect_single_row(file, h.row, h.page, out)
                            : collect_chain(file, h.row, h.page, false, h.length, out);
    if (out.size() > h.length) out.resize(h.length);
    if (c.broken && out.empty() && !(h.flags & format::kLongValueSingleRow)) return false;
    if (partial) *partial = is_partial(c, h.length, out);
    return true;
}

bool render_memo(JetFile& file, std::int64_t position, std::int64_t length, std::string& out,
                 bool* partial, TextForm form, bool* compressed) {
    auto decode_jet4 = [form, compressed](ByteView text, std::string& to) {
        if (form == TextForm::Stored) {
            const bool as_stored = decode_text_stored(text, to);
            if (compressed) *compressed = as_stored;
        } else if (form == TextForm::Utf16Le) {
            decode_text_utf16(text, to);
        } else {
            decode_text(text, to);
        }
    };
    out.clear();
    if (partial) *partial = false;
    if (compressed) *compressed = false;
    const LongValueHeader h = read_header(file, position, length);
    if (!h.readable) return false;
    const std::uint32_t stored_length = h.length & kMemoLengthBits;
    if (h.flags & format::kLongValueInline) {
        if (stored_length == 0) return true;
        if (file.is_jet4()) {
            decode_jet4(h.inline_bytes, out);
        } else {
            std::size_t n = std::min<std::size_t>(stored_length, h.inline_bytes.size());
            file.decode_8bit_text(ByteView(h.inline_bytes.data(), n), out);
        }
        return true;
    }
    std::string collected;
    const Collected c =
        (h.flags & format::kLongValueSingleRow)
            ? collect_single_row(file, h.row, h.page, collected)
            : collect_chain(file, h.row, h.page, !file.is_jet4(), h.length, collected);
    if (c.broken && collected.empty() && !(h.flags & format::kLongValueSingleRow)) return false;
    ByteView bytes(reinterpret_cast<const std::uint8_t*>(collected.data()), collected.size());
    const bool cut = is_partial(c, h.length, collected);
    // A text cut short ends at its last whole character.
    if (cut)
        bytes =
            ByteView(bytes.data(), file.is_jet4() ? jet4_text_boundary(bytes)
                                                  : code_page_text_boundary(bytes, file.code_page));
    if (file.is_jet4())
        decode_jet4(bytes, out);
    else
        file.decode_8bit_text(bytes, out);
    if (partial) *partial = cut;
    return true;
}

}  // namespace tessaly::reader
