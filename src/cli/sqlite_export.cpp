/*
 * Copies engine tables into one SQLite database file, one table at a time: begin_table creates the
 * table, opens a transaction and prepares the insert, insert binds and steps each row, and
 * end_table commits. The first failure is kept in error_, and later calls answer false without
 * running more SQL. close finalizes the statement and closes the handle; the destructor calls it,
 * so the file is closed even when close was not called.
 */
#include "cli/sqlite_export.h"

#include <sqlite3.h>

#include <cstdlib>

#include "cli/export_names.h"

namespace tessaly::cli {
namespace {

// The leading space lets the type follow the quoted column name directly; Other gives a column
// with no declared type.
const char* declared_type(engine::ValueKind kind) {
    switch (kind) {
        case engine::ValueKind::Boolean:
        case engine::ValueKind::Integer:
            return " INTEGER";
        case engine::ValueKind::Decimal:
            return " NUMERIC";
        case engine::ValueKind::Float:
            return " REAL";
        case engine::ValueKind::DateTime:
        case engine::ValueKind::Text:
            return " TEXT";
        case engine::ValueKind::Binary:
            return " BLOB";
        case engine::ValueKind::Other:
            break;
    }
    return "";
}

// Binds one value by its kind; text that does not parse as the kind's number
// is kept as text.
int bind_value(sqlite3_stmt* statement, int index, engine::ValueKind kind,
               const std::string& value) {
    // An empty value and every value of kind Other become NULL.
    if (value.empty() || kind == engine::ValueKind::Other)
        return sqlite3_bind_null(statement, index);
    const char* text = value.c_str();
    char* end = nullptr;
    switch (kind) {
        case engine::ValueKind::Boolean:
        case engine::ValueKind::Integer: {
            const long long number = std::strtoll(text, &end, 10);
            // Only text consumed to its end binds as a number; "12abc" stops early and is bound as
            // text.
            if (end == text + value.size()) return sqlite3_bind_int64(statement, index, number);
            break;
        }
        case engine::ValueKind::Float: {
            const double number = std::strtod(text, &end);
            if (end == text + value.size()) return sqlite3_bind_double(statement, index, number);
            break;
        }
        case engine::ValueKind::Binary:
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since `value` belongs to the caller's
            // row.
            return sqlite3_bind_blob64(statement, index, value.data(), value.size(),
                                       SQLITE_TRANSIENT);
        // Decimal, DateTime and Text reach the text bind; Decimal stays exact text this way.
        default:
            break;
    }
    return sqlite3_bind_text64(statement, index, value.data(), value.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
}

}  // namespace

SqliteExport::SqliteExport(const std::filesystem::path& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        fail();
        return;
    }
    // The file is a private temporary until it is complete: no journal.
    exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
}

SqliteExport::~SqliteExport() {
    close();
}

// Only the first failure's message is kept; the false return lets callers write "ok || fail()".
bool SqliteExport::fail() {
    if (error_.empty()) error_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
    return false;
}

bool SqliteExport::exec(const std::string& sql) {
    // Once an error is recorded, nothing more runs, so a failed open stops every later step.
    if (!error_.empty()) return false;
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK || fail();
}

bool SqliteExport::begin_table(const std::string& name, const std::vector<std::string>& columns,
                               const std::vector<engine::ValueKind>& kinds) {
    kinds_ = kinds;
    // A missing kind becomes Other, so that column has no type and binds NULL; extra kinds are
    // dropped.
    kinds_.resize(columns.size(), engine::ValueKind::Other);
    std::string create = "CREATE TABLE " + quote_sql_identifier(name) + " (";
    std::string insert = "INSERT INTO " + quote_sql_identifier(name) + " VALUES (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        create += (i ? ", " : "") + quote_sql_identifier(columns[i]) + declared_type(kinds_[i]);
        // Two columns give "VALUES (?, ?)", one placeholder per column.
        insert += i ? ", ?" : "?";
    }
    create += ")";
    insert += ")";
    if (!exec(create) || !exec("BEGIN")) return false;
    // Finalizing a null statement does nothing, so this is harmless on the first table.
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK) return fail();
    return true;
}

bool SqliteExport::insert(const std::vector<std::string>& row) {
    // Without a successful begin_table there is no statement, and insert answers false without
    // recording an error.
    if (!error_.empty() || !insert_) return false;
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
        static const std::string kNull;
        // A row shorter than the columns binds the missing ones as empty, hence NULL; values past
        // the last column are ignored.
        const std::string& value = i < row.size() ? row[i] : kNull;
        if (bind_value(insert_, static_cast<int>(i) + 1, kinds_[i], value) != SQLITE_OK)
            return fail();
    }
    const int stepped = sqlite3_step(insert_);
    // Reset lets the same prepared statement take the next row; the next call's bindings replace
    // these.
    sqlite3_reset(insert_);
    return stepped == SQLITE_DONE || fail();
}

bool SqliteExport::end_table() {
    // The statement is finalized before the commit and is not reused for the next table.
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    return exec("COMMIT");
}

bool SqliteExport::close() {
    // With no handle, close only reports the recorded state, so calling it again or from the
    // destructor does nothing more.
    if (!db_) return error_.empty();
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    // If sqlite3_close refuses, the error is kept and sqlite3_close_v2 hands the handle over to be
    // freed once nothing uses it.
    if (sqlite3_close(db_) != SQLITE_OK) {
        fail();
        sqlite3_close_v2(db_);
    }
    db_ = nullptr;
    return error_.empty();
}

}  // namespace tessaly::cli
