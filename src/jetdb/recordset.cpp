/*
 * Implements a recordset that only appends rows to one user table of an open database. open()
 * accepts only the "SELECT * FROM table" form and binds to that table and to the database's
 * current session. add_new() prepares a pending record, the set_field calls convert text, bytes or
 * stored values into its slots, and update() inserts it through DatabaseState. If the database's
 * session changes, the recordset counts as closed. A record's storage is passed through spare_ so
 * the next add_new can reuse it.
 */
#include <cctype>
#include <system_error>

#include "jetdb/database.h"
#include "jetdb/database_state.h"
#include "jetdb/text/text_codec.h"
#include "jetdb/values/value_convert.h"

namespace tessaly::jetdb {

namespace {

// Recordset types: the object's default, table, dynaset.
constexpr int kOpenDefault = -1;
constexpr int kOpenTable = 1;
constexpr int kOpenDynaset = 2;

bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Consumes `word` (case-insensitive) at `pos`, followed by `need_space`.
bool take_word(std::string_view s, std::size_t& pos, std::string_view word) {
    // The input is uppercased before the comparison, so `word` must be given in uppercase. No word
    // boundary is checked here; each caller checks what follows.
    if (s.size() - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[pos + i])) != word[i]) return false;
    pos += word.size();
    return true;
}

void skip_space(std::string_view s, std::size_t& pos) {
    while (pos < s.size() && is_space(s[pos]))
        ++pos;
}

// The table of "SELECT * FROM [table]" (brackets optional, ';' allowed).
std::string table_of_select(std::string_view sql) {
    // Every syntax error reports the whole statement.
    const auto bad = [&] { return EngineError("Invalid SQL statement: " + std::string(sql)); };
    std::size_t pos = 0;
    skip_space(sql, pos);
    if (!take_word(sql, pos, "SELECT")) throw bad();
    skip_space(sql, pos);
    if (pos >= sql.size() || sql[pos] != '*') throw bad();
    ++pos;
    skip_space(sql, pos);
    // Whitespace or '[' must follow FROM, so "FROMx" is never read as FROM x.
    if (!take_word(sql, pos, "FROM") || pos >= sql.size() ||
        !(is_space(sql[pos]) || sql[pos] == '['))
        throw bad();
    skip_space(sql, pos);
    std::string name;
    // A bracketed name may contain spaces and ';', and it ends at the first ']'. "SELECT * FROM
    // [My Table];" gives "My Table".
    if (pos < sql.size() && sql[pos] == '[') {
        const auto close = sql.find(']', pos + 1);
        if (close == std::string_view::npos) throw bad();
        name = std::string(sql.substr(pos + 1, close - pos - 1));
        pos = close + 1;
    } else {
        // An unbracketed name runs up to whitespace or ';'.
        while (pos < sql.size() && !is_space(sql[pos]) && sql[pos] != ';')
            name.push_back(sql[pos++]);
    }
    skip_space(sql, pos);
    if (pos < sql.size() && sql[pos] == ';') ++pos;
    skip_space(sql, pos);
    // Any text after the optional ';' is rejected, so "SELECT * FROM t WHERE x" fails, and so does
    // an empty name.
    if (name.empty() || pos != sql.size()) throw bad();
    return name;
}

}  // namespace

struct Recordset::Pending {
    std::vector<FieldValue> values;
};

Recordset::Recordset(Database& database) : database_(database) {}
Recordset::~Recordset() = default;

bool Recordset::is_open() const {
    // Once the database is closed or reopened under a new session, an open recordset counts as
    // closed without being touched.
    return open_ && database_.state_ && database_.state_->session == session_;
}

void Recordset::open(int type, std::string_view sql, int options) {
    guarded([&] {
        if (is_open()) throw EngineError("The recordset is already open.");
        if (!database_.state_) throw EngineError("The database is not open.");
        if (type != kOpenDefault && type != kOpenTable && type != kOpenDynaset)
            throw EngineError("Invalid recordset type: " + std::to_string(type));
        if (options != 0)
            throw EngineError("Invalid recordset options: " + std::to_string(options));
        const std::string name = table_of_select(sql);
        DatabaseState& state = *database_.state_;
        const int index = state.find_table(name);
        if (index < 0)
            throw EngineError(
                "The Microsoft Jet database engine cannot find the input table or query '" + name +
                "'.");
        // find_table answers a negative number for an unknown name. Indexes below kUserTablesStart
        // are system tables and are refused.
        if (static_cast<std::size_t>(index) < DatabaseState::kUserTablesStart)
            throw EngineError("Cannot update '" + name + "'; the table is read-only.");
        table_ = static_cast<std::size_t>(index);
        // Recording the session lets is_open() detect a later reopen of the database.
        session_ = state.session;
        pending_.reset();
        // Cached column names belong to the previous table, so they are dropped.
        resolved_.clear();
        next_resolved_ = 0;
        open_ = true;
    });
}

void Recordset::open(int type, std::u16string_view sql, int options) {
    // The converted string lives until the end of the full expression, so the view stays valid for
    // the whole call.
    open(type, std::string_view(utf16_to_utf8(sql)), options);
}

void Recordset::set_field_value(std::u16string_view field, std::u16string_view text) {
    set_field_value(std::string_view(utf16_to_utf8(field)), std::string_view(utf16_to_utf8(text)));
}

void Recordset::close() {
    if (is_open()) {
        // No more rows are expected here: the table's large indexes are put
        // in order while the caller goes on.
        try {
            // A std::system_error here means no thread could be started for the sort.
            database_.state_->tables[table_]->sort_indexes_ahead();
        } catch (const std::system_error&) {
            // no thread to spare: they are sorted when the database is completed
        }
    }
    // The state is cleared even when the recordset was not open, and dropping spare_ frees the
    // recycled storage.
    open_ = false;
    pending_.reset();
    spare_.reset();
}

