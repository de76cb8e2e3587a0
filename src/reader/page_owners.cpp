#include "reader/page_owners.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

namespace tessaly::reader {
namespace {

// Bytes of a page header the scan needs: the marker and the owner field.
constexpr std::size_t kOwnerBytes = 4;
constexpr std::size_t kHeaderBytes = format::kDataOwnerOffset + kOwnerBytes;

bool is_data_header(const std::array<std::uint8_t, kHeaderBytes>& h) {
    if (h[0] != format::kPageTypeData || h[1] != format::kPageMarker) return false;
    return !std::equal(std::begin(format::kLongValueOwnerTag), std::end(format::kLongValueOwnerTag),
                       h.begin() + format::kDataOwnerOffset);
}

void scan_owners(JetFile& file) {
    file.data_page_owners_scanned = true;
    if (!file.is_open()) return;
    const std::int64_t pages = file.whole_pages();
    if (pages == std::numeric_limits<std::int64_t>::max()) return;  // length unknown: no scan
    const auto page_size = static_cast<std::uint64_t>(file.page_size());
    std::array<std::uint8_t, kHeaderBytes> header{};
    for (std::int64_t p = 1; p < pages; ++p) {
        const std::uint64_t offset = static_cast<std::uint64_t>(p) * page_size;
        if (file.source().read_at(offset, std::span(header)) != header.size()) continue;
        if (!is_data_header(header)) continue;
        const std::int64_t owner =
            *ByteView(header.data(), header.size()).u32(format::kDataOwnerOffset);
        file.data_page_owners.emplace_back(owner, p);
    }
    // Pages were visited in order, so each owner's pages are already sorted.
    std::stable_sort(file.data_page_owners.begin(), file.data_page_owners.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

}  // namespace

std::int64_t next_page_owned_by(JetFile& file, std::int64_t owner, std::int64_t after) {
    if (!file.data_page_owners_scanned) scan_owners(file);
    const auto& owners = file.data_page_owners;
    const auto it = std::upper_bound(owners.begin(), owners.end(), std::make_pair(owner, after));
    if (it == owners.end() || it->first != owner) return 0;
    return it->second;
}

}  // namespace tessaly::reader
