/*
 * Exports a table's rows as CSV. add_csv_options registers the format options into CsvOptions, and
 * csv_table_request asks the engine for reader-style texts with the chosen date format and, for
 * raw or hex, the binary bytes. write_table_csv checks the table is readable, writes the header,
 * then passes each row through shape_binary and CsvWriter::line, which quotes fields as needed.
 */
#include "cli/table_csv.h"

#include <CLI/CLI.hpp>
#include <map>
#include <ostream>

#include "cli/hex_text.h"
#include "cli/table_rows.h"

namespace tessaly::cli {

void add_csv_options(CLI::App& app, CsvOptions& options) {
    app.add_option("-d,--delimiter", options.delimiter,
                   "put DELIM between fields (default ',';\nnot a quote, CR or LF)")
        ->type_name("DELIM")
        ->check([](const std::string& d) -> std::string {
            // A delimiter may be several characters long; only empty ones and ones holding a
            // quote, CR or LF are refused.
            if (d.empty()) return "the delimiter is empty";
            if (d.find_first_of("\"\r\n") != std::string::npos)
                return "the delimiter holds a quote, CR or LF";
            return {};
        });
    // The flag's count is ignored: any use turns the header off.
    app.add_flag(
        "-H,--no-header", [&options](std::int64_t) { options.header = false; },
        "leave out the header line of column names");
    app.add_flag("--crlf", options.crlf, "end lines with CR LF instead of LF");
    app.add_option("-D,--date-format", options.date_format,
                   "write dates and times by the strftime(3)\n"
                   "format FMT (default: the reader's text,\n"
                   "MM/DD/YYYY hh:mm:ss AM)")
        ->type_name("FMT");
    // Shared by the option's callback and its check; at() only sees a mode the check accepted, so
    // it does not throw.
    static const std::map<std::string, BinaryMode> kBinaryModes{
        {"strip", BinaryMode::Strip}, {"raw", BinaryMode::Raw}, {"hex", BinaryMode::Hex}};
    app.add_option_function<std::string>(
           "-b,--bin",
           [&options](const std::string& mode) { options.binary = kBinaryModes.at(mode); },
           "binary values: strip (left empty, the\n"
           "default), raw (the stored bytes), hex (the\n"
           "stored bytes in hexadecimal)")
        ->check([](const std::string& mode) -> std::string {
            return kBinaryModes.count(mode) ? "" : "MODE is strip, raw or hex, not '" + mode + "'";
        })
        ->type_name("MODE");
}

engine::TableRequest csv_table_request(const std::filesystem::path& source,
                                       std::int64_t definition_page, const std::string& name,
                                       const CsvOptions& options) {
    engine::TableRequest request{source, definition_page, name, engine::RowTexts::Reader};
    request.date_format = options.date_format;
    // Strip asks for no bytes, since shape_binary clears those columns anyway.
    request.binary_bytes = options.binary != BinaryMode::Strip;
    return request;
}

void CsvWriter::field(const std::string& value) {
    // A field holding a quote, CR, LF or the delimiter is quoted with inner quotes doubled: a"b,c
    // becomes "a""b,c".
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
        // The delimiter goes between fields only; an empty field list still writes the line end.
        if (i) out_ << options_.delimiter;
        field(fields[i]);
    }
    out_ << (options_.crlf ? "\r\n" : "\n");
}

void shape_binary(const std::vector<engine::ValueKind>& kinds, BinaryMode mode,
                  std::vector<std::string>& row) {
    // Raw leaves the bytes as stored; only columns of kind Binary are changed, and cells beyond
    // the kinds list are left alone.
    if (mode == BinaryMode::Raw) return;
    for (std::size_t i = 0; i < row.size() && i < kinds.size(); ++i) {
        if (kinds[i] != engine::ValueKind::Binary) continue;
        if (mode == BinaryMode::Strip)
            row[i].clear();
        else
            row[i] = hex_text(row[i]);
    }
}

engine::FetchStatus write_table_csv(engine::TableCursor& cursor, const CsvOptions& options,
                                    std::ostream& out, engine::RunQuestions& questions,
                                    engine::StopToken& stop) {
    // Nothing is written, not even the header, when table_readable answers false.
    if (!table_readable(cursor, questions, stop)) return engine::FetchStatus::Failed;
    CsvWriter csv(out, options);
    if (options.header) csv.line(cursor.columns());
    // The lambda returns true for every row, and for_each_row's status is the function's result.
    return for_each_row(cursor, questions, stop, [&](std::vector<std::string>& row) {
        shape_binary(cursor.column_kinds(), options.binary, row);
        csv.line(row);
        return true;
    });
}

}  // namespace tessaly::cli
