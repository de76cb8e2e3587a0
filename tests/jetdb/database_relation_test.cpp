// Relationships created through the engine: refusals, the rows and indexes
// Access stores for them, and referential integrity for later rows.
#include <gtest/gtest.h>

#include "jetdb/writer_fixture.h"
#include "support/corpus.h"
#include "support/oracles.h"

namespace tessaly::jetdb::test {
namespace {

using tessaly::test::mdbtools_export;
using tessaly::test::run_capture;
using tessaly::test::shell_quote;

// Adds one record; false when the engine refuses it.
bool record_stored(Database& db, const std::string& table, const RowTexts& row) {
    // Only an EngineError from update counts as a refusal. A failure while opening the recordset
    // or setting fields propagates and fails the test instead.
    Recordset rs(db);
    rs.open(-1, "SELECT * FROM [" + table + "]", 0);
    rs.add_new();
    tessaly::test::set_fields(rs, row);
    try {
        rs.update();
        return true;
    } catch (const EngineError&) {
        return false;
    }
}

// Builds keyed Customers and Orders tables plus unrelated tables. It tries relationships that must
// be refused and creates one enforced and one not-enforced relationship. It then checks integrity
// on new rows and compares the stored rows, catalog entries and mdb-schema output.
TEST(WriterRelations, EnforcedAndPlainRelationships) {
    ScratchDir dir;
    const auto file = dir.file("rel.mdb");
    {
        Database db(fixed_options());
        db.create(file, kLocale, 0);
        db.execute("CREATE TABLE [Customers]([CustomerID] LONG, [Name] TEXT(30));", 128);
        db.execute("ALTER TABLE [Customers] ADD PRIMARY KEY ([CustomerID]);", 128);
        db.execute("CREATE TABLE [Orders]([OrderID] LONG, [CustomerID] LONG, [Code] TEXT(5));",
                   128);
        db.execute("ALTER TABLE [Orders] ADD PRIMARY KEY ([OrderID]);", 128);
        db.execute("CREATE TABLE [Notes]([CustomerID] TEXT(10));", 128);
        add_rows(db, "Customers",
                 {{{"CustomerID", "1"}, {"Name", "One"}}, {{"CustomerID", "2"}, {"Name", "Two"}}});
        // Order 12 has no CustomerID; a null foreign value is allowed under the later enforced
        // relationship.
        add_rows(db, "Orders",
                 {{{"OrderID", "10"}, {"CustomerID", "1"}},
                  {{"OrderID", "11"}, {"CustomerID", "2"}},
                  {{"OrderID", "12"}}});  // no customer: allowed
        add_rows(db, "Notes", {{{"CustomerID", "77"}}});

        // The relationship name is streamed on failure so the refused case can be identified.
        const auto refused = [&](const char* name, const char* table, const char* foreign,
                                 std::int32_t attributes, const char* field,
                                 const char* foreign_field) {
            EXPECT_THROW(db.create_relation(name, table, foreign, attributes, field, foreign_field),
                         EngineError)
                << name;
        };
        // The name "R1" is reused because each of these attempts is refused and never claims it.
        refused("R1", "Missing", "Orders", 0, "CustomerID", "CustomerID");
        refused("R1", "Customers", "Orders", 0, "Missing", "CustomerID");
        refused("R1", "Customers", "Orders", 0, "CustomerID", "Code");        // LONG against TEXT
        // With the tables swapped, the referenced side is Orders.CustomerID, which has no unique
        // index.
        refused("R1", "Orders", "Customers", 0, "CustomerID", "CustomerID");  // no unique index
        refused("Bad.Name", "Customers", "Orders", 0, "CustomerID", "CustomerID");
        db.create_relation("CustomersOrders", "Customers", "Orders", kRelationCascadeUpdates,
                           "CustomerID", "CustomerID");
        // The name matches the stored one ignoring case, so it is refused even with different
        // attributes.
        refused("customersorders", "Customers", "Orders", kRelationNotEnforced, "CustomerID",
                "CustomerID");
        // A row that breaks an enforced relationship is refused; not enforced, it is kept.
        db.execute("CREATE TABLE [Visits]([CustomerID] LONG);", 128);
        // Visits already holds customer 99, which does not exist. An enforced relationship is
        // therefore refused, while a not-enforced one is accepted as the data stands.
        add_rows(db, "Visits", {{{"CustomerID", "99"}}});
        refused("CustomersVisits", "Customers", "Visits", 0, "CustomerID", "CustomerID");
        db.create_relation("CustomersVisits", "Customers", "Visits", kRelationNotEnforced,
                           "CustomerID", "CustomerID");

        // Under the enforced CustomersOrders relationship, customer 5 does not exist and the row
        // is refused. Customer 2 exists, so the same OrderID is then stored. That makes four
        // orders: 10, 11, 12 and 13.
        EXPECT_FALSE(record_stored(db, "Orders", {{"OrderID", "13"}, {"CustomerID", "5"}}));
        EXPECT_TRUE(record_stored(db, "Orders", {{"OrderID", "13"}, {"CustomerID", "2"}}));
        db.close();
    }
    expect_verified(file);
    if (!have_mdbtools()) GTEST_SKIP() << "mdbtools absent";

    const auto rels = mdbtools_export(file, "MSysRelationships");
    ASSERT_TRUE(rels);
    // Only two relationships exist; every refused attempt left no row, and Notes was never
    // related.
    ASSERT_EQ(rels->rows.size(), 2u);
    using Row = std::vector<std::optional<std::string>>;
    // The referencing table and column come first and the referenced ones after. The second field
    // is 256 here (cascade updates) and 2 for the not-enforced one below.
    EXPECT_EQ(rels->rows[0], (Row{"CustomersOrders", "256", "1", "0", "Orders", "CustomerID",
                                  "Customers", "CustomerID"}));
    EXPECT_EQ(rels->rows[1], (Row{"CustomersVisits", "2", "1", "0", "Visits", "CustomerID",
                                  "Customers", "CustomerID"}));
    const auto catalog = mdbtools_export(file, "MSysObjects");
    ASSERT_TRUE(catalog);
    int relationships = 0;
    for (const auto& row : catalog->rows)
        if (row[3] == "8") {
            ++relationships;
            EXPECT_EQ(row[1], "251658243");  // the Relationships container
        }
    EXPECT_EQ(relationships, 2);
    const auto orders = mdbtools_export(file, "Orders");
    ASSERT_TRUE(orders);
    // The refused order left no row behind: 10, 11, 12 and 13 remain.
    EXPECT_EQ(orders->rows.size(), 4u);

    std::string schema;
    // The postgres output lowercases column names, hence "customerid" in the expected text.
    run_capture(
        "mdb-schema --indexes --relations " + shell_quote(file.string()) + " postgres 2>/dev/null",
        schema);
    EXPECT_NE(schema.find("FOREIGN KEY (\"customerid\") REFERENCES \"Customers\"(\"customerid\") "
                          "ON UPDATE CASCADE"),
              std::string::npos)
        << schema;
}

}  // namespace
}  // namespace tessaly::jetdb::test

