// Files written by the destination engine, read back by independent readers
// (mdbtools and mdb-reader). Each test skips when its oracle is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "jetdb/writer_fixture.h"
#include "support/corpus.h"
#include "support/oracles.h"
#include "support/temp_env.h"

namespace tessaly::jetdb::test {
namespace {

using tessaly::test::CsvTable;
using tessaly::test::have_mdb_reader;
using tessaly::test::mdb_reader_export;
using tessaly::test::mdb_reader_tables;
using tessaly::test::mdbtools_export;
using tessaly::test::mdbtools_tables;
using tessaly::test::run_capture;
using tessaly::test::shell_quote;

using Opt = std::optional<std::string>;

// mdbtools writes a zero-length text like a null: an unquoted empty field.
std::vector<Opt> as_mdbtools_shows(std::vector<Opt> texts) {
    // Works on its own copy of the list. Each present but empty text becomes null, and every other
    // entry stays as it is, so {"", "a", null} becomes {null, "a", null}. Expected lists can then
    // be compared with mdbtools output directly.
    for (Opt& t : texts)
        if (t && t->empty()) t.reset();
    return texts;
}

std::string mdb_ver(const std::filesystem::path& file) {
    std::string out;
    // Standard error is merged into the captured text. If mdb-ver rejects the file, its message
    // lands in `out` and fails the "JET4" comparison instead of leaving an empty string.
    run_capture("mdb-ver " + shell_quote(file.string()) + " 2>&1", out);
    // Strips every trailing newline and carriage return, so an output of "JET4\r\n" compares equal
    // to "JET4".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::string mdb_schema(const std::filesystem::path& file) {
    std::string out;
    // Standard error is discarded, so only schema text is searched and warnings cannot create or
    // hide a match.
    run_capture("mdb-schema " + shell_quote(file.string()) + " 2>/dev/null", out);
    return out;
}

TEST(WriterOracles, EmptyDatabaseIsJet4WithNoUserTables) {
    ScratchDir dir;
    const auto file = dir.file("empty.mdb");
    // No DDL at all, so the file holds only what `create` writes.
    build_database(file, {});
    if (have_mdbtools()) {
        EXPECT_EQ(mdb_ver(file), "JET4");
        EXPECT_EQ(mdbtools_tables(file), std::vector<std::string>{});
        std::string out;
        // The -S flag adds system tables and -1 prints one name per line. The file must hold
        // exactly these four catalog tables, in this order.
        run_capture("mdb-tables -S -1 " + shell_quote(file.string()), out);
        EXPECT_EQ(out, "MSysObjects\nMSysACEs\nMSysQueries\nMSysRelationships\n");
    }
    if (have_mdb_reader()) {
        EXPECT_EQ(mdb_reader_tables(file), std::vector<std::string>{});
    }
}

// One column of every type: the DDL, two values, and what each oracle shows.
struct TypeCase {
    // Text spliced into "ALTER TABLE ... ADD", such as "TEXT(10)" or "DECIMAL(10,2)".
    const char* ddl_type;
    // Text passed to set_field_value for the first row.
    Opt value;
    // What mdbtools prints for the stored value. Null here means the mdbtools column is not
    // compared at all, as in the GUID case.
    Opt mdbtools;
    // What mdb-reader prints. This is always compared when mdb-reader is present.
    Opt mdb_reader;
    const char* schema;  // how mdb-schema names the type
};

const TypeCase kTypeCases[] = {
    {"BIT", "True", "1", "1", "Boolean"},
    {"BIT", "No", "0", "0", "Boolean"},
    {"BYTE", "200", "200", "200", "Byte"},
    {"INT", "-123", "-123", "-123", "Integer"},
    {"SMALLINT", "32767", "32767", "32767", "Integer"},
    {"LONG", "-2147483648", "-2147483648", "-2147483648", "Long Integer"},
    {"INTEGER", "123456789", "123456789", "123456789", "Long Integer"},
    {"CURRENCY", "1234.5678", "1234.5678", "1234.5678", "Currency"},
    {"SINGLE", "1.5", "1.5", "1.5", "Single"},
    {"DOUBLE", "-3.25e10", "-32500000000", "-32500000000", "Double"},
    {"DATE", "01/02/2000 06:00:00 PM", "01/02/2000 18:00:00", "2000-01-02T18:00:00.000Z",
     "DateTime"},
    {"DATETIME", "2021-03-04", "03/04/2021 00:00:00", "2021-03-04T00:00:00.000Z", "DateTime"},
    {"TEXT(10)", "abc", "abc", "abc", "Text (10)"},
    {"TEXT", "Ελληνικά 中文", "Ελληνικά 中文", "Ελληνικά 中文", "Text (255)"},
    {"MEMO", "memo text", "memo text", "memo text", "Memo/Hyperlink"},
    {"LONGTEXT", "Ünïcödé mémo", "Ünïcödé mémo", "Ünïcödé mémo", "Memo/Hyperlink"},
    // Text assigned to binary fields is stored as its UTF-16LE bytes.
    {"OLEOBJECT", "OLE", "4F004C004500", "4f004c004500", "OLE"},
    {"LONGBINARY", "xy", "78007900", "78007900", "OLE"},
    {"BINARY(8)", "\u1234\u5678", "34127856", "34127856", "Binary"},
    {"GUID", "{12345678-9ABC-DEF0-1234-56789ABCDEF0}", std::nullopt,
     "12345678-9abc-def0-1234-56789abcdef0", "Replication ID"},
    {"DECIMAL(10,2)", "-12.34", "-12.34", "-12.34", "Numeric (10, 2)"},
};

TEST(WriterOracles, EveryColumnTypeReadsBack) {
    ScratchDir dir;
    const auto file = dir.file("types.mdb");
    // Column Vi holds case i; a second row leaves every field unset.
    std::vector<std::string> ddl{"CREATE TABLE [T]([Id] LONG);"};
    // Only the first row sets values; every Vi field is appended after Id.
    RowTexts row{{"Id", "1"}};
    for (std::size_t i = 0; i < std::size(kTypeCases); ++i) {
        const std::string name = "V" + std::to_string(i);
        ddl.push_back("ALTER TABLE [T] ADD [" + name + "] " + kTypeCases[i].ddl_type + ";");
        row.push_back({name, kTypeCases[i].value});
    }
    // The second row sets only Id=2, so each Vi field in it is left unset.
    build_database(file, ddl, "T", {row, {{"Id", "2"}}});

    // Schema and exports are fetched once, outside the loop. A missing oracle yields an empty
    // string or nullopt that the loop never reads.
    const std::string schema = have_mdbtools() ? mdb_schema(file) : "";
    const auto by_mdbtools = have_mdbtools() ? mdbtools_export(file, "T") : std::nullopt;
    const auto by_mdb_reader = have_mdb_reader() ? mdb_reader_export(file, "T") : std::nullopt;
    for (std::size_t i = 0; i < std::size(kTypeCases); ++i) {
        const TypeCase& c = kTypeCases[i];
        const std::string name = "V" + std::to_string(i);
        // The trace names the failing type and value, because all cases share one test.
        SCOPED_TRACE(std::string(c.ddl_type) + " " + *c.value);
        // Booleans are never null: the unset field reads as false.
        const Opt unset = std::string(c.ddl_type) == "BIT" ? Opt("0") : std::nullopt;
        if (have_mdbtools()) {
            // mdb-schema prints a bracketed name, three tabs, then the type. For case 0 this
            // searches for "\t[V0]\t\t\tBoolean".
            EXPECT_NE(schema.find("\t[" + name + "]\t\t\t" + c.schema), std::string::npos);
            ASSERT_TRUE(by_mdbtools);
            // The GUID case has no mdbtools expectation and is skipped here, though its schema
            // type is still checked.
            if (c.mdbtools) {
                EXPECT_EQ(column_of(*by_mdbtools, name), (std::vector<Opt>{c.mdbtools, unset}));
            }
        }
        if (have_mdb_reader()) {
            ASSERT_TRUE(by_mdb_reader);
            EXPECT_EQ(column_of(*by_mdb_reader, name), (std::vector<Opt>{c.mdb_reader, unset}));
        }
    }
}

// The recovery loop: the reader renders a value as text, the writer stores
// that text, and the reader renders the stored value as the same text.
TEST(WriterOracles, OwnReaderRendersStoredTextsUnchanged) {
    ScratchDir dir;
    const auto file = dir.file("roundtrip.mdb");
    // Each text must already be in the exact form the reader renders, because the comparison below
    // is string equality. That includes the trailing space in "02/03/2001 " and the zero-padded
    // decimals.
    const std::vector<std::pair<const char*, std::vector<std::string>>> columns = {
        {"BIT", {"1", "0"}},
        {"BYTE", {"0", "255"}},
        {"SMALLINT", {"-32768", "32767"}},
        {"LONG", {"-2147483648", "2147483647"}},
        {"CURRENCY", {"1234.5678", "-0.0001"}},
        {"SINGLE", {"1.5", "-0.25"}},
        {"DOUBLE", {"3.25", "-1234567.125"}},
        {"DATE", {"01/02/2000 06:00:00 PM", "02/03/2001 "}},
        {"TEXT(20)", {"plain", "Ünïcödé façade"}},
        {"MEMO", {"a memo", "Привет, мир"}},
        {"DECIMAL(12,2)", {"-0000000012.34", "0000001234.50"}},
    };
    std::vector<std::string> ddl{"CREATE TABLE [R]([Id] LONG);"};
    // Two rows: row r receives the r-th text of every column. Id is never set.
    std::vector<RowTexts> rows(2);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::string name = "C" + std::to_string(c);
        ddl.push_back("ALTER TABLE [R] ADD [" + name + "] " + columns[c].first + ";");
        for (std::size_t r = 0; r < rows.size(); ++r)
            rows[r].push_back({name, columns[c].second[r]});
    }
    // All columns are added by ALTER after the table exists, so they follow Id in order.
    build_database(file, ddl, "R", rows);
    const auto t = own_reader_export(file, "R");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows.size(), rows.size());
    // Column 0 of the export is Id, so column Cc is read at index c + 1. The check also relies on
    // rows coming back in insertion order.
    for (std::size_t c = 0; c < columns.size(); ++c)
        for (std::size_t r = 0; r < rows.size(); ++r)
            EXPECT_EQ(t->rows[r][c + 1], columns[c].second[r]) << columns[c].first;
}

