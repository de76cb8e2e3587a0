#include "reader/row_table.h"

#include <algorithm>
#include <array>

namespace tessaly::reader {

namespace {

constexpr std::int64_t kRowCountSize = 2;
constexpr auto kRowEntrySize = std::int64_t{format::kDataRowOffsetSize};

// The lowest plausible starts seen so far, ascending, with the entry holding
// each; at most kRowStartsTolerated of them.
class LowestStarts {
  public:
    struct Start {
        std::int64_t start = 0;
        std::int32_t entry = 0;
    };
    bool empty() const { return size_ == 0; }
    const Start& lowest() const { return starts_[0]; }
    void add(Start s) {
        if (size_ == starts_.size() && s.start >= starts_[size_ - 1].start) return;
        if (size_ < starts_.size()) ++size_;
        std::size_t at = size_ - 1;
        for (; at > 0 && starts_[at - 1].start > s.start; --at)
            starts_[at] = starts_[at - 1];
        starts_[at] = s;
    }
    void drop_lowest() {
        std::copy(starts_.begin() + 1, starts_.begin() + size_, starts_.begin());
        --size_;
    }

  private:
    std::array<Start, kRowStartsTolerated> starts_{};
    std::size_t size_ = 0;
};

}  // namespace

RowTableBounds row_table_bounds(const JetFile& file) {
    const ByteView page = file.page_view();
    const std::int64_t first_entry = file.format->data_row_count_offset + kRowCountSize;
    RowTableBounds bounds;
    const auto stored = page.u16(file.format->data_row_count_offset);
    const std::int32_t limit = stored ? std::min<std::int32_t>(*stored, kMaxRowNumber + 1) : 0;
    LowestStarts starts;
    std::int32_t last_plausible = -1;
    int passed = 0;
    bool met = false;
    std::int32_t r = 0;
    for (; r < limit; ++r) {
        bool stop = false;
        const std::int64_t after = first_entry + kRowEntrySize * (r + 1);
        while (!starts.empty() && after > starts.lowest().start) {
            if (!met) bounds.rows_from = starts.lowest().start;
            met = true;
            // A lowest start followed by plausible entries is out of order:
            // taken for a garbled entry and passed, a few times at most.
            if (starts.lowest().entry < last_plausible && passed < kRowStartsTolerated - 1) {
                starts.drop_lowest();
                ++passed;
            } else {
                stop = true;
                break;
            }
        }
        if (stop) break;
        const auto entry = page.u16(after - kRowEntrySize);
        if (!entry) break;  // this entry and every later one lie outside the page
        const std::int64_t start = *entry & kRowStartMask;
        if (start >= after && start < file.page_size()) {
            starts.add({start, r});
            last_plausible = r;
        }
    }
    bounds.entries = r;  // every step above reads at most one entry
    if (!met) bounds.rows_from = first_entry + kRowEntrySize * r;
    return bounds;
}

bool is_row_start(const JetFile& file, const RowTableBounds& bounds, std::int64_t start) {
    return start >= bounds.rows_from && start < file.page_size();
}

}  // namespace tessaly::reader
