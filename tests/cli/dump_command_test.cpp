// The `tessaly dump` verb on synthetic databases: listing, CSV and exit codes.
#include <gtest/gtest.h>

#include <fstream>

#include "support/cli_run.h"
#include "support/corpus.h"
#include "support/damage.h"
#include "support/jet_page_builder.h"
#include "support/oracles.h"

namespace tessaly::test {
namespace {

CliRun tessaly(const std::vector<std::string>& args, const ScratchDir& dir) {
    return run_tessaly(args, dir.path());
}

// The stream closes when f leaves scope, so the file is complete before the CLI reads it.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The parameter picks the sample's format: false builds a Jet 3 database and true a Jet 4 one, as
// the expected first listing line shows.
class DumpVersions : public ::testing::TestWithParam<bool> {};

TEST_P(DumpVersions, ListsUserTablesAndPrintsRowsAsCsv) {
    ScratchDir dir;
    const auto db = dir.file("sample.mdb").string();
    write_file(db, sample_database(GetParam()));

    // Without a table name, dump prints the format tag, then one line per user table with its
    // column count after a tab.
    CliRun list = tessaly({"dump", db}, dir);
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, std::string(GetParam() ? "JET4" : "JET3") + "\nPeople\t5\nFlags\t2\n");

    CliRun people = tessaly({"dump", db, "People"}, dir);
    EXPECT_EQ(people.status, 0) << people.err;
    // A field holding a comma or quotes is quoted with inner quotes doubled, the CRLF stays inside
    // its quotes, empty fields print nothing between commas, and Paid keeps four decimals.
    EXPECT_EQ(people.out,
              "Id,Name,Born,Paid,Note\n"
              "1,\"Ann, \"\"the\"\" first\",01/01/2000 12:00:00 PM,1.5000,\"Hello\r\nworld\"\n"
              "2,,,-123.4567,\n");

    CliRun flags = tessaly({"dump", db, "flags"}, dir);
    EXPECT_EQ(flags.status, 0);
    EXPECT_EQ(flags.out, "Id,On\n7,1\n8,0\n") << "names match without regard to case";
}

INSTANTIATE_TEST_SUITE_P(Versions, DumpVersions, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "jet4" : "jet3"; });

