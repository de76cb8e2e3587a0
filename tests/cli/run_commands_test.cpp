// The run verbs of `tessaly` (analyse, repair) on synthetic databases: exit
// statuses and error lines, printed summaries and progress lines, the JSON
// report, the overwrite policies, and Ctrl-C as a stop request.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "jetdb/database.h"
#include "support/catalog_fixture.h"
#include "support/corpus.h"
#include "support/filler.h"
#include "support/jet_page_builder.h"
#include "support/oracles.h"
#include "support/temp_env.h"

// environ is declared so that posix_spawn in the interrupt test can hand the child the test
// process's own environment.
extern char** environ;

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;

// The result of one CLI invocation: the status that run_capture returns, the standard output it
// captured, and the standard error read back from a file.
struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Builds one shell command from cli_path and every argument, each passed through shell_quote so
// that spaces and odd bytes reach the program intact. Standard input comes from /dev/null so the
// CLI can never wait for an answer. Standard error is written to dir/stderr.txt, which each call
// overwrites, and is then read back.
CliRun tessaly(const std::vector<std::string>& args, const fs::path& dir) {
    std::string command = shell_quote(cli_path().string());
    for (const auto& a : args)
        command.append(" ").append(shell_quote(a));
    const fs::path err_file = dir / "stderr.txt";
    CliRun r;
    r.status = run_capture(command + " </dev/null 2>" + shell_quote(err_file.string()), r.out);
    r.err = read_file(err_file);
    return r;
}

// Replaces whatever is at path with the given bytes in binary mode. The temporary ofstream flushes
// and closes at the end of the statement.
void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Each test gets a fresh TempEnv with sample.mdb written from sample_database(true). The log is
// only a path under the same root; nothing creates it until a run writes to it.
class RunCommands : public ::testing::Test {
  protected:
    TempEnv env;
    fs::path sample;
    fs::path log;
    void SetUp() override {
        sample = env.root() / "sample.mdb";
        write_bytes(sample, sample_database(true));
        log = env.root() / "activity.log";
    }
    // Inserts "--log <log>" right after the verb, so args[0] must be the verb. For example,
    // {"analyse", f} becomes {"analyse", "--log", log, f}. Calls made straight through tessaly()
    // run without --log.
    CliRun run(std::vector<std::string> args) {
        args.insert(args.begin() + 1, {"--log", log.string()});
        return tessaly(args, env.root());
    }
};

TEST_F(RunCommands, UsageErrorsAndFilesThatCannotBeOpened) {
    const std::string missing = (env.root() / "missing.mdb").string();
    const std::string out = (env.root() / "out").string();
    std::ofstream(env.root() / "plain.txt") << "not a folder";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Each case gives the expected exit status and a substring of the one error line. Status 2 is
    // expected when the command line is wrong or no file could be opened. Status 1 is expected
    // when one of several files is missing and the others are still processed.
    const Case cases[] = {
        {{"analyse"}, 2, "expected at least one FILE"},
        {{"analyse", "--bogus", sample.string()}, 2, "unknown option '--bogus'"},
        {{"analyse", "--out", out, sample.string()}, 2, "unknown option '--out'"},
        {{"analyse", missing}, 2, "missing.mdb: no such file"},
        {{"analyse", sample.string(), missing}, 1, "missing.mdb: no such file"},
        {{"repair", sample.string()}, 2, "--out DIR is required"},
        {{"repair", "--out", out}, 2, "expected at least one FILE"},
        {{"repair", "--out", out, "--overwrite=maybe", sample.string()}, 2, "ask, yes or no"},
        {{"repair", "--out", (env.root() / "plain.txt").string(), sample.string()},
         2,
         "cannot be used as a destination folder"},
        {{"repair", "--out", out, missing}, 2, "missing.mdb: no such file"},
        {{"repair", "--out", out, missing, sample.string()}, 1, "missing.mdb: no such file"},
    };
    for (const Case& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Counts the stderr lines that are not warnings. Exactly one must remain, so the error is
        // reported once, and any other line is a warning such as the sample's missing-signature
        // one.
        std::size_t lines = 0;
        std::istringstream err(r.err);
        for (std::string line; std::getline(err, line);)
            lines += line.find(": warning: ") == std::string::npos;
        EXPECT_EQ(lines, 1u) << r.err;
    }
    // --help goes through tessaly() without a --log option. It must exit with status 0 and print
    // usage text that starts with the verb.
    for (const char* verb : {"analyse", "repair"}) {
        const CliRun help = tessaly({verb, "--help"}, env.root());
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(help.out.starts_with(std::string("Usage: tessaly ") + verb)) << help.out;
    }
}

