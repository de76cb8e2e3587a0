// Finding a table's data pages without its usage map: every data page
// records in its header the definition page of the table that owns it.
//
//   data page header   bytes 0, 1   0x01 0x01
//                      bytes 4..7   u32 owner (the table's definition page);
//                                   "LVAL" here marks a long-value page instead
//
// The row walk uses this only when a table's usage map leads to no readable
// data page at all (a zeroed, garbled or emptied map row): a page found here
// records this table as its owner, so rows of other tables are never taken.
#pragma once

#include <cstdint>

#include "reader/jet_file.h"

namespace tessaly::reader {

// The first data page after page `after` whose header records `owner`, or 0.
// Long-value pages and pages not lying whole inside the file are not data
// pages. The first call on a file reads the first bytes of every page once
// (page 0 excluded) and keeps the data pages' owners in the file; the current
// page and its buffer are left alone. Later calls only look that up.
std::int64_t next_page_owned_by(JetFile& file, std::int64_t owner, std::int64_t after);

}  // namespace tessaly::reader
