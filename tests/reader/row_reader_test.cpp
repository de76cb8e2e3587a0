// Row reading: usage maps, data pages, row entries, splitting, stop checks.
#include <gtest/gtest.h>

#include "reader/read_context.h"
#include "reader/row_reader.h"
#include "support/jet_page_builder.h"
#include "support/table_read.h"

namespace tessaly::reader {
namespace {

using test::BuiltTableReader;
using test::CellValue;
using test::fixed_column;
using test::i32_value;
using test::JetFileBuilder;
using test::TableSpec;
using test::variable_column;

// Three columns: a four-byte fixed Id, a variable Name and a one-byte fixed On; `jet4` is cast to
// void because the same spec serves both versions.
TableSpec id_name_table(bool jet4) {
    TableSpec t;
    t.columns = {fixed_column("Id", 4, 4, 0, 0), variable_column("Name", 10, 100, 1, 0),
                 fixed_column("On", 1, 1, 2, 4)};
    (void)jet4;
    return t;
}

// The expected rows show the On column as 1 for an empty value and 0 for a null.
std::vector<CellValue> id_name_row(bool jet4, int id, const std::string& name, bool on) {
    return {i32_value(id), test::text_value(name, jet4),
            on ? test::bytes_value({}) : test::null_value()};
}

class RowVersions : public ::testing::TestWithParam<bool> {};

// The definition page is added first so the data pages can name it as owner; rows come out in map
// order, page by page, and in entry order within a page, and next_row keeps returning 0 once past
// the last row.
TEST_P(RowVersions, ReadsRowsOfEveryDataPageTheMapNames) {
    const bool jet4 = GetParam();
    JetFileBuilder b(jet4);
    TableSpec t = id_name_table(jet4);
    const int def = b.add_page();
    const int d1 = b.add_data_page(def);
    const int d2 = b.add_data_page(def);
    b.add_row(d1, b.make_row(t, id_name_row(jet4, 1, "one", true)));
    b.add_row(d1, b.make_row(t, id_name_row(jet4, 2, "", false)));
    b.add_row(d2, b.make_row(t, id_name_row(jet4, 3, "three", false)));
    b.add_table_def(t, {d1, d2}, def);
    BuiltTableReader r(b, def);
    ASSERT_TRUE(r.table);
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"1|one|1", "2||0", "3|three|0"}));
    EXPECT_EQ(next_row(*r.table, r.state), 0) << "stays at the end";
}

// A row entry flagged 0x8000 is still read, while one flagged 0x4000 is skipped as a lookup entry.
TEST_P(RowVersions, DeletedRowsAreReadLookupEntriesSkipped) {
    const bool jet4 = GetParam();
    JetFileBuilder b(jet4);
    TableSpec t = id_name_table(jet4);
    const int def = b.add_page();
    const int d = b.add_data_page(def);
    b.add_row(d, b.make_row(t, id_name_row(jet4, 1, "deleted", true)), 0x8000);
    b.add_row(d, b.make_row(t, id_name_row(jet4, 2, "pointer", true)), 0x4000);
    b.add_row(d, b.make_row(t, id_name_row(jet4, 3, "live", true)));
    b.add_table_def(t, {d}, def);
    BuiltTableReader r(b, def);
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"1|deleted|1", "3|live|1"}));

    // A stored row count of 0 leaves the deleted rows out but keeps live ones.
    b.put_u32(def, jet4 ? 16 : 12, 0);
    BuiltTableReader zero(b, def);
    EXPECT_EQ(zero.rows(), (std::vector<std::string>{"3|live|1"}));
}

// The first row was built from the spec without C, so it stores only two columns; C reads as empty
// for it, and so does the null B of the second row.
TEST_P(RowVersions, RowsStoringFewerColumnsLeaveTheRestEmpty) {
    const bool jet4 = GetParam();
    JetFileBuilder b(jet4);
    TableSpec t;
    t.columns = {fixed_column("A", 4, 4, 0, 0), fixed_column("B", 4, 4, 1, 4),
                 fixed_column("C", 4, 4, 2, 8)};
    TableSpec older = t;
    older.columns.pop_back();
    const int def = b.add_page();
    const int d = b.add_data_page(def);
    b.add_row(d, b.make_row(older, {i32_value(1), i32_value(2)}));
    b.add_row(d, b.make_row(t, {i32_value(4), test::null_value(), i32_value(6)}));
    b.add_table_def(t, {d}, def);
    BuiltTableReader r(b, def);
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"1|2|", "4||6"}));
}

