/*
 * Tests the activity log: where its file lives, how whole texts are appended, when an oversized
 * file restarts, how read-only and cleared files behave, and the exact bytes each log helper
 * writes. Each test works inside a TempEnv scratch root, so settings and state folders are its
 * own. The last test chains the helpers in the order a run calls them and compares the whole file
 * against one literal.
 */
#include "log/activity_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "log/log_texts.h"
#include "support/temp_env.h"

namespace tessaly::log {
namespace {

class ActivityLogTest : public ::testing::Test {
  protected:
    test::TempEnv env;
    // Built with no path, so file_path() consults the settings each time it is asked; the first
    // test changes the settings after construction and sees the answer change.
    const log::ActivityLog usual;  // the usual place
};

TEST_F(ActivityLogTest, FolderComesFromLogPathThenFilePathThenStateFolder) {
    auto logs = env.root() / "logs";
    auto install = env.root() / "install";
    std::filesystem::create_directories(logs);
    std::filesystem::create_directories(install);

    EXPECT_EQ(usual.file_path(), env.state_home() / "tessaly" / "Activity Log.txt");

    // LogPath names a folder that does not exist, so the lookup falls through to FilePath.
    env.write_settings("[Quillon]\nLogPath=" + (env.root() / "missing").string() +
                       "\nFilePath=" + install.string() + "\n");
    EXPECT_EQ(usual.file_path(), install / "Activity Log.txt");

    env.write_settings("[Quillon]\nLogPath=" + logs.string() + "\nFilePath=" + install.string() +
                       "\n");
    EXPECT_EQ(usual.file_path(), logs / "Activity Log.txt");

    // An explicit file path is used as it stands, whatever the settings say.
    EXPECT_EQ(log::ActivityLog(env.root() / "custom.log").file_path(), env.root() / "custom.log");
}

TEST_F(ActivityLogTest, AppendsWholeTextsToTheStateFolderByDefault) {
    const std::string long_text(1000, 'x');
    // Texts are joined with no separator and their bytes are kept as given, including the UTF-8 é
    // and the CRLF.
    EXPECT_TRUE(usual.append("a"));
    EXPECT_TRUE(usual.append(long_text));
    EXPECT_TRUE(usual.append("\xC3\xA9\r\n"));
    EXPECT_EQ(test::read_file(usual.file_path()), "a" + long_text + "\xC3\xA9\r\n");
}

TEST_F(ActivityLogTest, RestartsOnlyAboveTheSizeLimit) {
    const auto file = env.root() / "size.log";
    const log::ActivityLog fixed(file);
    // The limit is a strict "above": a file of exactly log_size_limit bytes grows by the 3 new
    // bytes, while one byte more makes the file restart holding only "new".
    for (std::uintmax_t size : {log_size_limit, log_size_limit + 1}) {
        std::filesystem::remove(file);
        std::ofstream(file, std::ios::binary) << std::string(size, 'o');
        ASSERT_TRUE(fixed.append("new"));
        if (size == log_size_limit) {
            EXPECT_EQ(std::filesystem::file_size(file), size + 3);
        } else {
            EXPECT_EQ(test::read_file(file), "new");
        }
    }
}

TEST_F(ActivityLogTest, ReadOnlyFileIsMadeWritableAndClearStartsANewFile) {
    auto install = env.root() / "install";
    std::filesystem::create_directories(install);
    env.write_settings("[Quillon]\nFilePath=" + install.string() + "\n");
    const auto file = install / "Activity Log.txt";
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), 0444);
    EXPECT_TRUE(usual.append("+"));
    EXPECT_EQ(test::read_file(file), "old+");

    // A cleared file is not left empty: it holds a single CRLF.
    usual.clear(install);
    EXPECT_EQ(test::read_file(file), "\r\n");
}

TEST_F(ActivityLogTest, TextsOfAStartAndAnAnalysisAreExact) {
    const log::ActivityLog log(env.root() / "texts.log");
    std::tm now{};
    now.tm_mday = 9;
    // tm_mon counts from 0 and tm_year from 1900, so 11 and 126 print as month 12 of 2026, written
    // as 9\12\2026 with no leading zeros.
    now.tm_mon = 11;
    now.tm_year = 126;
    now.tm_hour = 7;
    now.tm_min = 5;
    now.tm_sec = 9;
    log_program_start(log, now);
    log_source_files(log, {"/data/a.mdb"});
    // Total Records is the sum over the tables (10 + 0 = 10), and Total Tables is the count of
    // entries (2).
    log_analysis_summary(log, "/data/a.mdb", {{"Orders", 3, 10}, {"Items", 2, 0}});
    log_table_rebuilt(log, "Orders", 3, 10);
    log_destination(log, "/out/a.mdb", false);
    log_repair_aborted(log);
    // Passing false (not aborted) writes the success line even after the aborted banner; the file
    // ends with no line break after it.
    log_completion(log, false);
    const std::string expected =
        "\r\n\r\n\r\n\r\n"
        "********************************* Start Log File ********************************\r\n\r\n"
        "*************************Tessaly For Microsoft Access************************\r\n\r\n"
        "Version 1.0\r\n"
        "Date    9\\12\\2026\r\n"
        "Time    7:5:9\r\n\r\n"
        "************************* Step 1 :- Source Files Selection ***********************"
        "\r\n\r\n\r\n\r\n\r\n"
        "Source Files :\r\n______________\r\n\r\n"
        "1-   /data/a.mdb\r\n\r\n\r\n\r\n"
        "************************* Step 2 :- Analysis of Files ***********************\r\n\r\n"
        "\r\n\r\nSelected File For Repairing :   /data/a.mdb\r\n"
        "Total Tables :                   2\r\n"
        "Total Records :                  10\r\n\r\n"
        "Table Name : Orders\r\n3 Columns, 10 Records\r\n\r\n"
        "Table Name : Items\r\n2 Columns, 0 Records\r\n\r\n"
        "\r\n"
        "Repairing Table :           Orders\r\n"
        "Total Fields Recovered :    3\r\n"
        "Total Records Recovered :   10\r\n\r\n"
        "Destination File Path:     /out/a.mdb\r\n\r\n"
        "\r\n\r\n******************* Repairing aborted***********************************"
        "\r\n\r\nRepairing Completed successfully";
    EXPECT_EQ(test::read_file(env.root() / "texts.log"), expected);
}

}  // namespace
}  // namespace tessaly::log
