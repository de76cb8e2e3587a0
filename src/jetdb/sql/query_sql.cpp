/*
 * Builds a Parser over the text and returns the rows of its single statement.
 */
#include "jetdb/sql/query_sql.h"

#include "jetdb/sql/query_parser.h"

namespace tessaly::jetdb {

std::vector<QueryRow> parse_query_sql(std::string_view sql) {
    query::Parser parser(sql);
    return parser.parse_statement();
}

}  // namespace tessaly::jetdb