INSTANTIATE_TEST_SUITE_P(Versions, RowVersions, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "jet4" : "jet3"; });

TEST(Jet3Rows, JumpBytesCarryOffsetsPast255) {
    JetFileBuilder b(false);
    TableSpec t;
    // In a Jet 3 row each variable column offset is stored as a single byte, so these columns push
    // the offsets past 255.
    t.columns = {variable_column("Long", 10, 255, 0, 0), variable_column("Short", 10, 10, 1, 1)};
    // n, 300 bytes, 5 bytes, offsets 2/1/0 (low bytes), jump byte, v, mask.
    std::vector<std::uint8_t> row{2};
    row.resize(301, 'x');
    for (char c : std::string("tail!"))
        row.push_back(static_cast<std::uint8_t>(c));
    // The low bytes 50 and 45 stand for 306 and 301, each 256 more, and Long starts at 1; the jump
    // byte is what lets the reader add those 256, so Long reads 300 bytes and Short the five of
    // "tail!". The final 0x03 marks both columns present.
    for (std::uint8_t v : {50, 45, 1, 1, 2, 0x03})
        row.push_back(v);
    const int def = b.add_page();
    const int d = b.add_data_page(def);
    b.add_row(d, row);
    b.add_table_def(t, {d}, def);
    BuiltTableReader r(b, def);
    EXPECT_EQ(r.rows(), (std::vector<std::string>{std::string(300, 'x') + "|tail!"}));
}

// All 1005 entries point inside the page, 4095 down to 3091, yet only 1001 rows are read, and row
// 1001 cannot be found either.
TEST(RowEntries, AtMost1001RowsPerPage) {
    JetFileBuilder b(true);
    TableSpec t;  // no columns: every row is an empty row
    const int def = b.add_page();
    const int d = b.add_data_page(def);
    b.set_row_count(d, 1005);
    for (int r = 0; r < 1005; ++r)
        b.set_row_entry(d, r, static_cast<std::uint16_t>(4095 - r));
    b.add_table_def(t, {d}, def);
    BuiltTableReader r(b, def);
    EXPECT_EQ(r.rows().size(), 1001u);
    EXPECT_FALSE(find_row(*r.file, 1001).found);
}

// Entry 1 (8191) and entry 3 (20, inside the entry table) yield no row, so by its comment the
// second row comes from the entry at 4094; the test checks it only by count.
TEST(RowEntries, DamagedSizesAndRowsNeverReadOutsideThePage) {
    JetFileBuilder b(true);
    TableSpec t = id_name_table(true);
    const int def = b.add_page();
    const int d = b.add_data_page(def);
    b.add_row(d, b.make_row(t, id_name_row(true, 1, "ok", true)));
    b.set_row_count(d, 4);
    b.set_row_entry(d, 1, 0x1FFF);  // starts past the page: no row
    b.set_row_entry(d, 2, 4094);    // two bytes at the page end, size past the page
    b.set_row_entry(d, 3, 20);      // starts inside the entry table: no row
    b.add_table_def(t, {d}, def);
    BuiltTableReader r(b, def);
    const auto rows = r.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "1|ok|1");
}

// Map type 0 stores its first page little-endian in bytes 1 to 4 and then a bitmap, bit n meaning
// that page plus n; 0x09 sets bits 0 and 3, so 100 and 103. usage_map_next returns the next page
// after its argument, or 0 when none is left.
TEST(UsageMap, InlineMapNamesPagesFromItsFirstPage) {
    ReadContext state;
    auto file = jet_open_bytes(JetFileBuilder(true).bytes(), state);
    TableDef t;
    t.entry.file = file;
    t.usage_map = {0, 100, 0, 0, 0, 0x09};  // first page 100, bits 0 and 3
    EXPECT_EQ(usage_map_next(t, 0), 100);
    EXPECT_EQ(usage_map_next(t, 100), 103);
    EXPECT_EQ(usage_map_next(t, 103), 0);
    t.usage_map = {0, 100, 0, 0, 0};  // no bitmap
    EXPECT_EQ(usage_map_next(t, 0), 0);
    t.usage_map = {7, 1, 2, 3};  // unknown map type
    EXPECT_EQ(usage_map_next(t, 0), 0);
}

