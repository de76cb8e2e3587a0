// Schema statements: column types, keys and indexes whole with their
// fallbacks, attributes, and the order in which everything runs.
#include "rebuild/schema_rebuild.h"

#include <gtest/gtest.h>

#include "support/recording_destination.h"

namespace tessaly::rebuild {
namespace {

using Strings = std::vector<std::string>;

// One source column for make_table: type is the raw ColumnType number, and flags and ext_flags are
// copied as given.
struct Col {
    const char* name;
    std::int32_t type;
    std::int32_t size;
    std::int32_t precision = 0;
    std::int32_t scale = 0;
    std::uint8_t flags = 0;
    std::uint8_t ext_flags = 0;
};

// One source index for make_table. A key of 9 names no column of kExample's four.
struct Index {
    std::uint8_t type;
    std::vector<std::int32_t> keys;  // column numbers + 1
    std::string name = "Idx";
    std::uint8_t flags = 0;
    std::vector<bool> descending = {};
};

// Column numbers follow list position, starting at 0, and is_fixed is derived from the fixed flag.
// descending is resized to the key count, so a shorter or empty list is padded with false.
reader::TableDef make_table(const std::vector<Col>& cols, const std::vector<Index>& indexes) {
    reader::TableDef t;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        reader::ColumnDef c;
        c.name = cols[i].name;
        c.type = static_cast<format::ColumnType>(cols[i].type);
        c.size = cols[i].size;
        c.precision = cols[i].precision;
        c.scale = cols[i].scale;
        c.flags = cols[i].flags;
        c.ext_flags = cols[i].ext_flags;
        c.is_fixed = (c.flags & format::kColumnFlagFixed) != 0;
        c.number = static_cast<std::int32_t>(i);
        t.columns.push_back(c);
    }
    t.column_count = static_cast<std::int32_t>(cols.size());
    for (const Index& x : indexes) {
        reader::IndexDef d;
        d.type = x.type;
        d.keys = x.keys;
        d.name = x.name;
        d.flags = x.flags;
        d.descending = x.descending;
        d.descending.resize(d.keys.size());
        t.indexes.push_back(d);
    }
    return t;
}

// A long, B text(100 bytes), C date, D memo.
const std::vector<Col> kExample = {{"A", 4, 4}, {"B", 10, 100}, {"C", 8, 8}, {"D", 12, 0}};

// The first mapped column goes into CREATE TABLE and each later one gets its own ALTER TABLE ...
// ADD. Types 13 and 99 give no statement, so "a" opens the table. Type 16 becomes DOUBLE without a
// precision and DECIMAL(28, 4) with one. Type 9 of size 0 becomes BINARY(255). The 0x07 flags turn
// a long into COUNTER, and 100 bytes of Jet 4 text become TEXT(50).
TEST(ColumnStatements, EveryMappedTypeInColumnOrder) {
    const std::vector<Col> cols = {
        {"x", 13, 4},   {"a", 1, 0},   {"b", 2, 1},    {"c", 3, 2},   {"d", 5, 8},
        {"e", 6, 4},    {"f", 7, 8},   {"g", 11, 0},   {"h", 16, 17}, {"i", 16, 17, 28, 4},
        {"bin", 9, 16}, {"big", 9, 0}, {"id", 15, 16}, {"n", 4, 4},   {"auto", 4, 4, 0, 0, 0x07},
        {"t", 10, 100}, {"w", 99, 4}};
    EXPECT_EQ(
        column_statements("T", make_table(cols, {}), true),
        (Strings{"CREATE TABLE [T]([a] BIT);", "ALTER TABLE [T] ADD [b] BYTE;",
                 "ALTER TABLE [T] ADD [c] INT;", "ALTER TABLE [T] ADD [d] CURRENCY;",
                 "ALTER TABLE [T] ADD [e] SINGLE;", "ALTER TABLE [T] ADD [f] DOUBLE;",
                 "ALTER TABLE [T] ADD [g] OLEOBJECT;", "ALTER TABLE [T] ADD [h] DOUBLE;",
                 "ALTER TABLE [T] ADD [i] DECIMAL(28, 4);", "ALTER TABLE [T] ADD [bin] BINARY(16);",
                 "ALTER TABLE [T] ADD [big] BINARY(255);", "ALTER TABLE [T] ADD [id] GUID;",
                 "ALTER TABLE [T] ADD [n] LONG;", "ALTER TABLE [T] ADD [auto] COUNTER;",
                 "ALTER TABLE [T] ADD [t] TEXT(50);"}));
    // A Jet 3 text size is in characters already; names are not escaped.
    EXPECT_EQ(column_statements("T", make_table({{"t", 10, 100}, {"a]b", 4, 4}}, {}), false),
              (Strings{"CREATE TABLE [T]([t] TEXT(100));", "ALTER TABLE [T] ADD [a]b] LONG;"}));
}

// A named case: the source indexes over kExample and the statement and fallback list expected for
// each.
struct IndexCase {
    const char* label;
    std::vector<Index> indexes;
    std::vector<IndexStatements> statements;
};

class IndexStatementsTest : public ::testing::TestWithParam<IndexCase> {};

// Each generated index must match both its statement and its whole fallback list, in order.
TEST_P(IndexStatementsTest, KeepNameColumnsDirectionAndOptions) {
    const IndexCase& c = GetParam();
    const auto got = index_statements("T", make_table(kExample, c.indexes));
    ASSERT_EQ(got.size(), c.statements.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].statement, c.statements[i].statement);
        EXPECT_EQ(got[i].fallback, c.statements[i].fallback);
    }
}

