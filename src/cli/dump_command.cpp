// `tessaly dump FILE [TABLE]`: shows what the reader reads, for checking it
// from outside. Output formats are stable:
//   dump FILE        "JET3" or "JET4", then per user table of the catalog, in
//                    catalog order: name, TAB, column count (LF line ends).
//                    Tables are found by the engine's catalog walk, and by
//                    its raw scan when the catalog cannot be read.
//   dump FILE TABLE  the table as CSV (RFC 4180: CRLF line ends, fields with
//                    a comma, quote, CR or LF quoted, quotes doubled), a header
//                    of column names, then every row the reader delivers
#include <ostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "engine/engine.h"

namespace tessaly::cli {

namespace {

constexpr const char* kDumpHelp =
    "Usage: tessaly dump FILE [TABLE]\n"
    "\n"
    "Reads a Jet 3 or Jet 4 database (.mdb) with Tessaly's own damaged-file reader,\n"
    "without changing it.\n"
    "\n"
    "  tessaly dump FILE         prints JET3 or JET4, then one line per user table:\n"
    "                            the table name, a TAB, its column count (tables are\n"
    "                            found in the catalog, or on the raw pages when the\n"
    "                            catalog cannot be read)\n"
    "  tessaly dump FILE TABLE   prints the table as CSV (RFC 4180, UTF-8): a header of\n"
    "                            column names, then every row the reader can read;\n"
    "                            deleted rows that are still readable are included\n"
    "\n"
    "Exit status: 0 on success, 1 when the table's definition cannot be read,\n"
    "2 for a missing or unopenable file or an unknown table.\n";

void write_csv_field(std::ostream& out, const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        out << value;
        return;
    }
    out << '"';
    for (char c : value) {
        if (c == '"') out << '"';
        out << c;
    }
    out << '"';
}

void write_csv_line(std::ostream& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out << ',';
        write_csv_field(out, fields[i]);
    }
    out << "\r\n";
}

bool same_name_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

const engine::SourceListing::Table* find_table(
    const std::vector<engine::SourceListing::Table>& tables, const std::string& name) {
    for (const auto& t : tables)
        if (t.name == name) return &t;
    for (const auto& t : tables)
        if (same_name_ignoring_case(t.name, name)) return &t;
    return nullptr;
}

}  // namespace

int run_dump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            out << kDumpHelp;
            return kExitOk;
        }
    }
    if (args.empty() || args.size() > 2) {
        err << "tessaly dump: expected FILE [TABLE] (see tessaly dump --help)\n";
        return kExitUsage;
    }
    engine::Engine engine;
    const engine::SourceListing listing = engine.list_tables(args[0]);
    if (!listing.opened) {
        err << "tessaly dump: " << args[0] << ": " << listing.reason << "\n";
        return kExitUsage;
    }
    if (args.size() == 1) {
        out << (listing.jet4 ? "JET4" : "JET3") << "\n";
        for (const auto& t : listing.tables)
            out << t.name << '\t' << (t.columns < 0 ? 0 : t.columns) << "\n";
        return kExitOk;
    }

    const engine::SourceListing::Table* table = find_table(listing.tables, args[1]);
    if (!table) {
        err << "tessaly dump: " << args[0] << ": no user table named '" << args[1] << "'\n";
        return kExitUsage;
    }
    auto cursor =
        engine.open_table({args[0], table->definition_page, table->name, engine::RowTexts::Reader});
    // Rows go out batch by batch, so a large table never fills memory.
    constexpr std::size_t kBatchRows = 1024;
    std::vector<std::vector<std::string>> rows;
    engine::RunQuestions questions;
    engine::StopToken stop;
    engine::FetchStatus status = cursor->fetch(0, rows, questions, stop);
    if (status == engine::FetchStatus::Failed) {
        err << "tessaly dump: " << args[0] << ": " << cursor->reason() << "\n";
        return kExitFailed;
    }
    write_csv_line(out, cursor->columns());
    while (status == engine::FetchStatus::More) {
        rows.clear();
        status = cursor->fetch(kBatchRows, rows, questions, stop);
        for (const auto& row : rows)
            write_csv_line(out, row);
    }
    return kExitOk;
}

}  // namespace tessaly::cli
