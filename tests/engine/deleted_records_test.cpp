// Deleted records through the engine: counted by the analysis, and written by
// the repair as EngineOptions::deleted_records says (a companion table, merged
// after the live rows, or skipped), with the destination read back by our
// reader and checked by our verifier.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "reader/row_reader.h"
#include "reader/value_render.h"
#include "support/corpus.h"
#include "support/jet_page_builder.h"
#include "support/jet_verifier.h"
#include "support/oracles.h"
#include "support/table_read.h"
#include "support/temp_env.h"

namespace tessaly::engine {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

constexpr std::uint16_t kDeleted = 0xC000;

// [Items]: Id LONG (primary key), Name TEXT. Live rows 1 "one" and 2 "two";
// deleted records 2 "old two" (its key is a live row's) and 3 "gone"; one
// deleted entry whose bytes are no row. Definition pages from 8 on, so that
// the key is rebuilt.
void make_source(const fs::path& path) {
    test::JetFileBuilder b(true, 8);
    test::TableSpec t;
    t.columns = {test::fixed_column("Id", 4, 4, 0, 0),
                 test::variable_column("Name", 10, 100, 1, 0)};
    t.real_indexes = {{{0}}};
    t.indexes = {test::index_entry("PrimaryKey", 0, 1)};
    t.row_count = 2;
    auto row = [&](int id, const std::string& name) {
        return b.make_row(t, {test::i32_value(id), test::text_value(name, true)});
    };
    const int def = b.add_page();
    const int data = b.add_data_page(static_cast<std::uint32_t>(def));
    b.add_row(data, row(1, "one"));
    b.add_row(data, row(2, "old two"), kDeleted);
    b.add_row(data, row(2, "two"));
    b.add_row(data, std::vector<std::uint8_t>(9, 0xFF), kDeleted);
    b.add_row(data, row(3, "gone"), kDeleted);
    b.add_table_def(t, {data}, def);
    b.add_catalog({{2, "MSysObjects", 1}, {def, "Items", 1}});
    b.write(path);
}

// Every table of a database and its rows ("Id|Name"), sorted.
std::map<std::string, Rows> read_back(const fs::path& path) {
    std::map<std::string, Rows> tables;
    reader::ReadContext state;
    test::for_each_user_table(reader::jet_open(path, state), state,
                              [&](const reader::CatalogObject& o, reader::TableDef& table) {
                                  Rows& rows = tables[o.name];
                                  reader::rewind_rows(table);
                                  while (reader::next_row(table, state) == 1)
                                      rows.push_back(reader::value_text(state.column_values[0]) +
                                                     "|" +
                                                     reader::value_text(state.column_values[1]));
                                  std::sort(rows.begin(), rows.end());
                              });
    return tables;
}

class DeletedRecordsRun : public ::testing::Test {
  protected:
    test::TempEnv env;
    fs::path source = env.root() / "shop.mdb";
    void SetUp() override { make_source(source); }

    FileOutcome repair(DeletedRecords mode) {
        EngineOptions options;
        options.log_file = env.root() / "log.txt";
        options.deleted_records = mode;
        Engine engine(options);
        RunEvents events;
        RunQuestions questions;
        StopToken stop;
        RepairRequest request;
        request.sources = {source};
        request.destination_folder = env.root() / ("out" + std::to_string(++runs_));
        const RepairOutcome outcome = engine.repair(request, events, questions, stop);
        EXPECT_EQ(outcome.files.size(), 1u);
        if (outcome.files.empty()) return {};
        const FileOutcome& f = outcome.files[0];
        EXPECT_EQ(f.status, FileStatus::Repaired) << f.reason;
        const auto verified = test::verify_jet4(f.destination);
        EXPECT_TRUE(verified.clean()) << verified.to_string();
        return f;
    }