TEST(DumpCommand, OptionsShapeTheCsv) {
    ScratchDir dir;
    const auto db = dir.file("sample.mdb").string();
    write_file(db, sample_database(true));
    struct Case {
        std::vector<std::string> options;
        const char* table;
        const char* expected;
    };
    // -H drops the header line. The date format fields render 2000-01-01T12:00 from the same value
    // that otherwise prints as 01/01/2000 12:00:00 PM.
    const Case cases[] = {
        {{"-H"}, "Flags", "7,1\n8,0\n"},
        {{"--no-header", "--crlf"}, "Flags", "7,1\r\n8,0\r\n"},
        // A field holding the delimiter is quoted; a comma no longer is.
        {{"--delimiter=0"}, "Flags", "Id0On\n701\n80\"0\"\n"},
        {{"-d", ";"},
         "People",
         "Id;Name;Born;Paid;Note\n"
         "1;\"Ann, \"\"the\"\" first\";01/01/2000 12:00:00 PM;1.5000;\"Hello\r\nworld\"\n"
         "2;;;-123.4567;\n"},
        {{"--date-format", "%Y-%m-%dT%H:%M", "-H", "--bin=hex"},
         "People",
         "1,\"Ann, \"\"the\"\" first\",2000-01-01T12:00,1.5000,\"Hello\r\nworld\"\n"
         "2,,,-123.4567,\n"},
        {{"-d", "\t", "-H"},
         "People",
         "1\t\"Ann, \"\"the\"\" first\"\t01/01/2000 12:00:00 PM\t1.5000\t\"Hello\r\nworld\"\n"
         "2\t\t\t-123.4567\t\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"dump", db, c.table};
        // Options go right after the verb, before FILE and TABLE, e.g. dump -d ; sample.mdb
        // People.
        args.insert(args.begin() + 1, c.options.begin(), c.options.end());
        CliRun r = tessaly(args, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        // Labels a failing case with its first option.
        EXPECT_EQ(r.out, c.expected) << c.options.front();
    }
}

TEST(DumpCommand, FailuresExitWithOneClearLine) {
    ScratchDir dir;
    const auto db = dir.file("sample.mdb").string();
    write_file(db, sample_database(true));
    // A 100-byte all-zero file, far shorter than either page size, must be refused as too short.
    write_file(dir.file("tiny.mdb"), std::vector<std::uint8_t>(100, 0));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message_part;
    };
    // Every argument, file or table error exits 2, and system tables such as MSysObjects count as
    // no user table.
    const Case cases[] = {
        {{"dump", dir.file("absent.mdb").string()}, 2, "no such file"},
        {{"dump", dir.file("tiny.mdb").string()}, 2, "too short"},
        {{"dump", dir.path().string()}, 2, "is a directory"},
        {{"dump", db, "Nowhere"}, 2, "no user table named 'Nowhere'"},
        {{"dump", db, "MSysObjects"}, 2, "no user table"},
        {{"dump"}, 2, "FILE is required"},
        {{"dump", db, "People", "extra"}, 2, "not expected: extra"},
        {{"dump", db, "People", "--delimiter"}, 2, "--delimiter"},
        {{"dump", db, "People", "-d", "\""}, 2, "quote"},
        {{"dump", db, "People", "--frobnicate"}, 2, "--frobnicate"},
        {{"dump", db, "People", "-b", "octal"}, 2, "MODE is strip, raw or hex"},
        {{"frobnicate"}, 2, "unknown command"},
    };
    for (const Case& c : cases) {
        CliRun r = tessaly(c.args, dir);
        EXPECT_EQ(r.status, c.status) << c.message_part;
        EXPECT_NE(r.err.find(c.message_part), std::string::npos) << r.err;
        // Counting newlines checks that stderr holds a single terminated line, while stdout stays
        // empty.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(DumpCommand, HelpExplainsTheVerb) {
    ScratchDir dir;
    CliRun top = tessaly({"--help"}, dir);
    EXPECT_EQ(top.status, 0);
    // Top-level help must name the verb, and the verb's own help must give its usage line and
    // every option name.
    EXPECT_NE(top.out.find("dump FILE"), std::string::npos);
    CliRun verb = tessaly({"dump", "--help"}, dir);
    EXPECT_EQ(verb.status, 0);
    EXPECT_NE(verb.out.find("Usage: tessaly dump [OPTIONS] FILE [TABLE]"), std::string::npos);
    for (const char* option :
         {"--delimiter", "--no-header", "--crlf", "--date-format", "--bin", "--version"})
        EXPECT_NE(verb.out.find(option), std::string::npos) << option;
}

TEST(DumpCommand, DamagedCatalogAndTableDefinitions) {
    ScratchDir dir;
    auto bytes = sample_database(true);
    // Wipe the catalog's definition page: no tables can be listed.
    std::vector<std::uint8_t> no_catalog = bytes;
    // Bytes 8192 to 12287 are page 2 at Jet 4's 4096-byte page size. The run still exits 0 and
    // prints only the format tag.
    std::fill(no_catalog.begin() + 2 * 4096, no_catalog.begin() + 3 * 4096, 0);
    write_file(dir.file("nocat.mdb"), no_catalog);
    CliRun r = tessaly({"dump", dir.file("nocat.mdb").string()}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "JET4\n");

    // Wipe the People definition (page 3 in the sample) and its rows: listed
    // with 0 columns, and dumping it fails with its own status.
    std::vector<std::uint8_t> no_people = bytes;
    wipe_table(no_people, 3);
    write_file(dir.file("nopeople.mdb"), no_people);
    r = tessaly({"dump", dir.file("nopeople.mdb").string()}, dir);
    EXPECT_EQ(r.out, "JET4\nPeople\t0\nFlags\t2\n");
    r = tessaly({"dump", dir.file("nopeople.mdb").string(), "People"}, dir);
    // A table whose definition cannot be read exits 1, unlike the argument errors above, which
    // exit 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot be read"), std::string::npos);
}

}  // namespace
}  // namespace tessaly::test
