// Undamaged corpus files repaired end to end by one `tessaly repair` run:
//   - every user table mdbtools reads in the source is in the destination
//     with the same columns and the same number of non-empty rows (rows whose
//     every value is empty are not copied);
//   - keys and indexes are the source's: the same names, kinds and columns
//     in order (a refused one rebuilt by the one-column fallback is counted);
//     mdbtools sees the same primary keys and unique indexes in both files;
//   - every saved query exists under its name, stored from its own rows (so
//     the text rebuilt from them reads back the same), or by a fallback;
//   - every relationship (its rows grouped by stored name) exists whole under
//     table + foreign table with its attributes, or under its stored name
//     with its attributes or not enforced; those passed over are explained
//     (system or missing tables).
// Every exception is counted, printed and checked against the corpus's
// figures, so a change in what the rebuild keeps shows up here.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "reader/catalog.h"
#include "reader/index_def.h"
#include "reader/row_reader.h"
#include "reader/table_def.h"
#include "rebuild/destination.h"
#include "rebuild/query_rebuild.h"
#include "rebuild/query_text.h"
#include "rebuild/relationship_rebuild.h"
#include "rebuild/system_tables.h"
#include "support/corpus.h"
#include "support/oracles.h"
#include "support/temp_env.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;

bool empty_row(const std::vector<std::optional<std::string>>& row) {
    for (const auto& v : row)
        if (v && !v->empty()) return false;
    return true;
}

std::size_t non_empty_rows(const CsvTable& table) {
    std::size_t n = 0;
    for (const auto& row : table.rows)
        n += !empty_row(row);
    return n;
}

std::string regex_escaped(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// One repair run over every corpus file, made once for all tests here.
class RepairCorpus : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        files_ = new std::vector<fs::path>(corpus_files());
        if (files_->empty()) return;
        env_ = new TempEnv;
        std::string command = shell_quote(cli_path().string()) +
                              " repair --json --overwrite=yes --out " +
                              shell_quote((env_->root() / "out").string()) + " --log " +
                              shell_quote((env_->root() / "log.txt").string());
        for (const auto& f : *files_)
            command.append(" ").append(shell_quote(f.string()));
        json_ = new std::string;
        status_ = run_capture(command + " 2>/dev/null", *json_);
    }
    static void TearDownTestSuite() {
        delete json_;
        delete env_;
        delete files_;
        json_ = nullptr;
        env_ = nullptr;
        files_ = nullptr;
    }
    void SetUp() override {
        if (files_->empty()) GTEST_SKIP() << "corpus not present";
        ASSERT_EQ(status_, 0);
    }

    // The report of one source: from its "source" key to the next file's.
    static std::string file_report(const fs::path& source) {
        const std::string key = "{\"source\":\"" + source.string() + "\"";
        const std::size_t at = json_->find(key);
        if (at == std::string::npos) return {};
        const std::size_t next = json_->find("{\"source\":\"", at + key.size());
        return json_->substr(at, next == std::string::npos ? std::string::npos : next - at);
    }
    static std::optional<fs::path> destination(const fs::path& source) {
        std::smatch m;
        const std::string report = file_report(source);
        if (!std::regex_search(report, m,
                               std::regex("^\\{\"source\":\"" + regex_escaped(source.string()) +
                                          "\",\"destination\":\"([^\"]*)\"")))
            return std::nullopt;
        return fs::path(m[1].str());
    }

    static inline std::vector<fs::path>* files_ = nullptr;
    static inline TempEnv* env_ = nullptr;
    static inline std::string* json_ = nullptr;
    static inline int status_ = -1;
};

TEST_F(RepairCorpus, DestinationsHoldEveryTableAndRowOfSoundSources) {
    if (!have_program("mdb-export")) GTEST_SKIP() << "mdbtools not installed";
    int tables_compared = 0;
    for (const auto& source : *files_) {
        SCOPED_TRACE(source.filename().string());
        const auto source_tables = mdbtools_tables(source);
        if (!source_tables) continue;  // mdbtools cannot read this source
        const auto repaired = destination(source);
        ASSERT_TRUE(repaired);
        const auto repaired_tables = mdbtools_tables(*repaired);
        ASSERT_TRUE(repaired_tables) << "mdbtools cannot read " << *repaired;
        for (const std::string& table : *source_tables) {
            SCOPED_TRACE(table);
            const auto want = mdbtools_export(source, table);
            if (!want) continue;
            const auto got = mdbtools_export(*repaired, table);
            ASSERT_TRUE(got) << "table missing from the destination";
            // Columns are re-created in the order their descriptors are stored,
            // which need not be the order of their numbers.
            auto got_columns = got->header, want_columns = want->header;
            std::sort(got_columns.begin(), got_columns.end());
            std::sort(want_columns.begin(), want_columns.end());
            EXPECT_EQ(got_columns, want_columns);
            EXPECT_EQ(got->rows.size(), non_empty_rows(*want));
            ++tables_compared;
        }
    }
    EXPECT_GT(tables_compared, 0);
}

