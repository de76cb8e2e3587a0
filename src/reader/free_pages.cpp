#include "reader/free_pages.h"

#include <algorithm>

#include "reader/row_reader.h"
#include "reader/table_def.h"

namespace tessaly::reader {
namespace {

constexpr std::int64_t kFreeMapPage = 1;
constexpr std::int32_t kFreeMapRow = 0;

void read_free_pages(JetFile& file) {
    file.free_pages_read = true;
    PageBuffer buffer{};
    if (read_page(file, buffer, kFreeMapPage) != file.page_size()) return;
    if (buffer[0] != format::kPageTypeData || buffer[1] != format::kPageMarker) return;
    const std::int64_t entry =
        file.format->data_row_count_offset + 2 + 2 * std::int64_t{kFreeMapRow};
    const std::int64_t start = buf_u16(buffer, entry) & kRowStartMask;
    const std::int64_t length = file.page_size() - start;
    if (start <= entry || length <= 0 || length > kMaxUsageMapLength) return;
    // The map is walked by the row reader's own map walk, through a
    // definition that holds nothing but the map (and does not own the file).
    TableDef holder;
    holder.entry.file = std::shared_ptr<JetFile>(std::shared_ptr<JetFile>{}, &file);
    holder.usage_map.assign(buffer.begin() + start, buffer.begin() + start + length);
    const std::int64_t pages = file.whole_pages();
    // Answers strictly increase and stay below `pages`.
    for (std::int64_t p = usage_map_next(holder, 0); p > 0 && p < pages;
         p = usage_map_next(holder, p))
        file.free_pages.push_back(p);
}

}  // namespace

bool page_marked_free(JetFile& file, std::int64_t page) {
    if (!file.free_pages_read) read_free_pages(file);
    return std::binary_search(file.free_pages.begin(), file.free_pages.end(), page);
}

}  // namespace tessaly::reader
