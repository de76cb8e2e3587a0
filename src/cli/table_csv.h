// One table written as CSV, the way `tessaly dump FILE TABLE` and `tessaly
// export --format csv` write it: RFC 4180 quoting (a field holding the
// delimiter, a quote, CR or LF is quoted, quotes inside doubled), a header of
// column names unless left out, LF line ends unless CRLF is asked for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace CLI {
class App;
}

namespace tessaly::cli {

enum class BinaryMode {
    Strip,  // binary and long binary values are empty
    Raw,    // their stored bytes, as they are
    Hex,    // their stored bytes as uppercase hexadecimal digits
};

struct CsvOptions {
    std::string delimiter = ",";
    bool header = true;
    bool crlf = false;
    std::string date_format;  // strftime(3); empty = the reader's text
    BinaryMode binary = BinaryMode::Strip;
};

// Registers -d/--delimiter, -H/--no-header, --crlf, -D/--date-format and
// -b/--bin, filling `options`.
void add_csv_options(CLI::App& app, CsvOptions& options);

// The request for one table with the value forms `options` asks for.
engine::TableRequest csv_table_request(const std::filesystem::path& source,
                                       std::int64_t definition_page, const std::string& name,
                                       const CsvOptions& options);

// Writes CSV lines to a stream.
class CsvWriter {
  public:
    CsvWriter(std::ostream& out, const CsvOptions& options) : out_(out), options_(options) {}
    void line(const std::vector<std::string>& fields);

  private:
    void field(const std::string& value);
    std::ostream& out_;
    const CsvOptions& options_;
};

// Binary values of a row the cursor delivered in the form `mode` asks for
// (the cursor gives their bytes unless the mode strips them).
void shape_binary(const std::vector<engine::ValueKind>& kinds, BinaryMode mode,
                  std::vector<std::string>& row);

// Writes the cursor's table (opened by csv_table_request) (header, then every row it delivers,
// fetched batch by batch so that memory does not grow with the table). Answers the last fetch's
// status: End when the whole table was written, Failed when the table could not be read (nothing
// written), Stopped after a stop.
engine::FetchStatus write_table_csv(engine::TableCursor& cursor, const CsvOptions& options,
                                    std::ostream& out, engine::RunQuestions& questions,
                                    engine::StopToken& stop);

}  // namespace tessaly::cli
