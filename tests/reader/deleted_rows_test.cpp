// Deleted records: the Deleted selection of the row cursor, the soundness
// test their bytes must pass, overflow pointers among them, and the corpus's
// deleted records counted.
#include <gtest/gtest.h>

#include <iostream>
#include <map>

#include "reader/read_context.h"
#include "reader/row_reader.h"
#include "reader/row_soundness.h"
#include "support/corpus.h"
#include "support/jet_page_builder.h"
#include "support/table_read.h"

namespace tessaly::reader {
namespace {

using test::BuiltTableReader;
using test::fixed_column;
using test::i32_value;
using test::JetFileBuilder;
using test::TableSpec;
using test::variable_column;

constexpr std::uint16_t kDeleted = 0xC000;

class DeletedVersions : public ::testing::TestWithParam<bool> {};

TEST_P(DeletedVersions, SoundDeletedRecordsComeBackApartFromTheLiveRows) {
    const bool jet4 = GetParam();
    JetFileBuilder b(jet4);
    const TableSpec t = test::id_name_spec(100);
    const int def = b.add_page();
    const int d = b.add_data_page(def);
    b.add_row(d, b.make_row(t, test::id_name_cells(jet4, 1, "live")));
    b.add_row(d, b.make_row(t, test::id_name_cells(jet4, 2, "gone")), kDeleted);
    // Bytes that are no row of the table: a column count of 0.
    b.add_row(d, std::vector<std::uint8_t>(12, 0), kDeleted);
    // An overflow pointer (0x4000 alone) and the row it leads to (0x8000).
    b.add_row(d, b.make_row(t, test::id_name_cells(jet4, 3, "moved")), 0x8000);
    b.add_row(d, {3, static_cast<std::uint8_t>(d), 0, 0}, 0x4000);
    b.add_table_def(t, {d}, def);

    BuiltTableReader live(b, def, RowSelection::Live);
    EXPECT_EQ(live.rows(), (std::vector<std::string>{"1|live", "3|moved"}));
    EXPECT_EQ(live.table->deleted_entries_seen, 2);

    BuiltTableReader deleted(b, def, RowSelection::Deleted);
    EXPECT_EQ(deleted.rows(), (std::vector<std::string>{"2|gone"}));
    EXPECT_EQ(deleted.table->deleted_entries_seen, 2);
    EXPECT_EQ(deleted.table->deleted_entries_refused, 1);
}

TEST_P(DeletedVersions, DeletedRecordsOfAnEmptiedTableStillComeBack) {
    const bool jet4 = GetParam();
    JetFileBuilder b(jet4);
    const TableSpec t = test::id_name_spec(100);
    const int def = b.add_page();
    const int d = b.add_data_page(def);
    b.add_row(d, b.make_row(t, test::id_name_cells(jet4, 7, "all gone")), kDeleted);
    TableSpec emptied = t;
    emptied.row_count = 0;
    b.add_table_def(emptied, {d}, def);
    EXPECT_TRUE(BuiltTableReader(b, def, RowSelection::Live).rows().empty());
    EXPECT_EQ(BuiltTableReader(b, def, RowSelection::Deleted).rows(),
              (std::vector<std::string>{"7|all gone"}));
}

TEST_P(DeletedVersions, ADeletedOverflowPointerGivesItsSoundTargetOnce) {
    const bool jet4 = GetParam();
    JetFileBuilder b(jet4);
    const TableSpec t = test::id_name_spec(100);
    const int def = b.add_page();
    const int d1 = b.add_data_page(def);
    const int d2 = b.add_data_page(def);
    const int other = b.add_data_page(def + 100);
    // d1: pointer to d2 row 0 (sound, deleted), pointer to `other` row 0
    // (a page of another table), pointer to d2 row 1 (not sound).
    const int target =
        b.add_row(d2, b.make_row(t, test::id_name_cells(jet4, 5, "grown")), kDeleted);
    const int broken = b.add_row(d2, {1, 0, 0}, kDeleted);
    b.add_row(other, b.make_row(t, test::id_name_cells(jet4, 6, "foreign")), kDeleted);
    auto pointer = [](int row, int page) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(row),
                                         static_cast<std::uint8_t>(page), 0, 0};
    };
    b.add_row(d1, pointer(target, d2), kDeleted);
    b.add_row(d1, pointer(0, other), kDeleted);
    b.add_row(d1, pointer(broken, d2), kDeleted);
    const int d3 = b.add_data_page(def);  // live rows only
    b.add_row(d3, b.make_row(t, test::id_name_cells(jet4, 8, "kept")));
    b.add_table_def(t, {d1, d2, d3}, def);

    BuiltTableReader deleted(b, def, RowSelection::Deleted);
    EXPECT_EQ(deleted.rows(), (std::vector<std::string>{"5|grown"}));
    // The foreign and the broken pointer, and the broken row on its own page.
    EXPECT_EQ(deleted.table->deleted_entries_refused, 3);

