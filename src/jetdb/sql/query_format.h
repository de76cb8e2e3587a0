// Writing a saved query's MSysQueries rows as SQL text, the inverse of
// parse_query_sql: every clause the rows hold is written, joins are rebuilt
// as nested JOIN ... ON phrases from their table pairs, nested so that the
// text names the tables in the order of their rows where that is possible.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "jetdb/sql/query_sql.h"

namespace tessaly::jetdb {

// The SQL text of one saved query from its rows (any order, markers
// optional; rows without a kind row are read as a select query). Pass-through
// queries, whose text belongs to another server, have no SQL form here:
// std::nullopt. Names that need them are bracketed; expressions are written as
// stored. For rows Access wrote, parse_query_sql of the result gives the same
// rows again, except what SQL cannot say: the alias of a crosstab's column
// heading, a crosstab's value and column heading anywhere but first and last
// among its output columns, and an order of the tables no nesting of the
// joins names them in (an outer join's preserved table after the other one,
// a table between two tables joined only to each other). Join rows may come
// back in another order.
std::optional<std::string> format_query_sql(const std::vector<QueryRow>& rows);

}  // namespace tessaly::jetdb
