// `tessaly export` on synthetic databases: each format's files and values,
// hostile table names, and exit statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "jetdb/database.h"

#include "support/catalog_fixture.h"
#include "support/cli_run.h"
#include "support/corpus.h"
#include "support/damage.h"
#include "support/jet_page_builder.h"
#include "support/oracles.h"
#include "support/sqlite_read.h"
#include "support/temp_env.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;

// Needed so posix_spawn can hand the test's environment to the spawned program.
extern "C" char** environ;

// Writes the bytes as given, truncating any file already at path.
void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Returns the file names of the folder's direct entries only. A set makes the comparisons ignore
// order.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Each test gets a new scratch folder holding sample.mdb built from sample_database(true). Every
// CLI run is given that folder through run_tessaly.
class ExportCommand : public ::testing::Test {
  protected:
    ScratchDir dir;
    fs::path sample;
    void SetUp() override {
        sample = dir.file("sample.mdb");
        write_file(sample, sample_database(true));
    }
    CliRun tessaly(const std::vector<std::string>& args) { return run_tessaly(args, dir.path()); }
};

// Export with a delimiter must write one file per user table, each byte-for-byte what dump prints
// for that table with the same delimiter. Each file's path and row count is reported on stdout,
// People before Flags.
TEST_F(ExportCommand, CsvFilesAreWhatDumpPrints) {
    const fs::path out = dir.file("csv");
    const CliRun r = tessaly({"export", "-d", ";", sample.string(), out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names_in(out), (std::set<std::string>{"People.csv", "Flags.csv"}));
    for (const char* table : {"People", "Flags"}) {
        const CliRun dump = tessaly({"dump", "-d", ";", sample.string(), table});
        EXPECT_EQ(read_file(out / (std::string(table) + ".csv")), dump.out) << table;
    }
    EXPECT_EQ(r.out, (out / "People.csv").string() + ": 2 rows\n" + (out / "Flags.csv").string() +
                         ": 2 rows\n");
}

TEST_F(ExportCommand, JsonLinesHoldTypedValues) {
    const fs::path out = dir.file("json");
    // -q suppresses the per-file summary, so stdout stays empty.
    const CliRun r = tessaly({"export", "--format=jsonl", "-q", sample.string(), out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // Integers are JSON numbers and dates are ISO text with a 'T'. The amount comes as a string
    // with four decimals, NULL becomes null, CR and LF are escaped, and booleans are true and
    // false.
    EXPECT_EQ(read_file(out / "People.jsonl"),
              "{\"Id\":1,\"Name\":\"Ann, \\\"the\\\" first\",\"Born\":\"2000-01-01T12:00:00\","
              "\"Paid\":\"1.5000\",\"Note\":\"Hello\\r\\nworld\"}\n"
              "{\"Id\":2,\"Name\":null,\"Born\":null,\"Paid\":\"-123.4567\",\"Note\":null}\n");
    EXPECT_EQ(read_file(out / "Flags.jsonl"), "{\"Id\":7,\"On\":true}\n{\"Id\":8,\"On\":false}\n");
}

TEST_F(ExportCommand, SqliteTablesHaveMappedTypesAndValues) {
    const fs::path db = dir.file("out.sqlite");
    const CliRun r = tessaly({"export", "-f", "sqlite", sample.string(), db.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The tables appear in the same order as the files of the CSV export.
    EXPECT_EQ(sqlite_tables(db), (std::vector<std::string>{"People", "Flags"}));
    const auto people = read_sqlite_table(db, "People");
    ASSERT_TRUE(people);
    EXPECT_EQ(people->columns, (std::vector<std::string>{"Id", "Name", "Born", "Paid", "Note"}));
    EXPECT_EQ(people->declared_types,
              (std::vector<std::string>{"INTEGER", "TEXT", "TEXT", "NUMERIC", "TEXT"}));
    ASSERT_EQ(people->rows.size(), 2u);
    // The amount column, declared NUMERIC, is read back as a float ("1.5"), while the date is text
    // with a space in place of 'T'.
    const std::vector<std::pair<int, std::string>> first = {{SQLITE_INTEGER, "1"},
                                                            {SQLITE_TEXT, "Ann, \"the\" first"},
                                                            {SQLITE_TEXT, "2000-01-01 12:00:00"},
                                                            {SQLITE_FLOAT, "1.5"},
                                                            {SQLITE_TEXT, "Hello\r\nworld"}};
    const std::vector<std::pair<int, std::string>> second = {{SQLITE_INTEGER, "2"},
                                                             {SQLITE_NULL, ""},
                                                             {SQLITE_NULL, ""},
                                                             {SQLITE_FLOAT, "-123.4567"},
                                                             {SQLITE_NULL, ""}};
    for (std::size_t c = 0; c < 5; ++c) {
        EXPECT_EQ(people->rows[0][c].type, first[c].first) << c;
        EXPECT_EQ(people->rows[0][c].text, first[c].second) << c;
        EXPECT_EQ(people->rows[1][c].type, second[c].first) << c;
        EXPECT_EQ(people->rows[1][c].text, second[c].second) << c;
    }
    const auto flags = read_sqlite_table(db, "Flags");
    ASSERT_TRUE(flags);
    ASSERT_EQ(flags->rows.size(), 2u);
    // Booleans are stored as 1 and 0.
    EXPECT_EQ(flags->rows[0][1].text, "1");
    EXPECT_EQ(flags->rows[1][1].text, "0");
    // No dot-named file may remain in the scratch folder, so the temporary file used while writing
    // the database must be gone.
    for (const std::string& name : names_in(dir.path()))
        EXPECT_NE(name.front(), '.') << "temporary file left: " << name;
}

// Table names that try to leave the folder, break SQL, take reserved or
// device names, or clash when case is ignored.
TEST_F(ExportCommand, HostileTableNamesStayInTheirPlace) {
    const std::vector<std::string> hostile = {"../escape",     "a\"b]; DROP TABLE x; --",
                                              "sqlite_master", "CON",
                                              ".hidden",       "x/y\\z",
                                              "Same",          "SAME",
                                              "tab\there",     "trailing. "};
    JetFileBuilder b(true);
    std::vector<CatalogObjectSpec> catalog{{2, "MSysObjects", 1, {}}};
    for (const std::string& name : hostile)
        catalog.push_back({add_user_table(b, 1), name, 1, {}});
    add_system_catalog(b, catalog);
    const fs::path source = dir.file("hostile.mdb");
    write_file(source, b.bytes());

    const fs::path csv = dir.file("csv");
    CliRun r = tessaly({"export", "-q", source.string(), csv.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The expected names show each rule: separators, tabs, quotes, a leading dot and a trailing
    // space become '_'. CON gets a '_' prefix, and the second name that is equal when case is
    // ignored gets " (2)".
    EXPECT_EQ(names_in(csv), (std::set<std::string>{"_._escape.csv", "a_b]; DROP TABLE x; --.csv",
                                                    "sqlite_master.csv", "_CON.csv", "_hidden.csv",
                                                    "x_y_z.csv", "Same.csv", "SAME (2).csv",
                                                    "tab_here.csv", "trailing._.csv"}));
    EXPECT_EQ(read_file(csv / "_._escape.csv"), "Id,Label\n1,row 1\n");
    // Nothing may be written outside the csv folder, which shows that "../escape" stayed inside
    // it.
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"sample.mdb", "hostile.mdb", "csv", "stderr.txt"}));

    const fs::path db = dir.file("out.sqlite");
    r = tessaly({"export", "-q", "-f", "sqlite", source.string(), db.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // In SQLite the names are kept as they are, quoting and all. Only the reserved sqlite_master
    // and the case clash are renamed, in the same catalog order.
    std::vector<std::string> expected = hostile;
    expected[2] = "_sqlite_master";
    expected[7] = "SAME (2)";
    EXPECT_EQ(sqlite_tables(db), expected);
    for (const std::string& name : expected) {
        const auto t = read_sqlite_table(db, name);
        ASSERT_TRUE(t) << name;
        ASSERT_EQ(t->rows.size(), 1u) << name;
        EXPECT_EQ(t->rows[0][1].text, "row 1") << name;
    }
}

// Each bad call must exit with status 2 and print exactly one line on stderr. After all of them,
// the existing files, the partly filled folder and the source database must be unchanged.
TEST_F(ExportCommand, FailuresExitWithTheirStatusAndLeaveNothingHalfWritten) {
    const std::string src = sample.string();
    const fs::path existing = dir.file("existing.sqlite");
    std::ofstream(existing) << "kept";
    std::ofstream(dir.file("plain.txt")) << "kept";
    fs::create_directory(dir.file("partly"));
    std::ofstream(dir.file("partly") / "Flags.csv") << "kept";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message_part;
    };
    const Case cases[] = {
        {{"export", src}, 2, "DEST is required"},
        {{"export", "-f", "xml", src, "x"}, 2, "FORMAT is csv, jsonl or sqlite"},
        {{"export", dir.file("absent.mdb").string(), "x"}, 2, "no such file"},
        {{"export", "-f", "sqlite", src, existing.string()}, 2, "exists (--overwrite"},
        {{"export", "-f", "sqlite", "--overwrite", src, src}, 2, "is the source itself"},
        {{"export", "-f", "sqlite", src, dir.path().string()}, 2, "is a folder"},
        {{"export", src, dir.file("plain.txt").string()}, 2, "is not a folder"},
        {{"export", src, dir.file("partly").string()}, 2, "Flags.csv: exists"},
    };
    for (const Case& c : cases) {
        const CliRun r = tessaly(c.args);
        EXPECT_EQ(r.status, c.status) << c.message_part;
        EXPECT_NE(r.err.find(c.message_part), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(read_file(existing), "kept");
    EXPECT_EQ(read_file(dir.file("plain.txt")), "kept");
    EXPECT_EQ(names_in(dir.file("partly")), std::set<std::string>{"Flags.csv"});
    const auto original = sample_database(true);
    // The source is compared with a freshly built sample to show that no case wrote to it.
    EXPECT_EQ(read_file(sample), std::string(original.begin(), original.end()));

    // --overwrite replaces an existing database with a complete one.
    CliRun r = tessaly({"export", "-f", "sqlite", "--overwrite", src, existing.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sqlite_tables(existing), (std::vector<std::string>{"People", "Flags"}));
}

TEST_F(ExportCommand, AnUnreadableTableIsNamedAndTheOthersAreWritten) {
    auto bytes = sample_database(true);
    // Wipe the People definition (page 3 in the sample) and its rows.
    wipe_table(bytes, 3);
    const fs::path source = dir.file("nopeople.mdb");
    write_file(source, bytes);
    for (const char* format : {"csv", "jsonl", "sqlite"}) {
        const fs::path out = dir.file(std::string("out.") + format);
        const CliRun r = tessaly({"export", "-q", "-f", format, source.string(), out.string()});
        EXPECT_EQ(r.status, 1) << format;
        EXPECT_NE(r.err.find("table 'People': the definition of table 'People' cannot be read"),
                  std::string::npos)
            << r.err;
        // SQLite gives a database holding only Flags; the other formats give a folder holding only
        // the Flags file.
        if (std::string(format) == "sqlite")
            EXPECT_EQ(sqlite_tables(out), std::vector<std::string>{"Flags"});
        else
            EXPECT_EQ(names_in(out), std::set<std::string>{std::string("Flags.") + format});
    }
}

TEST_F(ExportCommand, OutputThatCannotBeWrittenFails) {
    // Writing to /dev/full always fails with "no space", so the output of both dump and export
    // fails.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string cli = shell_quote(cli_path().string());
    const std::string src = shell_quote(sample.string());
    for (const std::string& args :
         {"dump " + src + " People", "export " + src + " " + shell_quote(dir.file("x").string())}) {
        std::string out;
        // stderr is discarded and echo prints the program's status, so the captured text is that
        // status. run_capture's own 0 is the status of the shell.
        EXPECT_EQ(run_capture(cli + " " + args + " >/dev/full 2>/dev/null; echo $?", out), 0);
        EXPECT_EQ(out, "1\n") << args;
    }
}

// Ctrl-C during the run: status 5, no partial file left. CSV: the program
// is held in its write of the first table's line (its stdout pipe is full)
// until the signal has been sent, so the stop falls in the second table and
// the first table's file is kept. SQLite: the signal comes once the
// database's temporary file exists, and nothing of the database is left.
TEST_F(ExportCommand, InterruptStopsAndLeavesNoPartialFile) {
    const fs::path source = dir.file("two.mdb");
    {
        jetdb::Database db;
        db.create(source, ";LANGID=0x0409;CP=1252;COUNTRY=0", 0);
        db.execute("CREATE TABLE [Small]([Id] LONG);", 128);
        db.execute("CREATE TABLE [Big]([Id] LONG);", 128);
        // Small has 5 rows and Big 1000, so the signal can land after Small is written and before
        // Big is done.
        for (const auto& [table, rows] : {std::pair{"Small", 5}, std::pair{"Big", 1000}}) {
            jetdb::Recordset r(db);
            r.open(-1, std::string("SELECT * FROM [") + table + "]", 0);
            for (int i = 0; i < rows; ++i) {
                r.add_new();
                r.set_field_value("Id", std::to_string(i));
                r.update();
            }
            r.close();
        }
        db.close();
    }
    for (const std::string format : {"csv", "sqlite"}) {
        SCOPED_TRACE(format);
        const fs::path dest = dir.file("stopped-" + format);
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        // Fill the pipe, then make it blocking again for the program.
        fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
        const std::string filler(4096, 'x');
        // Writes until the pipe refuses more, so the child's first stdout write blocks until the
        // pipe is read.
        while (write(pipe_fds[1], filler.data(), filler.size()) > 0) {
        }
        fcntl(pipe_fds[1], F_SETFL, 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child gets stdin from /dev/null and stdout on the full pipe, and it does not keep
        // the read end.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        std::string cli = cli_path().string();
        std::vector<std::string> args = {cli,    "export",        "-f",
                                         format, source.string(), dest.string()};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Closing the parent's write end lets the read loop below see end of file once the child
        // has exited.
        close(pipe_fds[1]);
        // The handler is set once output appears: the first table's CSV file,
        // or the database's temporary file.
        const auto started = std::chrono::steady_clock::now();
        // For sqlite, the temporary file is looked for as a dot-named file in the scratch folder
        // whose name starts with the destination's name.
        auto first_table_done = [&] {
            if (format == "csv") return fs::exists(dest / "Small.csv");
            for (const auto& entry : fs::directory_iterator(dir.path()))
                if (entry.path().filename().string().starts_with(".stopped-sqlite")) return true;
            return false;
        };
        // Polls every 5 ms for up to 20 seconds; the signal is sent even if nothing appeared in
        // that time.
        while (!first_table_done() &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(pid, SIGINT);
        std::string printed;
        char buffer[4096];
        // Reads to end of file, which collects the filler and everything the child printed. It
        // also lets a child still blocked in write go on to handle the signal.
        for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
            printed.append(buffer, static_cast<std::size_t>(n));
        close(pipe_fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        // 5 is the status for an interrupted run. No "1000 rows" line means Big was never
        // completed.
        EXPECT_EQ(WEXITSTATUS(status), 5);
        EXPECT_EQ(printed.find("1000 rows"), std::string::npos);
        if (format == "csv") {
            // For CSV, Small's summary line was printed and its file is the only one in the
            // destination.
            EXPECT_NE(printed.find("5 rows"), std::string::npos);
            EXPECT_EQ(names_in(dest), std::set<std::string>{"Small.csv"});
        }
        // In both formats, no temporary file and no sqlite destination may remain after the stop.
        for (const std::string& name : names_in(dir.path())) {
            EXPECT_NE(name.front(), '.') << "temporary file left: " << name;
            EXPECT_NE(name, "stopped-sqlite");
        }
    }
}

}  // namespace
}  // namespace tessaly::test
