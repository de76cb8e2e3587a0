// What a repair writes stays byte for byte the same for a fixed source: a
// faster row path (value copying, text conversion, row counting, page reads
// and writes) must not change a single byte of the destination's tables,
// rows, long values, keys or indexes, nor the counts the analysis reports.
//
// The source mixes what the row path handles: a text primary key and
// secondary indexes, every fixed type, texts that compress and texts that do
// not (accents, CJK, a surrogate pair), zero-length texts and nulls, memo and
// OLE values kept inline, as one long-value row and as chains, rows whose
// values are all null or zero-length (not counted), and rows marked deleted.
//
// The digest covers every page of the destination except the header page and
// the data pages of the two system tables whose rows record the creation
// time. The expected values were taken from the row path before its speed
// work (with the deleted records' companion table); a deliberate change of
// what the writer stores must update them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "jetdb/database.h"
#include "reader/catalog.h"
#include "reader/jet_file.h"
#include "repair_harness.h"
#include "support/filler.h"
#include "support/page_walk.h"
#include "support/temp_env.h"

namespace tessaly::engine {
namespace {

namespace fs = std::filesystem;
namespace support = tessaly::test;

constexpr int kFailOnError = 128;
constexpr std::size_t kOwnerOffset = 4, kFirstRowEntry = 14;
constexpr std::uint8_t kDeletedHighBits = 0xC0;  // deleted and lookup flags, as Access marks
// Data pages of MSysObjects and MSysACEs carry the time of the run.
constexpr std::uint32_t kTimedOwners[] = {2, 3};
constexpr long kRows = 1500;
// Seeds every byte value of the source (the digests depend on it).
constexpr std::uint32_t kByteSalt = 7;

// FNV-1a over the pages described above, and the file's size.
std::uint64_t digest_of(const fs::path& file) {
    std::uint64_t h = support::kFnv1aStart;
    support::read_pages(file, [&](std::uint64_t n, const std::vector<char>& page) {
        if (n == 0) return;
        if (support::is_data_page(page) &&
            std::find(std::begin(kTimedOwners), std::end(kTimedOwners),
                      support::data_page_owner(page)) != std::end(kTimedOwners))
            return;
        support::fnv1a(h, page);
    });
    return h ^ fs::file_size(file);
}

std::string text_of(long i, std::size_t length) {
    static const char* const kPieces[] = {"abc ", "Müller ", "日本語 ", "😀 ", "Straße ", "x"};
    std::string s;
    for (long k = i; s.size() < length; ++k)
        s += kPieces[static_cast<std::size_t>(k % 6)];
    // Whole characters only: cut at a UTF-8 lead byte.
    std::size_t cut = length;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
        --cut;
    return s.substr(0, cut);
}

std::size_t long_value_length(long i) {
    switch (i % 5) {
        case 0:
            return 0;
        case 1:
            return 30;  // inline
        case 2:
        case 3:
            return 300 + static_cast<std::size_t>(i * 37 % 3000);  // one long-value row
        default:
            return 5000 + static_cast<std::size_t>(i * 53 % 9000);  // chain
    }
}

void make_source(const fs::path& file) {
    using namespace tessaly::jetdb;
    DatabaseOptions options;
    options.creation_date = 45000.5;
    Database db(options);
    db.create(file, ";LANGID=0x0409;CP=1252;COUNTRY=0", 0);
    db.execute(
        "CREATE TABLE [Items]([Code] TEXT(40), [N] LONG, [S] SHORT, [B] BYTE, [Price] CURRENCY, "
        "[Exact] DECIMAL(18,4), [D] DOUBLE, [F] SINGLE, [At] DATETIME, [Ok] BIT, [Name] "
        "TEXT(120), [Body] MEMO, [Blob] LONGBINARY, [Raw] BINARY(16));",
        kFailOnError);
    db.execute("CREATE UNIQUE INDEX [PrimaryKey] ON [Items]([Code]) WITH PRIMARY;", kFailOnError);
    db.execute("CREATE INDEX [ByName] ON [Items]([Name]);", kFailOnError);
    db.execute("CREATE INDEX [ByAt] ON [Items]([At] DESC, [N]);", kFailOnError);
    db.execute("CREATE TABLE [Sparse]([T] TEXT(20), [M] MEMO, [L] LONG, [O] LONGBINARY);",
               kFailOnError);
    Recordset rs(db);
    rs.open(-1, "SELECT * FROM [Items]", 0);
    for (long i = 0; i < kRows; ++i) {
        rs.add_new();
        std::string code = "C";
        code += std::to_string(i * 7919 % kRows);
        code += text_of(i, 8);
        rs.set_field_value("Code", code);
        rs.set_field_value("N", std::to_string(i * 104729 % 2000003 - 1000000));
        if (i % 7 != 0) rs.set_field_value("S", std::to_string(i % 65536 - 32768));
        rs.set_field_value("B", std::to_string(i % 256));
        rs.set_field_value("Price", std::to_string(i * 31 - 20000) + "." + std::to_string(i % 10));
        rs.set_field_value("Exact", std::to_string(i * 977 - 500000) + ".0125");
        rs.set_field_bytes(
            "D", support::filler_bytes(i, 8, kByteSalt).substr(0, 7) + std::string(1, '\x40'));
        rs.set_field_value("F", std::to_string(i) + ".75");
        rs.set_field_value("At", "2020-0" + std::to_string(1 + i % 9) + "-1" +
                                     std::to_string(i % 9) + " 1" + std::to_string(i % 10) + ":0" +
                                     std::to_string(i % 10) + ":00");
        rs.set_field_value("Ok", i % 3 ? "1" : "0");
        if (i % 11 != 0) rs.set_field_value("Name", text_of(i * 3, i % 13 == 0 ? 0 : 20 + i % 90));
        if (const std::size_t n = long_value_length(i); n > 0 || i % 10 == 0)
            rs.set_field_value("Body", text_of(i * 5, n));
        if (const std::size_t n = long_value_length(i + 2); n > 0)
            rs.set_field_bytes("Blob", support::filler_bytes(i, n, kByteSalt));
        if (i % 4 == 0)
            rs.set_field_bytes(
                "Raw", support::filler_bytes(i + 1, static_cast<std::size_t>(i % 17), kByteSalt));
        rs.update();
    }
    rs.close();
    rs.open(-1, "SELECT * FROM [Sparse]", 0);
    for (long i = 0; i < 300; ++i) {
        rs.add_new();
        // Every third row holds no value but nulls and zero-length ones.
        if (i % 3 == 1) rs.set_field_value("T", i % 2 ? "" : text_of(i, 5));
        if (i % 3 == 2) rs.set_field_value("M", i % 2 ? text_of(i, 40) : "");
        if (i % 6 == 5) rs.set_field_value("L", std::to_string(i));
        if (i % 3 == 0 && i % 2 == 0) rs.set_field_value("T", "");
        if (i % 9 == 4) rs.set_field_bytes("O", support::filler_bytes(i, 5000, kByteSalt));
        rs.update();
    }
    rs.close();
    db.close();
}

// Marks the first row of every other data page of the user tables deleted.
void delete_some_rows(const fs::path& file) {
    std::vector<std::uint32_t> owners;
    {
        reader::ReadContext context;
        auto source = reader::jet_open(file, context);
        std::vector<reader::CatalogObject> objects;
        ASSERT_TRUE(source && reader::list_catalog(source, context, objects));
        for (const auto& o : objects)
            if (o.name == "Items" || o.name == "Sparse")
                owners.push_back(static_cast<std::uint32_t>(o.definition_page));
    }
    ASSERT_EQ(owners.size(), 2u);
    long data_pages = 0;
    support::edit_pages(file, [&](std::vector<char>& page) {
        if (!support::is_data_page(page) ||
            std::find(owners.begin(), owners.end(), support::data_page_owner(page)) ==
                owners.end() ||
            data_pages++ % 2 != 0)
            return false;
        page[kFirstRowEntry + 1] = static_cast<char>(page[kFirstRowEntry + 1] | kDeletedHighBits);
        return true;
    });
    EXPECT_GT(data_pages, 4);
}

TEST(RepairDigest, DestinationAndCountsStayTheSame) {
    tessaly::test::TempEnv env;
    const fs::path source = env.root() / "digest source.mdb";
    make_source(source);
    delete_some_rows(source);

    Engine engine(EngineOptions{env.root() / "analysis.log"});
    RunEvents events;
    RunQuestions questions;
    StopToken stop;
    const FileOutcome analysed = engine.analyse({source}, events, questions, stop);
    ASSERT_EQ(analysed.status, FileStatus::Analysed);
    ASSERT_EQ(analysed.tables.size(), 2u);
    EXPECT_EQ(analysed.tables[0].rows_read, 1462);
    EXPECT_EQ(analysed.tables[1].rows_read, 115);

    const test::RepairSeen seen =
        test::repair_seen({source}, env.root() / "out", env.root() / "repair.log", nullptr);
    ASSERT_EQ(seen.outcome.files.size(), 1u);
    const FileOutcome& repaired = seen.outcome.files[0];
    ASSERT_EQ(repaired.status, FileStatus::Repaired) << repaired.reason;
    ASSERT_EQ(repaired.tables.size(), 2u);
    std::int64_t deleted = 0;
    for (std::size_t t = 0; t < 2; ++t) {
        EXPECT_EQ(repaired.tables[t].rows_read, analysed.tables[t].rows_read);
        EXPECT_EQ(repaired.tables[t].rows_written, repaired.tables[t].rows_read);
        // The rows marked deleted come back in a companion table, counted
        // alike by the analysis and the repair.
        EXPECT_EQ(repaired.tables[t].deleted_rows, analysed.tables[t].deleted_rows);
        EXPECT_EQ(repaired.tables[t].deleted_written, repaired.tables[t].deleted_rows);
        EXPECT_EQ(analysed.tables[t].partial_long_values, 0);
        deleted += repaired.tables[t].deleted_rows;
    }
    EXPECT_GT(deleted, 0);
    EXPECT_EQ(digest_of(repaired.destination), 5094619078181989388u);
}

// Zeroes every other long-value page: chains that run through one of them
// break after their readable part.
void break_long_value_chains(const fs::path& file) {
    long long_value_pages = 0;
    support::edit_pages(file, [&](std::vector<char>& page) {
        if (!support::is_data_page(page) ||
            std::string_view(page.data() + kOwnerOffset, 4) != "LVAL" ||
            long_value_pages++ % 2 == 0)
            return false;
        std::fill(page.begin(), page.end(), 0);
        return true;
    });
    EXPECT_GT(long_value_pages, 4);
}

// An analysis counts the rows without reading their values where it can,
// yet finds as many partly readable memo and OLE values as the repair does.
TEST(RepairDigest, AnalysisAndRepairCountBrokenLongValuesAlike) {
    tessaly::test::TempEnv env;
    const fs::path source = env.root() / "broken chains.mdb";
    make_source(source);
    break_long_value_chains(source);

    Engine engine({env.root() / "analysis.log"});
    RunEvents events;
    RunQuestions questions;
    StopToken stop;
    const FileOutcome analysed = engine.analyse({source}, events, questions, stop);
    const test::RepairSeen seen =
        test::repair_seen({source}, env.root() / "out", env.root() / "repair.log", nullptr);
    ASSERT_EQ(seen.outcome.files.size(), 1u);
    const FileOutcome& repaired = seen.outcome.files[0];
    ASSERT_EQ(analysed.tables.size(), 2u);
    ASSERT_EQ(repaired.tables.size(), 2u);
    std::int64_t partial = 0;
    for (std::size_t t = 0; t < 2; ++t) {
        EXPECT_EQ(analysed.tables[t].rows_read, repaired.tables[t].rows_read);
        EXPECT_EQ(analysed.tables[t].partial_long_values, repaired.tables[t].partial_long_values)
            << analysed.tables[t].name;
        partial += repaired.tables[t].partial_long_values;
    }
    EXPECT_GT(partial, 0);
}

}  // namespace
}  // namespace tessaly::engine