// Type 1 is a primary key. Its fallback is ADD Constraint [PK_T] for several columns and a plain
// ADD PRIMARY KEY for one. Other indexes fall back to one MyIndexN per column, where N is the
// column number. Fallbacks drop DESC and the options. A key naming no column, or an empty name,
// leaves only the fallback, and the fallback stops at the lost key, so B after key 9 is dropped.
// Type 2, type 7 and keyless entries give nothing at all.
INSTANTIATE_TEST_SUITE_P(
    Indexes, IndexStatementsTest,
    ::testing::Values(
        IndexCase{"two_column_primary_key_with_a_descending_column",
                  {{1, {1, 2}, "PrimaryKey", 0x89, {false, true}}},
                  {{"CREATE UNIQUE INDEX [PrimaryKey] ON [T]([A], [B] DESC) WITH PRIMARY;",
                    {"ALTER TABLE [T] ADD Constraint [PK_T] PRIMARY KEY ([A], [B]);"}}}},
        IndexCase{"one_column_primary_key",
                  {{1, {1}, "PK"}},
                  {{"CREATE UNIQUE INDEX [PK] ON [T]([A]) WITH PRIMARY;",
                    {"ALTER TABLE [T] ADD PRIMARY KEY ([A]);"}}}},
        IndexCase{"unique_required_index_over_two_columns",
                  {{0, {3, 2}, "Both", 0x09}},
                  {{"CREATE UNIQUE INDEX [Both] ON [T]([C], [B]) WITH DISALLOW NULL;",
                    {"CREATE INDEX MyIndex2 ON [T]([C])", "CREATE INDEX MyIndex1 ON [T]([B])"}}}},
        IndexCase{"ignore_nulls",
                  {{0, {4}, "Memo", 0x02}},
                  {{"CREATE INDEX [Memo] ON [T]([D]) WITH IGNORE NULL;",
                    {"CREATE INDEX MyIndex3 ON [T]([D])"}}}},
        // A key that names no column: only the fallback, over the keys before it.
        IndexCase{"lost_key_column",
                  {{0, {1, 9, 2}, "Lost"}},
                  {{"", {"CREATE INDEX MyIndex0 ON [T]([A])"}}}},
        IndexCase{"foreign_keys_and_keyless_entries_are_left_out",
                  {{2, {}, "Rel"}, {0, {9}, "Gone"}, {7, {1}, "Odd"}, {0, {}, "Empty"}},
                  {}},
        IndexCase{"unnamed", {{0, {1}, ""}}, {{"", {"CREATE INDEX MyIndex0 ON [T]([A])"}}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RebuildSchema, RunsEveryStatementAloneAndFallsBackForARefusedIndex) {
    test::RecordingDestination dest;
    // Refuses any statement that names column B or index Bad, including ALTER TABLE ... ADD [B],
    // the OnB index and its MyIndex1 fallback. Refused statements still appear in dest.statements.
    dest.refuse_statement = [](const std::string& s) {
        return s.find("[B]") != std::string::npos || s.find("[Bad]") != std::string::npos;
    };
    const reader::TableDef table =
        make_table(kExample, {{1, {1}, "PK"}, {0, {3, 1}, "Bad"}, {0, {2}, "OnB"}});
    rebuild_schema(dest.bundle()->destDatabase, "T", table, true);
    // The refused Bad index is followed by its per-column fallbacks in key order (C, then A). The
    // refused OnB is followed by MyIndex1, which is refused too. Every statement is run on its
    // own.
    EXPECT_EQ(dest.statements,
              (Strings{"CREATE TABLE [T]([A] LONG);", "ALTER TABLE [T] ADD [B] TEXT(50);",
                       "ALTER TABLE [T] ADD [C] DATE;", "ALTER TABLE [T] ADD [D] MEMO;",
                       "CREATE UNIQUE INDEX [PK] ON [T]([A]) WITH PRIMARY;",
                       "CREATE INDEX [Bad] ON [T]([C], [A]);", "CREATE INDEX MyIndex2 ON [T]([C])",
                       "CREATE INDEX MyIndex0 ON [T]([A])", "CREATE INDEX [OnB] ON [T]([B]);",
                       "CREATE INDEX MyIndex1 ON [T]([B])"}));
    for (const auto& call : dest.calls)
        if (call.op == "execute") {
            // Every execute carries the same second argument, 128.
            EXPECT_EQ(call.args.at(1), "128");
        }
    // Without a database nothing runs and nothing fails.
    rebuild_schema(nullptr, "T", table, true);
}

}  // namespace
}  // namespace tessaly::rebuild

namespace tessaly::rebuild {
namespace {

// Attribute calls are made only for some columns. Id, Zip and Guid get none under Jet 4. Raw gets
// one even though its ALTER TABLE was refused. The table attributes come from the trailing
// argument.
TEST(RebuildSchema, ColumnAndTableAttributesFollowTheSource) {
    // AutoNumber, compressed and plain text, fixed-length text, a hyperlink
    // memo, a replication-id AutoNumber and a plain GUID.
    const std::vector<Col> cols = {{"Id", 4, 4, 0, 0, 0x07, 0},    {"Zip", 10, 20, 0, 0, 0x02, 1},
                                   {"Raw", 10, 20, 0, 0, 0x02, 0}, {"Flag", 10, 2, 0, 0, 0x03, 0},
                                   {"Link", 12, 0, 0, 0, 0x82, 1}, {"Rep", 15, 16, 0, 0, 0x43, 0},
                                   {"Guid", 15, 16, 0, 0, 0x03, 0}};
    const reader::TableDef table = make_table(cols, {});
    test::RecordingDestination dest;
    dest.refuse_statement = [](const std::string& s) {
        return s.find("[Raw]") != std::string::npos;
    };
    rebuild_schema(dest.bundle()->destDatabase, "T", table, true, {0x8, std::string("MR2\0", 4)});
    EXPECT_EQ(dest.statements.front(), "CREATE TABLE [T]([Id] COUNTER);");
    EXPECT_EQ(dest.calls_of("set_field_attributes"),
              (Strings{"T|Raw|uncompressed", "T|Flag|uncompressed fixed_length",
                       "T|Link|compressed hyperlink", "T|Rep|compressed guid_autonumber"}));
    EXPECT_EQ(dest.calls_of("set_table_attributes"), (Strings{"T|8|4"}));
    // A Jet 3 source has no compression flag: its texts are compressed.
    test::RecordingDestination jet3;
    // Without the Jet 4 flag Raw gets no call, Flag turns compressed, and no table attributes are
    // set.
    rebuild_schema(jet3.bundle()->destDatabase, "T", table, false);
    EXPECT_EQ(jet3.calls_of("set_field_attributes"),
              (Strings{"T|Flag|compressed fixed_length", "T|Link|compressed hyperlink",
                       "T|Rep|compressed guid_autonumber"}));
    EXPECT_TRUE(jet3.calls_of("set_table_attributes").empty());
}

}  // namespace
}  // namespace tessaly::rebuild