TEST(WriterOracles, TablesOfZeroOneAndManyRows) {
    ScratchDir dir;
    const auto file = dir.file("counts.mdb");
    // Large enough that the Many table spans many data pages.
    constexpr int kMany = 100000;
    {
        Database db(fixed_options());
        db.create(file, kLocale, 0);
        // Three tables with the same columns, for the zero-, one- and many-row cases.
        for (const char* t : {"Zero", "One", "Many"})
            db.execute(std::string("CREATE TABLE [") + t + "]([N] LONG, [S] TEXT(20), [D] DOUBLE);",
                       128);
        // The single row sets only N, so S and D must read back as null.
        Recordset one(db);
        one.open(-1, "SELECT * FROM [One]", 0);
        one.add_new();
        one.set_field_value("N", "7");
        one.update();
        one.close();
        Recordset many(db);
        many.open(-1, "SELECT * FROM Many;", 0);
        for (int i = 0; i < kMany; ++i) {
            many.add_new();
            many.set_field_value("N", std::to_string(i));
            many.set_field_value("S", "row " + std::to_string(i));
            many.set_field_value("D", std::to_string(i) + ".5");
            many.update();
        }
        many.close();
        db.close();
    }
    expect_verified(file);
    // One lambda serves both oracles, so they are held to the same expectations.
    const auto check = [&](const std::optional<CsvTable>& zero, const std::optional<CsvTable>& one,
                           const std::optional<CsvTable>& many) {
        ASSERT_TRUE(zero && one && many);
        EXPECT_EQ(zero->header, (std::vector<std::string>{"N", "S", "D"}));
        EXPECT_TRUE(zero->rows.empty());
        EXPECT_EQ(column_of(*one, "N"), std::vector<Opt>{"7"});
        EXPECT_EQ(column_of(*one, "S"), std::vector<Opt>{std::nullopt});
        ASSERT_EQ(many->rows.size(), static_cast<std::size_t>(kMany));
        const auto n = column_of(*many, "N");
        const auto s = column_of(*many, "S");
        // Samples every 997th row, about 101 rows, rather than all 100000.
        for (int i = 0; i < kMany; i += 997) {
            EXPECT_EQ(n[i], std::to_string(i));
            EXPECT_EQ(s[i], "row " + std::to_string(i));
        }
        // The last row is checked explicitly, so truncation at the end of the table is caught.
        EXPECT_EQ(n.back(), std::to_string(kMany - 1));
    };
    if (have_mdbtools()) {
        EXPECT_EQ(mdbtools_tables(file), (std::vector<std::string>{"Zero", "One", "Many"}));
        check(mdbtools_export(file, "Zero"), mdbtools_export(file, "One"),
              mdbtools_export(file, "Many"));
    }
    {
        // Our own reader is always run. Its columns come in table order N, S, D, and the double
        // 4321.5 must render without trailing digits.
        const auto many = own_reader_export(file, "Many");
        ASSERT_TRUE(many);
        ASSERT_EQ(many->rows.size(), static_cast<std::size_t>(kMany));
        EXPECT_EQ(many->rows[4321][0], "4321");
        EXPECT_EQ(many->rows[4321][1], "row 4321");
        EXPECT_EQ(many->rows[4321][2], "4321.5");
    }
    if (have_mdb_reader()) {
        EXPECT_EQ(mdb_reader_tables(file), (std::vector<std::string>{"Zero", "One", "Many"}));
        check(mdb_reader_export(file, "Zero"), mdb_reader_export(file, "One"),
              mdb_reader_export(file, "Many"));
    }
}

