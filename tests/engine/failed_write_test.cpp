// A repair whose destination cannot be written, as the front ends see it
// through Engine::repair: every write, sync and rename of a small repair
// failing in turn, short writes, and source reads failing in turn.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>

#include "engine/engine.h"
#include "jetdb/database.h"
#include "repair_harness.h"
#include "support/io_fault_script.h"
#include "support/jet_verifier.h"
#include "support/sample_source.h"
#include "support/temp_env.h"

namespace tessaly::engine::test {
namespace {

namespace fs = std::filesystem;

// Rows read of each table by name, as one file's outcome counts them.
std::map<std::string, std::int64_t> rows_read(const FileOutcome& file) {
    std::map<std::string, std::int64_t> rows;
    for (const TableOutcome& t : file.tables)
        rows[t.name] = t.rows_read;
    return rows;
}

class FailedWrites : public ::testing::Test {
  protected:
    tessaly::test::TempEnv env;
    fs::path first = env.root() / "first.mdb";
    fs::path second = env.root() / "second.mdb";
    fs::path out = env.root() / "out";
    fs::path log_file = env.root() / "activity.log";

    void SetUp() override {
        tessaly::test::write_sample_source(first, 60, 300);
        tessaly::test::write_sample_source(second, 4, 10);
    }

    RepairSeen repair(const std::vector<fs::path>& sources, IoFaults* faults) {
        return repair_seen(sources, out, log_file, faults);
    }

    // The file the run made is whole: complete by our verifier, every row read written.
    static void expect_whole(const FileOutcome& file) {
        ASSERT_EQ(file.status, FileStatus::Repaired) << file.reason;
        ASSERT_TRUE(fs::is_regular_file(file.destination));
        const tessaly::test::VerifyReport report = tessaly::test::verify_jet4(file.destination);
        EXPECT_TRUE(report.clean()) << report.to_string();
        for (const TableOutcome& t : file.tables)
            EXPECT_EQ(t.rows_written, t.rows_read) << t.name;
    }
};

// Each write, sync (file, then folder) and rename of the first file failing in
// turn: that file is not written, with the system's reason in its outcome, the
// log and the progress list; nothing of it is left, and the next file is
// repaired all the same.
TEST_F(FailedWrites, EveryFailingCallLeavesNoFileAndTheBatchGoesOn) {
    tessaly::test::IoFaultScript counting;
    const RepairSeen sound = repair({first}, &counting);
    ASSERT_EQ(sound.outcome.files.size(), 1u);
    expect_whole(sound.outcome.files[0]);
    EXPECT_EQ(counting.count(IoStep::Sync), 2u) << "the file, then its folder";
    EXPECT_EQ(counting.count(IoStep::Rename), 1u);
    ASSERT_GE(counting.count(IoStep::Write), 1u);

    struct Case {
        IoStep step;
        std::vector<int> errors;  // used in rotation over the calls
    };
    const Case cases[] = {
        {IoStep::Write, {ENOSPC, EDQUOT, EIO}},
        {IoStep::Sync, {EIO, ENOSPC}},
        {IoStep::Rename, {EROFS}},
    };
    int runs = 0;
    for (const Case& c : cases) {
        for (std::size_t n = 1; n <= counting.count(c.step); ++n) {
            const int error = c.errors[(n - 1) % c.errors.size()];
            SCOPED_TRACE("call " + std::to_string(n) + " of step " +
                         std::to_string(static_cast<int>(c.step)) + ": " + std::strerror(error));
            tessaly::test::IoFaultScript faults;
            faults.fail_nth(c.step, n, error);
            const RepairSeen seen = repair({first, second}, &faults);
            ++runs;
            ASSERT_TRUE(faults.fired());
            ASSERT_EQ(seen.outcome.files.size(), 2u);
            const FileOutcome& failed = seen.outcome.files[0];
            EXPECT_EQ(failed.status, FileStatus::NotWritten);
            EXPECT_NE(failed.reason.find(std::strerror(error)), std::string::npos) << failed.reason;
            EXPECT_FALSE(fs::exists(failed.destination));
            EXPECT_EQ(names_in(failed.destination.parent_path()),
                      std::vector<std::string>{"second.mdb"})
                << "no temporary file is left";
            for (const TableOutcome& t : failed.tables)
                EXPECT_EQ(t.rows_written, 0) << t.name;
            EXPECT_NE(seen.log.find("Repairing not completed, file not written :   " +
                                    failed.reason + "\r\n"),
                      std::string::npos)
                << seen.log;
            EXPECT_TRUE(listed_as_not_written(seen, failed.destination));
            expect_whole(seen.outcome.files[1]);
        }
    }
    EXPECT_GE(runs, 4);
    std::printf("[ figures  ] %zu writes, %zu syncs, %zu rename: %d failing runs\n",
                counting.count(IoStep::Write), counting.count(IoStep::Sync),
                counting.count(IoStep::Rename), runs);
}

// Writes the system cuts short are continued until the file is whole; a write
// that makes no progress, or a failure after short writes, is a failure.
TEST_F(FailedWrites, ShortWrites) {
    struct Case {
        std::size_t max_bytes;
        std::size_t fail_at;  // 0: no failure
        bool written;
    };
    const Case cases[] = {
        {1, 0, true},     {4095, 0, true},  {4097, 0, true},
        {65539, 0, true}, {1000, 7, false}, {0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("writes of at most " + std::to_string(c.max_bytes) + " bytes, failing at " +
                     std::to_string(c.fail_at));
        tessaly::test::IoFaultScript faults;
        faults.limit(IoStep::Write, c.max_bytes);
        if (c.fail_at) faults.fail_nth(IoStep::Write, c.fail_at, ENOSPC);
        const RepairSeen seen = repair({first}, &faults);
        ASSERT_EQ(seen.outcome.files.size(), 1u);
        const FileOutcome& file = seen.outcome.files[0];
        if (c.written) {
            expect_whole(file);
        } else {
            EXPECT_EQ(file.status, FileStatus::NotWritten);
            EXPECT_NE(file.reason.find(std::strerror(ENOSPC)), std::string::npos) << file.reason;
            EXPECT_TRUE(names_in(file.destination.parent_path()).empty());
        }
    }
}

// A source read the system refuses is a damaged page: whichever read fails,
// the run completes, invents no rows, and what it writes is a whole file.
TEST_F(FailedWrites, SourceReadFaultsAreDamagedPages) {
    tessaly::test::IoFaultScript counting;
    const RepairSeen sound = repair({first}, &counting);
    ASSERT_EQ(sound.outcome.files.size(), 1u);
    const std::map<std::string, std::int64_t> all_rows = rows_read(sound.outcome.files[0]);
    const std::size_t reads = counting.count(IoStep::Read);
    ASSERT_GE(reads, 3u);

    std::size_t repaired = 0;
    for (std::size_t n = 1; n <= reads; ++n) {
        SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads));
        tessaly::test::IoFaultScript faults;
        faults.fail_nth(IoStep::Read, n, EIO);
        const RepairSeen seen = repair({first, second}, &faults);
        ASSERT_TRUE(faults.fired());
        ASSERT_EQ(seen.outcome.files.size(), 2u);
        EXPECT_FALSE(seen.outcome.stopped);
        const FileOutcome& file = seen.outcome.files[0];
        if (file.status == FileStatus::NotOpened) {
            EXPECT_EQ(file.reason, "cannot be opened for reading");
        } else {
            expect_whole(file);
            ++repaired;
            for (const auto& [table, rows] : rows_read(file)) {
                const auto found = all_rows.find(table);
                ASSERT_NE(found, all_rows.end()) << "no table is invented: " << table;
                EXPECT_LE(rows, found->second) << table;
            }
        }
        expect_whole(seen.outcome.files[1]);
    }
    std::printf("[ figures  ] %zu source reads, %zu runs repaired\n", reads, repaired);
    EXPECT_GE(repaired, reads - 1) << "only an unreadable header page keeps a file from opening";

