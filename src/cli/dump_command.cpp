// `tessaly dump [OPTIONS] FILE [TABLE]`: shows what the reader reads, for
// checking it from outside. Output formats are stable:
//   dump FILE        "JET3" or "JET4", then per user table of the catalog, in
//                    catalog order: name, TAB, column count (LF line ends).
//                    Tables are found by the engine's catalog walk, and by
//                    its raw scan when the catalog cannot be read.
//   dump FILE TABLE  the table as CSV (table_csv.h): a header of column names
//                    unless -H, then every row the reader delivers.
#include <ostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/export_names.h"
#include "cli/run_options.h"
#include "cli/table_csv.h"
#include "cli/verb_options.h"
#include "engine/engine.h"

namespace tessaly::cli {

namespace {

constexpr const char* kDumpDescription =
    "Reads a Jet 3 or Jet 4 database (.mdb) with Tessaly's own damaged-file reader,\n"
    "without changing it.\n"
    "\n"
    "  tessaly dump FILE         prints JET3 or JET4, then one line per user table:\n"
    "                            the table name, a TAB, its column count (tables are\n"
    "                            found in the catalog, or on the raw pages when the\n"
    "                            catalog cannot be read)\n"
    "  tessaly dump FILE TABLE   prints the table as CSV (RFC 4180 quoting, UTF-8, LF\n"
    "                            line ends): a header of column names, then every row\n"
    "                            the reader can read; deleted rows that are still\n"
    "                            readable are included";

constexpr const char* kDumpFooter =
    "Exit status: 0 on success, 1 when the table's definition cannot be read or the\n"
    "output cannot be written, 2 for a usage error, a missing or unopenable file or\n"
    "an unknown table.";

const engine::SourceListing::Table* find_table(
    const std::vector<engine::SourceListing::Table>& tables, const std::string& name) {
    for (const auto& t : tables)
        if (t.name == name) return &t;
    for (const auto& t : tables)
        if (same_name_ignoring_case(t.name, name)) return &t;
    return nullptr;
}

int finish_output(std::ostream& out, std::ostream& err) {
    out.flush();
    if (out) return kExitOk;
    err << "tessaly dump: the output cannot be written\n";
    return kExitFailed;
}

}  // namespace

int run_dump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    VerbOptions app("dump", kDumpDescription, kDumpFooter);
    std::string file;
    std::string table_name;
    CsvOptions csv;
    app.add_option("FILE", file, "the database to read (never changed)")->required();
    app.add_option("TABLE", table_name, "the table to print as CSV");
    add_csv_options(app, csv);
    engine::EngineOptions options;
    add_jet3_code_page_option(app, options.jet3_code_page);
    if (auto status = app.parse_args(args, out, err)) return *status;

    engine::Engine engine(options);
    const engine::SourceListing listing = engine.list_tables(file);
    if (!listing.opened) {
        err << "tessaly dump: " << file << ": " << listing.reason << "\n";
        return kExitUsage;
    }
    if (app.count("TABLE") == 0) {
        out << (listing.jet4 ? "JET4" : "JET3") << "\n";
        for (const auto& t : listing.tables)
            out << t.name << '\t' << (t.columns < 0 ? 0 : t.columns) << "\n";
        return finish_output(out, err);
    }

    const engine::SourceListing::Table* table = find_table(listing.tables, table_name);
    if (!table) {
        err << "tessaly dump: " << file << ": no user table named '" << table_name << "'\n";
        return kExitUsage;
    }
    auto cursor =
        engine.open_table(csv_table_request(file, table->definition_page, table->name, csv));
    engine::RunQuestions questions;
    engine::StopToken stop;
    if (write_table_csv(*cursor, csv, out, questions, stop) == engine::FetchStatus::Failed) {
        err << "tessaly dump: " << file << ": " << cursor->reason() << "\n";
        return kExitFailed;
    }
    return finish_output(out, err);
}

}  // namespace tessaly::cli