TEST(WriterOracles, TextEdgeValues) {
    ScratchDir dir;
    const auto file = dir.file("text.mdb");
    // 255 characters is the largest TEXT(255) value.
    const std::string max255(255, 'z');
    // 255 Greek letters take 510 bytes in UTF-8. The column must still accept them, because its
    // limit is in characters.
    const std::string max_greek = [] {
        std::string s;
        for (int i = 0; i < 255; ++i)
            s += "λ";
        return s;
    }();
    // Pairs of the value assigned and the value expected back. A null first entry means the field
    // is never set.
    const std::vector<std::pair<Opt, Opt>> cases = {
        {std::nullopt, std::nullopt},  // never set
        {"", ""},                      // a zero-length text, not null
        {"a", "a"},
        {max255, max255},
        {max_greek, max_greek},
        {"Ünïcödé façade", "Ünïcödé façade"},
        {"Привет, мир", "Привет, мир"},
        {"中文字符", "中文字符"},
        {"mixed Ελληνικά and ASCII", "mixed Ελληνικά and ASCII"},
        {"  padded  ", "  padded  "},
        {"quote \" and, comma", "quote \" and, comma"},
    };
    std::vector<RowTexts> rows;
    // Id is the case index, which gives each row a distinct key.
    for (std::size_t i = 0; i < cases.size(); ++i)
        rows.push_back({{"Id", std::to_string(i)}, {"T", cases[i].first}});
    build_database(file, {"CREATE TABLE [Texts]([Id] LONG, [T] TEXT(255));"}, "Texts", rows);
    // Latin text is stored compressed, as Access stores it: FF FE, then one
    // byte per character.
    const std::string bytes = tessaly::test::read_file(file);
    // Each character is the low byte of its UTF-16 unit, so Ü (U+00DC) becomes DC. The literal is
    // split into pieces so that a \x escape does not absorb the next letter when it is a hex
    // digit, as in "\xEFc".
    const std::string latin =
        "\xFF\xFE\xDC"
        "n\xEF"
        "c\xF6"
        "d\xE9 fa\xE7"
        "ade";
    EXPECT_NE(bytes.find(latin), std::string::npos);
    // The explicit length keeps the embedded NULs. The ASCII part of the mixed Greek row must not
    // appear as two bytes per character.
    const std::string wide_mixed("m\0i\0x\0e\0d\0", 10);
    EXPECT_EQ(bytes.find(wide_mixed), std::string::npos);
    std::vector<Opt> expected;
    for (const auto& c : cases)
        expected.push_back(c.second);
    if (have_mdbtools()) {
        const auto t = mdbtools_export(file, "Texts");
        ASSERT_TRUE(t);
        // mdbtools cannot tell "" from null, so the expected empty text is turned into null for it
        // alone.
        EXPECT_EQ(column_of(*t, "T"), as_mdbtools_shows(expected));
    }
    if (have_mdb_reader()) {
        const auto t = mdb_reader_export(file, "Texts");
        ASSERT_TRUE(t);
        // mdb-reader keeps the difference between a zero-length text and null.
        EXPECT_EQ(column_of(*t, "T"), expected);
    }
}

