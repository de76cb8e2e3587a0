// The file's own record of its free pages: row 0 of page 1 is a usage map
// (the same two map types a table's usage map has) whose set bits name the
// pages the database engine has freed. A freed data page still records the
// owner it had, so its rows are those of a dropped table or of a page the
// table gave back.
//
//   page 1       a data page (0x01 0x01)
//   row 0        the free-page map (type byte, then as in row_reader.h)
#pragma once

#include <cstdint>

#include "reader/jet_file.h"

namespace tessaly::reader {

// True when the free-page map marks `page` free. A page 1 that is not a data
// page, or a map row that cannot be read, marks no page free. The first call
// reads the map once into the file (the current page is left alone; the
// alternate buffer may change); later calls only look it up.
bool page_marked_free(JetFile& file, std::int64_t page);

}  // namespace tessaly::reader