// ---- Reading both files with our reader ----

struct OpenedFile {
    reader::ReadContext state;
    std::shared_ptr<reader::JetFile> file;
    std::vector<reader::CatalogObject> objects;

    explicit OpenedFile(const fs::path& path) {
        file = reader::jet_open(path, state);
        if (file && !reader::list_catalog(file, state, objects)) file.reset();
    }
};

// A table's columns and index entries; nullopt when its definition is unreadable.
std::optional<reader::TableDef> table_with_indexes(OpenedFile& f, const reader::CatalogObject& o) {
    auto def = reader::read_table_def(
        reader::CatalogEntry{f.file, o.name, reader::kObjectTypeTable, o.definition_page});
    if (!def || !reader::read_columns(*def)) return std::nullopt;
    reader::read_indexes(*def);
    return std::move(*def);
}

// Every row of the table defined on `page`, values as the reader renders them.
std::vector<std::vector<reader::ColumnValue>> all_rows(OpenedFile& f, std::int64_t page,
                                                       std::vector<reader::ColumnDef>& columns) {
    std::vector<std::vector<reader::ColumnValue>> rows;
    auto def = reader::read_table_def(reader::CatalogEntry{f.file, "", 0, page});
    if (!def || !reader::read_columns(*def)) return rows;
    columns = def->columns;
    reader::rewind_rows(*def);
    while (reader::next_row(*def, f.state) == 1)
        rows.push_back(f.state.column_values);
    return rows;
}

// The column names of an index's keys, in key order; a key naming no column
// is left out.
std::vector<std::string> key_names(const reader::TableDef& t, const reader::IndexDef& index) {
    std::vector<std::string> out;
    for (std::int32_t key : index.keys)
        for (const auto& c : t.columns)
            if (c.number == key - 1) out.push_back(c.name);
    return out;
}

// ---- Keys and indexes ----

constexpr std::uint8_t kPrimaryKey = 1;
constexpr std::uint8_t kOrdinaryIndex = 0;
constexpr std::int64_t kFirstKeyedPage = 8;

// A table's primary keys and plain indexes as "kind name (columns)" texts,
// sorted; foreign-key indexes come with the relationships.
std::vector<std::string> index_shapes(const reader::TableDef& t) {
    std::vector<std::string> out;
    for (const auto& index : t.indexes) {
        if (index.type != kPrimaryKey && index.type != kOrdinaryIndex) continue;
        std::string text = (index.type == kPrimaryKey ? "key " : "index ") + index.name + " (";
        for (const auto& c : key_names(t, index))
            text += c + " ";
        out.push_back(text + ")");
    }
    std::sort(out.begin(), out.end());
    return out;
}

