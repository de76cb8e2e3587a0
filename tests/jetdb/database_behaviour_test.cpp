// The destination engine's contract: what it refuses, what a refusal leaves
// behind, and when the file appears.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "jetdb/writer_fixture.h"
#include "reader/catalog.h"
#include "reader/row_reader.h"
#include "reader/table_def.h"
#include "reader/value_render.h"
#include "support/oracles.h"
#include "support/temp_env.h"

namespace tessaly::jetdb::test {
namespace {

using tessaly::test::have_mdb_reader;
using tessaly::test::mdb_reader_export;
using tessaly::test::mdb_reader_tables;
using tessaly::test::mdbtools_export;
using tessaly::test::mdbtools_tables;

using Opt = std::optional<std::string>;

// The file names directly inside dir, sorted so they compare with a fixed list whatever the
// directory order; it throws if dir cannot be read.
std::vector<std::filesystem::path> listing(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// The path must stay empty between create and close; after close the folder must hold exactly that
// file, so nothing is left beside it.
TEST(WriterContract, FileAppearsOnlyWhenClosed) {
    ScratchDir dir;
    const auto file = dir.file("late.mdb");
    Database db(fixed_options());
    db.create(file, kLocale, 0);
    EXPECT_TRUE(db.is_open());
    EXPECT_FALSE(std::filesystem::exists(file));
    db.execute("CREATE TABLE [T]([A] LONG);", 128);
    db.close();
    EXPECT_FALSE(db.is_open());
    EXPECT_EQ(listing(dir.path()), std::vector<std::filesystem::path>{"late.mdb"});
    expect_verified(file);
    db.close();  // closing again does nothing
    // A destroyed database is closed (and stored) as well.
    {
        // Created but never closed; the exists check after the block shows the destructor stored
        // it.
        Database other(fixed_options());
        other.create(dir.file("dropped.mdb"), kLocale, 0);
    }
    EXPECT_TRUE(std::filesystem::exists(dir.file("dropped.mdb")));
}

// Each refused create throws and leaves the Database closed, so a later create on the same object
// still works; once it is open, a second create is refused.
TEST(WriterContract, CreateRefusals) {
    ScratchDir dir;
    const auto existing = dir.file("existing.mdb");
    { std::ofstream(existing) << "not a database"; }
    Database db(fixed_options());
    EXPECT_THROW(db.create(existing, kLocale, 0), EngineError);
    // A refused create must leave a file already at the path untouched.
    EXPECT_EQ(tessaly::test::read_file(existing), "not a database");
    // Locale strings that differ in LANGID (0x0407) or in CP (1251) are refused, as is a last
    // argument of 2.
    EXPECT_THROW(db.create(dir.file("a.mdb"), ";LANGID=0x0407;CP=1252;COUNTRY=0", 0), EngineError);
    EXPECT_THROW(db.create(dir.file("a.mdb"), ";LANGID=0x0409;CP=1251;COUNTRY=0", 0), EngineError);
    EXPECT_THROW(db.create(dir.file("a.mdb"), kLocale, 2), EngineError);
    // A parent folder that does not exist is refused, not created.
    EXPECT_THROW(db.create(dir.file("missing-folder") / "a.mdb", kLocale, 0), EngineError);
    EXPECT_FALSE(db.is_open());
    db.create(dir.file("a.mdb"), kLocale, 0);
    EXPECT_THROW(db.create(dir.file("b.mdb"), kLocale, 0), EngineError);
    // A Database that was never created refuses statements.
    EXPECT_THROW(Database().execute("CREATE TABLE [T]([A] LONG);", 128), EngineError);
}

TEST(WriterContract, RefusedStatementsLeaveTheDatabaseUnchanged) {
    ScratchDir dir;
    const auto file = dir.file("ddl.mdb");
    Database db(fixed_options());
    db.create(file, kLocale, 0);
    db.execute("CREATE TABLE [T]([A] LONG);", 128);
    const char* refused[] = {
        "CREATE TABLE [T]([X] LONG);",            // duplicate table
        "CREATE TABLE [t]([X] LONG);",            // names compare without case
        "CREATE TABLE [MSysObjects]([X] LONG);",  // the engine's own table
        "CREATE TABLE [U]([X] LONG, [x] TEXT);",  // duplicate column in one statement
        "ALTER TABLE [T] ADD [a] TEXT(10);",      // duplicate column
        "ALTER TABLE [Missing] ADD [X] LONG;",    // missing table
        "ALTER TABLE [MSysACEs] ADD [X] LONG;",   // the engine's own table
        "CREATE TABLE [U]([X] TEXT(256));",       // text longer than 255
        "CREATE TABLE [U]([X] TEXT(0));",         //
        "CREATE TABLE [U]([X] WIBBLE);",          // unknown type
        "CREATE TABLE [U]([X] LONG",              // syntax
        "CREATE TABLE [A.B]([X] LONG);",          // invalid names
        "CREATE TABLE [ Lead]([X] LONG);",        //
        "CREATE TABLE [U]([X!] LONG);",           //
        "ALTER TABLE [T] ADD [Tab\there] LONG;",  //
        "DROP TABLE [T];",                        // not a statement this engine runs
    };
    for (const char* s : refused)
        EXPECT_THROW(db.execute(s, 128), EngineError) << s;
    // Names may hold at most 64 characters: the 65-character name is refused, and the same name
    // one character shorter is accepted.
    const std::string long_name(65, 'n');
    EXPECT_THROW(db.execute("CREATE TABLE [" + long_name + "]([X] LONG);", 128), EngineError);
    db.execute("CREATE TABLE [" + long_name.substr(1) + "]([X] LONG);", 128);
    // At most 255 columns.
    db.execute("CREATE TABLE [Wide]([C0] BIT);", 128);
    // C0 plus C1 to C254 make 255 columns, the limit, so C255 would be the 256th.
    for (int i = 1; i < 255; ++i)
        db.execute("ALTER TABLE [Wide] ADD [C" + std::to_string(i) + "] BIT;", 128);
    EXPECT_THROW(db.execute("ALTER TABLE [Wide] ADD [C255] BIT;", 128), EngineError);
    db.close();
    expect_verified(file);

    // Exactly the three tables whose statements succeeded; none of the refused statements may have
    // added one.
    const std::vector<std::string> tables{"T", long_name.substr(1), "Wide"};
    if (have_mdbtools()) {
        EXPECT_EQ(mdbtools_tables(file), tables);
        const auto t = mdbtools_export(file, "T");
        ASSERT_TRUE(t);
        EXPECT_EQ(t->header, std::vector<std::string>{"A"});
        const auto wide = mdbtools_export(file, "Wide");
        ASSERT_TRUE(wide);
        // All 255 columns of Wide reach the file and are seen by mdbtools.
        EXPECT_EQ(wide->header.size(), 255u);
    }
    if (have_mdb_reader()) {
        EXPECT_EQ(mdb_reader_tables(file), tables);
    }
}

TEST(WriterContract, FieldAndRecordFailures) {
    ScratchDir dir;
    const auto file = dir.file("rows.mdb");
    Database db(fixed_options());
    db.create(file, kLocale, 0);
    db.execute(
        "CREATE TABLE [R]([N] COUNTER, [I] SHORT, [T] TEXT(5), [B] BIT, [Big1] TEXT(255), "
        "[Big2] TEXT(255), [Big3] TEXT(255), [Big4] TEXT(255), [Big5] TEXT(255), [Big6] TEXT(255), "
        "[Big7] TEXT(255), [Big8] TEXT(255));",
        128);
    Recordset rs(db);
    // Before open, add_new throws; open then refuses a missing table, a system table, and any
    // column list other than *.
    EXPECT_FALSE(rs.is_open());
    EXPECT_THROW(rs.add_new(), EngineError);
    EXPECT_THROW(rs.open(-1, "SELECT * FROM [Missing]", 0), EngineError);
    EXPECT_THROW(rs.open(-1, "SELECT * FROM [MSysObjects]", 0), EngineError);
    EXPECT_THROW(rs.open(-1, "SELECT N FROM [R]", 0), EngineError);
    // Table names match without case: [r] opens R.
    rs.open(-1, "SELECT * FROM [r]", 0);
    EXPECT_TRUE(rs.is_open());
    EXPECT_THROW(rs.update(), EngineError);  // no add_new yet

    // Row 1: failed conversions leave their fields unset; the row is stored.
    rs.add_new();
    rs.set_field_value("I", "12");
    EXPECT_THROW(rs.set_field_value("I", "abc"), EngineError);
    EXPECT_THROW(rs.set_field_value("T", "too long"), EngineError);
    EXPECT_THROW(rs.set_field_value("Nope", "1"), EngineError);
    // An unknown name gives -1 here instead of throwing.
    EXPECT_EQ(rs.field_number("Nope"), -1);
    // R has twelve columns, so valid field numbers run from 0 to 11; both 12 and -1 fall outside.
    EXPECT_THROW(rs.set_field_stored_at(12, ColumnType::Int, "\x01\x00"), EngineError);
    EXPECT_THROW(rs.set_field_stored_at(-1, ColumnType::Int, "\x01\x00"), EngineError);
    rs.set_field_value("N", "5");  // a copied AutoNumber: the next one follows it
    // Field names match without case, and "Yes" converts to a true bit, read back as 1.
    rs.set_field_value("b", "Yes");
    rs.update();
    // Row 2: out of range, then a good value.
    rs.add_new();
    // 40000 is outside SHORT's range of -32768 to 32767.
    EXPECT_THROW(rs.set_field_value("I", "40000"), EngineError);
    rs.set_field_value(u"I", u"-7");  // the UTF-16 forms do the same
    // Exactly five characters, so it fits TEXT(5).
    rs.set_field_value("T", "five!");
    rs.update();
    // Row 3: too large for a record (8 x 255 non-Latin characters): refused.
    rs.add_new();
    // 255 omegas, two bytes each in UTF-8; each field fits on its own at TEXT(255)'s length limit.
    const std::string greek = [] {
        std::string s;
        for (int i = 0; i < 255; ++i)
            s += "ω";
        return s;
    }();
    for (const char* f : {"Big1", "Big2", "Big3", "Big4", "Big5", "Big6", "Big7", "Big8"})
        rs.set_field_value(f, greek);
    // Every field was accepted alone; only the record as a whole is refused.
    EXPECT_THROW(rs.update(), EngineError);
    EXPECT_THROW(rs.update(), EngineError);  // the refused record is gone
    // Row 4: stored after the refusal, with the next autonumber.
    rs.add_new();
    rs.set_field_value("Big1", greek);
    // The refused record used up no AutoNumber: after 5 and 6, this row gets 7.
    rs.update();
    db.close();
    expect_verified(file);
    // Closing the database closes its recordset too, which then refuses add_new.
    EXPECT_FALSE(rs.is_open());
    EXPECT_THROW(rs.add_new(), EngineError);

    // Three rows are expected, since row 3 was refused; a BIT that was never set reads 0, not
    // null.
    const auto check = [&](const std::optional<tessaly::test::CsvTable>& t) {
        ASSERT_TRUE(t);
        EXPECT_EQ(column_of(*t, "N"), (std::vector<Opt>{"5", "6", "7"}));
        EXPECT_EQ(column_of(*t, "I"), (std::vector<Opt>{std::nullopt, "-7", std::nullopt}));
        EXPECT_EQ(column_of(*t, "T"), (std::vector<Opt>{std::nullopt, "five!", std::nullopt}));
        EXPECT_EQ(column_of(*t, "B"), (std::vector<Opt>{"1", "0", "0"}));
        EXPECT_TRUE(column_of(*t, "Big1") == (std::vector<Opt>{std::nullopt, std::nullopt, greek}));
    };
    if (have_mdbtools()) check(mdbtools_export(file, "R"));
    if (have_mdb_reader()) check(mdb_reader_export(file, "R"));
}

}  // namespace
}  // namespace tessaly::jetdb::test

namespace tessaly::jetdb::test {
namespace {

// Column and table flags set before any row is stored must reach the catalog and the column
// definitions, and are refused where the type lacks them or once the table holds records.
TEST(WriterContract, ColumnAndTableAttributesReachTheFile) {
    ScratchDir dir;
    const auto file = dir.file("attributes.mdb");
    Database db(fixed_options());
    db.create(file, kLocale, 0);
    db.execute(
        "CREATE TABLE [T]([Id] COUNTER, [Code] TEXT(2), [Plain] TEXT(10), [Link] MEMO, "
        "[Rep] GUID);",
        128);
    // As the shapes read back below show, these make Code fixed-length, Plain uncompressed, Link a
    // compressed hyperlink, and Rep a fixed replication-id AutoNumber.
    db.set_column_attributes("T", "Code", {false, false, false, true});
    db.set_column_attributes("T", "Plain", {false, false, false, false});
    db.set_column_attributes("T", "Link", {true, true, false, false});
    db.set_column_attributes("T", "Rep", {true, false, true, false});
    // Attributes the type does not have, and unknown names.
    EXPECT_THROW(db.set_column_attributes("T", "Id", {true, true, false, false}), EngineError);
    EXPECT_THROW(db.set_column_attributes("T", "Rep", {true, false, false, true}), EngineError);
    EXPECT_THROW(db.set_column_attributes("T", "Nope", {}), EngineError);
    EXPECT_THROW(db.set_column_attributes("MSysObjects", "Id", {}), EngineError);
    // A property blob with embedded NULs, hence the explicit length of 10; it must come back byte
    // for byte.
    const std::string blob("MR2\0\x06\0\0\0\x80\0", 10);
    db.set_table_attributes("T", 0x8, blob);
    EXPECT_THROW(db.set_table_attributes("T", 0, "KKD"), EngineError);
    Recordset rs(db);
    rs.open(-1, "SELECT * FROM [T]", 0);
    // The empty id leaves Id unset, so the engine assigns the number itself.
    for (const char* id : {"7", "", "3"}) {
        rs.add_new();
        if (*id) rs.set_field_value("Id", id);
        rs.set_field_value("Code", "N");
        // A zero-length text, which must read back as '' and not as null.
        rs.set_field_value("Plain", "");
        rs.update();
    }
    rs.close();
    // A table that holds records keeps its design.
    EXPECT_THROW(db.set_column_attributes("T", "Plain", {}), EngineError);
    db.close();
    expect_verified(file);

    // Reads the closed file with the project's own reader to check the catalog flags, the property
    // blob, the column shapes and the row values.
    const auto back = read_back(file);
    ASSERT_TRUE(back->file);
    reader::ReadContext& context = back->context;
    const reader::CatalogObject* t = back->object("T");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->flags, 0x8u);
    EXPECT_EQ(t->properties, blob);
    auto def = reader::read_table_def({back->file, "T", 1, t->definition_page});
    ASSERT_TRUE(def && reader::read_columns(*def));
    std::vector<std::string> shapes;
    for (const auto& c : def->columns)
        shapes.push_back(c.name + (c.is_fixed ? " fixed" : "") +
                         (c.is_autonumber() ? " auto" : "") + (c.is_hyperlink() ? " link" : "") +
                         (c.is_guid_autonumber() ? " repid" : "") +
                         (c.ext_flags & 1 ? " compressed" : ""));
    EXPECT_EQ(shapes, (std::vector<std::string>{"Id fixed auto", "Code fixed", "Plain",
                                                "Link link compressed", "Rep fixed repid"}));
    reader::rewind_rows(*def);
    std::vector<std::string> rows;
    // next_row returns 1 while it reads a row; each line joins Id as text, Code's stored data, and
    // whether Plain is null.
    while (reader::next_row(*def, context) == 1)
        rows.push_back(reader::value_text(context.column_values[0]) + "|" +
                       context.column_values[1].data + "|" +
                       (context.column_values[2].null ? "null" : "''"));
    // The number after a copied 7 is 8; a smaller copied number moves nothing.
    EXPECT_EQ(rows, (std::vector<std::string>{"7|N|''", "8|N|''", "3|N|''"}));
}

}  // namespace
}  // namespace tessaly::jetdb::test

