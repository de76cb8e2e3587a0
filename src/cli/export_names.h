// Table and column names read from a database are hostile data: these turn
// them into file names and SQL identifiers that cannot escape their place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaly::cli {

// True when `a` and `b` are equal after folding ASCII letters to lower case.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

// `names` made distinct without regard to ASCII case: the first of equal
// names is kept, each later one gets " (2)", " (3)"... before `suffix`
// (which every name carries, e.g. ".csv") until it is unique.
std::vector<std::string> unique_names(const std::vector<std::string>& names,
                                      std::string_view suffix = {});

// A name usable as one file name on any common system: every character that
// is a control character, not valid UTF-8, or one of / \ : * ? " < > | becomes
// '_'; a leading or trailing dot or blank becomes '_' (no hidden file, never
// "." or ".."); a device name (CON, NUL, COM1...) gets a leading '_'; at most
// kMaxFileStemBytes bytes, cut at a character boundary; "table" when empty.
inline constexpr std::size_t kMaxFileStemBytes = 200;
std::string safe_file_stem(std::string_view name);

// A name as an SQLite identifier's text: NUL becomes '_', "sqlite_" at the
// start (reserved there) gets a leading '_', `empty` when empty.
std::string sql_name(std::string_view name, std::string_view empty);

// The identifier quoted for SQL text: "name" with quotes inside doubled.
std::string quote_sql_identifier(std::string_view name);

}  // namespace tessaly::cli
