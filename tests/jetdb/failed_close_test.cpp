// Completing a database file when the system refuses: a file the new database
// replaces survives every failed write, sync and rename unchanged; temporary
// files of a killed writer are recognised and removed, those still in use are
// not.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>

#include "jetdb/database.h"
#include "support/io_fault_script.h"
#include "support/temp_env.h"
#include "writer_fixture.h"

namespace tessaly::jetdb::test {
namespace {

namespace fs = std::filesystem;

constexpr int kFailOnError = 128;
constexpr const char* kOldContent = "the destination made by an earlier run";

// Writes a two-table database with enough rows for several write calls.
void fill(Database& db) {
    db.execute("CREATE TABLE [A]([Id] LONG, [Text] MEMO);", kFailOnError);
    db.execute("CREATE TABLE [B]([Name] TEXT(20));", kFailOnError);
    Recordset rs(db);
    rs.open(-1, "SELECT * FROM [A]", 0);
    for (int i = 0; i < 200; ++i) {
        rs.add_new();
        rs.set_field_value("Id", std::to_string(i));
        rs.set_field_value("Text", std::string(300 + i, 'x'));
        rs.update();
    }
    rs.close();
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes a filled database at `path`; it must verify and be the only file in
// its folder.
void write_only_file(const fs::path& path, const DatabaseOptions& options) {
    {
        Database db(options);
        db.create(path, kLocale, 0);
        fill(db);
        db.close();
    }
    expect_verified(path);
    EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{path.filename().string()});
}

// A PID that no process has now: a child that has ended and been reaped.
pid_t ended_pid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(FailedClose, ReplacedFileSurvivesEveryFailure) {
    ScratchDir dir;
    const fs::path path = dir.file("out.mdb");
    DatabaseOptions options = fixed_options();
    options.replace_existing = true;
    tessaly::test::IoFaultScript counting;
    options.io_faults = &counting;
    write_only_file(path, options);

    for (IoStep step : {IoStep::Write, IoStep::Sync, IoStep::Rename}) {
        for (std::size_t n = 1; n <= counting.count(step); ++n) {
            SCOPED_TRACE("call " + std::to_string(n) + " of step " +
                         std::to_string(static_cast<int>(step)));
            std::ofstream(path, std::ios::binary | std::ios::trunc) << kOldContent;
            tessaly::test::IoFaultScript faults;
            faults.fail_nth(step, n, EIO);
            options.io_faults = &faults;
            Database db(options);
            std::string error;
            try {
                db.create(path, kLocale, 0);
            } catch (const EngineError& e) {
                error = e.what();
            }
            if (error.empty()) {
                try {
                    fill(db);
                } catch (const EngineError&) {
                    // a failed write refuses the row; close() must fail too
                }
                try {
                    db.close();
                } catch (const EngineError& e) {
                    error = e.what();
                }
            }
            EXPECT_NE(error.find(std::strerror(EIO)), std::string::npos) << error;
            EXPECT_FALSE(db.is_open());
            EXPECT_TRUE(faults.fired());
            EXPECT_EQ(tessaly::test::read_file(path), kOldContent);
            EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.mdb"});
        }
    }

    // Without a failure the new database takes the old file's place.
    options.io_faults = nullptr;
    write_only_file(path, options);
}

TEST(FailedClose, ExistingFileIsRefusedUnlessReplacing) {
    ScratchDir dir;
    const fs::path path = dir.file("out.mdb");
    std::ofstream(path) << kOldContent;
    Database db(fixed_options());
    EXPECT_THROW(db.create(path, kLocale, 0), EngineError);
    EXPECT_EQ(tessaly::test::read_file(path), kOldContent);
}

// The next database made in a folder removes the temporary files of writers
// that are gone, and only those.
TEST(FailedClose, StaleTemporariesAreRemoved) {
    ScratchDir dir;
    const std::string dead = std::to_string(ended_pid());
    const std::string alive = std::to_string(::getpid());
    const std::vector<std::string> stale = {".a.mdb." + dead + "-1.tmp",
                                            ".b c.mdb." + dead + "-17.tmp"};
    const std::vector<std::string> kept = {
        ".live.mdb." + alive + "-999.tmp",  // this process may still be writing it
        ".locked.mdb." + dead + "-2.tmp",   // someone holds its lock
        "a.mdb." + dead + "-1.tmp",         // not hidden: not ours
        ".a.mdb." + dead + ".tmp",          // no session
        ".a.mdb.x" + dead + "-1.tmp",       // not a number
        "notes.txt",
    };
    for (const auto& name : stale)
        std::ofstream(dir.file(name)) << "x";
    for (const auto& name : kept)
        std::ofstream(dir.file(name)) << "x";
    const int held = ::open(dir.file(".locked.mdb." + dead + "-2.tmp").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    fs::create_directory(dir.file(".folder.mdb." + dead + "-3.tmp"));

    Database db(fixed_options());
    db.create(dir.file("new.mdb"), kLocale, 0);
    db.close();
    ::close(held);

    std::vector<std::string> expected = kept;
    expected.push_back(".folder.mdb." + dead + "-3.tmp");
    expected.push_back("new.mdb");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir.path()), expected);
}

// A writer killed outright leaves at most its temporary file, never a file
// under the final name; the next database made there removes it.
TEST(FailedClose, KilledWriterLeavesOnlyItsTemporary) {
    ScratchDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Database db(fixed_options());
        db.create(dir.file("killed.mdb"), kLocale, 0);
        fill(db);
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<std::string> left = names_in(dir.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(is_temporary_name(left[0])) << left[0];
    EXPECT_EQ(left[0].rfind(".killed.mdb.", 0), 0u) << left[0];

    Database db(fixed_options());
    db.create(dir.file("next.mdb"), kLocale, 0);
    db.close();
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"next.mdb"});
}

}  // namespace
}  // namespace tessaly::jetdb::test
