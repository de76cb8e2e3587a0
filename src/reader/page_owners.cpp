#include "reader/page_owners.h"

#include <algorithm>
#include <array>
#include <cstdint>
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

using OwnerScan = JetFile::OwnerScan;

// The pages a scan may look at: 1 up to this bound (exclusive); 0 when the
// length of the source is unknown.
std::int64_t scan_bound(const JetFile& file) {
    const std::int64_t pages = file.whole_pages();
    if (pages == std::numeric_limits<std::int64_t>::max()) return 0;
    return std::min<std::int64_t>(pages, std::numeric_limits<std::uint32_t>::max());
}

// Reads the header of page `p` into `header`; false when it did not arrive.
bool read_header(JetFile& file, std::int64_t p, Header& header) {
    const std::uint64_t offset =
        static_cast<std::uint64_t>(p) * static_cast<std::uint64_t>(file.page_size());
    return file.source().read_at(offset, std::span(header)) == header.size();
}

// Fills the index. A whole scan reads every page's header; a partial one
// leaves out the pages read_page has seen (none of them a definition page)
// and notes their owners as owners_left_out.
void scan_pages(JetFile& file, bool whole) {
    file.data_page_owners.clear();
    file.definition_page_links.clear();
    file.owners_left_out.clear();
    const bool skip_seen = !whole && !file.seen_owners.empty();
    if (skip_seen) file.owners_left_out.assign(file.seen_owners.begin(), file.seen_owners.end());
    file.owner_scan = file.owners_left_out.empty() ? OwnerScan::Whole : OwnerScan::Partial;
    if (!file.is_open()) return;
    const std::int64_t pages = scan_bound(file);
    const auto seen = static_cast<std::int64_t>(file.seen_pages.size());
    Header header{};
    for (std::int64_t p = 1; p < pages; ++p) {
        if (!whole && p < seen && file.seen_pages[static_cast<std::size_t>(p)]) continue;
        if (!read_header(file, p, header)) continue;
        const std::uint32_t field =
            *ByteView(header.data(), header.size()).u32(format::kDataOwnerOffset);
        const auto page = static_cast<std::uint32_t>(p);
        if (format::is_table_data_header(header))
            file.data_page_owners.push_back({field, page});
        else if (format::is_table_definition_header(header))
            file.definition_page_links.push_back({page, field});
    }
    std::sort(file.data_page_owners.begin(), file.data_page_owners.end());
}

// Makes the index exact for every owner `asked` accepts.
template <typename Asked>
void ensure_scanned(JetFile& file, const Asked& asked) {
    if (file.owner_scan == OwnerScan::None)
        scan_pages(file, std::any_of(file.seen_owners.begin(), file.seen_owners.end(), asked));
    else if (file.owner_scan == OwnerScan::Partial &&
             std::any_of(file.owners_left_out.begin(), file.owners_left_out.end(), asked))
        scan_pages(file, true);
}

}  // namespace

std::int64_t next_page_owned_by(JetFile& file, std::int64_t owner, std::int64_t after) {
    if (owner < 0 || owner > std::numeric_limits<std::uint32_t>::max()) return 0;
    const auto owner32 = static_cast<std::uint32_t>(owner);
    ensure_scanned(file, [&](std::uint32_t o) { return o == owner32; });
    if (after >= std::numeric_limits<std::uint32_t>::max()) return 0;
    const JetFile::OwnedPage key{owner32,
                                 static_cast<std::uint32_t>(std::max<std::int64_t>(after, 0))};
    const auto& owners = file.data_page_owners;
    const auto it = std::upper_bound(owners.begin(), owners.end(), key);
    if (it == owners.end() || it->owner != owner32) return 0;
    return it->page;
}

std::int64_t data_page_owner(JetFile& file, std::int64_t page) {
    if (page < 1 || page >= scan_bound(file) || !file.is_open()) return -1;
    Header header{};
    if (!read_header(file, page, header) || !format::is_table_data_header(header)) return -1;
    return *ByteView(header.data(), header.size()).u32(format::kDataOwnerOffset);
}

std::vector<std::int64_t> data_page_owners_where(JetFile& file, const OwnerTest& wanted,
                                                 const PageTest& counted) {
    ensure_scanned(file, [&](std::uint32_t o) { return wanted(o); });
    std::vector<std::int64_t> result;
    const auto& owners = file.data_page_owners;
    for (auto it = owners.begin(); it != owners.end();) {
        const std::uint32_t owner = it->owner;
        const auto end = std::find_if(
            it, owners.end(), [&](const JetFile::OwnedPage& e) { return e.owner != owner; });
        if (wanted(owner) &&
            std::any_of(it, end, [&](const JetFile::OwnedPage& e) { return counted(e.page); }))
            result.push_back(owner);
        it = end;
    }
    return result;
}

std::vector<std::int64_t> definition_start_pages(JetFile& file) {
    // Definition pages are never left out.
    ensure_scanned(file, [](std::uint32_t) { return false; });
    std::vector<std::uint32_t> continued;
    for (const auto& [page, next] : file.definition_page_links)
        if (next > 0 && next != page) continued.push_back(next);
    std::sort(continued.begin(), continued.end());
    std::vector<std::int64_t> starts;
    for (const auto& [page, next] : file.definition_page_links)
        if (!std::binary_search(continued.begin(), continued.end(), page)) starts.push_back(page);
    return starts;
}

}  // namespace tessaly::reader
