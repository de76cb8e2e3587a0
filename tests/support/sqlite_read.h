// Reading back an SQLite database with the sqlite3 library, for tests of
// `tessaly export --format sqlite`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaly::test {

struct SqliteValue {
    int type = 0;       // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL
    std::string text;   // as sqlite3_column_text gives it; a blob in uppercase hex; NULL empty
    double number = 0;  // sqlite3_column_double
};

struct SqliteTable {
    std::vector<std::string> columns;
    std::vector<std::string> declared_types;
    std::vector<std::vector<SqliteValue>> rows;  // in rowid order
};

// The tables' names in the order they were created; nullopt when the file
// cannot be opened as a database.
std::optional<std::vector<std::string>> sqlite_tables(const std::filesystem::path& file);

// One table's columns and rows; nullopt when it cannot be read.
std::optional<SqliteTable> read_sqlite_table(const std::filesystem::path& file,
                                             const std::string& table);

}  // namespace tessaly::test