namespace tessaly::jetdb::test {
namespace {

using Names = std::vector<std::string>;

TEST(WriterRelations, SeveralFieldPairsAndTypesThatDifferWhereNotEnforced) {
    ScratchDir dir;
    const auto file = dir.file("pairs.mdb");
    {
        Database db(fixed_options());
        db.create(file, kLocale, 0);
        db.execute("CREATE TABLE [Parts]([A] LONG, [B] TEXT(5), [S] SHORT);", 128);
        // The primary key orders B before A; the relationship below names them A, B.
        db.execute("CREATE UNIQUE INDEX [PK] ON [Parts]([B], [A]) WITH PRIMARY;", 128);
        db.execute("CREATE TABLE [Lines]([PA] LONG, [PB] TEXT(5), [PS] LONG);", 128);
        add_rows(db, "Parts", {{{"A", "1"}, {"B", "x"}}, {{"A", "2"}, {"B", "y"}}});
        // Lines row PA 9 has no PB and no matching part; it is already present when the
        // relationships are created.
        add_rows(db, "Lines", {{{"PA", "1"}, {"PB", "x"}}, {{"PA", "9"}}});
        // Enforced, the types must match pair by pair; not enforced, they may differ.
        EXPECT_THROW(db.create_relation("Bad", "Parts", "Lines", 0, Names{"S"}, Names{"PS"}),
                     EngineError);
        db.create_relation("Loose", "Parts", "Lines", kRelationNotEnforced, Names{"S"},
                           Names{"PS"});
        // Two fields on one side against one on the other are refused, whatever the types.
        EXPECT_THROW(db.create_relation("Odd", "Parts", "Lines", 0, Names{"A", "B"}, Names{"PA"}),
                     EngineError);
        // Two pairs, in another order than the primary key's.
        db.create_relation("PartsLines", "Parts", "Lines", 0, Names{"A", "B"}, Names{"PA", "PB"});
        // Parts 2 and x each exist, but no part has both, so the pair is checked together rather
        // than field by field.
        EXPECT_FALSE(record_stored(db, "Lines", {{"PA", "2"}, {"PB", "x"}}));  // no part (2, x)
        EXPECT_TRUE(record_stored(db, "Lines", {{"PA", "2"}, {"PB", "y"}}));
        db.close();
    }
    expect_verified(file);
    if (!have_mdbtools()) GTEST_SKIP() << "mdbtools absent";
    const auto rels = mdbtools_export(file, "MSysRelationships");
    ASSERT_TRUE(rels);
    using Row = std::vector<std::optional<std::string>>;
    // A relationship stores one row per field pair: the third field is the pair count and the
    // fourth numbers the pair from 0.
    EXPECT_EQ(rels->rows,
              (std::vector<Row>{{"Loose", "2", "1", "0", "Lines", "PS", "Parts", "S"},
                                {"PartsLines", "0", "2", "0", "Lines", "PA", "Parts", "A"},
                                {"PartsLines", "0", "2", "1", "Lines", "PB", "Parts", "B"}}));
}

}  // namespace
}  // namespace tessaly::jetdb::test