TEST_F(RunCommands, AnalysePrintsTheSummaryAndLogsIt) {
    const CliRun r = run({"analyse", sample.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // The summary is compared as exact text, doubled spaces included. The sample has two tables of
    // 2 rows each, which gives the total line of 4 records.
    EXPECT_EQ(r.out, sample.string() +
                         "\n4  records in 2 tables\n\nTABLES :\n"
                         "People :   5 columns,  2  records\nFlags :   2 columns,  2  records\n\n");
    const std::string text = read_file(log);
    EXPECT_NE(text.find("Step 2 :- Analysis of Files"), std::string::npos);
    // The log writes CRLF line endings, so the search puts "\r\n" between the table name and its
    // counts.
    EXPECT_NE(text.find("Table Name : People\r\n5 Columns, 2 Records"), std::string::npos);
    // The synthetic sample carries no Jet signature: tried all the same, with a warning.
    EXPECT_NE(r.err.find("no Jet database signature"), std::string::npos);

    // The JSON report is compared byte for byte, so its field order and compact form without
    // spaces are part of what is checked. The sample reports code page 0 with origin "none".
    const CliRun json = run({"analyse", "--json", sample.string()});
    EXPECT_EQ(json.out,
              "{\"format_version\":2,\"files\":[{\"source\":\"" + sample.string() +
                  "\",\"outcome\":\"analysed\",\"reason\":\"\",\"code_page\":0,"
                  "\"code_page_origin\":\"none\",\"tables\":["
                  "{\"name\":\"People\",\"columns\":5,\"rows_read\":2,\"source_sort_order\":0,"
                  "\"layout_inferred\":false,\"definition_found_at\":0,\"deleted_rows\":0,"
                  "\"deleted_refused\":0,\"partial_long_values\":0},"
                  "{\"name\":\"Flags\",\"columns\":2,\"rows_read\":2,\"source_sort_order\":0,"
                  "\"layout_inferred\":false,\"definition_found_at\":0,\"deleted_rows\":0,"
                  "\"deleted_refused\":0,\"partial_long_values\":0}]}],"
                  "\"stopped\":false}\n");
}

// A Jet 3 source whose header leaves the code page 0 and names Turkish by its
// sort order: analyse says which code page its text was read in, and every
// verb reads it in the one --jet3-code-page names instead.
TEST_F(RunCommands, Jet3CodePageIsShownAndMayBeChosen) {
    JetFileBuilder b(false);
    // A header code page of 0 leaves the choice to the sort order set on the next line. The
    // analysis reports that sort order back unchanged as source_sort_order.
    b.set_code_page(0);
    b.set_sort_order(0x041F);
    const int page = add_user_table(b, 2);
    // The user table's catalog entry supplies its name as raw bytes ending in a non-ASCII byte.
    // Its decoded form therefore depends on which code page is in force.
    add_system_catalog(b,
                       {{2, "MSysObjects", 1, {}},
                        {page, "", 1, std::vector<std::uint8_t>{'T', 'a', 'b', 'l', 'o', 0xFD}}});
    const fs::path source = env.root() / "turkish.mdb";
    write_bytes(source, b.bytes());

    const CliRun plain = run({"analyse", source.string()});
    EXPECT_EQ(plain.status, 0) << plain.err;
    // Without the option, the name is decoded in the page derived from the sort order. The summary
    // then ends with a line naming that page and where it came from.
    EXPECT_NE(plain.out.find("Tablo\xC4\xB1 :"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("\nJet 3 text read in code page 1254 (from the locale of the "
                             "file's sort order)\n"),
              std::string::npos)
        << plain.out;

    // The option overrides the derived page, and the report records origin "option".
    // source_sort_order still shows the header's value, so the override changes only how text is
    // decoded.
    const CliRun chosen = run({"analyse", "--json", "--jet3-code-page=1251", source.string()});
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    const auto report = nlohmann::json::parse(chosen.out);
    const auto& file = report["files"][0];
    EXPECT_EQ(file["code_page"], 1251);
    EXPECT_EQ(file["code_page_origin"], "option");
    EXPECT_EQ(file["tables"][0]["name"], "Tablo\xD1\x8D");
    EXPECT_EQ(file["tables"][0]["source_sort_order"], 0x041F);

    // dump accepts the same option with its value as a separate argument, and lists the table name
    // followed by a tab. It runs without --log.
    const CliRun listing =
        tessaly({"dump", "--jet3-code-page", "1251", source.string()}, env.root());
    EXPECT_NE(listing.out.find("Tablo\xD1\x8D\t"), std::string::npos) << listing.out;

    // A value that is not a number, zero, or too large is each a usage error. Each gives status 2
    // and an error line prefixed with the option name.
    for (const char* bad : {"cp1251", "0", "99999"}) {
        const CliRun r = run({"analyse", "--jet3-code-page", bad, source.string()});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--jet3-code-page: "), std::string::npos) << r.err;
    }
}

TEST_F(RunCommands, RepairWritesDestinationsProgressLinesAndReport) {
    const fs::path out = env.root() / "out";
    // The repair creates one run folder inside out and names the destination folder in its
    // progress output.
    const CliRun r = run({"repair", "--out", out.string(), sample.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Selected File For Repairing: " + sample.string() +
                         "\nScanning file for Table[s] \n\nRepairing Table :"),
              std::string::npos)
        << r.out;
    // Copies the directory listing into a vector. After one run, out must hold exactly one entry,
    // a folder starting "Repair_".
    const auto folders = std::vector<fs::directory_entry>(fs::directory_iterator(out), {});
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(folders[0].path().filename().string().starts_with("Repair_"));
    const fs::path destination = folders[0].path() / "sample.mdb";
    EXPECT_NE(r.out.find("Destination folder: " + folders[0].path().string()), std::string::npos);
    // mdb-export is optional. Where it is installed, the destination must open in that independent
    // reader and hold both People rows.
    if (have_program("mdb-export")) {
        auto people = mdbtools_export(destination, "People");
        ASSERT_TRUE(people);
        EXPECT_EQ(people->rows.size(), 2u);
    }
    EXPECT_NE(read_file(log).find("Repairing Completed successfully"), std::string::npos);

    // A second repair into the same out, with --json. Each table reports rows_read, rows_written
    // and rows_refused, and the deleted_* counts are all zero for the sample, which has no deleted
    // records.
    const CliRun json =
        run({"repair", "--json", "--overwrite=yes", "--out", out.string(), sample.string()});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"outcome\":\"repaired\",\"reason\":\"\",\"code_page\":0,"
                            "\"code_page_origin\":\"none\",\"tables\":[{\"name\":\"People\","
                            "\"columns\":5,\"rows_read\":2,\"rows_written\":2,"
                            "\"rows_refused\":0,\"source_sort_order\":0,"
                            "\"layout_inferred\":false,\"definition_found_at\":0,"
                            "\"deleted_rows\":0,\"deleted_refused\":0,"
                            "\"deleted_written\":0,\"deleted_not_stored\":0,\"deleted_table\":\"\","
                            "\"partial_long_values\":0}"),
              std::string::npos)
        << json.out;
}

// Runs never share a run folder: with a run folder of every name the next
// seconds can give already there (each holding a file the new run's
// destination would have), every run makes its own, and nothing of the old
// ones is asked about or touched, whatever --overwrite says.
// --deleted takes one of three values, and only repair takes it.
TEST_F(RunCommands, DeletedRecordsOption) {
    const fs::path out = env.root() / "out";
    // All three accepted --deleted values let repair finish with status 0. All three runs use the
    // same out folder.
    for (const char* mode : {"--deleted=separate", "--deleted=merge", "--deleted=skip"})
        EXPECT_EQ(
            run({"repair", mode, "--overwrite=yes", "--out", out.string(), sample.string()}).status,
            0)
            << mode;
    // Any other value is a usage error with status 2 and names the accepted values.
    const CliRun wrong = run({"repair", "--deleted=all", "--out", out.string(), sample.string()});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("--deleted takes separate, merge or skip"), std::string::npos)
        << wrong.err;
    // analyse refuses --deleted even with a valid value, because only repair takes it.
    EXPECT_EQ(run({"analyse", "--deleted=skip", sample.string()}).status, 2);
}

