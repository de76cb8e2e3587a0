// Names in saved-query SQL text: how the formatter writes a table, alias or
// parameter name so that the parser reads it back unchanged.
#pragma once

#include <string>
#include <string_view>

namespace tessaly::jetdb::query {

// `name` as SQL needs it: bracketed unless it is a plain word that is no SQL
// keyword.
std::string sql_name(std::string_view name);

// ASCII letters lowered, other bytes kept (Jet compares names that way here).
std::string lower_ascii(std::string_view text);

}  // namespace tessaly::jetdb::query