std::string memo_text(std::size_t n, std::size_t seed) {
    // Fills a string of n letters, each chosen from its position and the seed, so rows differ. For
    // n=3 and seed=1 the result is "bip".
    std::string s(n, ' ');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return s;
}

// Compares a memo column with the expected texts. mdbtools shows at most
// its bind size of a long value, so longer texts are compared on that prefix.
void expect_memos(const std::optional<CsvTable>& t, const std::vector<Opt>& expected,
                  bool prefix_only) {
    ASSERT_TRUE(t);
    const auto got = column_of(*t, "M");
    ASSERT_EQ(got.size(), expected.size());
    // Only reached when prefix_only is set and the expected text is longer than this. The shown
    // text must then be at least this long.
    constexpr std::size_t kShownAtLeast = 150000;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (prefix_only && expected[i] && got[i] && expected[i]->size() > kShownAtLeast) {
            EXPECT_GE(got[i]->size(), kShownAtLeast) << "memo " << i;
            // Comparing the first got-size characters of the expected text checks that the shown
            // value is a prefix of it.
            EXPECT_EQ(expected[i]->compare(0, got[i]->size(), *got[i]), 0) << "memo " << i;
        } else {
            // Otherwise the match must be exact, including null against a zero-length text.
            EXPECT_TRUE(got[i] == expected[i]) << "memo " << i;
        }
    }
}