  private:
    int runs_ = 0;
};

TEST_F(DeletedRecordsRun, AnalysisCountsSoundDeletedRecordsAndRefusesTheRest) {
    Engine engine(EngineOptions{env.root() / "log.txt"});
    RunEvents events;
    RunQuestions questions;
    StopToken stop;
    const FileOutcome f = engine.analyse({source, 0}, events, questions, stop);
    ASSERT_EQ(f.tables.size(), 1u);
    EXPECT_EQ(f.tables[0].rows_read, 2);
    EXPECT_EQ(f.tables[0].deleted_rows, 2);
    EXPECT_EQ(f.tables[0].deleted_refused, 1);
    // The preview's table shows live rows only.
    auto cursor = engine.open_table({source, f.tables[0].definition_page, "Items"});
    std::vector<std::vector<std::string>> rows;
    cursor->fetch(100, rows, questions, stop);
    EXPECT_EQ(rows.size(), 2u);
}

// Separate keeps the deleted records in a companion table; Merge adds them
// after the live rows, where a key clash costs the deleted one; Skip leaves
// them out.
TEST_F(DeletedRecordsRun, RepairWritesThemAsTheModeSays) {
    struct Case {
        const char* label;
        DeletedRecords mode;
        std::string deleted_table;
        std::int64_t deleted_rows, deleted_written, deleted_refused, deleted_not_stored;
        std::map<std::string, Rows> tables;
    };
    const Rows live = {"1|one", "2|two"};
    const Case cases[] = {
        {"separate",
         DeletedRecords::Separate,
         "Items (deleted records)",
         2,
         2,
         1,
         0,
         {{"Items", live}, {"Items (deleted records)", {"2|old two", "3|gone"}}}},
        {"merge", DeletedRecords::Merge, "", 2, 1, 1, 1, {{"Items", {"1|one", "2|two", "3|gone"}}}},
        {"skip", DeletedRecords::Skip, "", 0, 0, 0, 0, {{"Items", live}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const FileOutcome f = repair(c.mode);
        ASSERT_EQ(f.tables.size(), 1u);
        const TableOutcome& t = f.tables[0];
        EXPECT_EQ(t.deleted_table, c.deleted_table);
        EXPECT_EQ(t.rows_written, 2);
        EXPECT_EQ(t.rows_refused, 0);
        EXPECT_EQ(t.deleted_rows, c.deleted_rows);
        EXPECT_EQ(t.deleted_written, c.deleted_written);
        EXPECT_EQ(t.deleted_refused, c.deleted_refused);
        EXPECT_EQ(t.deleted_not_stored, c.deleted_not_stored);
        EXPECT_EQ(read_back(f.destination), c.tables);
    }
    // The companion is logged as a table of its own.
    const std::string log = test::read_file(env.root() / "log.txt");
    EXPECT_NE(log.find("Items (deleted records)"), std::string::npos);
}

// Real files: the deleted records of the corpus come back in companion tables
// that hold exactly what our reader's Deleted selection reads from the
// source, and that mdbtools and mdb-reader read too; some of them named.
// (The jackcess delTest files' deleted entries hold no bytes: Access
// reclaimed them, so nothing comes back from those.)
TEST(DeletedRecordsCorpus, TheCorpusDeletedRecordsComeBackInCompanionTables) {
    const fs::path corpus = test::corpus_dir();
    if (corpus.empty()) GTEST_SKIP() << "corpus absent";
    const std::vector<std::string> names = {
        "Mrgnstrn__JustNotes__base.mdb", "psc-john-doejan__db.mdb",
        "Ashrafnet__Phone-Dialer__db.mdb", "jackcess-V2000_delTestV2000.mdb",
        "jackcess-V2003_delTestV2003.mdb"};
    test::TempEnv env;
    Engine engine(EngineOptions{env.root() / "log.txt"});
    RunEvents events;
    RunQuestions questions;
    StopToken stop;
    RepairRequest request;
    for (const auto& n : names)
        if (fs::exists(corpus / n)) request.sources.push_back(corpus / n);
    if (request.sources.size() != names.size()) GTEST_SKIP() << "corpus files absent";
    request.destination_folder = env.root() / "out";
    const RepairOutcome outcome = engine.repair(request, events, questions, stop);
    ASSERT_EQ(outcome.files.size(), names.size());

    std::map<std::string, std::map<std::string, Rows>> companions;  // file -> table -> rows
    for (const FileOutcome& f : outcome.files) {
        const std::string file = f.source.filename().string();
        SCOPED_TRACE(file);
        ASSERT_EQ(f.status, FileStatus::Repaired);
        EXPECT_TRUE(test::verify_jet4(f.destination).clean());
        const auto dest = read_back(f.destination);
        const auto mdbtools = test::mdbtools_tables(f.destination);
        const auto mdb_reader = test::mdb_reader_tables(f.destination);
        for (const TableOutcome& t : f.tables) {
            if (t.deleted_table.empty()) {
                EXPECT_EQ(t.deleted_written, 0) << t.name;
                continue;
            }
            EXPECT_EQ(t.deleted_written, t.deleted_rows) << t.name;
            ASSERT_TRUE(dest.count(t.deleted_table)) << t.deleted_table;
            const Rows& rows = dest.at(t.deleted_table);
            EXPECT_EQ(static_cast<std::int64_t>(rows.size()), t.deleted_rows);
            companions[file][t.deleted_table] = rows;
            // The independent readers open the companion and find its rows.
            if (mdbtools) {
                EXPECT_NE(std::find(mdbtools->begin(), mdbtools->end(), t.deleted_table),
                          mdbtools->end());
                const auto exported = test::mdbtools_export(f.destination, t.deleted_table);
                ASSERT_TRUE(exported) << t.deleted_table;
                EXPECT_EQ(static_cast<std::int64_t>(exported->rows.size()), t.deleted_rows);
            }
            if (mdb_reader) {
                const auto exported = test::mdb_reader_export(f.destination, t.deleted_table);
                ASSERT_TRUE(exported) << t.deleted_table;
                EXPECT_EQ(static_cast<std::int64_t>(exported->rows.size()), t.deleted_rows);
            }
        }
    }
    auto holds = [&](const std::string& file, const std::string& table, const std::string& row) {
        const auto& rows = companions[file][table];
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    };
    // Id|first text column of some deleted records.
    EXPECT_TRUE(holds("Mrgnstrn__JustNotes__base.mdb",
                      "\u0421\u0442\u0430\u0442\u0443\u0441\u044B (deleted records)",
                      "2|\u041E\u0436\u0438\u0434\u0430\u0435\u043C"));  // 2, "Ozhidaem"
    EXPECT_TRUE(holds("psc-john-doejan__db.mdb", "Users (deleted records)", "fatso|fat"));
    EXPECT_TRUE(holds("Ashrafnet__Phone-Dialer__db.mdb", "groups (deleted records)", "2|dfds"));
    EXPECT_TRUE(companions["jackcess-V2000_delTestV2000.mdb"].empty());
    EXPECT_TRUE(companions["jackcess-V2003_delTestV2003.mdb"].empty());
}

}  // namespace
}  // namespace tessaly::engine