// Map type 1 lists map pages; each holds a bitmap from byte 4, (4096 - 4) * 8 = 32736 bits,
// covering one range in order, so bit 5 of the second map page names page 32736 + 5 = 32741.
TEST(UsageMap, ReferenceMapPagesEachCoverARange) {
    JetFileBuilder b(true);
    const int empty_map = b.add_page();
    const int map = b.add_page();
    b.put_u8(map, 4, 0x20);  // bit 5
    ReadContext state;
    auto file = jet_open_bytes(b.bytes(), state);
    TableDef t;
    t.entry.file = file;
    t.usage_map = {
        1, static_cast<std::uint8_t>(empty_map), 0, 0, 0, static_cast<std::uint8_t>(map), 0, 0, 0};
    load_page(*file, 1);
    EXPECT_EQ(usage_map_next(t, 0), 32736 + 5);
    EXPECT_EQ(file->current_page, 1) << "map pages go through the alternate buffer";
    // Nothing follows 32741, since the first map page is empty and the second sets only bit 5.
    EXPECT_EQ(usage_map_next(t, 32741), 0);
    t.usage_map = {1, 0, 0, 0, 0, static_cast<std::uint8_t>(map), 0, 0, 0};
    // A map page number 0 still takes its slot, so the second map page keeps the range starting at
    // 32736.
    EXPECT_EQ(usage_map_next(t, 0), 32741) << "a map page number 0 is passed over";
}

TEST(UsageMap, UnreadableReferencePageNamesNoPageTheOthersStillCount) {
    JetFileBuilder b(true);
    TableSpec t = id_name_table(true);
    const int def = b.add_page();
    const int d = b.add_data_page(def);
    b.add_row(d, b.make_row(t, id_name_row(true, 1, "kept", true)));
    const int map = b.add_page();
    // Bit d of the first map page, at byte 4 + d / 8, marks the data page; the second listed map
    // page, 10000, cannot be read, yet the first still names d and its row is read.
    b.put_u8(map, 4 + d / 8, static_cast<std::uint8_t>(1 << (d % 8)));
    const std::uint32_t usage = b.add_raw_map_row(
        {1, static_cast<std::uint8_t>(map), 0, 0, 0, 0x10, 0x27, 0, 0});  // then page 10000
    const std::uint32_t free_map = b.add_map_row({});
    b.write_definition(b.definition_bytes(t, usage, free_map), def);
    BuiltTableReader r(b, def);
    ASSERT_TRUE(r.table);
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"1|kept|1"}));
}

// Three data pages of one table, the middle one replaced by `header` (its
// first bytes) or zeroed whole; the walk passes over it and reads the third.
TEST(DataPages, PagesThatAreNotDataArePassedOver) {
    struct Case {
        const char* label;
        std::vector<std::uint8_t> header;  // bytes 0..7 of the middle page
        bool zero_page;
        std::vector<std::string> rows;
    };
    const std::vector<std::string> all = {"0|r0|1", "1|r1|1", "2|r2|1"};
    const std::vector<std::string> outer = {"0|r0|1", "2|r2|1"};
    // Only a page whose first byte is 1, second byte is 1 and which lacks the "LVAL" marker counts
    // as data; each other header, or a zeroed page, loses the middle row while the third page is
    // still read.
    const Case cases[] = {
        {"data", {1, 1, 0, 0, 0, 0, 0, 0}, false, all},
        {"zeroed_page", {}, true, outer},
        {"index_page", {4, 1, 0, 0, 0, 0, 0, 0}, false, outer},
        {"wrong_second_byte", {1, 2, 0, 0, 0, 0, 0, 0}, false, outer},
        {"long_value_page", {1, 1, 0, 0, 'L', 'V', 'A', 'L'}, false, outer},
    };
    for (const Case& c : cases) {
        JetFileBuilder b(true);
        TableSpec t = id_name_table(true);
        const int def = b.add_page();
        std::vector<int> pages;
        for (int i = 0; i < 3; ++i) {
            pages.push_back(b.add_data_page(def));
            b.add_row(pages.back(),
                      b.make_row(t, id_name_row(true, i, "r" + std::to_string(i), true)));
        }
        if (c.zero_page)
            b.page(pages[1]).assign(b.page_size(), 0);
        else
            b.put_bytes(pages[1], 0, c.header);
        b.add_table_def(t, pages, def);
        BuiltTableReader r(b, def);
        EXPECT_EQ(r.rows(), c.rows) << c.label;
    }
}

