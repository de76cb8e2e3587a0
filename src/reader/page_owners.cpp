#include "reader/page_owners.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

namespace tessaly::reader {
namespace {

// Bytes of a page header the scan needs: the marker and the owner (or next
// page) field.
constexpr std::size_t kFieldBytes = 4;
constexpr std::size_t kHeaderBytes = format::kDataOwnerOffset + kFieldBytes;
static_assert(format::kTdefNextPageOffset == format::kDataOwnerOffset);

using Header = std::array<std::uint8_t, kHeaderBytes>;

bool is_data_header(const Header& h) {
    if (h[0] != format::kPageTypeData || h[1] != format::kPageMarker) return false;
    return !std::equal(std::begin(format::kLongValueOwnerTag), std::end(format::kLongValueOwnerTag),
                       h.begin() + format::kDataOwnerOffset);
}

bool is_definition_header(const Header& h) {
    return h[0] == format::kPageTypeTdef && h[1] == format::kPageMarker;
}

void scan_pages(JetFile& file) {
    file.data_page_owners_scanned = true;
    if (!file.is_open()) return;
    const std::int64_t pages = file.whole_pages();
    if (pages == std::numeric_limits<std::int64_t>::max()) return;  // length unknown: no scan
    const auto page_size = static_cast<std::uint64_t>(file.page_size());
    Header header{};
    for (std::int64_t p = 1; p < pages; ++p) {
        const std::uint64_t offset = static_cast<std::uint64_t>(p) * page_size;
        if (file.source().read_at(offset, std::span(header)) != header.size()) continue;
        const std::int64_t field =
            *ByteView(header.data(), header.size()).u32(format::kDataOwnerOffset);
        if (is_data_header(header)) {
            file.data_page_owners.emplace_back(field, p);
            file.data_pages_by_number.emplace_back(p, field);
        } else if (is_definition_header(header)) {
            file.definition_page_links.emplace_back(p, field);
        }
    }
    // Pages were visited in order, so each owner's pages are already sorted.
    std::stable_sort(file.data_page_owners.begin(), file.data_page_owners.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

void ensure_scanned(JetFile& file) {
    if (!file.data_page_owners_scanned) scan_pages(file);
}

}  // namespace

std::int64_t next_page_owned_by(JetFile& file, std::int64_t owner, std::int64_t after) {
    ensure_scanned(file);
    const auto& owners = file.data_page_owners;
    const auto it = std::upper_bound(owners.begin(), owners.end(), std::make_pair(owner, after));
    if (it == owners.end() || it->first != owner) return 0;
    return it->second;
}

std::int64_t data_page_owner(JetFile& file, std::int64_t page) {
    ensure_scanned(file);
    const auto& pages = file.data_pages_by_number;
    const auto it =
        std::lower_bound(pages.begin(), pages.end(), page,
                         [](const auto& entry, std::int64_t p) { return entry.first < p; });
    if (it == pages.end() || it->first != page) return -1;
    return it->second;
}

std::vector<OwnerGroup> data_page_groups(JetFile& file) {
    ensure_scanned(file);
    std::vector<OwnerGroup> groups;
    for (const auto& [owner, page] : file.data_page_owners) {
        if (groups.empty() || groups.back().owner != owner) groups.push_back({owner, {}});
        groups.back().pages.push_back(page);
    }
    return groups;
}

std::vector<std::int64_t> definition_start_pages(JetFile& file) {
    ensure_scanned(file);
    std::vector<std::int64_t> continued;
    for (const auto& [page, next] : file.definition_page_links)
        if (next > 0 && next != page) continued.push_back(next);
    std::sort(continued.begin(), continued.end());
    std::vector<std::int64_t> starts;
    for (const auto& [page, next] : file.definition_page_links)
        if (!std::binary_search(continued.begin(), continued.end(), page)) starts.push_back(page);
    return starts;
}

}  // namespace tessaly::reader
