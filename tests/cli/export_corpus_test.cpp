// Real files: `tessaly export` in each format against `tessaly dump` of the
// same tables. The SQLite database is read back with the sqlite3 library and
// the JSON lines with nlohmann-json; row counts and every value must equal
// dump's, with dump asked for dates and binary values in the same forms.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/engine.h"
#include "support/cli_run.h"
#include "support/corpus.h"
#include "support/jet_page_builder.h"
#include "support/oracles.h"
#include "support/sqlite_read.h"
#include "support/temp_env.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;

// Floating values agree when both sides hold the same double after parsing;
// NUMERIC values keep 15 significant digits in SQLite.
bool same_number(const std::string& text, double value, double relative) {
    // Any text strtod cannot parse reads as 0, so an empty dumped value compares as zero.
    const double expected = std::strtod(text.c_str(), nullptr);
    // The tolerance scales with the expected value but never drops below the absolute relative
    // bound: with relative 1e-14, expected 0.5 allows a difference of 1e-14 and expected 2e6
    // allows 2e-8; relative 0 demands the exact same double.
    return std::fabs(expected - value) <= relative * std::max(1.0, std::fabs(expected));
}

// The files `export` reported writing ("PATH: N rows" lines), in table order.
std::vector<std::pair<fs::path, std::size_t>> written_files(const std::string& out) {
    std::vector<std::pair<fs::path, std::size_t>> files;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // rfind splits at the last ": ", so a path that itself contains ": " still yields the
        // whole path; lines without one are skipped, and a non-numeric tail makes stoul throw.
        const std::size_t colon = line.rfind(": ");
        if (colon == std::string::npos) continue;
        files.emplace_back(line.substr(0, colon), std::stoul(line.substr(colon + 2)));
    }
    return files;
}

class CorpusExport : public ::testing::Test {
  protected:
    ScratchDir dir;
    void SetUp() override {
        if (corpus_files().empty()) GTEST_SKIP() << "corpus absent";
    }
    std::optional<CsvTable> dump(const fs::path& file, const std::string& table,
                                 const std::string& date_format) {
        // Binary values are asked for as hex and dates in the given strftime-style format, so the
        // dump matches what the SQLite or JSON export stored; a non-zero exit or unparsable CSV
        // yields nullopt.
        const CliRun r =
            run_tessaly({"dump", "-b", "hex", "-D", date_format, file.string(), table}, dir.path());
        CsvTable csv;
        if (r.status != 0 || !parse_csv(r.out, csv)) return std::nullopt;
        return csv;
    }
};

void expect_sqlite_value(const SqliteValue& got, const std::string& type, const std::string& dumped,
                         const std::string& label) {
    // An empty dump cell stands for a missing value and must come back as SQL NULL, whatever the
    // declared type.
    if (dumped.empty()) {
        EXPECT_EQ(got.type, SQLITE_NULL) << label;
    } else if (type == "REAL") {
        // REAL columns must hold a float bit-equal to the dumped number; NUMERIC ones may be
        // stored as integer or text, so only the number is compared, within the 15-digit
        // tolerance.
        EXPECT_TRUE(got.type == SQLITE_FLOAT && same_number(dumped, got.number, 0)) << label;
    } else if (type == "NUMERIC") {
        EXPECT_TRUE(same_number(dumped, got.number, 1e-14)) << label << ": " << got.text;
    } else if (type == "") {
        EXPECT_EQ(got.type, SQLITE_NULL) << label;
    } else {
        // Every other declared type is compared as text, which holds only because dates and binary
        // values were dumped in the export's forms.
        EXPECT_EQ(got.text, dumped) << label;
    }
}

void expect_json_value(const nlohmann::json& got, const std::string& dumped,
                       const std::string& label) {
    // JSON booleans stand for dump's 1/0, null for an empty cell, and numbers must parse to the
    // same double.
    if (got.is_boolean())
        EXPECT_EQ(got.get<bool>() ? "1" : "0", dumped) << label;
    else if (got.is_null())
        EXPECT_EQ(dumped, "") << label;
    else if (got.is_number())
        EXPECT_TRUE(same_number(dumped, got.get<double>(), 0)) << label << ": " << got;
    else
        EXPECT_EQ(got.get<std::string>(), dumped) << label;
}

