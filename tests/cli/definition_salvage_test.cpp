// Tables whose definition is not where the catalog names it, through the
// command line: a moved definition is found by its data pages, a lost one
// gives a layout inferred from the rows, data pages no catalog row names
// become "Recovered_Table_<page>", and rows that agree on no layout are
// refused without harm.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

#include "support/cli_run.h"
#include "support/jet_page_builder.h"
#include "support/jet_verifier.h"
#include "support/oracles.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;

CliRun tessaly(const std::vector<std::string>& args, const ScratchDir& dir) {
    return run_tessaly(args, dir.path());
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// "Items" (Id long, Qty long, Name text) and "Events" (When date, Paid
// money, Tag text), each with three rows on one data page after the system
// tables' pages, a spare page after them, and a catalog naming both (or
// only Events).
struct Fixture {
    std::vector<std::uint8_t> bytes;
    std::size_t page_size = 0;
    int items = 0, items_data = 0, events = 0, spare = 0;
};

Fixture build(bool jet4, bool catalog_names_items = true) {
    JetFileBuilder b(jet4);
    // Pages 3 to 5 hold the system tables' definitions in real files.
    for (int p = b.page_count(); p <= 5; ++p)
        b.add_page();
    TableSpec items;
    items.columns = {fixed_column("Id", 4, 4, 0, 0), fixed_column("Qty", 4, 4, 1, 4),
                     variable_column("Name", 10, 100, 2, 0)};
    items.row_count = 3;
    Fixture f;
    f.items = b.add_table(items, {{i32_value(1), i32_value(10), text_value("apple", jet4)},
                                  {i32_value(2), i32_value(-5), null_value()},
                                  {i32_value(3), null_value(), text_value("pear", jet4)}});
    f.items_data = f.items + 1;
    TableSpec events;
    events.columns = {fixed_column("When", 8, 8, 0, 0), fixed_column("Paid", 5, 8, 1, 8),
                      variable_column("Tag", 10, 100, 2, 0)};
    events.row_count = 3;
    auto money = [](std::int64_t scaled) {
        std::vector<std::uint8_t> v(8);
        std::memcpy(v.data(), &scaled, 8);
        return bytes_value(v);
    };
    f.events = b.add_table(events, {{f64_value(36526.5), money(15000), text_value("a", jet4)},
                                    {f64_value(45000.0), money(-25), text_value("b", jet4)},
                                    {f64_value(40000.25), money(0), text_value("c", jet4)}});
    f.spare = b.add_page();
    std::vector<JetFileBuilder::CatalogRow> rows = {{2, "MSysObjects", 1}};
    if (catalog_names_items) rows.push_back({f.items, "Items", 1});
    rows.push_back({f.events, "Events", 1});
    b.add_catalog(rows);
    f.bytes = b.bytes();
    f.page_size = b.page_size();
    return f;
}

std::uint8_t* page_of(Fixture& f, int page) {
    return f.bytes.data() + static_cast<std::size_t>(page) * f.page_size;
}

void zero_page(Fixture& f, int page) {
    std::memset(page_of(f, page), 0, f.page_size);
}

void swap_pages(Fixture& f, int a, int b) {
    std::vector<std::uint8_t> tmp(page_of(f, a), page_of(f, a) + f.page_size);
    std::memcpy(page_of(f, a), page_of(f, b), f.page_size);
    std::memcpy(page_of(f, b), tmp.data(), f.page_size);
}

std::string json_field(const std::string& json, const std::string& table, const std::string& key) {
    const auto at = json.find("{\"name\":\"" + table + "\"");
    if (at == std::string::npos) return "(no table " + table + ")";
    const auto end = json.find('}', at);
    const auto k = json.find("\"" + key + "\":", at);
    if (k == std::string::npos || k > end) return "(no " + key + ")";
    const auto from = k + key.size() + 3;
    return json.substr(from, json.find_first_of(",}", from) - from);
}

class DefinitionSalvage : public ::testing::TestWithParam<bool> {
  protected:
    bool jet4() const { return GetParam(); }
    std::string db(const Fixture& f) {
        const std::string path = dir.file("source.mdb").string();
        write_file(path, f.bytes);
        return path;
    }
    ScratchDir dir;
};

TEST_P(DefinitionSalvage, MovedDefinitionIsReadWhereItLies) {
    // The definition exchanged with a spare page, and with its own data page.
    Fixture spare = build(jet4());
    swap_pages(spare, spare.items, spare.spare);
    Fixture own = build(jet4());
    swap_pages(own, own.items, own.items_data);
    for (auto [fixture, found_at] :
         {std::pair{&spare, spare.spare}, std::pair{&own, own.items_data}}) {
        const std::string source = db(*fixture);
        const CliRun dump = tessaly({"dump", source, "Items"}, dir);
        EXPECT_EQ(dump.status, 0) << dump.err;
        EXPECT_EQ(dump.out, "Id,Qty,Name\n1,10,apple\n2,-5,\n3,,pear\n");
        const CliRun json = tessaly({"analyse", "--json", source}, dir);
        EXPECT_EQ(json_field(json.out, "Items", "definition_found_at"), std::to_string(found_at));
        EXPECT_EQ(json_field(json.out, "Items", "layout_inferred"), "false");
        EXPECT_EQ(json_field(json.out, "Events", "definition_found_at"), "0");
    }
}

TEST_P(DefinitionSalvage, LostDefinitionGivesAnInferredLayout) {
    Fixture f = build(jet4());
    zero_page(f, f.items);
    zero_page(f, f.events);
    const std::string source = db(f);
    const CliRun list = tessaly({"dump", source}, dir);
    EXPECT_EQ(list.out, std::string(jet4() ? "JET4" : "JET3") + "\nItems\t3\nEvents\t3\n");
    // Two fixed 4-byte shares: longs; two 8-byte shares: a date and money.
    CliRun dump = tessaly({"dump", source, "Items"}, dir);
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, "Field1,Field2,Field3\n1,10,apple\n2,-5,\n3,,pear\n");
    dump = tessaly({"dump", source, "Events"}, dir);
    EXPECT_EQ(dump.out,
              "Field1,Field2,Field3\n01/01/2000 12:00:00 PM,1.5000,a\n"
              "03/15/2023 ,-0.0025,b\n07/06/2009 06:00:00 AM,0.0000,c\n");
    const CliRun json = tessaly({"analyse", "--json", source}, dir);
    EXPECT_EQ(json_field(json.out, "Items", "layout_inferred"), "true");
    EXPECT_EQ(json_field(json.out, "Items", "rows_read"), "3");

    if (!jet4()) return;  // our writer makes Jet 4 destinations only from here on
    const fs::path out = dir.file("out");
    const CliRun repair = tessaly({"repair", "--json", "--overwrite=yes", "--out", out.string(),
                                   "--log", dir.file("log.txt").string(), source},
                                  dir);
    ASSERT_EQ(repair.status, 0) << repair.err;
    EXPECT_EQ(json_field(repair.out, "Items", "rows_written"), "3");
    std::ifstream log(dir.file("log.txt"));
    const std::string log_text((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(log_text.find("Layout of table Items inferred from its rows"), std::string::npos);
    fs::path destination;
    for (const auto& e : fs::recursive_directory_iterator(out))
        if (e.path().extension() == ".mdb") destination = e.path();
    const VerifyReport report = verify_jet4(destination);
    EXPECT_TRUE(report.clean()) << report.to_string();
    if (auto items = mdbtools_export(destination, "Items")) {
        EXPECT_EQ(items->rows.size(), 3u);
    }
}

TEST_P(DefinitionSalvage, RowsNoCatalogRowNamesBecomeARecoveredTable) {
    Fixture f = build(jet4(), false);
    const std::string name = "Recovered_Table_" + std::to_string(f.items);
    // Its definition is intact: its own columns; zeroed: inferred ones.
    CliRun dump = tessaly({"dump", db(f), name}, dir);
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, "Id,Qty,Name\n1,10,apple\n2,-5,\n3,,pear\n");
    zero_page(f, f.items);
    const std::string source = db(f);
    const CliRun list = tessaly({"dump", source}, dir);
    EXPECT_EQ(list.out, std::string(jet4() ? "JET4" : "JET3") + "\nEvents\t3\n" + name + "\t3\n");
    const CliRun json = tessaly({"analyse", "--json", source}, dir);
    EXPECT_EQ(json_field(json.out, name, "layout_inferred"), "true");
    EXPECT_EQ(json_field(json.out, name, "rows_read"), "3");
}

TEST_P(DefinitionSalvage, FreedPagesOfADroppedTableStayDropped) {
    Fixture f = build(jet4(), false);
    // Page 1 as the file's free-page map: an inline map naming Items' pages.
    std::uint8_t* p1 = page_of(f, 1);
    p1[0] = 1;
    p1[1] = 1;
    const std::size_t count_at = jet4() ? 12 : 8;
    const std::vector<std::uint8_t> map = {0, static_cast<std::uint8_t>(f.items), 0, 0, 0, 0x03};
    const std::size_t start = f.page_size - map.size();
    std::memcpy(p1 + start, map.data(), map.size());
    p1[count_at] = 1;
    p1[count_at + 2] = static_cast<std::uint8_t>(start);
    p1[count_at + 3] = static_cast<std::uint8_t>(start >> 8);
    const CliRun list = tessaly({"dump", db(f)}, dir);
    EXPECT_EQ(list.out, std::string(jet4() ? "JET4" : "JET3") + "\nEvents\t3\n");
}

TEST_P(DefinitionSalvage, RowsAgreeingOnNoLayoutAreRefused) {
    // Rows of random bytes on the table's data page: every seed refuses
    // the table or reads it, never more than the page holds, and ends.
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        Fixture f = build(jet4());
        zero_page(f, f.items);
        std::mt19937 noise(seed);
        std::uint8_t* data = page_of(f, f.items_data);
        const std::size_t count_at = jet4() ? 12 : 8;
        const std::size_t rows = 3;
        for (std::size_t i = count_at + 2 + 2 * rows; i < f.page_size; ++i)
            data[i] = static_cast<std::uint8_t>(noise());
        const CliRun dump = tessaly({"dump", db(f), "Items"}, dir);
        ASSERT_TRUE(dump.status == 0 || dump.status == 1) << seed << ": " << dump.err;
        if (dump.status == 1) {
            EXPECT_NE(dump.err.find("cannot be read"), std::string::npos);
        }
    }
    // Two rows of different fixed areas for the same column count.
    Fixture f = build(jet4());
    zero_page(f, f.items);
    // Row 0 ends the page: its null mask (1 byte), variable count, then
    // offset 0 (the end of its fixed area) below them.
    page_of(f, f.items_data)[f.page_size - (jet4() ? 5 : 3)] ^= 0x01;
    const CliRun dump = tessaly({"dump", db(f), "Items"}, dir);
    EXPECT_EQ(dump.status, 1) << dump.out;
    EXPECT_NE(dump.err.find("the definition of table 'Items' cannot be read"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Versions, DefinitionSalvage, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "jet4" : "jet3"; });

}  // namespace
}  // namespace tessaly::test