// A table whose map leads to no data page although its definition claims
// rows: its pages are those recording its definition page as owner.
class OwnerFallback : public ::testing::TestWithParam<bool> {};

TEST_P(OwnerFallback, FindsTheTablesOwnPagesWhenTheMapLeadsNowhere) {
    const bool jet4 = GetParam();
    JetFileBuilder b(jet4);
    TableSpec t = id_name_table(jet4);
    // The foreign data page records the other definition as owner and the zeroed page records
    // none, so an owner search must pass over both and return only mine1 and mine2, in page order.
    const int def = b.add_page();
    const int other_def = b.add_page();
    const int mine1 = b.add_data_page(def);
    const int foreign = b.add_data_page(other_def);
    const int zeroed = b.add_page();
    const int mine2 = b.add_data_page(def);
    b.add_row(mine1, b.make_row(t, id_name_row(jet4, 1, "a", true)));
    b.add_row(foreign, b.make_row(t, id_name_row(jet4, 9, "other table", true)));
    b.add_row(mine2, b.make_row(t, id_name_row(jet4, 2, "b", false)));
    const std::vector<std::string> mine = {"1|a|1", "2|b|0"};
    const std::size_t row_count_offset = jet4 ? 16 : 12;

    struct Case {
        const char* label;
        std::vector<int> map_pages;  // what the (damaged) map names
        std::uint32_t row_count;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"map_names_nothing", {}, 2, mine},
        {"map_names_only_a_zeroed_page", {zeroed}, 2, mine},
        // An empty table keeps no rows of a table that had its definition page.
        {"definition_claims_no_rows", {}, 0, {}},
        // The map leads to a data page: no search by owner, whatever the map misses.
        {"map_leads_to_data", {mine2}, 2, {"2|b|0"}},
    };
    for (const Case& c : cases) {
        // The same builder is reused; each case rewrites the definition and then overwrites its
        // row count at the version's offset.
        b.add_table_def(t, c.map_pages, def);
        b.put_u32(def, row_count_offset, c.row_count);
        BuiltTableReader r(b, def);
        ASSERT_TRUE(r.table) << c.label;
        EXPECT_EQ(r.rows(), c.rows) << c.label;
    }
}

// The garbled map row has an unknown map type and so names no page, which leads the reader to
// search by owner and still find the row.
TEST(OwnerFallback, MapNamingNothingButAGarbledMapRowStillFindsRows) {
    JetFileBuilder b(true);
    TableSpec t = id_name_table(true);
    const int def = b.add_page();
    const int d = b.add_data_page(def);
    b.add_row(d, b.make_row(t, id_name_row(true, 5, "found", true)));
    // An unknown map type, as noise leaves it.
    const std::uint32_t usage = b.add_raw_map_row({0xA7, 0x13, 0xFF, 0x02});
    const std::uint32_t free_map = b.add_map_row({});
    b.write_definition(b.definition_bytes(t, usage, free_map), def);
    BuiltTableReader r(b, def);
    ASSERT_TRUE(r.table);
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"5|found|1"}));
}

