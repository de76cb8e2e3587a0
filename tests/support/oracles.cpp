/*
 * Runs two external readers of Access files, the mdbtools programs and a Node.js script using
 * mdb-reader, through the shell and turns their output into tables. Each entry point checks that
 * the program is present and builds a command with every path and name passed through shell_quote
 * and stderr discarded. It then treats a nonzero exit as no answer. CSV output goes through
 * parse_csv, with mdbtools' export first dropping libmdb hex dump lines. The whole-file mode
 * instead reads one JSON document with nlohmann::json.
 */
#include "support/oracles.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <sstream>

#include "support/corpus.h"

namespace tessaly::test {
namespace {

// Both paths hang off TESSALY_SOURCE_DIR, so the oracle is found in the source tree whatever the
// working directory.
std::filesystem::path mdb_reader_dir() {
    return std::filesystem::path(TESSALY_SOURCE_DIR) / "build-tools" / "oracle";
}

std::filesystem::path mdb_reader_script() {
    return std::filesystem::path(TESSALY_SOURCE_DIR) / "tests" / "support" / "mdb_reader_dump.mjs";
}

// A libmdb page dump line: an offset of 4 to 8 hex digits, a colon or blank,
// then at least four blank-separated hex byte pairs. Text that merely starts
// with digits ("2100 Paul Revere Blvd.") does not match.
bool is_hex_dump_line(const std::string& line) {
    // Casting to unsigned char keeps bytes above 127 from reaching isxdigit as negative values.
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::size_t i = 0;
    while (i < line.size() && hex(line[i]))
        ++i;
    // The offset must be 4 to 8 hex digits followed by a blank or colon; a line that is only hex
    // digits fails on i >= line.size().
    if (i < 4 || i > 8 || i >= line.size() || (line[i] != ' ' && line[i] != ':')) return false;
    int pairs = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == ':'))
            ++i;
        // A pair counts only when it ends the line or a blank follows it, so a hex word such as
        // "abcd" stops the count instead of giving two pairs.
        if (i + 1 < line.size() && hex(line[i]) && hex(line[i + 1]) &&
            (i + 2 == line.size() || line[i + 2] == ' ')) {
            ++pairs;
            i += 2;
        } else {
            break;
        }
    }
    return pairs >= 4;
}

// Splits at LF, drops a trailing CR and leaves out empty lines, so a final newline adds no empty
// table name.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace

// Walks the text once as a small state machine. Inside quotes, only a doubled quote or a closing
// quote is special; outside them, a comma ends a field and CR, LF or CRLF ends a record. The first
// record becomes the header, with NULL fields as empty names, and later records become rows.
bool parse_csv(const std::string& text, CsvTable& out) {
    out = {};
    std::vector<std::optional<std::string>> record;
    std::string field;
    bool quoted = false;     // the current field was quoted
    bool in_quotes = false;  // inside a quoted section
    bool any = false;        // the current record has content
    bool first = true;
    auto end_field = [&] {
        // A quoted field or one with text is a value, and an empty unquoted field is nullopt, so
        // a,,"" gives "a", nullopt and "".
        if (quoted || !field.empty())
            record.emplace_back(field);
        else
            record.emplace_back(std::nullopt);
        field.clear();
        quoted = false;
    };
    auto end_record = [&] {
        end_field();
        if (first) {
            for (auto& f : record)
                out.header.push_back(f.value_or(""));
            first = false;
        } else {
            out.rows.push_back(std::move(record));
        }
        record.clear();
        any = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_quotes) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field.push_back('"');
                    ++i;
                } else {
                    // A closing quote only leaves quote mode; characters after it and before the
                    // next comma are appended to the same field.
                    in_quotes = false;
                }
            } else {
                field.push_back(c);
            }
            continue;
        }
        if (c == '"') {
            // A quote that opens after text in an unquoted field makes the document malformed.
            if (!field.empty()) return false;
            in_quotes = quoted = any = true;
        } else if (c == ',') {
            end_field();
            any = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            // An empty line is skipped instead of being read as a record with one NULL; after a
            // comma, record is non-empty, so the line break still ends a record.
            if (any || !field.empty() || !record.empty()) end_record();
        } else {
            field.push_back(c);
            any = true;
        }
    }
    // An unclosed quote at the end is malformed; otherwise a last record without a line break is
    // still kept.
    if (in_quotes) return false;
    if (any || !field.empty() || !record.empty()) end_record();
    return true;
}

// Each embedded single quote becomes '\'' (close, escaped quote, reopen), so it's becomes
// 'it'\''s'.
std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q.push_back(c);
    }
    return q + "'";
}