namespace tessaly::jetdb::test {
namespace {

// The whole file as raw bytes, so builds can be compared exactly.
std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Text given in its compressed stored form is stored exactly as the same text
// given as text: whether the column compresses or not, has a fixed length,
// is a memo kept inline, in one long-value row or in a chain, or is indexed;
// texts too short or too long to be stored compressed included.
TEST(WriterContract, CompressedTextIsStoredAsTheSameTextGivenAsText) {
    // Short texts, accented Latin-1 bytes, and texts over 255 that only the memo columns take; the
    // last repeats "abc" so the unique index on K refuses it.
    const std::vector<std::string> latin1 = {"abc",
                                             "ab",
                                             "x",
                                             "\xE9t\xE9 caf\xE9",
                                             std::string(300, 'y'),
                                             std::string(4094, 'z'),
                                             std::string(4095, 'q'),
                                             std::string(9000, 'w'),
                                             "abc"};  // the last: a duplicate key
    // Widens Latin-1 to UTF-8: bytes below 0x80 stay as they are, others become two bytes, e.g.
    // 0xE9 gives 0xC3 0xA9.
    auto utf8 = [](const std::string& latin) {
        std::string out;
        for (unsigned char c : latin) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    };
    ScratchDir dir;
    // The same text given as text, in its compressed form by field name, and
    // in that form by field number.
    enum class Form { Text, Compressed, Numbered };
    // Builds one file per form with the same schema, options and rows, so any byte difference can
    // only come from how the text was given.
    auto build = [&](const std::string& name, Form form) {
        const auto file = dir.file(name);
        Database db(fixed_options());
        db.create(file, kLocale, 0);
        db.execute(
            "CREATE TABLE [R]([K] TEXT(255), [T] TEXT(255), [U] TEXT(255), [F] TEXT(255), "
            "[M] MEMO, [P] MEMO);",
            128);
        db.execute("CREATE UNIQUE INDEX [ByK] ON [R]([K]);", 128);
        // U and P get all four flags off and F only the fourth, so compressing, uncompressed and
        // fixed-length text columns all receive the same values.
        db.set_column_attributes("R", "U", {false, false, false, false});
        db.set_column_attributes("R", "F", {false, false, false, true});
        db.set_column_attributes("R", "P", {false, false, false, false});
        Recordset rs(db);
        rs.open(-1, "SELECT * FROM [R]", 0);
        for (const std::string& text : latin1) {
            rs.add_new();
            // The stored form is the marker bytes FF FE followed by the Latin-1 bytes unchanged.
            const std::string stored = "\xFF\xFE" + text;
            for (const char* field : {"K", "T", "U", "F", "M", "P"}) {
                const bool memo = field[0] == 'M' || field[0] == 'P';
                // Texts longer than 255 go only to the memos M and P.
                if (!memo && text.size() > 255) continue;
                const ColumnType type = memo ? ColumnType::Memo : ColumnType::Text;
                if (form == Form::Text) {
                    rs.set_field_value(field, utf8(text));
                } else if (form == Form::Compressed) {
                    EXPECT_TRUE(rs.set_field_compressed_text(field, type, stored));
                } else {
                    // Looks the number up by the lower-case letter, so field_number must also
                    // match names without case.
                    const int number = rs.field_number(std::string(1, field[0] | 0x20));
                    EXPECT_GE(number, 0);
                    EXPECT_TRUE(rs.set_field_compressed_text_at(number, type, stored));
                }
            }
            // The repeated key "abc" makes the unique index ByK refuse this record, in every form
            // alike.
            if (&text == &latin1.back()) {
                EXPECT_THROW(rs.update(), EngineError);
            } else {
                rs.update();
            }
        }
        db.close();
        return file;
    };
    const auto as_text = build("as_text.mdb", Form::Text);
    const auto as_stored = build("as_stored.mdb", Form::Compressed);
    const auto by_number = build("by_number.mdb", Form::Numbered);
    expect_verified(as_stored);
    // Equality of whole files, not just of values; verifying one of them is enough because the
    // others match it byte for byte.
    EXPECT_TRUE(file_bytes(as_text) == file_bytes(as_stored));
    EXPECT_TRUE(file_bytes(as_text) == file_bytes(by_number));
}

// Only compressed text of one-byte characters is taken, and only for a Text
// or Memo field of the type named.
TEST(WriterContract, CompressedTextRefusals) {
    ScratchDir dir;
    Database db(fixed_options());
    db.create(dir.file("refusals.mdb"), kLocale, 0);
    db.execute("CREATE TABLE [R]([T] TEXT(4), [M] MEMO, [N] LONG);", 128);
    Recordset rs(db);
    rs.open(-1, "SELECT * FROM [R]", 0);
    rs.add_new();
    // A non-text field, or a type that differs from the field's own, gives false instead of
    // throwing.
    EXPECT_FALSE(rs.set_field_compressed_text("N", ColumnType::Long,
                                              "\xFF\xFE"
                                              "abc"));
    EXPECT_FALSE(rs.set_field_compressed_text("M", ColumnType::Text,
                                              "\xFF\xFE"
                                              "abc"));
    EXPECT_THROW(rs.set_field_compressed_text("T", ColumnType::Text,
                                              "\xFF\xFE"
                                              "abcde"),
                 EngineError);  // longer than the field
    // Refused: text with no FF FE marker, the marker alone, and content holding NUL bytes.
    for (const std::string& bad : {std::string("abc"), std::string("\xFF\xFE"),
                                   std::string("\xFF\xFE"
                                               "a\0\x41\x30\0",
                                               7)})
        EXPECT_THROW(rs.set_field_compressed_text("M", ColumnType::Memo, bad), EngineError);
    // Exactly four characters fit TEXT(4), so this one is taken.
    EXPECT_TRUE(rs.set_field_compressed_text("T", ColumnType::Text,
                                             "\xFF\xFE"
                                             "abcd"));
    rs.update();
    db.close();
}

}  // namespace
}  // namespace tessaly::jetdb::test
