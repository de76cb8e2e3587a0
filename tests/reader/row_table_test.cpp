// Offset table bounds: sound pages keep their stored count, a count damaged
// upward stops where the entries meet the rows, and an entry garbled into a
// low start does not cost the real entries after it.
#include <gtest/gtest.h>

#include <algorithm>

#include "reader/row_reader.h"
#include "reader/row_table.h"
#include "support/jet_page_builder.h"
#include "support/table_read.h"

namespace tessaly::reader {
namespace {

using test::BuiltTableReader;
using test::JetFileBuilder;
using test::TableSpec;

class RowTable : public ::testing::TestWithParam<bool> {};

// A sound page holding every kind of entry Access leaves: live, deleted, an
// overflow pointer, a deleted entry sharing the start of the row before it,
// and a deleted pointer emptied to the page end.
TEST_P(RowTable, SoundPageKeepsItsCountWhateverItsEntries) {
    const bool jet4 = GetParam();
    JetFileBuilder b(jet4);
    const TableSpec t = test::id_name_spec(255);
    const int def = b.add_page();
    const int d = b.add_data_page(def);
    b.add_row(d, b.make_row(t, test::id_name_cells(jet4, 1, "live")));
    b.add_row(d, b.make_row(t, test::id_name_cells(jet4, 2, "deleted")), 0x8000);
    b.add_row(d, {1, 2, 3, 4}, 0x4000);  // overflow pointer: not a row of its own
    b.add_row(d, {}, 0xC000);            // no bytes: shares the pointer's start
    b.add_row(d, b.make_row(t, test::id_name_cells(jet4, 3, "after")));
    const int emptied = b.add_row(d, {});
    b.set_row_entry(d, emptied, static_cast<std::uint16_t>(0xC000 | b.page_size()));
    b.add_table_def(t, {d}, def);
    const std::size_t first_entry = jet4 ? 14 : 10;

    ReadContext state;
    auto file = jet_open_bytes(b.bytes(), state);
    ASSERT_TRUE(file);
    load_page(*file, d);
    const RowTableBounds bounds = row_table_bounds(*file);
    EXPECT_EQ(bounds.entries, 6);
    EXPECT_EQ(bounds.rows_from, static_cast<std::int64_t>(first_entry + 2 * 6));
    EXPECT_EQ(BuiltTableReader(b, def).rows(),
              (std::vector<std::string>{"1|live", "2|deleted", "3|after"}));
}

// Three rows that fill the page almost up to the table; the stored count is
// then raised. The row bytes that follow the real entries must not come back
// as rows.
TEST_P(RowTable, RaisedCountGivesOnlyTheRealRows) {
    const bool jet4 = GetParam();
    for (const std::uint16_t raised : {std::uint16_t{200}, std::uint16_t{0xFFFF}}) {
        JetFileBuilder b(jet4);
        const TableSpec t = test::id_name_spec(255);
        const int def = b.add_page();
        const int d = b.add_data_page(def);
        // Blanks store as low values (0x0020 or 0x20 0x20): no plausible start.
        // Jet 3 rows stay below 256 bytes (the builder writes no jump bytes).
        const std::size_t chars = jet4 ? 620 : 240;
        for (int id = 1; id <= 3; ++id)
            b.add_row(d, b.make_row(t, test::id_name_cells(jet4, id, std::string(chars, ' '))));
        b.set_row_count(d, raised);
        b.add_table_def(t, {d}, def);
        const auto rows = BuiltTableReader(b, def).rows();
        std::string all;
        for (auto& r : rows)
            all += "[" + r.substr(0, 12) + "]";
        ASSERT_EQ(rows.size(), 3u) << "count " << raised << all;
        for (int id = 1; id <= 3; ++id)
            EXPECT_EQ(rows[id - 1].substr(0, 2), std::to_string(id) + "|");
    }
}

// Row 1 of six is garbled into a start inside the real table (where entry 4
// lies): the five real rows around it are all still read.
TEST_P(RowTable, OneEntryGarbledLowKeepsTheRowsAfterIt) {
    const bool jet4 = GetParam();
    JetFileBuilder b(jet4);
    const TableSpec t = test::id_name_spec(255);
    const int def = b.add_page();
    const int d = b.add_data_page(def);
    for (int id = 0; id < 6; ++id)
        b.add_row(d, b.make_row(t, test::id_name_cells(jet4, id, "r" + std::to_string(id))));
    const std::size_t first_entry = jet4 ? 14 : 10;
    b.set_row_entry(d, 1, static_cast<std::uint16_t>(first_entry + 2 * 4));
    b.add_table_def(t, {d}, def);
    const auto rows = BuiltTableReader(b, def).rows();
    for (int id : {0, 2, 3, 4, 5}) {
        const std::string want = std::to_string(id) + "|r" + std::to_string(id);
        EXPECT_NE(std::find(rows.begin(), rows.end(), want), rows.end()) << want;
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, RowTable, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "jet4" : "jet3"; });

}  // namespace
}  // namespace tessaly::reader
