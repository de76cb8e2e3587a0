// Finding a table's data pages without its usage map: every data page
// records in its header the definition page of the table that owns it.
//
//   data page header        bytes 0, 1   0x01 0x01
//                           bytes 4..7   u32 owner (the table's definition page);
//                                        "LVAL" here marks a long-value page instead
//   definition page header  bytes 0, 1   0x02 0x01
//                           bytes 4..7   u32 next page of the definition's chain (0: none)
//
// The row walk uses this when a table's usage map leads to no readable data
// page at all (a zeroed, garbled or emptied map row), and the definition
// salvage (definition_salvage.h) when a definition is no longer where the
// catalog says: a page found here records the table as its owner, so rows of
// other tables are never taken.
//
// The index is kept in the file and filled on first need from the first bytes
// of pages (page 0 excluded); the current page and its buffer are left alone.
// Pages read_page has already read whole are not read again unless a question
// concerns an owner such a page records; definition pages are always read.
// Pages not lying whole inside the file are not taken.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "reader/jet_file.h"

namespace tessaly::reader {

// The first data page after page `after` whose header records `owner`, or 0.
// Long-value pages are not data pages.
std::int64_t next_page_owned_by(JetFile& file, std::int64_t owner, std::int64_t after);

// The owner a data page records, or -1 when `page` is no data page (read from
// the page's header on each call).
std::int64_t data_page_owner(JetFile& file, std::int64_t page);

// Owners, ascending and each once, that data pages record, that `wanted`
// accepts, and that at least one of whose pages `counted` accepts.
using OwnerTest = std::function<bool(std::int64_t owner)>;
using PageTest = std::function<bool(std::int64_t page)>;
std::vector<std::int64_t> data_page_owners_where(JetFile& file, const OwnerTest& wanted,
                                                 const PageTest& counted);

// Pages marked as table definitions that no other definition page names as
// the next page of its chain: the first pages of definitions, ascending.
std::vector<std::int64_t> definition_start_pages(JetFile& file);

}  // namespace tessaly::reader
