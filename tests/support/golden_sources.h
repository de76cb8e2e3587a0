// The two sources of the golden activity-log sessions (tests/log/golden/),
// made with our own writer so that the logs depend on nothing outside the
// project:
//   shop.mdb   five tables (one-column and two-column primary keys, an
//              ordinary index, a memo, a binary column, an empty table, a row
//              with only empty values, a row whose first value is empty), a
//              saved query and a relationship;
//   staff.mdb  two tables, then its catalog definition page zeroed (found by
//              the raw scan).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tessaly::test {

void make_shop(const std::filesystem::path& path);
void make_staff(const std::filesystem::path& path);

// The golden log `name` from tests/log/golden/, or nullopt when it is missing.
std::optional<std::string> golden_text(const std::string& name);

}  // namespace tessaly::test