// mdbtools' view of the primary keys: lower-cased table -> sorted columns
// (tables whose key mdbtools cannot list are left out); `unique` counts the
// unique indexes other than keys.
std::map<std::string, std::vector<std::string>> mdbtools_primary_keys(const fs::path& file,
                                                                      int& unique) {
    std::map<std::string, std::vector<std::string>> out;
    unique = 0;
    std::string text;
    if (run_capture("mdb-schema --indexes --no-relations " + shell_quote(file.string()) +
                        " postgres 2>/dev/null",
                    text) != 0)
        return out;
    const std::regex key(
        R"re(ALTER TABLE "([^"]*)" ADD CONSTRAINT "[^"]*" PRIMARY KEY \((.*)\);)re");
    const std::regex column(R"re("([^"]*)")re");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (line.starts_with("CREATE UNIQUE INDEX ") && !line.ends_with("();")) ++unique;
        if (!std::regex_search(line, m, key)) continue;
        std::vector<std::string> columns;
        const std::string list = m[2];
        for (auto it = std::sregex_iterator(list.begin(), list.end(), column);
             it != std::sregex_iterator(); ++it)
            columns.push_back((*it)[1]);
        std::sort(columns.begin(), columns.end());
        if (!columns.empty()) out[m[1]] = columns;
    }
    return out;
}

// ---- Saved queries ----

std::vector<rebuild::SavedQueryRow> saved_query_rows(OpenedFile& f) {
    std::vector<reader::ColumnDef> columns;
    const std::int64_t page = rebuild::system_table_page(
        nullptr, f.file, rebuild::kSavedQueryTableName, rebuild::kSavedQueryTablePage);
    const auto rows = all_rows(f, page, columns);
    const auto slots = rebuild::saved_query_slots(columns, f.file->is_jet4());
    std::vector<rebuild::SavedQueryRow> out;
    for (const auto& r : rows)
        out.push_back(rebuild::saved_query_row(r, slots));
    return out;
}

// The text the rebuild makes of one query's rows.
std::string query_text(const std::vector<rebuild::SavedQueryRow>& rows, std::int64_t key) {
    std::vector<rebuild::SavedQueryRow> mine;
    for (const auto& r : rows)
        if (rebuild::row_belongs_to_query(r, static_cast<std::uint32_t>(key))) mine.push_back(r);
    return rebuild::build_query_text(mine);
}

// name -> catalog key of every saved query the rebuild takes.
std::map<std::string, std::int64_t> saved_queries(const OpenedFile& f) {
    std::map<std::string, std::int64_t> out;
    for (const auto& o : f.objects)
        if (o.type == reader::kObjectTypeQuery && !o.name.empty() && !o.name.starts_with("~s"))
            out[o.name] = o.definition_page;
    return out;
}

// The text of a report list ("queries", "relationships") up to its closing
// bracket; empty when the report has no such list.
std::string report_list(const std::string& report, const std::string& list) {
    const std::size_t from = report.find("\"" + list + "\":[");
    if (from == std::string::npos) return {};
    return report.substr(from, report.find("]", from) - from);
}

// name -> outcome of each object of a report list.
std::map<std::string, std::string> object_outcomes(const std::string& report,
                                                   const std::string& list) {
    std::map<std::string, std::string> out;
    const std::string part = report_list(report, list);
    const std::regex object(
        R"re(\{"name":"((?:[^"\\]|\\.)*)","outcome":"([a-z]*)"(?:,"reason":"(?:[^"\\]|\\.)*")?\})re");
    for (auto it = std::sregex_iterator(part.begin(), part.end(), object);
         it != std::sregex_iterator(); ++it)
        out[std::regex_replace((*it)[1].str(), std::regex(R"re(\\(.))re"), "$1")] = (*it)[2];
    return out;
}

int count_outcomes(const std::string& report, const std::string& list, const std::string& outcome) {
    const std::string part = report_list(report, list);
    int n = 0;
    const std::string needle = "\"outcome\":\"" + outcome + "\"";
    for (std::size_t at = part.find(needle); at != std::string::npos;
         at = part.find(needle, at + 1))
        ++n;
    return n;
}

// ---- Relationships ----

std::vector<rebuild::RelationshipRow> relationship_rows(OpenedFile& f) {
    std::vector<reader::ColumnDef> columns;
    const std::int64_t page = rebuild::system_table_page(
        nullptr, f.file, rebuild::kRelationshipTableName, rebuild::kRelationshipTablePage);
    const auto rows = all_rows(f, page, columns);
    const auto slots = rebuild::relationship_slots(columns, f.file->is_jet4());
    std::vector<rebuild::RelationshipRow> out;
    for (const auto& r : rows)
        out.push_back(rebuild::relationship_row(r, slots));
    return out;
}

bool same_pairs(const rebuild::Relationship& a, const rebuild::Relationship& b) {
    return a.table == b.table && a.foreign_table == b.foreign_table && a.fields == b.fields &&
           a.foreign_fields == b.foreign_fields;
}

// What became of the source's keys, indexes, queries and relationships.
constexpr std::size_t kCorpusFiles = 63;

struct Figures {
    int tables = 0, keys = 0, indexes = 0;
    int unkeyed_tables = 0;  // definition page below 8: no keys by design
    int unique_indexes = 0;  // unique indexes other than keys (mdbtools' count)
    int queries = 0, query_fallbacks = 0;
    int query_texts_changed = 0;  // stored, but read back as another text
    int relations = 0, relations_as_read = 0;
    int relation_fallbacks_name_taken = 0;  // under the stored name, still enforced
    int relation_fallbacks_refused = 0;     // not enforceable (no unique index, data)
    int relations_system_tables = 0;        // a side is a system table (MSys...)
    int relations_missing_tables = 0;       // a side was not re-created
    int relations_unexplained = 0;

    bool operator==(const Figures&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Figures& f) {
    return out << f.tables << " tables (" << f.keys << " keys, " << f.indexes << " indexes, "
               << f.unkeyed_tables << " unkeyed by page, " << f.unique_indexes
               << " unique indexes); " << f.queries << " queries (" << f.query_fallbacks
               << " empty fallbacks, " << f.query_texts_changed << " read back changed); "
               << f.relations << " relationships (" << f.relations_as_read << " as read, "
               << f.relation_fallbacks_name_taken << " under the stored name, "
               << f.relation_fallbacks_refused << " not enforced, " << f.relations_system_tables
               << " on system tables, " << f.relations_missing_tables << " on missing tables, "
               << f.relations_unexplained << " unexplained)";
}

Figures& operator+=(Figures& a, const Figures& b) {
    a.tables += b.tables;
    a.keys += b.keys;
    a.indexes += b.indexes;
    a.unkeyed_tables += b.unkeyed_tables;
    a.unique_indexes += b.unique_indexes;
    a.queries += b.queries;
    a.query_fallbacks += b.query_fallbacks;
    a.query_texts_changed += b.query_texts_changed;
    a.relations += b.relations;
    a.relations_as_read += b.relations_as_read;
    a.relation_fallbacks_name_taken += b.relation_fallbacks_name_taken;
    a.relation_fallbacks_refused += b.relation_fallbacks_refused;
    a.relations_system_tables += b.relations_system_tables;
    a.relations_missing_tables += b.relations_missing_tables;
    a.relations_unexplained += b.relations_unexplained;
    return a;
}

TEST_F(RepairCorpus, DestinationsKeepKeysIndexesQueriesAndRelationships) {
    const bool have_schema = have_program("mdb-schema");
    Figures total;
    std::ostringstream report, changed;
    for (const auto& path : *files_) {
        SCOPED_TRACE(path.filename().string());
        OpenedFile source(path);
        if (!source.file) continue;
        const auto dest_path = destination(path);
        ASSERT_TRUE(dest_path);
        OpenedFile dest(*dest_path);
        ASSERT_TRUE(dest.file) << "our reader cannot read " << *dest_path;
        Figures f;

        // Keys and indexes, table by table.
        std::map<std::string, const reader::CatalogObject*> dest_tables;
        for (const auto& o : dest.objects)
            if (reader::is_user_table(o)) dest_tables[o.name] = &o;
        int source_unique = 0, dest_unique = 0;
        const auto source_keys = have_schema ? mdbtools_primary_keys(path, source_unique)
                                             : std::map<std::string, std::vector<std::string>>{};
        const auto dest_keys = have_schema ? mdbtools_primary_keys(*dest_path, dest_unique)
                                           : std::map<std::string, std::vector<std::string>>{};
        // Unique indexes are kept; mdbtools lists some of the source's without
        // columns (it reads their definitions elsewhere) and counts those as none.
        EXPECT_GE(dest_unique, source_unique) << "unique indexes are kept";
        f.unique_indexes = source_unique;
        for (const auto& o : source.objects) {
            if (!reader::is_user_table(o) || !dest_tables.count(o.name)) continue;
            SCOPED_TRACE(o.name);
            const auto want = table_with_indexes(source, o);
            const auto got = table_with_indexes(dest, *dest_tables[o.name]);
            if (!want) continue;
            ASSERT_TRUE(got);
            ++f.tables;
            std::vector<std::string> expected;
            if (o.definition_page >= kFirstKeyedPage) {
                expected = index_shapes(*want);
            } else if (!want->indexes.empty()) {
                ++f.unkeyed_tables;
            }
            EXPECT_EQ(index_shapes(*got), expected);
            for (const auto& shape : expected)
                ++(shape.starts_with("key ") ? f.keys : f.indexes);
            if (have_schema && o.definition_page >= kFirstKeyedPage) {
                // The independent reader sees the same key columns in both files.
                std::string lower = o.name;
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char c) { return std::tolower(c); });
                const auto s = source_keys.find(lower), d = dest_keys.find(lower);
                if (s != source_keys.end()) {
                    EXPECT_TRUE(d != dest_keys.end() && d->second == s->second)
                        << "mdbtools sees another primary key";
                }
            }
        }

        // Saved queries: each under its name, stored from its own rows (the
        // same rows read back, so the same text is rebuilt from them), or by
        // a fallback: the rebuilt text or an empty query.
        const std::string file_json = file_report(path);
        const auto source_queries = saved_queries(source);
        const auto dest_queries = saved_queries(dest);
        const auto source_rows = saved_query_rows(source);
        const auto dest_rows = saved_query_rows(dest);
        const auto outcomes = object_outcomes(file_json, "queries");
        for (const auto& [name, key] : source_queries) {
            SCOPED_TRACE("query " + name);
            ++f.queries;
            const auto d = dest_queries.find(name);
            ASSERT_NE(d, dest_queries.end()) << "saved query missing";
            const auto outcome = outcomes.find(name);
            ASSERT_NE(outcome, outcomes.end()) << "saved query not reported";
            const std::string got = query_text(dest_rows, d->second);
            const std::string want = query_text(source_rows, key);
            if (outcome->second == "fallback") {
                ++f.query_fallbacks;
            } else {
                EXPECT_EQ(outcome->second, "created");
                if (got != want) {
                    ++f.query_texts_changed;
                    changed << "  " << name << "\n    source: " << want << "\n    stored: " << got
                            << "\n";
                }
            }
        }

        // Relationships.
        const auto source_relations = rebuild::group_relationships(relationship_rows(source));
        const auto dest_relations = rebuild::group_relationships(relationship_rows(dest));
        auto find_dest = [&](const std::string& name) {
            return std::find_if(dest_relations.begin(), dest_relations.end(),
                                [&](const auto& d) { return d.name == name; });
        };
        for (const auto& r : source_relations) {
            SCOPED_TRACE("relationship " + r.name);
            ++f.relations;
            const auto as_read = find_dest(r.table + r.foreign_table);
            const auto fallback = find_dest(r.name);
            const bool stored_found = fallback != dest_relations.end() && same_pairs(*fallback, r);
            if (as_read != dest_relations.end() && same_pairs(*as_read, r) &&
                as_read->attributes == r.attributes) {
                ++f.relations_as_read;
            } else if (stored_found && fallback->attributes == r.attributes) {
                ++f.relation_fallbacks_name_taken;
            } else if (stored_found &&
                       (fallback->attributes & rebuild::kRelationNotEnforced) != 0) {
                ++f.relation_fallbacks_refused;
            } else if (r.table.starts_with(reader::kSystemObjectPrefix) ||
                       r.foreign_table.starts_with(reader::kSystemObjectPrefix)) {
                ++f.relations_system_tables;
            } else if (!dest_tables.count(r.table) || !dest_tables.count(r.foreign_table)) {
                ++f.relations_missing_tables;
            } else {
                ++f.relations_unexplained;
                ADD_FAILURE() << "relationship " << r.name << " (" << r.table << " -> "
                              << r.foreign_table << ") is missing";
            }
        }
        // No relationship appears that the source does not have.
        EXPECT_EQ(
            static_cast<int>(dest_relations.size()),
            f.relations_as_read + f.relation_fallbacks_name_taken + f.relation_fallbacks_refused);
        EXPECT_EQ(count_outcomes(file_json, "relationships", "created"), f.relations_as_read);
        EXPECT_EQ(count_outcomes(file_json, "relationships", "fallback"),
                  f.relation_fallbacks_name_taken + f.relation_fallbacks_refused);

        report << "  " << path.filename().string() << ": " << f << "\n";
        total += f;
    }
    std::cout << report.str() << "saved queries whose stored text reads back changed:\n"
              << changed.str() << "total: " << total << "\n";
    EXPECT_EQ(total.relations_unexplained, 0);
    // The figures of the shared corpus (63 files). The exceptions: 20
    // relationships between the navigation pane's system tables.
    if (files_->size() == kCorpusFiles && have_schema) {
        const Figures corpus{.tables = 267,
                             .keys = 204,
                             .indexes = 217,
                             .unique_indexes = 21,
                             .queries = 59,
                             .query_fallbacks = 0,
                             .query_texts_changed = 0,
                             .relations = 74,
                             .relations_as_read = 54,
                             .relations_system_tables = 20};
        EXPECT_EQ(total, corpus);
    }
}

}  // namespace
}  // namespace tessaly::test
