// The row offset table of a data page, with bounds that hold on every sound
// page and so may be trusted against a damaged row count.
//
// Layout (offsets from the page start, c = JetFormat::data_row_count_offset):
//   c           u16  stored row count n
//   c + 2 + 2r  u16  entry of row r: low 13 bits = row start, 0x4000 = not a
//                    row of its own (it still holds a start), 0x8000 = deleted
//                    (kept in place, it still holds a start)
//   rows are packed from the page end downward, below the table
//
// On a sound page the table (c + 2 + 2n bytes) ends at or below the lowest
// start any of its entries holds. So a walk over the entries that meets the
// starts held by the entries before it has left the table: what follows are
// row bytes, not entries, whatever the stored count says. A count damaged
// downward cannot be noticed soundly: the bytes after a sound table are not
// initialised and often look like further entries.
#pragma once

#include <cstdint>

#include "reader/jet_file.h"

namespace tessaly::reader {

// Bounds of the current data page's offset table.
struct RowTableBounds {
    // Entries worth reading: the stored count, at most kMaxRowNumber + 1, cut
    // at the first entry that would overlap the lowest plausible start held by
    // the entries before it (a start is plausible when it lies inside the page
    // and after its own entry). A lowest start held by an entry that later
    // plausible entries follow is out of the packing order and taken for a
    // garbled entry: the walk passes it, at most kRowStartsTolerated - 1
    // times per page, so a few garbled low entries do not cut off the real
    // entries after it.
    std::int32_t entries = 0;
    // First offset a row may start at: the end of the table when the entries
    // never met a start, else the lowest plausible start they met (entries
    // read past that point count only when their start lies at or above it).
    std::int64_t rows_from = 0;
};

// Lowest starts kept per page; one fewer may be passed (see entries).
inline constexpr int kRowStartsTolerated = 5;

// Reads the bounds from the current page. On every sound page `entries` is the
// stored count and `rows_from` the end of the table. Reads every entry it
// passes once (O(entries)); never reads outside the page.
RowTableBounds row_table_bounds(const JetFile& file);

// Whether `start` can be the first byte of a row on the current page: inside
// the page and at or after bounds.rows_from.
bool is_row_start(const JetFile& file, const RowTableBounds& bounds, std::int64_t start);

}  // namespace tessaly::reader
