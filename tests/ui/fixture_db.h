// Small databases written by the project's own Jet 4 writer, for the wizard's
// end-to-end tests.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace tessaly::ui::test {

struct FixtureTable {
    std::string name;
    int rows = 0;  // rows of (Id LONG, Name TEXT(40), Note TEXT(40)), Id 1..rows
};

// Writes a new database at `path` with these tables in this order.
void write_fixture_database(const QString& path, const std::vector<FixtureTable>& tables);

}  // namespace tessaly::ui::test
