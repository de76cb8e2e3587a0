// The name of the companion table that receives a table's deleted records:
// the table's name followed by " (deleted records)".
//
// Access names hold at most 64 characters, so a long table name is shortened
// (whole characters kept from its start, trailing blanks dropped) until the
// name and the suffix fit. A name already taken (by any object of the source,
// or by an earlier companion; compared without regard to ASCII case) gets a
// number inside the suffix: " (deleted records 2)", " (deleted records 3)" ...
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::rebuild {

inline constexpr std::string_view kDeletedTableSuffix = " (deleted records)";
// Characters (UTF-16 units) in an Access object name.
inline constexpr std::size_t kMaxObjectNameChars = 64;

// The companion's name for `table_name` (UTF-8), not in `taken`.
std::string deleted_table_name(std::string_view table_name, const std::vector<std::string>& taken);

}  // namespace tessaly::rebuild