TEST_F(RunCommands, RunsNeverShareAFolder) {
    const fs::path out = env.root() / "out";
    // Plants a folder for each of the next 30 seconds, named Repair_HH-MM-SS in local time. Each
    // holds an old sample.mdb. For example, starting at 14:05:58 plants Repair_14-05-58 through
    // Repair_14-06-27, so a run started in that window finds its timestamp name already taken.
    const std::time_t now = std::time(nullptr);
    std::vector<fs::path> planted;
    for (int s = 0; s < 30; ++s) {
        const std::time_t t = now + s;
        std::tm local{};
        localtime_r(&t, &local);
        char name[32];
        std::snprintf(name, sizeof name, "Repair_%02d-%02d-%02d", local.tm_hour, local.tm_min,
                      local.tm_sec);
        fs::create_directories(out / name);
        std::ofstream(out / name / "sample.mdb") << "old";
        planted.push_back(out / name / "sample.mdb");
    }
    // Under each of the three overwrite policies, the run must still repair into a folder whose
    // destination file is not one of the planted ones.
    for (const char* option : {"--overwrite=no", "--overwrite=ask", "--overwrite=yes"}) {
        const CliRun r = run({"repair", "--json", option, "--out", out.string(), sample.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\"outcome\":\"repaired\""), std::string::npos) << option << r.out;
        const std::string key = "\"destination\":\"";
        const std::size_t at = r.out.find(key);
        ASSERT_NE(at, std::string::npos) << r.out;
        // Cuts the destination out of the JSON text, from just after "destination":" to the next
        // quote character. This works as long as the path holds no quote or escaped character.
        const fs::path destination =
            r.out.substr(at + key.size(), r.out.find('"', at + key.size()) - at - key.size());
        EXPECT_TRUE(fs::is_regular_file(destination)) << destination;
        EXPECT_EQ(std::count(planted.begin(), planted.end(), destination), 0) << destination;
    }
    // Every planted file must still read "old", so no run asked about or replaced an existing
    // file.
    for (const fs::path& p : planted)
        EXPECT_EQ(read_file(p), "old") << p;
}

