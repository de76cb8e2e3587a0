// Reading a table whose definition is not where the catalog says.
//
// A table's data pages record its definition page as their owner
// (page_owners.h), so they still say which table they belong to when the
// definition page itself is zeroed, cut off or exchanged with another page:
//   moved     a page marked as a definition that no catalog row names, whose
//             usage map leads mostly to data pages recording the catalog's
//             page as owner, is that table's definition, moved;
//   lost      when none is found, the owned pages' rows give an inferred
//             layout (layout_inference.h).
// Either way the rows are read from the pages recording the catalog's page
// as owner, so the definition's entry keeps the catalog's page.
//
// Data pages whose owner no catalog row names are another table's rows when
// the file's free-page map (free_pages.h) does not mark them free: a dropped
// table's pages are marked free, so sound files name no such owner.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reader/catalog.h"
#include "reader/table_def.h"

namespace tessaly::reader {

// The definition pages a catalog's objects name, sorted and unique.
std::vector<std::int64_t> catalog_definition_pages(const std::vector<CatalogObject>& objects);

// The name a table without a catalog row is given: this prefix and its page.
inline constexpr std::string_view kRecoveredTablePrefix = "Recovered_Table_";
std::string recovered_table_name(std::int64_t definition_page);

// Usage-map pages looked at per candidate definition.
inline constexpr int kMovedDefinitionMapPages = 64;

// The definition of the table the catalog names on `entry.definition_page`,
// with its columns read: where the catalog says when it can be read there
// (read_table_def_keeping_damaged_maps), else a moved definition
// (definition_found_at set), else an inferred layout (layout_inferred set).
// `named_pages` (sorted) are the definition pages the catalog names: they are
// never taken for another table's moved definition. Null when neither holds
// a column. The file's current page moves.
std::unique_ptr<TableDef> read_salvaged_table_def(const CatalogEntry& entry,
                                                  const std::vector<std::int64_t>& named_pages);

// The first page of a definition that no catalog row names and whose usage
// map leads to more data pages recording `owner` than any other owner (at
// least one; the candidate's own page counts as one when the page `owner` is
// a data page recording itself: the definition and one of its data pages
// exchanged places); the one with most such pages, 0 when there is none. The
// file's current page moves.
std::int64_t find_moved_definition(const CatalogEntry& entry,
                                   const std::vector<std::int64_t>& named_pages);

// Owners, ascending, of data pages not marked free whose owner is neither a
// page the catalog names (`named_pages`, sorted) nor one of the system tables'
// fixed definition pages (up to format::kLastSystemTdefPage).
std::vector<std::int64_t> unnamed_data_owners(JetFile& file,
                                              const std::vector<std::int64_t>& named_pages);

}  // namespace tessaly::reader
