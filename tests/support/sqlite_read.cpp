/*
 * Reads an SQLite file back through the sqlite3 C API. Each call opens its own read-only
 * connection, held in a unique_ptr whose deleter closes it; statements are finalized the same way.
 * sqlite_tables lists table names from sqlite_master, and read_sqlite_table selects every row of
 * one table in rowid order and converts each cell into an SqliteValue. A failure to open, prepare
 * or finish stepping yields nullopt, never a partial result.
 */
#include "support/sqlite_read.h"

#include <sqlite3.h>

#include <memory>

namespace tessaly::test {
namespace {

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

Db open_read_only(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed here; closing
        // null does nothing.
        sqlite3_close_v2(db);
        return nullptr;
    }
    return Db(db);
}

Statement prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    // The length covers the whole text; only the first statement is compiled.
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK)
        return nullptr;
    return Statement(s);
}

std::string column_text(sqlite3_stmt* s, int i) {
    // The byte count is asked for after the text, so embedded NUL bytes are kept. A NULL cell
    // gives an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
                : std::string();
}

std::string quoted(const std::string& name) {
    // Embedded double quotes are doubled: a"b becomes "a""b".
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

std::optional<std::vector<std::string>> sqlite_tables(const std::filesystem::path& file) {
    Db db = open_read_only(file);
    if (!db) return std::nullopt;
    Statement s =
        prepare(db.get(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
    if (!s) return std::nullopt;
    std::vector<std::string> names;
    while (sqlite3_step(s.get()) == SQLITE_ROW)
        names.push_back(column_text(s.get(), 0));
    return names;
}

std::optional<SqliteTable> read_sqlite_table(const std::filesystem::path& file,
                                             const std::string& table) {
    Db db = open_read_only(file);
    if (!db) return std::nullopt;
    Statement s = prepare(db.get(), "SELECT * FROM " + quoted(table) + " ORDER BY rowid");
    if (!s) return std::nullopt;
    SqliteTable out;
    const int n = sqlite3_column_count(s.get());
    for (int i = 0; i < n; ++i) {
        out.columns.push_back(sqlite3_column_name(s.get(), i));
        // A column with no declared type gives null, stored as "".
        const char* type = sqlite3_column_decltype(s.get(), i);
        out.declared_types.push_back(type ? type : "");
    }
    int step;
    while ((step = sqlite3_step(s.get())) == SQLITE_ROW) {
        std::vector<SqliteValue> row;
        for (int i = 0; i < n; ++i) {
            SqliteValue v;
            v.type = sqlite3_column_type(s.get(), i);
            // A blob becomes uppercase hex, high nibble first: byte 0x3A gives "3A", and an empty
            // blob gives "".
            if (v.type == SQLITE_BLOB) {
                static constexpr char kDigits[] = "0123456789ABCDEF";
                const auto* bytes =
                    static_cast<const unsigned char*>(sqlite3_column_blob(s.get(), i));
                const int size = sqlite3_column_bytes(s.get(), i);
                for (int k = 0; k < size; ++k) {
                    v.text += kDigits[bytes[k] >> 4];
                    v.text += kDigits[bytes[k] & 0x0F];
                }
            } else if (v.type != SQLITE_NULL) {
                // Other non-NULL cells keep both forms: integer 7 gives number 7 and text "7". A
                // NULL cell keeps the defaults, empty text and 0.
                v.number = sqlite3_column_double(s.get(), i);
                v.text = column_text(s.get(), i);
            }
            row.push_back(std::move(v));
        }
        out.rows.push_back(std::move(row));
    }
    // Stepping that ends in anything but SQLITE_DONE discards the rows already read.
    if (step != SQLITE_DONE) return std::nullopt;
    return out;
}

}  // namespace tessaly::test
