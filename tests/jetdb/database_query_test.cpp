// Saved queries stored through QueryDef: catalog rows, MSysQueries rows,
// refusals, and what independent readers make of them.
#include <gtest/gtest.h>

#include <map>

#include "jetdb/sql/query_sql.h"
#include "jetdb/writer_fixture.h"
#include "reader/catalog.h"
#include "reader/row_reader.h"
#include "reader/table_def.h"
#include "support/corpus.h"
#include "support/oracles.h"

namespace tessaly::jetdb::test {
namespace {

using tessaly::test::mdbtools_export;
using tessaly::test::run_capture;
using tessaly::test::shell_quote;

// One database takes three queries written as SQL and one with no text. Then names and texts the
// engine must refuse are tried. The saved file is checked by the verifier, and, when mdbtools is
// installed, its exported catalog, MSysQueries rows and rebuilt SQL are checked too.
TEST(WriterQueries, StoredAsAccessStoresThemAndRefusedAsJetRefuses) {
    ScratchDir dir;
    const auto file = dir.file("queries.mdb");
    const std::vector<std::pair<std::string, std::string>> queries = {
        {"Big A", "SELECT A, B AS X FROM T WHERE A > 1 ORDER BY B DESC;"},
        {"Everything", "SELECT DISTINCT T.* FROM T;"},
        {"Cleanup", "DELETE FROM T WHERE A IS NULL;"},
    };
    {
        Database db(fixed_options());
        db.create(file, kLocale, 0);
        db.execute("CREATE TABLE [T]([A] LONG, [B] TEXT(20));", 128);
        QueryDef q(db);
        // A fresh QueryDef has nothing open, so append has nothing to store and throws.
        EXPECT_FALSE(q.is_open());
        EXPECT_THROW(q.append(), EngineError);
        // Each create opens a new definition and append stores it. close ends it so the next
        // create starts from nothing.
        for (const auto& [name, sql] : queries) {
            q.create(name, sql);
            EXPECT_TRUE(q.is_open());
            q.append();
            q.close();
        }
        // Only a UTF-16 name is given here; the query is still stored, as the count of four at the
        // catalog check shows.
        q.create(u"Nothing");  // no SQL text: an empty select
        q.append();
        // A second append of the same open query is refused rather than storing a duplicate.
        EXPECT_THROW(q.append(), EngineError);  // already stored
        q.close();
        // These run after "Big A" is stored, so a name that differs only in case collides with it.
        EXPECT_THROW(q.create("big a", "SELECT * FROM T"), EngineError);  // names ignore case
        EXPECT_THROW(q.create("T", "SELECT * FROM T"), EngineError);      // a table's name
        EXPECT_THROW(q.create("Bad", "SELECT;"), EngineError);
        EXPECT_THROW(q.create("Bad", "SELECT [A FROM T"), EngineError);
        EXPECT_THROW(q.create("Bad.Name", "SELECT * FROM T"), EngineError);
        // The clash holds in both directions: a query cannot take a table's name, and a table
        // cannot take a query's name.
        EXPECT_THROW(db.execute("CREATE TABLE [Everything]([X] LONG);", 128), EngineError);
        // A query begun but never appended is not stored.
        q.create("Dropped", "SELECT * FROM T");
        q.close();
        db.close();
        // Closing the database also leaves the QueryDef closed.
        EXPECT_FALSE(q.is_open());
    }
    // The verifier runs before the mdbtools check, so the file is checked structurally even where
    // mdbtools is missing.
    expect_verified(file);
    if (!have_mdbtools()) GTEST_SKIP() << "mdbtools absent";

    const auto catalog = mdbtools_export(file, "MSysObjects");
    ASSERT_TRUE(catalog);
    std::map<std::string, std::pair<std::string, std::string>> ids;  // name -> (Id, Flags)
    for (const auto& row : catalog->rows)
        if (row[3] == "5") ids[*row[2]] = {*row[0], *row[7]};
    // Four entries: the three SQL queries plus "Nothing". "Dropped" was never appended, so it is
    // absent.
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids["Big A"].second, "0");     // select
    EXPECT_EQ(ids["Cleanup"].second, "32");  // delete
    EXPECT_FALSE(ids.count("Dropped"));