    // A live walk notes the pages holding deleted entries; a Deleted walk
    // over those alone gives the same records.
    BuiltTableReader live(b, def, RowSelection::Live);
    EXPECT_EQ(live.rows(), (std::vector<std::string>{"8|kept"}));
    EXPECT_EQ(live.table->deleted_entry_pages, (std::vector<std::int64_t>{d1, d2}));
    const auto walk_only = [&](std::vector<std::int64_t> pages) {
        auto r = std::make_unique<BuiltTableReader>(b, def, RowSelection::Deleted);
        r->table->walk_only = std::move(pages);
        rewind_rows(*r->table);
        return r;
    };
    const auto listed = walk_only(live.table->deleted_entry_pages);
    EXPECT_EQ(listed->rows(), (std::vector<std::string>{"5|grown"}));
    EXPECT_EQ(listed->table->deleted_entries_refused, 3);
    EXPECT_TRUE(walk_only({d3})->rows().empty());
}

INSTANTIATE_TEST_SUITE_P(Versions, DeletedVersions, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "jet4" : "jet3"; });

// Damaged layouts the soundness test refuses, each from a sound Jet 4 row.
TEST(RowSoundness, RefusesBytesThatBreakTheRowLayout) {
    TableSpec t;
    t.columns = {fixed_column("Id", 4, 4, 0, 0), variable_column("Name", 10, 20, 1, 0),
                 variable_column("Memo", 12, 0, 2, 1)};
    JetFileBuilder builder(true);
    std::vector<std::uint8_t> memo(12, 0);
    memo[3] = 0x80;  // an inline value of length 0
    const auto sound =
        builder.make_row(t, {i32_value(1), test::text_value("ab", true), test::bytes_value(memo)});
    // Row: n(2) id(4) "ab"(4) memo(12) offsets 3x2 (reversed) v(2) mask(1).
    const std::size_t size = sound.size();
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t byte;
    };
    const std::vector<Case> cases = {
        {"column count 0", 0, 0},
        {"more variable columns than columns", size - 3, 9},
        {"decreasing offsets", size - 7, 2},
        {"offset past the offset table", size - 9, 0xF0},
        {"odd uncompressed text", size - 7, 9},
        {"memo header with both flag bits", 2 + 4 + 4 + 3, 0xC0},
    };
    auto check = [&](const std::vector<std::uint8_t>& row) {
        JetFileBuilder b(true);
        const int def = b.add_page();
        const int d = b.add_data_page(def);
        b.add_row(d, row, kDeleted);
        b.add_table_def(t, {d}, def);
        return BuiltTableReader(b, def, RowSelection::Deleted).rows().size() == 1;
    };
    EXPECT_TRUE(check(sound));
    for (const Case& c : cases) {
        auto row = sound;
        row[c.at] = c.byte;
        EXPECT_FALSE(check(row)) << c.what;
    }
}

// Every live row of the corpus passes the soundness test (so the test refuses
// no layout Access writes), and the deleted records are counted.
TEST(DeletedRowsCorpus, LiveRowsAreSoundAndDeletedRecordsAreCounted) {
    const auto files = test::corpus_files();
    if (files.empty()) GTEST_SKIP() << "corpus absent";
    std::int64_t live = 0, unsound_live = 0, seen = 0, recovered = 0, refused = 0;
    std::map<std::string, std::int64_t> recovered_per_file;
    test::for_each_corpus_table([&](const auto& path, ReadContext& state, TableDef& table) {
        if (table.columns.empty()) return;
        const JetFile& file = *table.entry.file;
        rewind_rows(table);
        for (auto p = next_data_page(table); p != 0; p = next_data_page(table)) {
            for (std::int32_t r = 0; r < table.page_rows.entries; ++r) {
                const RowEntry e = find_row(file, r);
                const std::int64_t start = e.raw & kRowStartMask;
                if ((e.raw & kRowLookupFlag) || !e.size_ok ||
                    !is_row_start(file, table.page_rows, start))
                    continue;
                ++live;
                if (!is_sound_row(table, start, start + e.size - 1)) {
                    ++unsound_live;
                    ADD_FAILURE() << path.filename() << " [" << table.entry.name << "] page " << p
                                  << " row " << r << " is live but not sound";
                }
            }
        }
        table.row_selection = RowSelection::Deleted;
        rewind_rows(table);
        std::int64_t here = 0;
        while (next_row(table, state) == 1)
            ++here;
        recovered += here;
        refused += table.deleted_entries_refused;
        seen += table.deleted_entries_seen;
        if (here) recovered_per_file[path.filename().string()] += here;
    });
    // Entries neither recovered nor refused held no bytes (Access reclaimed
    // them) or were overflow pointers to a record delivered on its own page.
    std::cout << "live rows " << live << " (not sound " << unsound_live << "); deleted entries "
              << seen << ": recovered " << recovered << ", refused " << refused << "\n";
    for (const auto& [name, n] : recovered_per_file)
        std::cout << "  " << name << ": " << n << " deleted records\n";
    EXPECT_EQ(unsound_live, 0);
    EXPECT_GT(recovered, 0);
}

}  // namespace
}  // namespace tessaly::reader
