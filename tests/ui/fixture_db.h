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

// The end-to-end tests' sources in `folder`: shop.mdb (Customers 10, Products
// 8, Orders 1000 rows), one.mdb (Only, 3), two.mdb (Empty, 0; Few, 2), and
// short.mdb, which is no database.
void write_wizard_fixtures(const QString& folder);

}  // namespace tessaly::ui::test
