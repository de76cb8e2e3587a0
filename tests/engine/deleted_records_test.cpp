// Deleted records through the engine: counted by the analysis, and written by
// the repair as EngineOptions::deleted_records says (a companion table, merged
// after the live rows, or skipped), with the destination read back by our
// reader and checked by our verifier.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "reader/catalog.h"
#include "reader/row_reader.h"
#include "reader/value_render.h"
#include "support/jet_page_builder.h"
#include "support/jet_verifier.h"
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
    t.columns = {test::fixed_column("Id", 4, 4, 0, 0), test::variable_column("Name", 10, 100, 1, 0)};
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
    auto file = reader::jet_open(path, state);
    std::vector<reader::CatalogObject> objects;
    if (!file || !reader::list_catalog(file, state, objects)) return tables;
    for (const auto& o : objects) {
        if (!reader::is_user_table(o)) continue;
        auto table = reader::read_table_def({file, o.name, o.type, o.definition_page});
        if (!table || !reader::read_columns(*table)) continue;
        Rows& rows = tables[o.name];
        reader::rewind_rows(*table);
        while (reader::next_row(*table, state) == 1)
            rows.push_back(reader::value_text(state.column_values[0]) + "|" +
                           reader::value_text(state.column_values[1]));
        std::sort(rows.begin(), rows.end());
    }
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

TEST_F(DeletedRecordsRun, SeparateKeepsThemInACompanionTable) {
    const FileOutcome f = repair(DeletedRecords::Separate);
    ASSERT_EQ(f.tables.size(), 1u);
    const TableOutcome& t = f.tables[0];
    EXPECT_EQ(t.deleted_table, "Items (deleted records)");
    EXPECT_EQ(t.rows_written, 2);
    EXPECT_EQ(t.deleted_rows, 2);
    EXPECT_EQ(t.deleted_written, 2);
    EXPECT_EQ(t.deleted_refused, 1);
    const auto tables = read_back(f.destination);
    EXPECT_EQ(tables.at("Items"), (Rows{"1|one", "2|two"}));
    EXPECT_EQ(tables.at("Items (deleted records)"), (Rows{"2|old two", "3|gone"}));
    // Logged as a table of its own.
    const std::string log = test::read_file(env.root() / "log.txt");
    EXPECT_NE(log.find("Items (deleted records)"), std::string::npos);
}

TEST_F(DeletedRecordsRun, MergeAddsThemAfterTheLiveRowsAndAKeyClashCostsTheDeletedOne) {
    const FileOutcome f = repair(DeletedRecords::Merge);
    ASSERT_EQ(f.tables.size(), 1u);
    const TableOutcome& t = f.tables[0];
    EXPECT_EQ(t.deleted_table, "");
    EXPECT_EQ(t.rows_written, 2);
    EXPECT_EQ(t.rows_refused, 0);
    EXPECT_EQ(t.deleted_written, 1);
    EXPECT_EQ(t.deleted_not_stored, 1);
    const auto tables = read_back(f.destination);
    EXPECT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables.at("Items"), (Rows{"1|one", "2|two", "3|gone"}));
}

TEST_F(DeletedRecordsRun, SkipLeavesThemOut) {
    const FileOutcome f = repair(DeletedRecords::Skip);
    ASSERT_EQ(f.tables.size(), 1u);
    EXPECT_EQ(f.tables[0].deleted_rows, 0);
    const auto tables = read_back(f.destination);
    EXPECT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables.at("Items"), (Rows{"1|one", "2|two"}));
}

}  // namespace
}  // namespace tessaly::engine
