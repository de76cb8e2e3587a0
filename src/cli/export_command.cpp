// `tessaly export [OPTIONS] FILE DEST`: every table the reader can read from
// FILE (damaged or not), written out of the Jet format altogether:
//   --format csv     DEST is a folder; one NAME.csv per table, as `tessaly
//                    dump FILE TABLE` writes it (same CSV options)
//   --format jsonl   DEST is a folder; one NAME.jsonl per table (jsonl_export.h)
//   --format sqlite  DEST is one SQLite database file (sqlite_export.h)
// NAME is the table name made safe as a file name (export_names.h); SQL
// identifiers are quoted. Each output file is written under a hidden
// temporary name in its folder and renamed once complete, so an existing file
// is replaced only by a complete one, and a stop or failure leaves no partial
// file behind.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <system_error>

#include "cli/command.h"
#include "cli/export_names.h"
#include "cli/jsonl_export.h"
#include "cli/run_options.h"
#include "cli/sqlite_export.h"
#include "cli/table_csv.h"
#include "cli/table_rows.h"
#include "cli/terminal.h"
#include "cli/verb_options.h"
#include "engine/engine.h"

namespace tessaly::cli {
namespace {

namespace fs = std::filesystem;

// Csv and Jsonl write one file per table into a folder; Sqlite writes one database file.
enum class ExportFormat { Csv, Jsonl, Sqlite };

constexpr const char* kExportDescription =
    "Writes every table that can be read from FILE (a Jet 3 or Jet 4 .mdb database,\n"
    "damaged or not, never changed) out of the Access format:\n"
    "\n"
    "  --format csv     DEST is a folder (made when missing) with one NAME.csv per\n"
    "                   table, as 'tessaly dump FILE TABLE' prints it\n"
    "  --format jsonl   DEST is a folder with one NAME.jsonl per table: one JSON\n"
    "                   object per row, keyed by column name; numbers as numbers,\n"
    "                   money and decimals as exact strings, dates as\n"
    "                   \"YYYY-MM-DDTHH:MM:SS\", binary values as hexadecimal\n"
    "  --format sqlite  DEST is one SQLite database with a table per table: whole\n"
    "                   numbers INTEGER, floating numbers REAL, money and decimals\n"
    "                   NUMERIC, dates TEXT \"YYYY-MM-DD HH:MM:SS\", texts TEXT,\n"
    "                   binary values BLOB\n"
    "\n"
    "NAME is the table's name with the characters a file name cannot hold replaced\n"
    "by '_'. An empty value is written as empty (CSV) or null. Each file is written\n"
    "under a temporary name and renamed when complete: an existing file is replaced\n"
    "(with --overwrite) only by a complete one. Ctrl-C stops at the next row; the\n"
    "file being written is then removed (the SQLite database as a whole), files\n"
    "completed before are kept.";

constexpr const char* kExportFooter =
    "Exit status: 0 when every table was written, 1 when some table could not be\n"
    "read or written (each named on stderr) or the output cannot be written, 2 for\n"
    "a usage error, a source that cannot be opened or a destination that exists or\n"
    "cannot be made, 5 when stopped.";

// A name as a line of output: control characters shown as '?'.
std::string printable(std::string_view name) {
    // Bytes below 0x20 and DEL (0x7F) become '?'. Bytes of 0x80 and above, as in UTF-8 names, are
    // kept, because each is compared as unsigned.
    std::string out(name);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

std::string system_reason(const std::error_code& error) {
    return error.message();
}

// An error, such as a path that does not exist yet, counts as not the same file.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

// A hidden name beside `final_path` for writing it; unique to this process.
fs::path temporary_path(const fs::path& final_path) {
    // For example, out/Orders.csv is written as out/.Orders.csv.1234.tmp by process 1234. The
    // leading dot hides it, and the process id keeps two runs apart.
    return final_path.parent_path() /
           ("." + final_path.filename().string() + "." + std::to_string(getpid()) + ".tmp");
}

// Moves a complete temporary file to its final name.
bool publish(const fs::path& temporary, const fs::path& final_path, std::string& reason) {
    // rename puts the complete file under its final name in one step, replacing any file already
    // there. On failure the reason is kept before the error code is reused to remove the temporary
    // file.
    std::error_code error;
    fs::rename(temporary, final_path, error);
    if (!error) return true;
    reason = system_reason(error);
    fs::remove(temporary, error);
    return false;
}

struct TableJob {
    const engine::SourceListing::Table* table;
    std::string output_name;  // file name (folder formats) or SQL table name
};

// One export run. run lists the source's tables once, then each table is written in the chosen
// form. failed_ counts the tables that could not be done and stopped_ notes a stop; finish turns
// both into the exit status.
class ExportRun {
  public:
    ExportRun(std::ostream& out, std::ostream& err, const std::string& file, bool quiet,
              const engine::EngineOptions& options)
        : out_(out), err_(err), file_(file), quiet_(quiet), engine_(options) {}

    int run(ExportFormat format, const fs::path& dest, bool overwrite, const CsvOptions& csv);

  private:
    int usage_error(const std::string& text) {
        err_ << "tessaly export: " << text << "\n";
        return kExitUsage;
    }
    // A failing table adds one to failed_, which makes the exit status 1; the run goes on with the
    // next table.
    void table_error(const engine::SourceListing::Table& table, const std::string& reason) {
        err_ << "tessaly export: " << file_ << ": table '" << printable(table.name)
             << "': " << reason << "\n";
        ++failed_;
    }
    void table_done(const std::string& where, std::int64_t rows) {
        if (!quiet_)
            out_ << where << ": " << rows << (rows == 1 ? " row" : " rows") << "\n" << std::flush;
    }
    // A stop takes precedence: a stopped run gives 5 even when tables failed or the output went
    // bad.
    int finish() {
        out_.flush();
        if (stopped_) return kExitStopped;
        if (!out_) {
            err_ << "tessaly export: the output cannot be written\n";
            return kExitFailed;
        }
        return failed_ ? kExitFailed : kExitOk;
    }

    // Rows are asked for as texts, with a date format and a binary setting that each caller
    // chooses per format.
    std::unique_ptr<engine::TableCursor> open(const engine::SourceListing::Table& table,
                                              const std::string& date_format, bool binary_bytes) {
        engine::TableRequest request{file_, table.definition_page, table.name,
                                     engine::RowTexts::Reader};
        request.date_format = date_format;
        request.binary_bytes = binary_bytes;
        return engine_.open_table(request);
    }

    int to_folder(ExportFormat format, const fs::path& dest, bool overwrite, const CsvOptions& csv);
    int to_sqlite(const fs::path& dest, bool overwrite);
    // Writes one table into the file `path` by way of its temporary name.
    void table_to_file(const engine::SourceListing::Table& table, const fs::path& path,
                       ExportFormat format, const CsvOptions& csv);

    std::ostream& out_;
    std::ostream& err_;
    std::string file_;
    bool quiet_;
    engine::Engine engine_;
    engine::SourceListing listing_;
    engine::RunQuestions questions_;  // every stop request stops
    engine::StopToken stop_;
    std::size_t failed_ = 0;
    bool stopped_ = false;
};

// A source that cannot be listed is a usage error (exit 2), and nothing is written.
int ExportRun::run(ExportFormat format, const fs::path& dest, bool overwrite,
                   const CsvOptions& csv) {
    listing_ = engine_.list_tables(file_);
    if (!listing_.opened) return usage_error(file_ + ": " + listing_.reason);
    // Interrupts are turned into stop requests only while the tables are being written.
    InterruptToStop interrupts(stop_);
    return format == ExportFormat::Sqlite ? to_sqlite(dest, overwrite)
                                          : to_folder(format, dest, overwrite, csv);
}

int ExportRun::to_folder(ExportFormat format, const fs::path& dest, bool overwrite,
                         const CsvOptions& csv) {
    std::error_code error;
    // A path that exists but is not a folder is refused. A missing folder is made, with its
    // parents.
    if (fs::exists(dest, error) && !fs::is_directory(dest, error))
        return usage_error(dest.string() + ": exists and is not a folder");
    fs::create_directories(dest, error);
    if (error) return usage_error(dest.string() + ": cannot be made: " + system_reason(error));
    std::vector<std::string> stems;
    for (const auto& t : listing_.tables)
        stems.push_back(safe_file_stem(t.name));
    // names[i] is the file name used for listing_.tables[i] in the writing loop below.
    const std::vector<std::string> names =
        unique_names(stems, format == ExportFormat::Csv ? ".csv" : ".jsonl");
    // Nothing is written when any destination may not be replaced.
    for (const std::string& name : names) {
        const fs::path path = dest / name;
        // fs::equivalent also catches another path to the source. symlink_status counts a link as
        // existing even when its target is missing.
        if (same_file(path, file_)) return usage_error(path.string() + ": is the source itself");
        if (!overwrite && fs::exists(fs::symlink_status(path, error)))
            return usage_error(path.string() + ": exists (--overwrite replaces it)");
    }
    // The loop ends at the first stopped table; tables already published are kept.
    for (std::size_t i = 0; i < listing_.tables.size() && !stopped_; ++i)
        table_to_file(listing_.tables[i], dest / names[i], format, csv);
    return finish();
}

void ExportRun::table_to_file(const engine::SourceListing::Table& table, const fs::path& path,
                              ExportFormat format, const CsvOptions& csv) {
    const bool is_csv = format == ExportFormat::Csv;
    // CSV uses its own date format and gets binary values as bytes unless --bin is Strip. JSONL
    // always uses the JSON date format with binary values as bytes.
    auto cursor = is_csv ? open(table, csv.date_format, csv.binary != BinaryMode::Strip)
                         : open(table, kJsonDateFormat, true);
    // An unreadable table is reported before any file is made for it.
    if (!table_readable(*cursor, questions_, stop_)) return table_error(table, cursor->reason());
    const fs::path temporary = temporary_path(path);
    std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
    if (!stream) return table_error(table, temporary.string() + ": " + std::strerror(errno));
    // The writer is made for JSONL as well, but only CSV rows and the header go through it.
    CsvWriter writer(stream, csv);
    const std::vector<std::string> keys = unique_names(cursor->columns());
    if (is_csv && csv.header) writer.line(cursor->columns());
    std::int64_t rows = 0;
    const engine::FetchStatus status =
        for_each_row(*cursor, questions_, stop_, [&](std::vector<std::string>& row) {
            if (is_csv) {
                shape_binary(cursor->column_kinds(), csv.binary, row);
                writer.line(row);
            } else {
                write_json_line(stream, keys, cursor->column_kinds(), row);
            }
            ++rows;
            return static_cast<bool>(stream);
        });
    // The file is closed before the status is judged, so a failure to flush sets the stream's fail
    // state and is reported as a write failure.
    stream.close();
    std::string reason;
    std::error_code error;
    // Stopped removes the temporary file and ends the export. A read or write failure removes it
    // and counts the table as failed. Otherwise the file is published and its row count printed.
    if (status == engine::FetchStatus::Stopped) {
        stopped_ = true;
        fs::remove(temporary, error);
    } else if (status != engine::FetchStatus::End || !stream) {
        fs::remove(temporary, error);
        table_error(table, !stream ? path.string() + ": cannot be written" : cursor->reason());
    } else if (!publish(temporary, path, reason)) {
        table_error(table, path.string() + ": " + reason);
    } else {
        table_done(path.string(), rows);
    }
}

int ExportRun::to_sqlite(const fs::path& dest, bool overwrite) {
    std::error_code error;
    // The same checks as for a folder apply to the single destination file, and a folder in its
    // place is refused.
    if (same_file(dest, file_)) return usage_error(dest.string() + ": is the source itself");
    if (fs::is_directory(dest, error)) return usage_error(dest.string() + ": is a folder");
    if (!overwrite && fs::exists(fs::symlink_status(dest, error)))
        return usage_error(dest.string() + ": exists (--overwrite replaces it)");
    // Any temporary file this process id left earlier is removed, so the database starts empty.
    const fs::path temporary = temporary_path(fs::absolute(dest, error));
    fs::remove(temporary, error);
    std::vector<std::string> wanted;
    for (const auto& t : listing_.tables)
        wanted.push_back(sql_name(t.name, "table"));
    const std::vector<std::string> names = unique_names(wanted);
    {
        // db lives in this block so that it is destroyed before the temporary file is removed at
        // the end.
        SqliteExport db(temporary);
        if (!db.error().empty()) {
            fs::remove(temporary, error);
            return usage_error(dest.string() + ": cannot be made: " + db.error());
        }
        // The loop ends on a stop or on the first database error, after which no table is begun.
        for (std::size_t i = 0; i < listing_.tables.size() && !stopped_ && db.error().empty();
             ++i) {
            const auto& table = listing_.tables[i];
            auto cursor = open(table, kSqliteDateFormat, true);
            if (!table_readable(*cursor, questions_, stop_)) {
                table_error(table, cursor->reason());
                continue;
            }
            // A table with no readable column cannot become a SQL table, so it is reported and
            // skipped.
            if (cursor->columns().empty()) {
                table_error(table, "no column can be read");
                continue;
            }
            std::vector<std::string> columns;
            for (std::size_t c = 0; c < cursor->columns().size(); ++c)
                columns.push_back(
                    sql_name(cursor->columns()[c], "column " + std::to_string(c + 1)));
            // A failed begin_table ends the loop, and its database error is reported once after
            // the loop.
            if (!db.begin_table(names[i], unique_names(columns), cursor->column_kinds())) break;
            std::int64_t rows = 0;
            const engine::FetchStatus status =
                for_each_row(*cursor, questions_, stop_, [&](std::vector<std::string>& row) {
                    // The row is counted before the insert, so a failed insert still counts in
                    // rows; that count is printed only when the table ends well.
                    ++rows;
                    return db.insert(row);
                });
            if (status == engine::FetchStatus::Stopped) {
                stopped_ = true;
            } else if (status == engine::FetchStatus::End && db.end_table()) {
                table_done(dest.string() + " " + quote_sql_identifier(printable(names[i])), rows);
            } else if (db.error().empty()) {
                table_error(table, cursor->reason());
            }
        }
        // The database is published only when not stopped and closed without error. Otherwise the
        // temporary file is removed, so a stop loses every table written so far.
        if (!stopped_ && db.close() && db.error().empty()) {
            std::string reason;
            // A failure to rename the finished database gives exit 2, not 1.
            if (!publish(temporary, dest, reason))
                return usage_error(dest.string() + ": cannot be written: " + reason);
            return finish();
        }
        if (!stopped_)
            err_ << "tessaly export: " << dest.string() << ": cannot be written: " << db.error()
                 << "\n";
    }
    fs::remove(temporary, error);
    // A stop gives 5; a database failure gives 1.
    return stopped_ ? kExitStopped : kExitFailed;
}

}  // namespace

int run_export(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    VerbOptions app("export", kExportDescription, kExportFooter);
    std::string file;
    std::string dest;
    ExportFormat format = ExportFormat::Csv;
    bool overwrite = false;
    bool quiet = false;
    CsvOptions csv;
    app.add_option("FILE", file, "the database to read (never changed)")->required();
    app.add_option("DEST", dest, "the folder (csv, jsonl) or database file (sqlite)")->required();
    static const std::map<std::string, ExportFormat> kFormats{{"csv", ExportFormat::Csv},
                                                              {"jsonl", ExportFormat::Jsonl},
                                                              {"sqlite", ExportFormat::Sqlite}};
    // The check turns any name outside kFormats into a message naming the three formats;
    // kFormats.at would otherwise throw on it.
    app.add_option_function<std::string>(
           "-f,--format", [&format](const std::string& f) { format = kFormats.at(f); },
           "csv (the default), jsonl or sqlite")
        ->check([](const std::string& f) -> std::string {
            return kFormats.count(f) ? "" : "FORMAT is csv, jsonl or sqlite, not '" + f + "'";
        })
        ->type_name("FORMAT");
    app.add_flag("--overwrite", overwrite, "replace destination files that exist");
    app.add_flag("-q,--quiet", quiet, "print nothing but errors");
    add_csv_options(app, csv);
    engine::EngineOptions options;
    add_jet3_code_page_option(app, options.jet3_code_page);
    // These CSV options are listed under their own help heading. They are still accepted with the
    // other formats.
    for (const char* csv_only : {"--delimiter", "--no-header", "--crlf", "--date-format", "--bin"})
        app.get_option(csv_only)->group("CSV options (--format csv)");
    if (auto status = app.parse_args(args, out, err)) return *status;
    // A parse error or a help request has already returned its status; only a parsed command line
    // starts the export.
    return ExportRun(out, err, file, quiet, options).run(format, dest, overwrite, csv);
}

}  // namespace tessaly::cli
