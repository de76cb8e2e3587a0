// The activity log of a whole session over two real files (one Jet 4 file
// with many tables, saved queries and relationships, one Jet 3 file of saved
// queries), compared byte for byte, the clock lines aside, with the text the
// program must write. That text is put together here from the log's texts,
// written out independently of src/log, and from a tally of each file made
// straight through the reader (catalog listing, table definitions, rows), not
// through the walk, the table pass or the log; mdbtools checks the tally
// when it is installed. Skips when the corpus is absent.
#include <gtest/gtest.h>

#include <set>

#include "log/activity_log.h"
#include "reader/catalog.h"
#include "reader/row_reader.h"
#include "reader/table_def.h"
#include "scripted_run.h"
#include "support/corpus.h"
#include "support/oracles.h"
#include "support/temp_env.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;

const char* const kSources[] = {"northwind_a.mdb", "jackcess-V1997_queryTestV1997.mdb"};
constexpr const char* kRunFolder = "Repair_09-30-00";

struct Tally {
    std::string name;
    std::int64_t columns = 0;
    std::int64_t rows = 0;  // rows with at least one non-empty value
};

// Every user table of the catalog, in catalog order, read to its end.
std::vector<Tally> reader_tally(const fs::path& file) {
    recovery::RecoveryState state;
    std::shared_ptr<reader::JetFile> source = reader::jet_open(file, state);
    std::vector<reader::CatalogObject> objects;
    if (!source || !reader::list_catalog(source, state, objects)) return {};
    std::vector<Tally> out;
    std::set<std::int64_t> seen;
    for (const reader::CatalogObject& object : objects) {
        if (!reader::is_user_table(object) || !seen.insert(object.definition_page).second) continue;
        reader::CatalogEntry entry{source, object.name, object.stored_type, object.definition_page};
        std::unique_ptr<reader::TableDef> table = reader::read_table_def(entry);
        if (!table || !reader::read_columns(*table) || table->columns.empty()) continue;
        Tally tally{object.name, static_cast<std::int64_t>(table->columns.size()), 0};
        reader::rewind_rows(*table);
        while (reader::next_row(*table, state) == 1) {
            for (const reader::ColumnValue& value : state.column_values) {
                if (!value.empty()) {
                    ++tally.rows;
                    break;
                }
            }
        }
        out.push_back(tally);
    }
    return out;
}

// The log of: program start, the source list, one analysis per source, Save
// All into `destinations`, the completion dialog (clock lines masked).
std::string expected_session_log(const std::vector<std::string>& sources,
                                 const std::vector<std::vector<Tally>>& tallies,
                                 const std::vector<std::string>& destinations) {
    const std::string nl = "\r\n";
    std::string t = nl + nl + nl + nl +
                    "********************************* Start Log File "
                    "********************************" +
                    nl + nl + "*************************Tessaly For Microsoft Access" +
                    "************************" + nl + nl + "Version 1.0" + nl + "Date    <date>" +
                    nl + "Time    <time>" + nl + nl +
                    "************************* Step 1 :- Source Files Selection " +
                    "***********************" + nl + nl + nl + nl + nl;
    t += "Source Files :" + nl + "______________" + nl + nl;
    for (std::size_t i = 0; i < sources.size(); ++i)
        t += std::to_string(i + 1) + "-   " + sources[i] + nl;
    t += nl + nl + nl + "************************* Step 2 :- Analysis of Files " +
         "***********************" + nl + nl;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        std::int64_t records = 0;
        for (const Tally& table : tallies[i])
            records += table.rows;
        t += nl + nl + "Selected File For Repairing :   " + sources[i] + nl +
             "Total Tables :                   " + std::to_string(tallies[i].size()) + nl +
             "Total Records :                  " + std::to_string(records) + nl + nl;
        for (const Tally& table : tallies[i])
            t += "Table Name : " + table.name + nl + std::to_string(table.columns) + " Columns, " +
                 std::to_string(table.rows) + " Records" + nl + nl;
        t += nl;
    }
    t += "************************* Step 3 :- File Saving ***********************" + nl + nl;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        t += "Destination File Path:     " + destinations[i] + nl + nl;
        for (const Tally& table : tallies[i])
            t += "Repairing Table :           " + table.name + nl +
                 "Total Fields Recovered :    " + std::to_string(table.columns) + nl +
                 "Total Records Recovered :   " + std::to_string(table.rows) + nl + nl;
    }
    t += nl + nl + "Repairing Completed successfully";
    return t;
}

TEST(ActivityLogCorpus, AnalysisAndSaveOfTwoRealFiles) {
    const fs::path corpus = corpus_dir();
    if (corpus.empty()) GTEST_SKIP() << "corpus not present";
    std::vector<std::string> sources;
    for (const char* name : kSources) {
        if (!fs::exists(corpus / name)) GTEST_SKIP() << name << " not in the corpus";
        sources.push_back((corpus / name).string());
    }

    TempEnv env;
    const fs::path out = env.root() / "out";
    std::vector<std::vector<Tally>> tallies;
    std::vector<std::string> destinations;
    for (const std::string& source : sources) {
        tallies.push_back(reader_tally(source));
        ASSERT_FALSE(tallies.back().empty()) << source;
        destinations.push_back((out / kRunFolder / fs::path(source).filename()).string());
    }

    // The tally itself, against an independent reader.
    if (have_program("mdb-tables")) {
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const auto names = mdbtools_tables(sources[i]);
            ASSERT_TRUE(names) << sources[i];
            std::set<std::string> ours;
            for (const Tally& table : tallies[i]) {
                ours.insert(table.name);
                const auto rows = mdbtools_export(sources[i], table.name);
                ASSERT_TRUE(rows) << table.name;
                std::int64_t non_empty = 0;
                for (const auto& row : rows->rows)
                    for (const auto& value : row)
                        if (value && !value->empty()) {
                            ++non_empty;
                            break;
                        }
                EXPECT_EQ(table.rows, non_empty) << sources[i] << ": " << table.name;
            }
            EXPECT_EQ(ours, std::set<std::string>(names->begin(), names->end())) << sources[i];
        }
    }

    ScriptOptions options;
    options.sources = sources;
    options.destination_folder = out.string();
    options.save_clock.tm_hour = 9;
    options.save_clock.tm_min = 30;
    options.save_clock.tm_sec = 0;
    options.log_file = env.root() / "Activity Log.txt";
    const ScriptOutcome outcome = run_scripted_session(options);

    const std::string difference = describe_difference(
        expected_session_log(sources, tallies, destinations), mask_clock_lines(outcome.log));
    EXPECT_TRUE(difference.empty()) << difference;
}

}  // namespace
}  // namespace tessaly::test
