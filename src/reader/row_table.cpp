#include "reader/row_table.h"

#include <algorithm>
#include <array>

namespace tessaly::reader {

namespace {

constexpr std::int64_t kRowCountSize = 2;
constexpr std::int64_t kRowEntrySize = 2;

// The lowest starts seen so far, ascending; unfilled slots hold the page size.
class LowestStarts {
  public:
    explicit LowestStarts(std::int64_t page_size) { lowest_.fill(page_size); }
    void add(std::int64_t start) {
        if (start >= lowest_.back()) return;
        lowest_.back() = start;
        std::sort(lowest_.begin(), lowest_.end());
    }
    std::int64_t lowest() const { return lowest_.front(); }
    std::int64_t tolerated() const { return lowest_.back(); }

  private:
    std::array<std::int64_t, kRowStartsTolerated> lowest_{};
};

}  // namespace

RowTableBounds row_table_bounds(const JetFile& file) {
    const ByteView page = file.page_view();
    const std::int64_t first_entry = file.format->data_row_count_offset + kRowCountSize;
    RowTableBounds bounds;
    bounds.rows_from = first_entry;
    const auto stored = page.u16(file.format->data_row_count_offset);
    if (!stored) return bounds;
    const std::int32_t limit = std::min<std::int32_t>(*stored, kMaxRowNumber + 1);
    LowestStarts starts(file.page_size());
    bool cut = false;
    std::int32_t r = 0;
    for (; r < limit; ++r) {
        const std::int64_t after = first_entry + kRowEntrySize * (r + 1);
        if (!cut && after > starts.lowest()) {
            cut = true;
            bounds.rows_from = after - kRowEntrySize;
        }
        if (after > starts.tolerated()) break;
        const auto entry = page.u16(after - kRowEntrySize);
        if (!entry) break;  // this entry and every later one lie outside the page
        const std::int64_t start = *entry & kRowStartMask;
        if (start >= after && start < file.page_size()) starts.add(start);
    }
    bounds.entries = r;
    if (!cut) bounds.rows_from = first_entry + kRowEntrySize * r;
    return bounds;
}

bool is_row_start(const JetFile& file, const RowTableBounds& bounds, std::int64_t start) {
    return start >= bounds.rows_from && start < file.page_size();
}

}  // namespace tessaly::reader