TEST_F(RunCommands, DumpFindsTablesOnTheRawPagesWhenTheCatalogIsGone) {
    JetFileBuilder b(true);
    const int table = add_user_table(b, 3);
    // The catalog's MSysObjects entry and the zeroed page are both page 2. Clearing that page
    // removes the catalog, so dump must find "Kept Table" by scanning the raw pages.
    add_system_catalog(b, {{2, "MSysObjects", 1, {}}, {table, "Kept Table", 1, {}}});
    std::fill(b.page(2).begin(), b.page(2).end(), 0);
    write_bytes(env.root() / "nocatalog.mdb", b.bytes());
    const CliRun r = tessaly({"dump", (env.root() / "nocatalog.mdb").string()}, env.root());
    EXPECT_EQ(r.status, 0) << r.err;
    // The expected listing is exact: a first line, then each recovered table name with a tab and a
    // count.
    EXPECT_EQ(r.out, "JET4\nKept Table\t2\n");
}

// Runs `tessaly repair` on a database big enough to be stopped in the
// middle, sends Ctrl-C once the first table is done, and checks that the run
// stops with status 5 and leaves a valid destination with that table.
TEST_F(RunCommands, InterruptStopsAtTheNextRowWithoutATerminal) {
    // Builds a real database through jetdb with Small (5 rows) created before Big (150000 rows).
    // Small's total is printed long before Big is done, which leaves a window in which to send the
    // signal.
    const fs::path source = env.root() / "big.mdb";
    {
        jetdb::Database db;
        db.create(source, ";LANGID=0x0409;CP=1252;COUNTRY=0", 0);
        db.execute("CREATE TABLE [Small]([Id] LONG);", 128);
        db.execute("CREATE TABLE [Big]([Id] LONG, [Label] TEXT(60));", 128);
        jetdb::Recordset small(db);
        small.open(-1, "SELECT * FROM [Small]", 0);
        for (int i = 0; i < 5; ++i) {
            small.add_new();
            small.set_field_value("Id", std::to_string(i));
            small.update();
        }
        small.close();
        jetdb::Recordset big(db);
        big.open(-1, "SELECT * FROM [Big]", 0);
        for (int i = 0; i < 150000; ++i) {
            big.add_new();
            big.set_field_value("Id", std::to_string(i));
            big.set_field_value("Label", "row number " + std::to_string(i));
            big.update();
        }
        big.close();
        db.close();
    }
    // SIGINT (no terminal to ask on), SIGTERM and SIGHUP each stop the run at
    // the next row: status 5, a valid destination holding the first table, no
    // temporary file left. A SIGINT ignored at start (a background job) stays
    // ignored: the run goes on to its end.
    struct Case {
        int signal;
        bool ignored;
    };
    for (const Case c :
         {Case{SIGINT, false}, Case{SIGTERM, false}, Case{SIGHUP, false}, Case{SIGINT, true}}) {
        SCOPED_TRACE(strsignal(c.signal) + std::string(c.ignored ? " (ignored)" : ""));
        // Each case gets its own out folder, named by signal number with an "i" suffix when the
        // signal is ignored. This keeps earlier cases' folders out of the one-folder check.
        const fs::path out =
            env.root() / ("out" + std::to_string(c.signal) + (c.ignored ? "i" : ""));
        // The child's stdout is the pipe's write end, so progress can be read as it is printed,
        // and stdin is /dev/null. The child closes the read end, and stderr is inherited
        // unchanged.
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        const std::string cli = cli_path().string();
        std::vector<std::string> args = {cli,     "repair",     "--log",        log.string(),
                                         "--out", out.string(), source.string()};
        // argv points into the strings in args, which stay alive until after the spawn. The list
        // ends with the nullptr that posix_spawn requires.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // An ignored signal is inherited as ignored through posix_spawn.
        struct sigaction before {};
        if (c.ignored) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            // The test process ignores the signal only for the moment of the spawn, saving the
            // previous action in before.
            sigaction(c.signal, &ignore, &before);
        }
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ);
        // Restores the saved action before the assertion, so that a failed spawn does not leave
        // the test process ignoring the signal.
        if (c.ignored) sigaction(c.signal, &before, nullptr);
        ASSERT_EQ(spawned, 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its write end, so read returns 0 once the child, the last writer,
        // exits.
        close(pipe_fds[1]);

        std::string printed;
        bool signalled = false;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
            printed.append(buffer, static_cast<std::size_t>(n));
            // Searches everything read so far, because the total line may be split across two
            // reads. signalled makes sure the signal is sent only once.
            if (!signalled && printed.find("Total Records Recovered :   5") != std::string::npos) {
                kill(pid, c.signal);
                signalled = true;
            }
        }
        close(pipe_fds[0]);
        int status = 0;
        // The child must be reaped and must have exited normally rather than been killed by the
        // signal. That shows the CLI handled each of the three signals itself.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << printed;
        // Status 5 means the run was stopped. Status 0 is expected when the ignored signal let the
        // run finish.
        EXPECT_EQ(WEXITSTATUS(status), c.ignored ? 0 : 5) << printed;
        const auto folders = std::vector<fs::directory_entry>(fs::directory_iterator(out), {});
        ASSERT_EQ(folders.size(), 1u);
        // The run folder may hold only big.mdb, so no temporary file survives the stop.
        for (const auto& entry : fs::directory_iterator(folders[0].path()))
            EXPECT_EQ(entry.path().filename(), "big.mdb") << "nothing else is left behind";
        if (have_program("mdb-export")) {
            auto big = mdbtools_export(folders[0].path() / "big.mdb", "Big");
            ASSERT_TRUE(big) << "the destination opens";
            // Big holds all 150000 rows exactly when the signal was ignored, and fewer when the
            // run was stopped.
            EXPECT_EQ(big->rows.size() == 150000u, c.ignored) << big->rows.size();
        }
    }
    // The log is shared by all four cases, so at least one stopped run must have written
    // "Repairing aborted" to it.
    EXPECT_NE(read_file(log).find("Repairing aborted"), std::string::npos);
}