// Each size gives one row whose memo text has that length, with the row index as seed. A Greek row
// may be appended.
void check_memos(const std::vector<std::size_t>& sizes, bool with_greek) {
    ScratchDir dir;
    const auto file = dir.file("memo.mdb");
    std::vector<RowTexts> rows;
    std::vector<Opt> expected;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        rows.push_back({{"Id", std::to_string(i)}, {"M", memo_text(sizes[i], i)}});
        expected.push_back(Opt(memo_text(sizes[i], i)));  // size 0: a zero-length memo
    }
    if (with_greek) {
        // A non-Latin memo crossing page boundaries.
        std::string greek;
        // 9000 characters, or 18000 UTF-8 bytes, which spans several pages.
        for (int i = 0; i < 3000; ++i)
            greek += "αβγ";
        rows.push_back({{"Id", "99"}, {"M", greek}});
        expected.push_back(greek);
    }
    build_database(file, {"CREATE TABLE [Memos]([Id] LONG, [M] MEMO);"}, "Memos", rows);
    // mdbtools gets the prefix comparison, so memos over 150000 characters are checked on what it
    // shows.
    if (have_mdbtools())
        expect_memos(mdbtools_export(file, "Memos"), as_mdbtools_shows(expected), true);
    // mdb-reader joins the parts of a chain one by one, which takes minutes
    // for megabytes; our own reader checks those whole.
    const bool huge = *std::max_element(sizes.begin(), sizes.end()) > 1000000;
    // A memo longer than one million characters in any row skips mdb-reader for the whole table.
    if (have_mdb_reader() && !huge) expect_memos(mdb_reader_export(file, "Memos"), expected, false);
    auto own = own_reader_export(file, "Memos");
    ASSERT_TRUE(own);
    // Both sides are mapped to "", expected nulls and exported nulls alike, so the own reader's
    // empty rendering still matches. Index 1 is M, since Id comes first.
    for (auto& e : expected)
        if (!e) e = Opt("");  // the reader shows a null memo as an empty field
    for (auto& row : own->rows)
        if (row.size() > 1 && !row[1]) row[1] = "";
    expect_memos(own, expected, false);
}

// The size list sits on both sides of each storage boundary, for example 64 and 65, 4076 and 4077,
// and 8144 and 8145.
TEST(WriterOracles, MemosOfEverySize) {
    // Sizes around every storage form: inline, one long-value row, chains.
    check_memos({0, 1, 64, 65, 100, 4000, 4076, 4077, 8144, 8145, 100000}, true);
}

