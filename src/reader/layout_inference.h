// A table layout inferred from the rows themselves, for data pages whose
// owner definition cannot be read anywhere.
//
// The live rows of a bounded sample of the owner's data pages (deleted and
// overflow entries are left out) must agree on one shape (row_reader.h gives
// the row layout):
//   n   the largest column count any row stores; rows storing fewer columns
//       (written before columns were added) must not need more room;
//   v   the variable-column count of the rows storing n columns, the same in
//       all of them, with offsets that rise inside the row; a table whose
//       rows hold no sound variable section has v = 0 and rows of one length;
//   F   the fixed area (variable offset 0 minus the count field), the same in
//       all rows storing n columns.
// Rows that disagree refuse the whole layout: hostile or mixed bytes give no
// table rather than garbage columns.
//
// Columns are typed as conservatively as the bytes allow:
//   variable columns  memo when every value is a long-value header, text when
//                     every value decodes as Jet text, binary otherwise;
//   fixed columns     F split evenly over the n - v fixed columns when the
//                     share is 1, 2, 4 or 8 bytes (byte, integer, long; 8
//                     bytes become date/time when every value is a date of
//                     1920 to 2100, currency when every value reads as a small
//                     scaled integer, double otherwise); booleans when F is 0;
//                     otherwise the whole fixed area as binary columns of at
//                     most 255 bytes.
// Null-mask bits are matched to columns by their agreement with the variable
// columns' lengths (among equals the later bit: a table mostly starts with its
// fixed columns); the rest go to the fixed columns in order. Columns are
// named "Field1", "Field2" ... in that order.
#pragma once

#include <memory>

#include "reader/table_def.h"

namespace tessaly::reader {

// Pages and rows looked at to infer a layout; the layout then reads every
// owned page.
inline constexpr int kInferenceMaxPages = 64;
inline constexpr int kInferenceMaxRows = 2000;

// A definition for the data pages recording `entry.definition_page` as owner,
// with the layout inferred from their rows: no usage map (the rows are read
// from the owned pages), no indexes, layout_inferred set. Null when no owned
// page holds a live row or the rows do not agree on one layout. The file's
// current page moves.
std::unique_ptr<TableDef> infer_table_layout(const CatalogEntry& entry);

}  // namespace tessaly::reader
