// The FROM clause of a saved query, written from its input-table rows
// (attribute 5) and join rows (attribute 7).
#pragma once

#include <string>
#include <vector>

#include "jetdb/sql/query_sql.h"

namespace tessaly::jetdb::query {

// The FROM clause without the word FROM: tables and subqueries separated by
// ", ", joins as nested "x INNER|LEFT|RIGHT JOIN y ON condition" phrases.
//
// The parser stores tables in the order the text first names them and join
// rows innermost first. So the joins are nested, when some nesting allows
// it, such that the text names the tables in the order of `tables` (and
// gives its join rows in the order of `joins`, when that is possible too);
// a nesting is only used when the text parses back into the same table rows
// in that order and the same join rows. Otherwise the joins are combined one
// by one in row order, each joining the groups of its two tables, and a
// table a join names without an input row is written as a table of its own.
std::string format_from(const std::vector<const QueryRow*>& tables,
                        const std::vector<const QueryRow*>& joins);

}  // namespace tessaly::jetdb::query