// Long binary values of sizes around every storage form (inline, one
// long-value row, chains), read back as their stored bytes. The writer stores
// an OLE value's text as its UTF-16 bytes.
TEST(WriterOracles, LongBinaryOfEverySize) {
    ScratchDir dir;
    const auto file = dir.file("ole.mdb");
    std::vector<RowTexts> rows;
    std::vector<Opt> expected;
    // The sizes sit around boundaries of their own, for example 32 and 33, 2038 and 2039, in bytes
    // of stored UTF-16.
    const std::size_t sizes[] = {0, 1, 32, 33, 2000, 2038, 2039, 4100, 30000};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        std::string text;
        // Uppercase letters chosen from position and row index.
        for (std::size_t k = 0; k < sizes[i]; ++k)
            text += static_cast<char>('A' + (k * 7 + i) % 26);
        rows.push_back({{"Id", std::to_string(i)}, {"B", text}});
        // Each character becomes two uppercase hex digits followed by "00", its UTF-16LE high
        // byte. For example, 'A' (0x41) gives "4100".
        std::string hex;
        for (char c : text) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            hex += kDigits[static_cast<unsigned char>(c) >> 4];
            hex += kDigits[c & 0x0F];
            hex += "00";
        }
        // An empty text is expected to read back as null, not as an empty hex string.
        expected.push_back(text.empty() ? Opt() : Opt(hex));
    }
    build_database(file, {"CREATE TABLE [Blobs]([Id] LONG, [B] LONGBINARY);"}, "Blobs", rows);
    // The "-b hex" option makes the own reader print binary values as hex.
    const auto own = own_reader_export(file, "Blobs", "-b hex");
    ASSERT_TRUE(own);
    EXPECT_EQ(column_of(*own, "B"), expected);
    if (have_mdbtools()) {
        const auto theirs = mdbtools_export(file, "Blobs");
        ASSERT_TRUE(theirs);
        EXPECT_EQ(column_of(*theirs, "B"), expected);
    }
    // Without that option, every binary value must come back as null.
    const auto stripped = own_reader_export(file, "Blobs");
    ASSERT_TRUE(stripped);
    for (const Opt& value : column_of(*stripped, "B"))
        EXPECT_EQ(value, std::nullopt) << "binary values are left out by default";
}

TEST(WriterOracles, FiveMillionByteMemo) {
    // One row above the one-million threshold, so mdb-reader is skipped. mdbtools is compared on a
    // prefix and the own reader on the whole text.
    check_memos({5000000}, false);
}

TEST(WriterOracles, ManyColumnsSpanSeveralDefinitionPages) {
    ScratchDir dir;
    const auto file = dir.file("wide.mdb");
    // 255 columns in all, C000 plus C001 through C254. The long names make the definition spill
    // onto several pages.
    std::vector<std::string> ddl{
        "CREATE TABLE [Wide]([C000_with_a_rather_long_column_name_to_fill] LONG);"};
    RowTexts row{{"C000_with_a_rather_long_column_name_to_fill", "0"}};
    for (int i = 1; i < 255; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "C%03d_with_a_rather_long_column_name_to_fill", i);
        // Odd-numbered columns are TEXT(5) and even-numbered ones LONG, so the definition holds
        // both kinds.
        ddl.push_back(std::string("ALTER TABLE [Wide] ADD [") + name + "] " +
                      (i % 2 ? "TEXT(5)" : "LONG") + ";");
        // Each value is i % 100, so column 254 holds "54" and column 1 holds "1".
        row.push_back({name, std::to_string(i % 100)});
    }
    build_database(file, ddl, "Wide", {row});
    const auto check = [&](const std::optional<CsvTable>& t) {
        ASSERT_TRUE(t);
        ASSERT_EQ(t->header.size(), 255u);
        ASSERT_EQ(t->rows.size(), 1u);
        EXPECT_EQ(t->rows[0][254], "54");
        EXPECT_EQ(t->rows[0][1], "1");
    };
    if (have_mdbtools()) check(mdbtools_export(file, "Wide"));
    if (have_mdb_reader()) check(mdb_reader_export(file, "Wide"));
}

