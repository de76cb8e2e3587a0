/*
 * Appends encoded rows to data pages while holding one open page in memory, and records every page
 * it starts in its owned and free usage maps. place_row starts a new page when a row does not fit,
 * writing the previous page out and taking it off the free map. flush writes the open page and
 * every long-value store, and for_each_row walks the owned pages, reading the open page from
 * memory. sort_indexes_ahead sorts and lays out large indexes on a background thread.
 */
#include "jetdb/tables/table_store.h"

#include <algorithm>
#include <optional>

#include "common/le.h"
#include "jetdb/engine_error.h"

namespace tessaly::jetdb {

std::uint32_t TableStore::place_row(PageFile& file, std::span<const std::uint8_t> row) {
    // A page that fills is written once and leaves the free map; the new page joins both maps.
    if (!fits_current_page(row.size())) {
        const std::uint32_t page = file.allocate();
        if (open_) {
            file.write(page_number_, page_.bytes());
            free_.remove(page_number_);
        }
        // The fresh page is tied to this table's definition page.
        page_.reset_table(tdef_page_);
        page_number_ = page;
        open_ = true;
        owned_.add(page);
        free_.add(page);
    }
    const std::uint8_t number = page_.add_row(row);
    return layout::make_row_pointer(page_number_, number);
}

void TableStore::flush(PageFile& file) {
    if (open_) file.write(page_number_, page_.bytes());
    for (auto& lv : long_values_)
        lv.flush(file);
}

void TableStore::for_each_row(
    PageFile& file,
    const std::function<void(std::span<const std::uint8_t>, std::uint32_t)>& fn) const {
    PageBytes buffer;
    for (std::uint32_t page : owned_.pages()) {
        std::span<const std::uint8_t> bytes;
        // The open page may not be on disk yet, so it is read from memory.
        if (open_ && page == page_number_) {
            bytes = page_.bytes();
        } else {
            file.read(page, buffer);
            bytes = buffer;
        }
        const ByteView v(bytes);
        const std::uint16_t rows = v.u16(layout::kDataRowCountOffset).value_or(0);
        // Rows run downward from the page end: each row ends where the previous one starts. With
        // offsets 4000 and 3900, row 0 spans 4000 to the page end and row 1 spans 3900 to 4000.
        std::size_t end = layout::kPageSize;
        for (std::uint16_t r = 0; r < rows; ++r) {
            const auto start = v.u16(layout::kDataRowTableOffset + layout::kDataRowOffsetSize * r);
            // A missing offset or one not below the previous row's start means the page is
            // damaged.
            if (!start || *start >= end)
                throw EngineError("Internal error: a stored page is damaged");
            fn(bytes.subspan(*start, end - *start),
               layout::make_row_pointer(page, static_cast<std::uint8_t>(r)));
            end = *start;
        }
    }
}

namespace {

// Indexes with fewer entries are sorted when the database is completed.
constexpr std::size_t kSortAheadEntries = std::size_t{1} << 16;

}  // namespace

KeySet& unique_keys_of(const IndexState& state) {
    // The key set is rebuilt from all entries only when marked stale; writing it through a const
    // reference needs these members to be mutable.
    if (state.unique_keys_stale) {
        state.unique_keys = KeySet{};
        for (std::size_t i = 0; i < state.entries.size(); ++i)
            state.unique_keys.insert(static_cast<std::uint32_t>(i), state.entries);
        state.unique_keys_stale = false;
    }
    return state.unique_keys;
}

void TableStore::sort_indexes_ahead() {
    settle_indexes();
    const auto sorts_ahead = [](const IndexState& state) {
        return !state.in_write_order && state.entries.size() >= kSortAheadEntries;
    };
    // No thread is started unless some index qualifies.
    if (std::none_of(indexes_.begin(), indexes_.end(), sorts_ahead)) return;
    // The thread uses this store, so sorting_ must be joined before the store goes away.
    sorting_ = std::thread([this, sorts_ahead] {
        std::optional<IndexSortScratch> scratch;
        // A hashed unique-key set names entries by position, which the sort
        // changes: it is dropped first, so that its memory is what the sort
        // buffers get (memory just given back comes back without the cost of
        // fresh memory).
        for (IndexState& state : indexes_) {
            if (sorts_ahead(state) && !state.unique_keys.dense()) {
                state.unique_keys = KeySet{};
                state.unique_keys_stale = true;
            }
        }
        for (IndexState& state : indexes_) {
            if (!sorts_ahead(state)) continue;
            try {
                // One scratch buffer is created on first need and reused for every later index.
                if (!scratch) scratch.emplace();
                state.entries.sort(*scratch);
            } catch (...) {
                // A failed sort stops this thread, leaving the remaining indexes unsorted.
                return;  // completing the database sorts them, or fails the same way
            }
            // Once set, sorts_ahead is false for this index, so it is not sorted again.
            state.in_write_order = true;
            try {
                state.layout = lay_out_index_pages(state.entries);
            } catch (...) {
                // Completing the database lays them out, or fails the same way.
            }
        }
    });
}

LongValueStore& TableStore::long_values(std::uint16_t column_number) {
    // Searched linearly; a store is created on a column's first request.
    for (auto& lv : long_values_)
        if (lv.column_number() == column_number) return lv;
    long_values_.emplace_back(column_number);
    return long_values_.back();
}

}  // namespace tessaly::jetdb