// A run's every way to fail is named, leaves nothing behind, and is told by
// the exit status: 0 all repaired, 1 some not opened or not written, 2 none
// could be opened.
TEST_F(RunCommands, ExitStatusesTellWhatBecameOfTheFiles) {
    const fs::path out = env.root() / "out";
    const std::string missing = (env.root() / "missing.mdb").string();
    const fs::path noise = env.root() / "noise.mdb";
    // noise.mdb is filled with filler bytes, which the CLI must reject as "not a Jet database".
    const std::string noise_bytes = filler_bytes(0, 1 << 20, 12345);
    std::ofstream(noise, std::ios::binary).write(noise_bytes.data(), noise_bytes.size());
    struct Case {
        std::vector<std::string> files;
        int status;
        const char* message;
        bool folder;
    };
    // Each case gives the files to repair, the expected status, a message searched for in stdout
    // and stderr together, and whether a run folder should appear.
    const Case cases[] = {
        {{sample.string()}, 0, "Repaired 1 of 1 files (0 not opened, 0 not written)", true},
        {{missing}, 2, "missing.mdb: no such file", false},
        {{noise.string()}, 2, "noise.mdb: not a Jet database", false},
        {{noise.string(), sample.string()}, 1, "noise.mdb: not a Jet database", true},
        {{env.root().string()}, 2, ": is a directory", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Removes out before each case so the final check sees only this case's folder.
        fs::remove_all(out);
        std::vector<std::string> args = {"repair", "--out", out.string()};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const CliRun r = run(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
        EXPECT_EQ(r.out.find("Destination folder: ") != std::string::npos, c.folder) << r.out;
        // out exists and is non-empty exactly when some file was repaired. A failed run leaves no
        // folder behind.
        EXPECT_EQ(fs::exists(out) && !fs::is_empty(out), c.folder);
    }
}

// A destination folder the user may not write to: the file is "not written"
// with the system's reason, exit status 1, and no run folder is claimed.
// Runs as an unprivileged user (root writes anywhere); skipped where that
// user cannot reach the program.
TEST_F(RunCommands, UnwritableDestinationFolderIsNotWritten) {
    const bool root = geteuid() == 0;
    std::string as_user;
    if (root) {
        if (!have_program("setpriv")) GTEST_SKIP() << "setpriv not installed";
        // As root, every later command is prefixed with setpriv. It changes the real and effective
        // user and group to an unprivileged id and clears supplementary groups, so that permission
        // checks apply.
        as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    // The root is opened to 755 and the sample to 644, so that the unprivileged user can reach the
    // sample and read it.
    fs::permissions(env.root(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    fs::permissions(sample, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    const fs::path out = env.root() / "locked";
    fs::create_directories(out);
    // locked is 555: readable and traversable but writable by nobody, so creating the run folder
    // inside it must fail.
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    std::string ignored;
    // Runs test -x under the same prefix to check that the program can be executed at all.
    if (run_capture(as_user + "test -x " + shell_quote(cli_path().string()), ignored) != 0)
        GTEST_SKIP() << "the unprivileged user cannot run the program here";
    std::string printed;
    // --log /dev/null keeps the log from being the thing that fails. 2>&1 puts the error text into
    // printed alongside stdout.
    const int status = run_capture(
        as_user + shell_quote(cli_path().string()) + " repair --log /dev/null --out " +
            shell_quote(out.string()) + " " + shell_quote(sample.string()) + " 2>&1 </dev/null",
        printed);
    EXPECT_EQ(status, 1) << printed;
    EXPECT_NE(printed.find("Permission denied"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Destination folder: "), std::string::npos) << printed;
    EXPECT_TRUE(fs::is_empty(out));
}

// Output that cannot be written and a log that cannot be, are failures.
TEST_F(RunCommands, UnwritableOutputAndLogAreReported) {
    if (fs::exists("/dev/full")) {
        std::string printed;
        // The redirections apply left to right. Stderr first goes to the pipe into cat, then
        // stdout goes to /dev/full, where every write fails. printed therefore holds only the
        // error text, and the status belongs to cat, so it is ignored.
        const int status =
            run_capture(shell_quote(cli_path().string()) + " dump " + shell_quote(sample.string()) +
                            " People 2>&1 >/dev/full | cat",
                        printed);
        (void)status;
        EXPECT_NE(printed.find("cannot write to standard output"), std::string::npos) << printed;
        // Run again without a pipe. std::system returns a wait status, from which WEXITSTATUS
        // extracts the CLI's own exit code, which must be 1.
        const int direct =
            std::system((shell_quote(cli_path().string()) + " dump " +
                         shell_quote(sample.string()) + " People >/dev/full 2>/dev/null")
                            .c_str());
        EXPECT_EQ(WEXITSTATUS(direct), 1);
    }
    // A log path inside folders that do not exist is an error with status 2, and the error names
    // --log.
    const CliRun r = tessaly(
        {"analyse", "--log", (env.root() / "no" / "such" / "dir.log").string(), sample.string()},
        env.root());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--log"), std::string::npos) << r.err;
}

// On a narrow terminal the status line is cut to its width, so a redraw never
// wraps into a new line. Runs the program on a pseudo-terminal of 40 columns.
TEST_F(RunCommands, StatusLineFitsTheTerminal) {
    if (!have_program("script") || !have_program("stty")) GTEST_SKIP() << "no script(1)";
    // The spaces in the file name and the long table name make the status text longer than 40
    // columns. 400000 rows keep the run going long enough for redraws.
    const fs::path source = env.root() / "wide status table name.mdb";
    {
        jetdb::Database db;
        db.create(source, ";LANGID=0x0409;CP=1252;COUNTRY=0", 0);
        db.execute(
            "CREATE TABLE [A table with a rather long name indeed]([Id] LONG, "
            "[Label] TEXT(60));",
            128);
        jetdb::Recordset rows(db);
        rows.open(-1, "SELECT * FROM [A table with a rather long name indeed]", 0);
        for (int i = 0; i < 400000; ++i) {
            rows.add_new();
            rows.set_field_value("Id", std::to_string(i));
            rows.set_field_value("Label", "row number " + std::to_string(i));
            rows.update();
        }
        rows.close();
        db.close();
    }
    constexpr std::size_t kColumns = 40;
    // stty sets the pseudo-terminal to 40 columns before the program starts. Stdout goes to
    // /dev/null, so what is captured is what the program writes to the terminal by other streams.
    const std::string inner = "stty cols " + std::to_string(kColumns) + "; " +
                              shell_quote(cli_path().string()) + " repair --log " +
                              shell_quote(log.string()) + " --out " +
                              shell_quote((env.root() / "out").string()) + " " +
                              shell_quote(source.string()) + " >/dev/null";
    std::string printed;
    // script runs the inner command on a pseudo-terminal. -q is quiet, -f flushes as output comes,
    // -e returns the child's exit status and -c gives the command. The typescript goes to
    // /dev/null, and the terminal output arrives in printed.
    const int status = run_capture("script -qfec " + shell_quote(inner) + " /dev/null", printed);
    EXPECT_EQ(status, 0) << printed;
    // Every redraw clears the line and writes the status text.
    const std::string clear = "\r\x1b[K";
    std::size_t redraws = 0;
    for (std::size_t at = printed.find(clear); at != std::string::npos;
         at = printed.find(clear, at + 1)) {
        const std::size_t from = at + clear.size();
        // The line ends at the next '\r' or '\n'. If neither is found, both finds give npos, their
        // minimum is npos, and substr takes the rest of the text.
        const std::size_t to = std::min(printed.find('\r', from), printed.find('\n', from));
        const std::string line = printed.substr(from, to == std::string::npos ? to : to - from);
        // A clear with nothing after it, such as the final one, is not a redraw.
        if (line.empty()) continue;
        ++redraws;
        // Each status text must be at most 39 characters on a 40-column terminal.
        EXPECT_LT(line.size(), kColumns) << line;
    }
    // On a fast machine the run may finish before the first redraw, and then there is nothing to
    // check.
    if (redraws == 0) GTEST_SKIP() << "the run ended before the first redraw";
}

// A non-UTF-8 file name still gives a valid JSON document.
TEST_F(RunCommands, JsonStaysValidForAnyFileName) {
    // The bytes 0xFF and 0xFE cannot occur in UTF-8, so the name is not valid UTF-8.
    const fs::path odd = env.root() / std::string("odd\xff\xfe name.mdb");
    fs::copy_file(sample, odd);
    const CliRun r = run({"analyse", "--json", odd.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // The output must parse as JSON, and the undecodable bytes must appear as the UTF-8 encoding
    // of U+FFFD.
    EXPECT_TRUE(nlohmann::json::accept(r.out)) << r.out;
    EXPECT_NE(r.out.find("\xef\xbf\xbd"), std::string::npos) << "replaced by U+FFFD";
}

}  // namespace
}  // namespace tessaly::test
