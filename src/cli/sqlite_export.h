// One SQLite database holding tables copied from a source, through the
// sqlite3 library. Types are mapped from the engine's value kinds:
//   Boolean, Integer -> INTEGER      Float -> REAL
//   Decimal -> NUMERIC (bound as its exact text; SQLite keeps 15 digits)
//   DateTime -> TEXT "YYYY-MM-DD HH:MM:SS"      Text -> TEXT
//   Binary -> BLOB (the stored bytes)           Other -> no type
// An empty value is NULL (the reader renders null and empty alike); a
// boolean is never NULL.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tessaly::cli {

// The date format the SQLite export asks the engine for.
inline constexpr const char* kSqliteDateFormat = "%Y-%m-%d %H:%M:%S";

class SqliteExport {
  public:
    // Creates (or opens) the database file at `path`. Check error() after.
    explicit SqliteExport(const std::filesystem::path& path);
    ~SqliteExport();
    SqliteExport(const SqliteExport&) = delete;
    SqliteExport& operator=(const SqliteExport&) = delete;

    // Empty while every step succeeded; else the library's message of the
    // first failure.
    const std::string& error() const { return error_; }

    // Creates table `name` with `columns` (names already distinct and free of
    // NUL) and starts a transaction for its rows.
    bool begin_table(const std::string& name, const std::vector<std::string>& columns,
                     const std::vector<engine::ValueKind>& kinds);
    // Inserts one row (one value per column, as the cursor delivers it with
    // dates in kSqliteDateFormat and binary values as their bytes).
    bool insert(const std::vector<std::string>& row);
    // Commits the table's rows.
    bool end_table();
    // Closes the database; false when closing failed.
    bool close();

  private:
    bool fail();
    bool exec(const std::string& sql);
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    std::vector<engine::ValueKind> kinds_;
    std::string error_;
};

}  // namespace tessaly::cli
