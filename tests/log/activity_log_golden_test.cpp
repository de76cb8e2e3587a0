// The activity log of a whole session, byte for byte against stored golden
// texts (tests/log/golden/), the two clock lines aside. The sources are made
// here with our own writer, so the golden texts depend on nothing outside the
// project:
//   shop.mdb     five tables (one-column and two-column primary keys, an
//                ordinary index, a memo, a binary column, an empty table, a row
//                with only empty values, a row whose first value is empty), a
//                saved query and a relationship: every log line of a sound
//                file, and none for the query and the relationship;
//   staff.mdb    two tables, then its catalog definition page zeroed: found by
//                the raw scan, MSys tables still left out.
// A second session stops during an analysis and during the save run: the
// stopped analysis lists only the tables read before the stop, the interrupted
// save writes its table's lines, the aborted banner, and a completion without
// the success line.
//
// On a mismatch the actual log is written beside the test's scratch folder
// and its path printed; after checking it line by line against the texts the
// program must write, it may replace the golden file.
#include <gtest/gtest.h>

#include <fstream>

#include "log/activity_log.h"
#include "scripted_run.h"
#include "support/golden_sources.h"
#include "support/temp_env.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;

class ActivityLogGolden : public ::testing::Test {
  protected:
    TempEnv env;
    void SetUp() override {
        make_shop(env.root() / "shop.mdb");
        make_staff(env.root() / "staff.mdb");
    }

    // Runs the session inside the scratch folder, so every path in the log is
    // the relative one the user typed.
    ScriptOutcome run(std::optional<int> stop_before_analysed_table = std::nullopt,
                      std::optional<int> stop_before_saved_table = std::nullopt) {
        ScopedWorkingFolder here(env.root());
        ScriptOptions options;
        options.sources = {"shop.mdb", "staff.mdb"};
        options.destination_folder = "out";
        options.save_clock.tm_hour = 14;
        options.save_clock.tm_min = 3;
        options.save_clock.tm_sec = 7;
        options.log_file = env.root() / "Activity Log.txt";
        options.stop_before_analysed_table = stop_before_analysed_table;
        options.stop_before_saved_table = stop_before_saved_table;
        return run_scripted_session(options);
    }

    void expect_golden(const std::string& name, const std::string& log) {
        const std::optional<std::string> golden = golden_text(name);
        const std::string difference =
            golden ? describe_difference(mask_clock_lines(*golden), mask_clock_lines(log))
                   : "golden file missing\n";
        if (difference.empty()) return;
        const fs::path kept = fs::path(::testing::TempDir()) / ("actual-" + name);
        std::ofstream(kept, std::ios::binary) << log;
        ADD_FAILURE() << name << ": " << difference << "actual log kept in " << kept.string();
    }
};

TEST_F(ActivityLogGolden, AnalysisAndSaveOfTwoFiles) {
    const ScriptOutcome outcome = run();
    EXPECT_FALSE(outcome.aborted);
    // The query and the relationship were rebuilt, and wrote nothing to the log.
    ASSERT_EQ(outcome.saved.size(), 2u);
    ASSERT_EQ(outcome.saved[0].queries.size(), 1u);
    EXPECT_EQ(outcome.saved[0].queries[0].name, "Customer Orders");
    EXPECT_EQ(outcome.saved[0].queries[0].outcome, recovery::ObjectOutcome::Created);
    ASSERT_EQ(outcome.saved[0].relationships.size(), 1u);
    EXPECT_EQ(outcome.saved[0].relationships[0].name, "CustomersOrders");
    EXPECT_EQ(outcome.saved[0].relationships[0].outcome, recovery::ObjectOutcome::Created);
    expect_golden("two_file_session.txt", outcome.log);
}

// Stops confirmed at the last table of the second analysis (Shifts: the
// summary lists Staff only) and at the second table of the save run (Price
// List: its lines with 0 records, then the aborted banner; staff.mdb is not
// saved).
TEST_F(ActivityLogGolden, StoppedAnalysisAndStoppedSave) {
    const ScriptOutcome outcome = run(6, 1);
    ASSERT_EQ(outcome.analysed.size(), 2u);
    EXPECT_EQ(outcome.analysed[1].size(), 1u);
    EXPECT_TRUE(outcome.aborted);
    expect_golden("stopped_session.txt", outcome.log);
}

// The mask hides only well-formed clock values: anything else about those
// lines (label, blanks, leading zeros, the line itself) still counts.
TEST(ActivityLogMask, HidesOnlyWellFormedClockValues) {
    struct Case {
        std::string line;
        std::string masked;
    };
    const Case cases[] = {
        {"Date    9\\12\\2026", "Date    <date>"},
        {"Date    31\\1\\1999", "Date    <date>"},
        {"Time    7:5:9", "Time    <time>"},
        {"Time    23:59:0", "Time    <time>"},
        {"Date    09\\12\\2026", "Date    09\\12\\2026"},
        {"Date   9\\12\\2026", "Date   9\\12\\2026"},
        {"Date    9/12/2026", "Date    9/12/2026"},
        {"Time    07:05:09", "Time    07:05:09"},
        {"Time    7:5:9 ", "Time    7:5:9 "},
        {"Version 1.0", "Version 1.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mask_clock_lines("a\r\n" + c.line + "\r\nb"), "a\r\n" + c.masked + "\r\nb")
            << c.line;
}

}  // namespace
}  // namespace tessaly::test
