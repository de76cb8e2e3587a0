/*
 * Implements the shared writer-test helpers. ScratchDir makes a unique folder under the system
 * temp directory and deletes it, with everything in it, on destruction. build_database creates a
 * file, runs the DDL statements, fills at most one table and closes the file before the verifier
 * reads it. own_reader_export runs the command-line tool's dump on a file and parses the CSV it
 * prints, and column_of pulls one named column out of such a table. read_back opens a file with
 * the reader and loads its catalog so that ReadBack::object can look entries up by name.
 */
#include "jetdb/writer_fixture.h"

#include <stdlib.h>

#include "support/corpus.h"
#include "support/jet_verifier.h"

namespace tessaly::jetdb::test {

ScratchDir::ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "jetdb-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX suffix in place, so the buffer must be writable; a failure
    // throws, so no test runs on an uncreated path.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

void build_database(const std::filesystem::path& path, const std::vector<std::string>& statements,
                    const std::string& table, const std::vector<RowTexts>& rows,
                    DatabaseOptions options) {
    Database db(options);
    db.create(path, kLocale, 0);
    for (const auto& s : statements)
        db.execute(s, 128);
    // Rows are added only when a table name is given; with the default empty name only the
    // statements run.
    if (!table.empty()) add_rows(db, table, rows);
    // Closing first means the verifier sees the finished file, not one still open for writing.
    db.close();
    expect_verified(path);
}

void expect_verified(const std::filesystem::path& path) {
    const auto report = tessaly::test::verify_jet4(path);
    EXPECT_TRUE(report.clean()) << path << "\n" << report.to_string();
}

std::vector<std::optional<std::string>> column_of(const tessaly::test::CsvTable& table,
                                                  const std::string& name) {
    std::vector<std::optional<std::string>> out;
    // header.size() serves as the not-found marker; the loop does not stop at a match, so if a
    // name repeats, the last matching column wins.
    std::size_t col = table.header.size();
    for (std::size_t i = 0; i < table.header.size(); ++i)
        if (table.header[i] == name) col = i;
    // An unknown column gives an empty vector, which looks the same as a table with no rows.
    if (col == table.header.size()) return out;
    for (const auto& row : table.rows)
        out.push_back(col < row.size() ? row[col] : std::nullopt);
    return out;
}

std::optional<tessaly::test::CsvTable> own_reader_export(const std::filesystem::path& file,
                                                         const std::string& table,
                                                         const std::string& options) {
    using tessaly::test::shell_quote;
    std::string out;
    const std::string cmd = shell_quote(tessaly::test::cli_path().string()) + " dump " + options +
                            " " + shell_quote(file.string()) + " " + shell_quote(table) +
                            " 2>/dev/null";
    if (tessaly::test::run_capture(cmd, out) != 0) return std::nullopt;
    tessaly::test::CsvTable csv;
    if (!tessaly::test::parse_csv(out, csv)) return std::nullopt;
    return csv;
}

bool have_mdbtools() {
    return tessaly::test::have_program("mdb-export") && tessaly::test::have_program("mdb-tables") &&
           tessaly::test::have_program("mdb-ver");
}

const reader::CatalogObject* ReadBack::object(std::string_view name) const {
    for (const auto& o : catalog.objects)
        if (o.name == name) return &o;
    return nullptr;
}

std::unique_ptr<ReadBack> read_back(const std::filesystem::path& path) {
    auto back = std::make_unique<ReadBack>();
    // If jet_open yields null, the catalog stays empty and object() returns null for every name.
    back->file = reader::jet_open(path, back->context);
    if (back->file) reader::read_catalog(back->file, back->context, back->catalog);
    return back;
}

}  // namespace tessaly::jetdb::test
