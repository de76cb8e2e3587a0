// Whether a run of page bytes forms a row of a given table: the test a
// deleted record must pass before its bytes are taken for a row. A live row
// is read whatever its bytes say (its entry vouches for it); a deleted
// record's entry only says where its bytes were, and the space may have been
// reused since, so its bytes must show the row layout (row_reader.h) of the
// table they are read for:
//   - the stored column count n is 1 to kMaxColumns, and the row holds it
//     and its null mask ((n + 7) / 8 bytes at the row's end);
//   - for a table with variable-length columns: the variable count v is at
//     most n, the offset table fits inside the row, its offsets never
//     decrease, start at or after the column-count field and end at or before
//     the offset table (Jet 3: the jump bytes and 8-bit offsets likewise);
//   - every fixed-length column the row stores ends inside the fixed area
//     (before the first variable value, or before the row's tail without one);
//   - every variable value the row stores fits the column: text and binary
//     at most the column's size in bytes, a Jet 4 text either compressed
//     (FF FE) or of an even length; memo and long binary values empty or a
//     whole 12-byte header whose two flag bits are not both set.
// Reads only inside the page buffer; cost proportional to the row's columns.
#pragma once

#include <cstdint>

#include "reader/table_def.h"

namespace tessaly::reader {

// Whether bytes [start, end] of the file's current page form a row of `table`
// (whose column list must have been read).
bool is_sound_row(const TableDef& table, std::int64_t start, std::int64_t end);

}  // namespace tessaly::reader
