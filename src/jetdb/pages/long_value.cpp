/*
 * Places long values. choose_long_value_kind picks inline, a single LVAL row, or a chain of rows
 * from the length and the room left in the row. long_value_pages_needed and long_value_header give
 * the page count and the header stored in the row. LongValueStore keeps one open LVAL page and
 * packs single rows into it until one does not fit, while giving every chain part a page of its
 * own. A page is listed in owned_ and free_ while it is open and leaves free_ when it is retired
 * and written. flush writes the open page without retiring it.
 */
#include "jetdb/pages/long_value.h"

#include <algorithm>

#include "common/le.h"

namespace tessaly::jetdb {

using namespace layout;

LongValueKind choose_long_value_kind(std::size_t length, std::size_t inline_room) {
    // Inline needs both limits. For example, a 50-byte value with only 40 bytes of room goes to
    // SingleRow.
    if (length <= kMaxInlineLongValue && length <= inline_room) return LongValueKind::Inline;
    if (length <= kMaxLongValueRow) return LongValueKind::SingleRow;
    return LongValueKind::Chain;
}

std::uint32_t long_value_pages_needed(LongValueKind kind, std::size_t length) {
    switch (kind) {
        case LongValueKind::Inline:
            return 0;
        case LongValueKind::SingleRow:
            return 1;
        case LongValueKind::Chain:
            // Ceiling division: a length one byte over kMaxChainPart needs 2 pages.
            return static_cast<std::uint32_t>((length + kMaxChainPart - 1) / kMaxChainPart);
    }
    // Reached only for a value outside the enumeration.
    return 0;
}

std::array<std::uint8_t, kLongValueHeaderSize> long_value_header(LongValueKind kind,
                                                                 std::size_t length,
                                                                 std::uint32_t first_row) {
    std::array<std::uint8_t, kLongValueHeaderSize> h{};
    std::uint32_t bits = kLongValueChain;
    if (kind == LongValueKind::Inline) bits = kLongValueInline;
    if (kind == LongValueKind::SingleRow) bits = kLongValueSingleRow;
    // The length and the kind flag share the first u32, joined by OR.
    put_u32(h, 0, static_cast<std::uint32_t>(length) | bits);
    // An inline value has no row of its own to point to.
    put_u32(h, kLongValuePointerOffset, kind == LongValueKind::Inline ? 0 : first_row);
    return h;
}

void LongValueStore::start_page(std::uint32_t page) {
    page_.reset_long_value();
    page_number_ = page;
    open_ = true;
    owned_.add(page);
    free_.add(page);
}

void LongValueStore::retire_page(PageFile& file) {
    // With no open page there is nothing to write.
    if (!open_) return;
    file.write(page_number_, page_.bytes());
    free_.remove(page_number_);
    open_ = false;
}

std::uint32_t LongValueStore::write_single(PageFile& file, std::span<const std::uint8_t> data) {
    // When the page is full, the new page is allocated before the open one is written and retired.
    if (!open_ || !page_.fits(data.size())) {
        const std::uint32_t page = file.allocate();
        retire_page(file);
        start_page(page);
    }
    const std::uint8_t row = page_.add_row(data);
    // The answer packs the page number and the row number into one row pointer.
    return make_row_pointer(page_number_, row);
}

std::uint32_t LongValueStore::write_chain(PageFile& file, std::span<const std::uint8_t> data) {
    const std::size_t parts = (data.size() + kMaxChainPart - 1) / kMaxChainPart;
    // Every part starts a page of its own, so the page numbers are known
    // before the first part is written.
    file.require_room(static_cast<std::uint32_t>(parts));
    std::vector<std::uint32_t> pages;
    pages.reserve(parts);
    for (std::size_t i = 0; i < parts; ++i)
        pages.push_back(file.allocate());
    // The open single-row page is written now, because every chain part takes a fresh page.
    retire_page(file);
    for (std::size_t i = 0; i < parts; ++i) {
        const std::size_t offset = i * kMaxChainPart;
        const std::size_t size = std::min(kMaxChainPart, data.size() - offset);
        scratch_.assign(kChainLinkSize + size, 0);
        // Each part's link points to row 0 of the next part's page. The last part's link is 0.
        const std::uint32_t next = i + 1 < parts ? make_row_pointer(pages[i + 1], 0) : 0;
        put_u32(scratch_, 0, next);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), size,
                    scratch_.begin() + kChainLinkSize);
        start_page(pages[i]);
        page_.add_row(scratch_);
        // The last part's page stays open, so later single rows can share it.
        if (i + 1 < parts) retire_page(file);
    }
    return make_row_pointer(pages.front(), 0);
}

void LongValueStore::flush(PageFile& file) {
    // The page stays open and still listed in free_, so rows added after this call need another
    // flush.
    if (open_) file.write(page_number_, page_.bytes());
}

}  // namespace tessaly::jetdb