void Recordset::add_new() {
    guarded([&] {
        if (!is_open()) throw EngineError("The recordset is not open.");
        const TableStore& table = *database_.state_->tables[table_];
        // The record of the previous add_new is reused, its values emptied
        // (their storage kept for the next values).
        if (!pending_) pending_ = spare_ ? std::move(spare_) : std::make_unique<Pending>();
        // Columns can be added to an open table, so the size is set again for every record.
        pending_->values.resize(table.definition().columns().size());
        for (FieldValue& v : pending_->values) {
            v.is_null = true;
            v.bytes.clear();
            v.text.clear();
        }
    });
}

int Recordset::column_of(std::string_view field) {
    // Callers set the fields of each record in the same order: the name
    // after the last one found is tried first. Columns are only ever added
    // to an open table, so a name keeps its column.
    if (next_resolved_ < resolved_.size() && resolved_[next_resolved_].first == field)
        return resolved_[next_resolved_++].second;
    for (std::size_t i = 0; i < resolved_.size(); ++i) {
        if (resolved_[i].first == field) {
            next_resolved_ = i + 1;
            return resolved_[i].second;
        }
    }
    const TableDefinition& def = database_.state_->tables[table_]->definition();
    const int column = def.find_column(field);
    // Only names that were found are cached, and the cache never holds more entries than the table
    // has columns.
    if (column >= 0 && resolved_.size() < def.columns().size()) {
        resolved_.emplace_back(std::string(field), column);
        next_resolved_ = resolved_.size();
    }
    return column;
}

template <class Convert>
void Recordset::convert_into(int column, Convert&& convert) {
    const TableDefinition& def = database_.state_->tables[table_]->definition();
    // The callers have already checked the column index.
    FieldValue& slot = pending_->values[static_cast<std::size_t>(column)];
    const ColumnSpec& spec = def.columns()[static_cast<std::size_t>(column)].spec;
    convert(spec, slot);
}

template <class Convert>
void Recordset::set_field(std::string_view field, Convert&& convert) {
    guarded([&] {
        if (!is_open()) throw EngineError("The recordset is not open.");
        if (!pending_) throw EngineError("Update or CancelUpdate without AddNew or Edit.");
        const int column = column_of(field);
        if (column < 0)
            throw EngineError("Item '" + std::string(field) + "' not found in this collection.");
        convert_into(column, convert);
    });
}

int Recordset::field_number(std::string_view field) {
    return guarded([&] {
        if (!is_open()) throw EngineError("The recordset is not open.");
        return database_.state_->tables[table_]->definition().find_column(field);
    });
}

template <class Convert>
void Recordset::set_field_at(int number, Convert&& convert) {
    guarded([&] {
        if (!is_open()) throw EngineError("The recordset is not open.");
        if (!pending_) throw EngineError("Update or CancelUpdate without AddNew or Edit.");
        // The number is checked against the pending record's size, which add_new set to the column
        // count.
        if (number < 0 || static_cast<std::size_t>(number) >= pending_->values.size())
            throw EngineError("Item not found in this collection.");
        convert_into(number, convert);
    });
}

bool Recordset::set_field_stored_at(int number, ColumnType type, std::string_view bytes) {
    // The flag stays false unless the conversion ran and returned true.
    bool taken = false;
    set_field_at(number, [&](const ColumnSpec& spec, FieldValue& slot) {
        taken = convert_field_stored(spec, type, bytes, slot);
    });
    return taken;
}

bool Recordset::set_field_compressed_text_at(int number, ColumnType type, std::string_view bytes) {
    bool taken = false;
    set_field_at(number, [&](const ColumnSpec& spec, FieldValue& slot) {
        taken = convert_field_compressed_text(spec, type, bytes, slot);
    });
    return taken;
}

void Recordset::set_field_value(std::string_view field, std::string_view text) {
    set_field(field, [&](const ColumnSpec& spec, FieldValue& slot) {
        convert_field_text(spec, text, slot);
    });
}

void Recordset::set_field_bytes(std::string_view field, std::string_view bytes) {
    set_field(field, [&](const ColumnSpec& spec, FieldValue& slot) {
        convert_field_bytes(spec, bytes, slot);
    });
}

bool Recordset::set_field_stored(std::string_view field, ColumnType type, std::string_view bytes) {
    bool taken = false;
    set_field(field, [&](const ColumnSpec& spec, FieldValue& slot) {
        taken = convert_field_stored(spec, type, bytes, slot);
    });
    return taken;
}

bool Recordset::set_field_compressed_text(std::string_view field, ColumnType type,
                                          std::string_view bytes) {
    bool taken = false;
    set_field(field, [&](const ColumnSpec& spec, FieldValue& slot) {
        taken = convert_field_compressed_text(spec, type, bytes, slot);
    });
    return taken;
}

void Recordset::update() {
    guarded([&] {
        if (!is_open()) throw EngineError("The recordset is not open.");
        if (!pending_) throw EngineError("Update or CancelUpdate without AddNew or Edit.");
        // The record is moved out first, so after a failed insert there is no pending record and
        // add_new must be called again. Either way its storage goes to spare_ for reuse.
        std::unique_ptr<Pending> pending = std::move(pending_);
        DatabaseState& state = *database_.state_;
        try {
            state.insert_row(*state.tables[table_], pending->values);
        } catch (...) {
            spare_ = std::move(pending);
            throw;
        }
        spare_ = std::move(pending);
    });
}

}  // namespace tessaly::jetdb
