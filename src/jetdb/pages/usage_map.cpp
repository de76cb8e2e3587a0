/*
 * Keeps a sorted set of page numbers and encodes it in the two usage-map row forms. The inline
 * form is a start page plus a bitmap inside the row. The reference form is a row of pointers to
 * bitmap pages, one per slot of kPagesPerBitmapPage pages. Callers check fits_inline before
 * inline_row; for the reference form they take reference_slots, choose a page for each, pass those
 * to reference_row and write bitmap_page for each slot. The global helpers build the file-wide
 * map, where a set bit means free.
 */
#include "jetdb/pages/usage_map.h"

#include <algorithm>

#include "common/le.h"

namespace tessaly::jetdb {

using namespace layout;

namespace {

constexpr std::uint32_t kBitsPerByte = 8;

// Bit i lives in byte i / 8 at position i % 8, lowest bit first, so bit 10 sets 0x04 in byte 1.
void set_bit(std::span<std::uint8_t> bitmap, std::uint32_t bit) {
    bitmap[bit / kBitsPerByte] |= static_cast<std::uint8_t>(1u << (bit % kBitsPerByte));
}

// The start is rounded down to a byte boundary, so a first page of 13 gives a start of 8.
std::uint32_t inline_start(std::uint32_t first_page) {
    return first_page / kBitsPerByte * kBitsPerByte;
}

}  // namespace

void UsageMap::add(std::uint32_t page) {
    // Appending in increasing order takes the fast path. Otherwise a binary search keeps the
    // vector sorted, and a page already present is ignored.
    if (pages_.empty() || page > pages_.back()) {
        pages_.push_back(page);
        return;
    }
    auto it = std::lower_bound(pages_.begin(), pages_.end(), page);
    if (it == pages_.end() || *it != page) pages_.insert(it, page);
}

void UsageMap::remove(std::uint32_t page) {
    auto it = std::lower_bound(pages_.begin(), pages_.end(), page);
    // Removing a page that is not in the set does nothing.
    if (it != pages_.end() && *it == page) pages_.erase(it);
}

bool UsageMap::contains(std::uint32_t page) const {
    return std::binary_search(pages_.begin(), pages_.end(), page);
}

bool UsageMap::fits_inline() const {
    if (pages_.empty()) return true;
    // If the first page is 13, the window starts at 8 and the set fits when its last page minus 8
    // is below kInlineMapPages. An empty set always fits.
    return pages_.back() - inline_start(pages_.front()) < kInlineMapPages;
}

MapRow UsageMap::inline_row() const {
    MapRow row{};
    row[0] = kMapTypeInline;
    // An empty set gives a start of 0 and an all-zero bitmap.
    const std::uint32_t start = pages_.empty() ? 0 : inline_start(pages_.front());
    put_u32(row, kInlineMapStartOffset, start);
    auto bitmap = std::span<std::uint8_t>(row).subspan(kInlineMapBitmapOffset);
    for (std::uint32_t p : pages_)
        set_bit(bitmap, p - start);
    return row;
}

std::vector<std::uint32_t> UsageMap::reference_slots() const {
    std::vector<std::uint32_t> slots;
    for (std::uint32_t p : pages_) {
        // Because the pages are sorted, the slots come out in increasing order and unique.
        const std::uint32_t slot = p / kPagesPerBitmapPage;
        if (slots.empty() || slots.back() != slot) slots.push_back(slot);
    }
    return slots;
}

MapRow UsageMap::reference_row(std::span<const std::uint32_t> bitmap_pages) const {
    MapRow row{};
    row[0] = kMapTypeReference;
    const auto slots = reference_slots();
    for (std::size_t i = 0; i < slots.size() && i < bitmap_pages.size(); ++i)
        put_u32(row, kReferenceMapPagesOffset + kReferenceMapEntrySize * slots[i], bitmap_pages[i]);
    return row;
}

PageBytes UsageMap::bitmap_page(std::uint32_t slot) const {
    PageBytes page{};
    page[0] = kPageTypeUsageBitmap;
    page[1] = kPageMarker;
    auto bitmap = std::span<std::uint8_t>(page).subspan(kBitmapPageHeader);
    const std::uint32_t first = slot * kPagesPerBitmapPage;
    // The scan starts at the slot's first page and stops at the first page past the slot.
    auto it = std::lower_bound(pages_.begin(), pages_.end(), first);
    for (; it != pages_.end() && *it - first < kPagesPerBitmapPage; ++it)
        set_bit(bitmap, *it - first);
    return page;
}

std::vector<std::uint8_t> global_inline_map_row(std::uint32_t page_count,
                                                std::size_t max_row_size) {
    // With a page_count of 20 this needs 3 bytes, which are then rounded up to a multiple of
    // kGlobalMapGranule and never go below kInlineMapBitmapBytes.
    std::size_t bitmap_bytes = (page_count + kBitsPerByte - 1) / kBitsPerByte;
    bitmap_bytes = (bitmap_bytes + kGlobalMapGranule - 1) / kGlobalMapGranule * kGlobalMapGranule;
    bitmap_bytes = std::max(bitmap_bytes, kInlineMapBitmapBytes);
    // The empty vector tells the caller to write a reference map instead.
    if (kInlineMapBitmapOffset + bitmap_bytes > max_row_size) return {};
    std::vector<std::uint8_t> row(kInlineMapBitmapOffset + bitmap_bytes, 0);
    row[0] = kMapTypeInline;
    put_u32(row, kInlineMapStartOffset, 0);
    auto bitmap = std::span<std::uint8_t>(row).subspan(kInlineMapBitmapOffset);
    const auto bits = static_cast<std::uint32_t>(bitmap_bytes * kBitsPerByte);
    // The bits of the file's own pages stay clear, meaning in use, and every bit from page_count
    // up is set, meaning free.
    for (std::uint32_t p = page_count; p < bits; ++p)
        set_bit(bitmap, p);
    return row;
}

PageBytes global_bitmap_page(std::uint32_t slot, std::uint32_t page_count) {
    PageBytes page{};
    page[0] = kPageTypeUsageBitmap;
    page[1] = kPageMarker;
    auto bitmap = std::span<std::uint8_t>(page).subspan(kBitmapPageHeader);
    // The product is taken in 64 bits so that a high slot number cannot overflow.
    const std::uint64_t first = static_cast<std::uint64_t>(slot) * kPagesPerBitmapPage;
    for (std::uint32_t i = 0; i < kPagesPerBitmapPage; ++i)
        if (first + i >= page_count) set_bit(bitmap, i);
    return page;
}

}  // namespace tessaly::jetdb
