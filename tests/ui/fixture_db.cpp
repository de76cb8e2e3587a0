/*
 * Builds small test databases through the project's jetdb writer. write_fixture_database deletes
 * whatever file is at the path, creates a new database, and for each table in turn runs a CREATE
 * TABLE. It then fills that table through a recordset opened on it, one add_new, set_field_value,
 * update cycle per row. write_wizard_fixtures calls it for three databases in one folder and adds
 * a file of plain text that is no database.
 */
#include "fixture_db.h"

#include <QDir>
#include <filesystem>
#include <fstream>

#include "jetdb/database.h"

namespace tessaly::ui::test {
namespace {

constexpr int kFailOnError = 128;
constexpr int kDefaultRecordset = -1;
constexpr char kLocale[] = ";LANGID=0x0409;CP=1252;COUNTRY=0";

}  // namespace

void write_fixture_database(const QString& path, const std::vector<FixtureTable>& tables) {
    const std::filesystem::path file = path.toStdString();
    // Each call starts with no file at the path; when none exists, remove just returns false.
    std::filesystem::remove(file);
    jetdb::Database db;
    db.create(file, kLocale, 0);
    for (const FixtureTable& t : tables) {
        db.execute("CREATE TABLE [" + t.name + "]([Id] LONG, [Name] TEXT(40), [Note] TEXT(40));",
                   kFailOnError);
        jetdb::Recordset rs(db);
        rs.open(kDefaultRecordset, "SELECT * FROM [" + t.name + "]", 0);
        // Ids run from 1 to rows inclusive, so rows 0 gives a table with no records, as "Empty" in
        // two.mdb.
        for (int i = 1; i <= t.rows; ++i) {
            rs.add_new();
            rs.set_field_value("Id", std::to_string(i));
            rs.set_field_value("Name", t.name + " " + std::to_string(i));
            // Odd Ids get "odd" and even Ids get "even", e.g. Id 3 gives "odd" and Id 4 gives
            // "even".
            rs.set_field_value("Note", i % 2 ? "odd" : "even");
            rs.update();
        }
        // Each recordset is closed before the next table is created and before the database
        // closes.
        rs.close();
    }
    db.close();
}

void write_wizard_fixtures(const QString& folder) {
    const QDir dir(folder);
    write_fixture_database(dir.filePath("shop.mdb"),
                           {{"Customers", 10}, {"Products", 8}, {"Orders", 1000}});
    write_fixture_database(dir.filePath("one.mdb"), {{"Only", 3}});
    write_fixture_database(dir.filePath("two.mdb"), {{"Empty", 0}, {"Few", 2}});
    // The temporary stream closes at the end of the statement, so the text is on disk when the
    // function returns.
    std::ofstream(dir.filePath("short.mdb").toStdString()) << "not a database";
}

}  // namespace tessaly::ui::test
