// Row reading: a table's data pages, found through its usage map, split into
// rows and values one row per call.
//
// Entries: the low 13 bits give the row's start; 0x4000 alone marks an
// overflow pointer (the row lives elsewhere, under an entry with 0x8000
// alone, which is read like any live row); both bits (0xC000) mark a record
// the user deleted. The table's row_selection decides what next_row delivers:
//   Live     every entry without 0x4000 (pointers and deleted records are
//            passed over);
//   Deleted  only deleted records, each when its bytes form a sound row of
//            the table (row_soundness.h), or, when they are an overflow
//            pointer, the deleted record it leads to on another data page
//            of the table when that one is sound; each record once. Other
//            deleted entries are counted as refused, except those whose
//            bytes Access reclaimed (size 0), which hold nothing.
// Either selection counts the deleted entries it meets, so a caller can tell
// whether a Deleted pass would find anything.
//
// This is a recovery reader: every page the usage map names is visited: a
// page that cannot be read, is not a data page or is a long-value page is
// passed over and the walk goes on with the next page the map names. A data
// page is read whatever owner its header records. When the map leads to no
// data page at all while the definition claims rows, the map is taken as
// damaged and the table's pages are those whose header records the table's
// definition page as owner (page_owners.h); pages of other owners are never
// read that way. The row count stored in the definition is often stale, so it
// never limits the rows read; only when it is 0 does the Live selection leave
// out the 0x8000 entries too (an emptied table stays empty).
//
// On each data page the entries read are those row_table_bounds (row_table.h)
// trusts: a row count damaged upward does not turn row bytes into entries.
// Entries whose start lies outside the page or inside the offset table are not
// rows and are passed over.
//
// Row layout (w = column-count width, m = null-mask bytes = (n + 7) / 8):
//   start                 n, the number of columns the row stores
//   start + w + offset    each fixed-length column's data
//   end - m + 1 .. end    null mask, bit k for column number k (set = present;
//                         for a boolean the bit is the value)
//   Jet 4: u16 variable-column count v at end - m - 1; offsets j = 0..v as u16
//          at end - m - 3 - 2j, relative to start
//   Jet 3: u8 v at end - m; 8-bit offsets below it, plus jump bytes adding 256
//
// Cost: each row is split in place in the page buffer (no copy); splitting
// and rendering are proportional to the row and its columns; memory does not
// grow with the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader/read_context.h"
#include "reader/table_def.h"

namespace tessaly::reader {

// Resets the row cursor; call after read_columns and before the first next_row.
void rewind_rows(TableDef& table);

// Reads the next row into context.column_values (resized to the column list).
// Answers 1 for a row, 0 when the table has no further row, and STOP_CODE when
// the stop check (made before anything is read) answered it. Makes the
// table's current data page current again if other reads moved the file.
int next_row(TableDef& table, ReadContext& context);

// The next data page of the table, now the current page, or 0 when there is
// none. Pages the map names that cannot be read whole, are not data pages or
// are long-value pages are passed over; pages at or past the end of the file
// end the walk. When the map led to no data page since the rewind and the
// stored row count is not 0, the pages recording the table's definition page
// as owner follow. Bounded: every step moves to a higher page number. Sets
// the cursor's page_rows for the page it answers. A table whose walk_only
// is set visits only those pages (each once, in that order).
std::int64_t next_data_page(TableDef& table);

// First page after `after` that the usage map names, or 0. A reference map
// page that cannot be read names no page; the map pages after it still count.
std::int64_t usage_map_next(TableDef& table, std::int64_t after);

// A row's offset entry on the current data page.
struct RowEntry {
    bool found = false;     // false for rows above kMaxRowNumber
    bool size_ok = false;   // false when the size came out negative or too large
    std::uint16_t raw = 0;  // the entry with its flag bits
    std::int32_t size = 0;  // 0 when !size_ok
};
RowEntry find_row(const JetFile& file, std::int32_t row);

// Reads row `row` of the current data page into context.column_values, by
// the table's row_selection (above). Answers 1 when read, 0 when skipped
// (Live: not a row of its own, number too large, a start that is no row start
// by table.page_rows, or a 0x8000 entry of a table whose stored row count is
// 0; Deleted: no deleted record, not sound, or delivered already). After a
// Deleted read through an overflow pointer the record's page is the current
// page; next_row makes the data page current again.
int read_row(TableDef& table, std::int32_t row, ReadContext& context);

// Splits the row [start, end] of the current page into table.fields (one per
// column of the list); answers the column count the row stores.
std::int32_t split_row(TableDef& table, std::int64_t start, std::int64_t end);

}  // namespace tessaly::reader