    // Short reads are continued: the same rows as without them.
    tessaly::test::IoFaultScript short_reads;
    short_reads.limit(IoStep::Read, 100);
    const RepairSeen cut = repair({first}, &short_reads);
    ASSERT_EQ(cut.outcome.files.size(), 1u);
    expect_whole(cut.outcome.files[0]);
    EXPECT_EQ(rows_read(cut.outcome.files[0]), all_rows);
}

// A run killed outright (here just before its first destination would take
// its name) leaves only that destination's temporary file; the next run into
// the same folder removes it.
TEST_F(FailedWrites, KilledRunLeavesOnlyATemporaryThatTheNextRunRemoves) {
    class KillAtRename : public IoFaults {
      public:
        IoFault before(IoStep step, std::size_t) override {
            if (step == IoStep::Rename) ::raise(SIGKILL);
            return {};
        }
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KillAtRename kill;
        repair({first}, &kill);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<std::string> runs = names_in(out);
    ASSERT_EQ(runs.size(), 1u);
    const std::vector<std::string> left = names_in(out / runs[0]);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(jetdb::is_temporary_name(left[0])) << left[0];

    Engine engine(EngineOptions{log_file});
    RunEvents events;
    RunQuestions questions;
    StopToken stop;
    RepairRequest request;
    request.sources = {second};
    request.destination_folder = out;
    const RepairOutcome next = engine.repair(request, events, questions, stop);
    ASSERT_EQ(next.files.size(), 1u);
    expect_whole(next.files[0]);
    EXPECT_TRUE(names_in(out / runs[0]).empty());
}

}  // namespace
}  // namespace tessaly::engine::test
