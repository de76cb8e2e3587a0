#include "cli/table_csv.h"

#include <CLI/CLI.hpp>
#include <ostream>

namespace tessaly::cli {
namespace {

constexpr std::size_t kBatchRows = 1024;

}  // namespace

void add_csv_options(CLI::App& app, CsvOptions& options) {
    app.add_option("-d,--delimiter", options.delimiter,
                   "put DELIM between fields (default ','; not a quote, CR or LF)")
        ->type_name("DELIM")
        ->check([](const std::string& d) -> std::string {
            if (d.empty()) return "the delimiter is empty";
            if (d.find_first_of("\"\r\n") != std::string::npos)
                return "the delimiter holds a quote, CR or LF";
            return {};
        });
    app.add_flag(
        "-H,--no-header", [&options](std::int64_t) { options.header = false; },
        "leave out the header line of column names");
    app.add_flag("--crlf", options.crlf, "end lines with CR LF instead of LF");
}

void CsvWriter::field(const std::string& value) {
    const bool quote = value.find_first_of("\"\r\n") != std::string::npos ||
                       value.find(options_.delimiter) != std::string::npos;
    if (!quote) {
        out_ << value;
        return;
    }
    out_ << '"';
    for (char c : value) {
        if (c == '"') out_ << '"';
        out_ << c;
    }
    out_ << '"';
}

void CsvWriter::line(const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out_ << options_.delimiter;
        field(fields[i]);
    }
    out_ << (options_.crlf ? "\r\n" : "\n");
}

engine::FetchStatus write_table_csv(engine::TableCursor& cursor, const CsvOptions& options,
                                    std::ostream& out, engine::RunQuestions& questions,
                                    engine::StopToken& stop) {
    std::vector<std::vector<std::string>> rows;
    engine::FetchStatus status = cursor.fetch(0, rows, questions, stop);
    if (status == engine::FetchStatus::Failed) return status;
    CsvWriter csv(out, options);
    if (options.header) csv.line(cursor.columns());
    while (status == engine::FetchStatus::More) {
        rows.clear();
        status = cursor.fetch(kBatchRows, rows, questions, stop);
        for (const auto& row : rows)
            csv.line(row);
    }
    return status;
}

}  // namespace tessaly::cli