TEST(WriterOracles, ColumnAddedAfterRowsReadsNullInOlderRows) {
    ScratchDir dir;
    const auto file = dir.file("late.mdb");
    {
        Database db(fixed_options());
        db.create(file, kLocale, 0);
        db.execute("CREATE TABLE [T]([A] LONG, [B] TEXT(10));", 128);
        Recordset rs(db);
        rs.open(-1, "SELECT * FROM [T]", 0);
        rs.add_new();
        rs.set_field_value("A", "1");
        rs.set_field_value("B", "one");
        rs.update();
        // Columns are added while the recordset still holds its open cursor on T.
        db.execute("ALTER TABLE [T] ADD [C] LONG;", 128);
        db.execute("ALTER TABLE [T] ADD [D] TEXT(10);", 128);
        rs.close();
        // The recordset is reopened so the new columns C and D can be set.
        rs.open(-1, "SELECT * FROM [T]", 0);
        rs.add_new();
        rs.set_field_value("A", "2");
        rs.set_field_value("C", "3");
        rs.set_field_value("D", "two");
        rs.update();
        db.close();
    }
    expect_verified(file);
    const auto check = [&](const std::optional<CsvTable>& t) {
        ASSERT_TRUE(t);
        EXPECT_EQ(column_of(*t, "A"), (std::vector<Opt>{"1", "2"}));
        EXPECT_EQ(column_of(*t, "B"), (std::vector<Opt>{"one", std::nullopt}));
        EXPECT_EQ(column_of(*t, "C"), (std::vector<Opt>{std::nullopt, "3"}));
        EXPECT_EQ(column_of(*t, "D"), (std::vector<Opt>{std::nullopt, "two"}));
    };
    if (have_mdbtools()) check(mdbtools_export(file, "T"));
    if (have_mdb_reader()) check(mdb_reader_export(file, "T"));
}

TEST(WriterOracles, SizeLimitRefusesRowsAndKeepsTheFileValid) {
    ScratchDir dir;
    const auto file = dir.file("limit.mdb");
    // A limit of 1 MiB.
    constexpr std::uint64_t kLimit = 1024 * 1024;
    DatabaseOptions options = fixed_options();
    options.max_file_bytes = kLimit;
    int stored = 0;
    bool refused = false;
    {
        Database db(options);
        db.create(file, kLocale, 0);
        db.execute("CREATE TABLE [Big]([N] LONG, [M] MEMO, [T] TEXT(100));", 128);
        Recordset rs(db);
        rs.open(-1, "SELECT * FROM [Big]", 0);
        // Stops at the first refused update or after 5000 rows.
        for (int i = 0; i < 5000 && !refused; ++i) {
            rs.add_new();
            rs.set_field_value("N", std::to_string(i));
            // Memo sizes cycle from 500 up to 7863 characters (500 + 37·199).
            rs.set_field_value("M",
                               std::string(static_cast<std::size_t>(500 + 37 * (i % 200)), 'm'));
            rs.set_field_value("T", std::string(90, 't'));
            try {
                // `stored` counts only rows whose update succeeded.
                rs.update();
                ++stored;
            } catch (const EngineError&) {
                // Refusal is reported as an EngineError thrown from update.
                refused = true;
            }
        }
        // Once refused, small rows may still fit, but large ones never.
        rs.add_new();
        // Even after the refusal, a 100000-character memo must still be refused.
        rs.set_field_value("M", std::string(100000, 'x'));
        EXPECT_THROW(rs.update(), EngineError);
        db.close();
    }
    expect_verified(file);
    EXPECT_TRUE(refused);
    EXPECT_GT(stored, 10);
    // The file stays under the limit, and its row count equals `stored`, so refused rows left
    // nothing behind.
    EXPECT_LT(std::filesystem::file_size(file), kLimit);
    if (have_mdbtools()) {
        const auto t = mdbtools_export(file, "Big");
        ASSERT_TRUE(t);
        EXPECT_EQ(t->rows.size(), static_cast<std::size_t>(stored));
    }
    if (have_mdb_reader()) {
        const auto t = mdb_reader_export(file, "Big");
        ASSERT_TRUE(t);
        EXPECT_EQ(t->rows.size(), static_cast<std::size_t>(stored));
    }
}

}  // namespace
}  // namespace tessaly::jetdb::test