TEST_P(OwnerFallback, AnUnreadableMapRowCostsTheMapNotTheTable) {
    const bool jet4 = GetParam();
    JetFileBuilder b(jet4);
    TableSpec t = id_name_table(jet4);
    const int def = b.add_page();
    const int d = b.add_data_page(def);
    b.add_row(d, b.make_row(t, id_name_row(jet4, 7, "kept", true)));
    const std::uint32_t free_map = b.add_map_row({});
    constexpr std::uint32_t kMissingPage = 9999;  // the map row lies past the end
    // 9999 << 8 names a map row on page 9999, past the end of the image, so the usage map cannot
    // be read at all.
    b.write_definition(b.definition_bytes(t, kMissingPage << 8, free_map), def);

    ReadContext state;
    auto file = jet_open_bytes(b.bytes(), state);
    const CatalogEntry entry{file, "T", 1, def};
    EXPECT_FALSE(read_table_def(entry)) << "the strict read refuses damaged maps";
    // The lenient read accepts the definition and flags the damaged map; the row is then found
    // through its owner, and read_columns and rewind_rows must come before next_row.
    auto table = read_table_def_keeping_damaged_maps(entry);
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->usage_map_damaged);
    ASSERT_TRUE(read_columns(*table));
    rewind_rows(*table);
    ASSERT_EQ(next_row(*table, state), 1);
    EXPECT_EQ(state.column_values[1].data, "kept");
    EXPECT_EQ(next_row(*table, state), 0);

    // A page that is no definition is not taken for one.
    b.page(def)[0] = 0x01;
    // Byte 0 set to 1 makes the definition page look like a data page, so even the lenient read
    // returns nothing.
    auto not_definition = jet_open_bytes(b.bytes(), state);
    EXPECT_FALSE(read_table_def_keeping_damaged_maps(CatalogEntry{not_definition, "T", 1, def}));
}

INSTANTIATE_TEST_SUITE_P(Versions, OwnerFallback, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "jet4" : "jet3"; });

// A caller's stop check that answers STOP_CODE once when armed.
struct StopOnce : ReadContext {
    // While unarmed the check returns 1 and lets reading go on; armed, it returns STOP_CODE once
    // and disarms itself, so the next call reads normally.
    bool armed = false;
    int checks = 0;
    int check_stop() override {
        ++checks;
        if (!armed) return 1;
        armed = false;
        return STOP_CODE;
    }
};

// next_row asks check_stop once per call before touching any row, so a stop leaves row_index at 1
// and the following call returns the second row; two calls, two checks.
TEST(NextRow, StopIsCheckedBeforeAnythingIsRead) {
    JetFileBuilder b(true);
    TableSpec t = id_name_table(true);
    const int def =
        b.add_table(t, {id_name_row(true, 1, "a", true), id_name_row(true, 2, "b", true)});
    StopOnce context;
    auto file = jet_open_bytes(b.bytes(), context);
    ASSERT_TRUE(file);
    auto table = read_table_def(CatalogEntry{file, "T", 1, def});
    ASSERT_TRUE(table && read_columns(*table));
    rewind_rows(*table);

    ASSERT_EQ(next_row(*table, context), 1);
    EXPECT_EQ(context.column_values[0].data, "1");
    context.armed = true;
    EXPECT_EQ(next_row(*table, context), STOP_CODE);
    EXPECT_EQ(table->row_index, 1) << "the cursor stays where it was";
    EXPECT_EQ(context.checks, 2);
    ASSERT_EQ(next_row(*table, context), 1);
    EXPECT_EQ(context.column_values[0].data, "2");
}

TEST(NextRow, ContinuesOnItsDataPageAfterOtherReads) {
    JetFileBuilder b(true);
    TableSpec t = id_name_table(true);
    const int def =
        b.add_table(t, {id_name_row(true, 1, "a", true), id_name_row(true, 2, "b", true)});
    BuiltTableReader r(b, def);
    ASSERT_EQ(next_row(*r.table, r.state), 1);
    // Loading page 0 replaces the file's current page, so next_row must bring back its own data
    // page rather than read rows from whichever page is loaded.
    load_page(*r.file, 0);  // another table or the catalog moved the file
    ASSERT_EQ(next_row(*r.table, r.state), 1);
    EXPECT_EQ(r.state.column_values[1].data, "b");
}

}  // namespace
}  // namespace tessaly::reader