    // MSysQueries holds exactly the parser's rows under each query's Id.
    const auto stored = mdbtools_export(file, "MSysQueries");
    ASSERT_TRUE(stored);
    for (const auto& [name, sql] : queries) {
        std::vector<std::string> expected, got;
        // The expected rows come from parsing the same text again, each joined as
        // attribute|name1|expression|flag with "" for a missing part.
        for (const QueryRow& r : parse_query_sql(sql))
            expected.push_back(std::to_string(r.attribute) + "|" + r.name1.value_or("") + "|" +
                               r.expression.value_or("") + "|" +
                               (r.flag ? std::to_string(*r.flag) : ""));
        // Stored rows are matched by the query's Id and joined in the same shape. The vectors are
        // compared in order, so export order must match parser order.
        for (const auto& row : stored->rows)
            if (row[0] == ids[name].first)
                got.push_back(*row[1] + "|" + row[3].value_or("") + "|" + row[5].value_or("") +
                              "|" + row[6].value_or(""));
        EXPECT_EQ(got, expected) << name;
    }
    std::string text;
    // mdb-queries rebuilds SQL from the stored rows alone. The expected text carries no alias and
    // spells DESC as DESCENDING, so the rows are read by an independent reader rather than echoed
    // back.
    run_capture("mdb-queries " + shell_quote(file.string()) + " 'Big A' 2>/dev/null", text);
    EXPECT_NE(text.find("SELECT A,B FROM [T] WHERE A > 1 ORDER BY B DESCENDING"), std::string::npos)
        << text;
}

}  // namespace
}  // namespace tessaly::jetdb::test

namespace tessaly::jetdb::test {
namespace {

// The Order column of a query's rows: (ObjectId, Attribute, Order) is the
// table's primary key, so every row has one, numbered per attribute.
TEST(WriterQueries, RowsAreNumberedPerAttributeOrKeepTheirOwnOrder) {
    ScratchDir dir;
    const auto file = dir.file("order.mdb");
    {
        Database db(fixed_options());
        db.create(file, kLocale, 0);
        db.execute("CREATE TABLE [T]([A] LONG, [B] LONG);", 128);
        QueryDef from_text(db);
        from_text.create("ByText", "SELECT A, B FROM T;");
        from_text.append();
        // These are hand-built rows. The kind row has no Order, so the writer must number it. The
        // column row brings its own Order, whose last byte is 7.
        QueryRow kind, column;
        kind.attribute = 1;
        kind.flag = 4;  // an update query
        column.attribute = 6;
        column.expression = "A";
        column.order = std::string("\0\0\0\x07", 4);
        QueryDef from_rows(db);
        const std::string blob("MR2\0\x06\0\0\0\x80\0", 10);
        // This overload stores the given rows, flags and properties blob as they are, instead of
        // parsing SQL; the blob is read back byte for byte below.
        from_rows.create("ByRows", {kind, column}, 48, blob);
        from_rows.append();
        db.close();
    }
    expect_verified(file);
    const auto back = read_back(file);
    ASSERT_TRUE(back->file);
    reader::ReadContext& context = back->context;
    const reader::CatalogObject* q = back->object("ByRows");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->flags, 48u);
    EXPECT_EQ(q->properties, std::string("MR2\0\x06\0\0\0\x80\0", 10));
    // MSysQueries is read with the project's own reader, so this part runs without mdbtools.
    auto def = reader::read_table_def({back->file, "MSysQueries", 1, 4});
    ASSERT_TRUE(def && reader::read_columns(*def));
    // Column positions are looked up by name rather than assumed.
    std::size_t attribute = 0, order = 0;
    for (std::size_t i = 0; i < def->columns.size(); ++i) {
        if (def->columns[i].name == "Attribute") attribute = i;
        if (def->columns[i].name == "Order") order = i;
    }
    reader::rewind_rows(*def);
    std::vector<std::string> rows;
    // next_row returns 1 while a row was read; any other result ends the loop.
    while (reader::next_row(*def, context) == 1) {
        const auto& v = context.column_values;
        ASSERT_FALSE(v[order].null);
        // Only the last byte of Order is compared, which is enough for the small numbers involved
        // (1, 2, 7).
        rows.push_back(v[attribute].data + ":" +
                       std::to_string(static_cast<unsigned char>(v[order].data.back())));
    }
    // ByText: start, end, kind, options... two columns numbered 1 and 2;
    // ByRows: its kind row numbered 1, its column row keeping 7.
    EXPECT_NE(std::find(rows.begin(), rows.end(), "6:2"), rows.end());
    // ByRows was appended last, so this assumes rows come back in insertion order: its kind row
    // numbered 1, its column row keeping 7.
    EXPECT_EQ(std::vector<std::string>(rows.end() - 2, rows.end()),
              (std::vector<std::string>{"1:1", "6:7"}));
}

}  // namespace
}  // namespace tessaly::jetdb::test