TEST_F(CorpusExport, EveryFormatHoldsWhatDumpPrints) {
    std::size_t tables = 0, rows = 0;
    for (const fs::path& file : corpus_files()) {
        SCOPED_TRACE(file.filename().string());
        engine::Engine engine;
        // The listing fixes both the table count and the table order that every format's output is
        // indexed by below.
        const engine::SourceListing listing = engine.list_tables(file);
        ASSERT_TRUE(listing.opened);

        const fs::path db = dir.file("out.sqlite");
        const fs::path csv = dir.file("csv"), jsonl = dir.file("jsonl");
        // Outputs of the previous corpus file are removed first, so stale files and tables cannot
        // be counted for this one.
        for (const fs::path& p : {db, csv, jsonl})
            fs::remove_all(p);
        const CliRun to_sqlite =
            run_tessaly({"export", "-q", "-f", "sqlite", file.string(), db.string()}, dir.path());
        ASSERT_EQ(to_sqlite.status, 0) << to_sqlite.err;
        const CliRun to_csv = run_tessaly({"export", file.string(), csv.string()}, dir.path());
        ASSERT_EQ(to_csv.status, 0) << to_csv.err;
        const CliRun to_jsonl =
            run_tessaly({"export", "-f", "jsonl", file.string(), jsonl.string()}, dir.path());
        ASSERT_EQ(to_jsonl.status, 0) << to_jsonl.err;
        const auto sqlite_names = sqlite_tables(db);
        ASSERT_TRUE(sqlite_names);
        const auto csv_files = written_files(to_csv.out);
        const auto jsonl_files = written_files(to_jsonl.out);
        // Tables are matched by position, so all three formats must report them in the listing's
        // order.
        ASSERT_EQ(sqlite_names->size(), listing.tables.size());
        ASSERT_EQ(csv_files.size(), listing.tables.size());
        ASSERT_EQ(jsonl_files.size(), listing.tables.size());

        for (std::size_t t = 0; t < listing.tables.size(); ++t) {
            const std::string& name = listing.tables[t].name;
            const std::string label = file.filename().string() + " / " + name;
            // CSV: byte for byte what dump prints.
            const CliRun plain = run_tessaly({"dump", file.string(), name}, dir.path());
            // The CSV export must equal a dump with default options byte for byte.
            EXPECT_EQ(read_file(csv_files[t].first), plain.out) << label;

            // A space between date and time for SQLite, a T for JSON, matching how each export
            // writes dates.
            const auto sql_dump = dump(file, name, "%Y-%m-%d %H:%M:%S");
            const auto sql = read_sqlite_table(db, (*sqlite_names)[t]);
            ASSERT_TRUE(sql_dump && sql) << label;
            ASSERT_EQ(sql->rows.size(), sql_dump->rows.size()) << label;
            // The row count export printed for the CSV file must agree with the dumped rows.
            EXPECT_EQ(csv_files[t].second, sql_dump->rows.size()) << label;
            for (std::size_t r = 0; r < sql->rows.size(); ++r)
                for (std::size_t c = 0; c < sql->columns.size(); ++c)
                    expect_sqlite_value(
                        sql->rows[r][c], sql->declared_types[c], sql_dump->rows[r][c].value_or(""),
                        label + " row " + std::to_string(r) + " " + sql->columns[c]);

            const auto json_dump = dump(file, name, "%Y-%m-%dT%H:%M:%S");
            ASSERT_TRUE(json_dump) << label;
            std::istringstream lines(read_file(jsonl_files[t].first));
            std::size_t r = 0;
            for (std::string line; std::getline(lines, line); ++r) {
                ASSERT_LT(r, json_dump->rows.size()) << label;
                // ordered_json keeps keys in file order, so the c-th key pairs with the c-th
                // dumped column.
                const auto ordered = nlohmann::ordered_json::parse(line);
                ASSERT_EQ(ordered.size(), json_dump->header.size()) << label;
                std::size_t c = 0;
                for (const auto& [key, value] : ordered.items())
                    expect_json_value(value, json_dump->rows[r][c++].value_or(""),
                                      label + " row " + std::to_string(r) + " " + key);
            }
            // r counts the lines read, so a JSONL file with fewer rows than the dump fails here.
            EXPECT_EQ(r, json_dump->rows.size()) << label;
            ++tables;
            rows += r;
        }
    }
    // Totals cover every table of every corpus file, each checked in all three formats.
    std::printf("corpus: %zu tables, %zu rows exported alike as SQLite, CSV and JSON lines\n",
                tables, rows);
}

}  // namespace
}  // namespace tessaly::test