std::optional<std::vector<std::string>> mdbtools_tables(const std::filesystem::path& file) {
    if (!have_program("mdb-tables")) return std::nullopt;
    std::string out;
    if (run_capture("mdb-tables -1 " + shell_quote(file.string()) + " 2>/dev/null", out) != 0)
        return std::nullopt;
    return split_lines(out);
}

std::optional<CsvTable> mdbtools_export(const std::filesystem::path& file, const std::string& table,
                                        const std::string& extra) {
    if (!have_program("mdb-export")) return std::nullopt;
    std::string out;
    // extra is inserted unquoted so that it can carry several options; the fixed date and time
    // formats give the layout the tests compare against.
    std::string cmd = "mdb-export -D '%m/%d/%Y %H:%M:%S' -T '%m/%d/%Y %H:%M:%S' -b hex " + extra +
                      " " + shell_quote(file.string()) + " " + shell_quote(table) + " 2>/dev/null";
    if (run_capture(cmd, out) != 0) return std::nullopt;
    std::string kept;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // Dump lines are filtered out before parsing because they appear in the captured output
        // between CSV lines and would otherwise be read as records.
        if (is_hex_dump_line(line)) continue;
        kept += line;
        kept += '\n';
    }
    CsvTable t;
    if (!parse_csv(kept, t)) return std::nullopt;
    return t;
}

bool have_mdb_reader() {
    // Availability is judged by the node program and the package directory under the oracle
    // directory, without running the script.
    return have_program("node") &&
           std::filesystem::exists(mdb_reader_dir() / "node_modules" / "mdb-reader");
}

namespace {
std::optional<std::string> run_mdb_reader(const std::filesystem::path& file,
                                          const std::string* table) {
    if (!have_mdb_reader()) return std::nullopt;
    // MDB_READER_DIR is set in the command's environment; the optional last argument is either a
    // table name or an option such as --json.
    std::string cmd = "MDB_READER_DIR=" + shell_quote(mdb_reader_dir().string()) + " node " +
                      shell_quote(mdb_reader_script().string()) + " " + shell_quote(file.string());
    if (table) cmd += " " + shell_quote(*table);
    cmd += " 2>/dev/null";
    std::string out;
    if (run_capture(cmd, out) != 0) return std::nullopt;
    return out;
}
}  // namespace

std::optional<std::map<std::string, OracleTable>> mdb_reader_tables_whole(
    const std::filesystem::path& file) {
    const std::string option = "--json";
    auto out = run_mdb_reader(file, &option);
    if (!out) return std::nullopt;
    // Parsing with exceptions off yields a discarded value on bad JSON, which is answered with
    // nullopt, like a failed run.
    const auto doc = nlohmann::json::parse(*out, nullptr, false);
    if (doc.is_discarded() || !doc.contains("tables")) return std::nullopt;
    std::map<std::string, OracleTable> tables;
    for (const auto& [name, t] : doc["tables"].items()) {
        // operator[] creates the entry, so a table with no columns or rows still appears in the
        // map.
        OracleTable& table = tables[name];
        for (const auto& c : t["columns"]) {
            OracleColumn col;
            col.name = c["name"];
            col.type = c["type"];
            col.size = c["size"];
            col.fixed_length = c["fixedLength"];
            col.nullable = c["nullable"];
            col.auto_long = c["autoLong"];
            col.auto_uuid = c["autoUUID"];
            // A JSON null precision or scale leaves the optional empty.
            if (!c["precision"].is_null()) col.precision = c["precision"].get<int>();
            if (!c["scale"].is_null()) col.scale = c["scale"].get<int>();
            table.columns.push_back(std::move(col));
        }
        for (const auto& n : t["names"])
            table.names.push_back(n);
        for (const auto& r : t["rows"]) {
            // Each JSON row becomes a row of optional strings in the order of names; a JSON null
            // becomes nullopt, and any other value is read as a string.
            auto& row = table.rows.emplace_back();
            for (const auto& v : r)
                row.push_back(v.is_null() ? std::nullopt
                                          : std::optional<std::string>(v.get<std::string>()));
        }
    }
    return tables;
}

std::optional<std::vector<std::string>> mdb_reader_tables(const std::filesystem::path& file) {
    // With no table argument, the output is read as one table name per line, with empty lines left
    // out.
    auto out = run_mdb_reader(file, nullptr);
    if (!out) return std::nullopt;
    return split_lines(*out);
}

std::optional<CsvTable> mdb_reader_export(const std::filesystem::path& file,
                                          const std::string& table) {
    // The table name is passed as the script's last argument, and the output is parsed as CSV.
    auto out = run_mdb_reader(file, &table);
    if (!out) return std::nullopt;
    CsvTable t;
    if (!parse_csv(*out, t)) return std::nullopt;
    return t;
}

}  // namespace tessaly::test
