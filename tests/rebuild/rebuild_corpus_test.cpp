// End to end over the real files: every table our reader can read is rebuilt
// into a new database through our own writer, then the result is read back by
// our reader and by the independent readers. Each table must hold the
// source's non-empty rows as our reader renders them, except the records the
// writer refused (counted per file and checked against what refused them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "log/activity_log.h"
#include "reader/catalog.h"
#include "reader/index_def.h"
#include "reader/row_reader.h"
#include "reader/table_def.h"
#include "reader/value_render.h"
#include "rebuild/jetdb_destination.h"
#include "rebuild/pass_context.h"
#include "rebuild/query_rebuild.h"
#include "rebuild/relationship_rebuild.h"
#include "rebuild/table_pass.h"
#include "support/corpus.h"
#include "support/jet_page_builder.h"
#include "support/oracles.h"
#include "support/recording_destination.h"
#include "support/temp_env.h"

namespace tessaly::rebuild {
namespace {

using Row = std::vector<std::string>;

// One table as our reader sees it: its column and index definitions plus its rows rendered as
// text. The source table and its rebuilt copy are both read into this shape, so they can be
// compared column by column.
struct TableRead {
    std::vector<reader::ColumnDef> columns;
    std::vector<reader::IndexDef> indexes;
    std::vector<Row> rows;  // non-empty rows, in reading order

    // The names of an index's key columns.
    std::vector<std::string> key_names(const reader::IndexDef& index) const {
        std::vector<std::string> out;
        // Index keys hold a column number plus one, so key 3 matches the column numbered 2. A key
        // that names no column adds nothing, so the result can be shorter than index.keys.
        for (std::int32_t key : index.keys) {
            for (const auto& c : columns)
                if (c.number == key - 1) out.push_back(c.name);
        }
        return out;
    }
};

// Reads one table with our reader; nullopt when its definition is unreadable.
std::optional<TableRead> read_table(const std::shared_ptr<reader::JetFile>& file,
                                    const std::string& name, std::int64_t page,
                                    rebuild::PassContext& state) {
    // The entry is built straight from the definition page, so the catalog is not consulted again.
    // A definition or column list that fails to read, or one with no columns, gives nullopt. The
    // result of reading the indexes is not checked, and the rows are read either way.
    reader::CatalogEntry entry{file, name, reader::kObjectTypeTable, page};
    auto def = reader::read_table_def(entry);
    if (!def || !reader::read_columns(*def) || def->columns.empty()) return std::nullopt;
    TableRead out;
    out.columns = def->columns;
    reader::read_indexes(*def);
    out.indexes = def->indexes;
    // Reading starts from the first row. next_row returns 1 for each row read, and any other value
    // ends the loop. The row's values come from state.column_values, which is shared with the
    // caller's pass and overwritten on every row.
    reader::rewind_rows(*def);
    while (reader::next_row(*def, state) == 1) {
        const Row v = reader::value_texts(state.column_values);
        // A row whose every rendered value is empty, such as an all-null row, is dropped. This
        // count is later checked against the pass's table_record_count.
        if (std::any_of(v.begin(), v.end(), [](const std::string& s) { return !s.empty(); }))
            out.rows.push_back(v);
    }
    return out;
}

// What a value becomes after the trip through the destination: numeric
// columns are rebuilt as DOUBLE, so they compare by value.
bool same_value(const reader::ColumnDef& column, const std::string& want, const std::string& got) {
    // Identical text always matches. Otherwise only Numeric columns get a second chance, and an
    // empty value against a non-empty one still fails.
    if (want == got) return true;
    if (column.type != format::ColumnType::Numeric || want.empty() || got.empty()) return false;
    const double a = std::stod(want), b = std::stod(got);
    // The tolerance is relative once values pass 1. For a = 0.5 it is 1e-12 absolute; for a = 1e6
    // it is 1e-6.
    return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(a));
}

// The value a field has when the destination refused its text: unset.
std::string unset_value(const reader::ColumnDef& column) {
    // The expected text of a field whose value the destination refused: "0" for a Boolean and
    // empty text for every other type, compared against what the rebuilt file renders.
    return column.type == format::ColumnType::Boolean ? "0" : "";
}

// A key or index the destination accepted: its name ("" for an unnamed
// primary key), whether it is the primary key, and its column names.
struct AcceptedIndex {
    std::string name;
    bool primary = false;
    std::vector<std::string> columns;
};

// What the recorded calls show for one table. update_refused and field_refused get exactly one
// entry per attempted record, in the order the pass sent them, so index r lines up with source row
// r. created and indexes come from the accepted statements that ran before the table's recordset
// was opened.
struct TableOutcome {
    std::vector<bool> update_refused;                  // per copied row
    std::vector<std::set<std::string>> field_refused;  // per copied row
    bool created = false;
    std::vector<AcceptedIndex> indexes;
};

// The column names of a statement's "([a], [b])" list.
std::vector<std::string> bracket_list(const std::string& statement) {
    // The last "([" and the last "])" bound the list, which is split on "], [". For example, "...
    // PRIMARY KEY ([A], [B]);" gives the inner text "A], [B", which becomes {"A", "B"}, and
    // "CREATE INDEX MyIndex2 ON [T]([C])" gives {"C"}. If either marker is missing or they are out
    // of order, the result is empty.
    std::vector<std::string> out;
    std::size_t at = statement.rfind("([");
    const std::size_t end = statement.rfind("])");
    if (at == std::string::npos || end == std::string::npos || end < at) return out;
    const std::string list = statement.substr(at + 2, end - at - 2);
    for (std::size_t from = 0;;) {
        const std::size_t sep = list.find("], [", from);
        out.push_back(list.substr(from, sep == std::string::npos ? std::string::npos : sep - from));
        if (sep == std::string::npos) break;
        from = sep + 4;
    }
    return out;
}

// Sorts an accepted statement into a primary key (either ALTER TABLE form), a per-column fallback
// named MyIndexN, or a named CREATE [UNIQUE] INDEX. Anything else, such as CREATE TABLE or ALTER
// TABLE ... ADD of a column, gives nullopt.
std::optional<AcceptedIndex> accepted_index(const std::string& statement) {
    AcceptedIndex index;
    if (statement.find(" ADD PRIMARY KEY (") != std::string::npos ||
        statement.find(" ADD Constraint [PK_") != std::string::npos) {
        index.primary = true;
        // "Constraint [" is 12 characters, so the name runs from there to the next ']', giving
        // "PK_T" for "Constraint [PK_T]". The "ADD PRIMARY KEY (" form has no such text and leaves
        // the name empty.
        if (const auto at = statement.find("Constraint ["); at != std::string::npos)
            index.name = statement.substr(at + 12, statement.find(']', at) - at - 12);
    } else if (statement.rfind("CREATE INDEX MyIndex", 0) == 0) {
        // "CREATE INDEX " is 13 characters, so the name is the word from position 13 up to the
        // next space, for example "MyIndex2". These fallbacks are never primary.
        index.name = statement.substr(13, statement.find(' ', 13) - 13);
    } else if (statement.rfind("CREATE INDEX [", 0) == 0 ||
               statement.rfind("CREATE UNIQUE INDEX [", 0) == 0) {
        // CREATE [UNIQUE] INDEX [name] ON [table]([a], [b] DESC) [WITH ...];
        const auto open = statement.find('[');
        index.name = statement.substr(open + 1, statement.find(']', open) - open - 1);
        index.primary = statement.find(" WITH PRIMARY") != std::string::npos;
        const auto list_at = statement.find("([", open);
        // The list runs from the '[' after "(" to the last ')' in the statement. For "([A], [B]
        // DESC) WITH PRIMARY;" it is "[A], [B] DESC".
        const auto list_end = statement.rfind(')');
        std::string list = statement.substr(list_at + 1, list_end - list_at - 1);
        for (std::size_t from = 0; from < list.size();) {
            const auto close = list.find(']', from);
            // Each name is cut from its '[' to its ']', so "[B] DESC" yields "B" and the direction
            // is dropped. The next entry starts at the '[' of the following ", [".
            index.columns.push_back(list.substr(from + 1, close - from - 1));
            const auto next = list.find(", [", close);
            if (next == std::string::npos) break;
            from = next + 2;
        }
        // Named indexes return here with their own column list, so bracket_list is used only for
        // keys and fallbacks.
        return index;
    } else {
        return std::nullopt;
    }
    index.columns = bracket_list(statement);
    return index;
}

// Splits the recorded calls into per-table outcomes.
std::map<std::string, TableOutcome> outcomes(const test::RecordingDestination& rec) {
    // Relies on call order: a table's accepted statements come before its "open", and its records
    // follow until the next "open". Record calls made before any open are dropped because current
    // is null.
    std::map<std::string, TableOutcome> out;
    TableOutcome* current = nullptr;
    std::set<std::string> fields;
    // The statements of a table run just before its recordset is opened.
    TableOutcome schema;
    for (const auto& call : rec.calls) {
        // Refused statements are skipped, so a table whose CREATE TABLE was refused keeps created
        // false.
        if (call.op == "execute" && !call.refused) {
            const std::string& statement = call.args[0];
            if (statement.rfind("CREATE TABLE [", 0) == 0) schema.created = true;
            if (auto index = accepted_index(statement)) schema.indexes.push_back(*index);
        } else if (call.op == "open") {
            const std::string& sql = call.args[1];
            // The open's SQL is "SELECT * FROM [name]". Dropping the 15-character prefix "SELECT *
            // FROM [" and the final ']' leaves the table name as the map key.
            current = &out[sql.substr(15, sql.size() - 16)];
            current->created = schema.created;
            current->indexes = std::move(schema.indexes);
            // Cleared so that the next table's statements start from nothing.
            schema = {};
        } else if (call.op == "add_new") {
            // A new record starts, so the refused fields of the previous record are forgotten. A
            // refused add_new is booked as a whole refused record here, because the pass sends no
            // update for it.
            fields.clear();
            if (call.refused && current) {
                current->update_refused.push_back(true);
                current->field_refused.push_back({});
            }
        } else if (call.op == "set_field_value" && call.refused) {
            // Refused field names collect until the record's update.
            fields.insert(call.args[0]);
        } else if (call.op == "update" && current) {
            // The update closes the record: whether the engine refused it, and which of its fields
            // it refused.
            current->update_refused.push_back(call.refused);
            current->field_refused.push_back(fields);
        }
    }
    return out;
}

// Per-file counters. Pairs such as created/tables and stored/rows are printed as fractions, and
// add() sums a file's figures into the run total.
struct FileFigures {
    int tables = 0, created = 0, rows = 0, stored = 0, refused_rows = 0, refused_fields = 0;
    int indexes = 0, queries = 0, queries_stored = 0, queries_empty = 0, relations_stored = 0;
    int refused_statements = 0;

    void add(const FileFigures& f) {
        tables += f.tables;
        created += f.created;
        rows += f.rows;
        stored += f.stored;
        refused_rows += f.refused_rows;
        refused_fields += f.refused_fields;
        indexes += f.indexes;
        queries += f.queries;
        queries_stored += f.queries_stored;
        queries_empty += f.queries_empty;
        refused_statements += f.refused_statements;
        relations_stored += f.relations_stored;
    }
};

// Prints one report line, for example "3/4 tables, 10/12 rows, 0 refused rows, ...".
std::ostream& operator<<(std::ostream& out, const FileFigures& f) {
    return out << f.created << "/" << f.tables << " tables, " << f.stored << "/" << f.rows
               << " rows, " << f.refused_rows << " refused rows, " << f.refused_fields
               << " refused fields, " << f.refused_statements << " refused statements, "
               << f.indexes << " keys and indexes, " << f.queries_stored << "/" << f.queries
               << " saved queries (" << f.queries_empty << " empty), " << f.relations_stored
               << " relations";
}

TEST(RebuildCorpus, EveryReadableTableIsRebuiltWithItsRows) {
    // Without a corpus folder the whole test is skipped rather than failed.
    if (test::corpus_dir().empty()) GTEST_SKIP() << "corpus absent";
    test::TempEnv env;
    // The independent readers are optional. Their checks below run only when the program is
    // installed.
    const bool have_mdbtools = test::have_program("mdb-export");
    const bool have_mdb_reader = test::have_mdb_reader();

    FileFigures total;
    std::ostringstream report;
    for (const auto& path : test::corpus_files()) {
        SCOPED_TRACE(path.filename().string());
        rebuild::PassContext state;
        auto file = reader::jet_open(path, state);
        // A file our reader cannot open, or whose catalog it cannot list, is skipped and counts in
        // no figure.
        if (!file) continue;
        std::vector<reader::CatalogObject> objects;
        if (!reader::list_catalog(file, state, objects)) continue;

        const auto target = env.root() / path.filename();
        JetdbDestination engine;
        ASSERT_NO_THROW(engine.create(target));
        // The pass is handed rec's bundle as its destination, so every call it makes is recorded,
        // along with whether it was refused, for outcomes() to replay.
        test::RecordingDestination rec(*engine.bundle());
        // save_active makes process_table store rows into the destination instead of only
        // analysing them.
        state.save_active = true;
        state.destination = rec.bundle();

        std::map<std::string, TableRead> source;
        for (const auto& o : objects) {
            if (!reader::is_user_table(o)) continue;
            auto read = read_table(file, o.name, o.definition_page, state);
            if (!read) continue;
            source[o.name] = std::move(*read);
            // Only tables our reader could read are rebuilt and later checked. The pass must
            // report success and count the same non-empty rows we did.
            ASSERT_EQ(process_table(state, file, o.type, o.definition_page, o.name), 1);
            EXPECT_EQ(file->table_record_count,
                      static_cast<std::int64_t>(source[o.name].rows.size()));
        }
        FileFigures figures;
        for (const auto& o : objects) {
            // Queries whose names start with "~s" are left out.
            if (o.type == reader::kObjectTypeQuery && o.name.rfind("~s", 0) != 0) {
                EXPECT_EQ(rebuild_query(state, file, o.type, o.definition_page, o.name), 1);
                ++figures.queries;
                // Every saved query is at least attempted under its own name.
                const auto creates = rec.calls_of("create_query");
                EXPECT_TRUE(std::any_of(creates.begin(), creates.end(), [&](const auto& c) {
                    // A create_query call's recorded text is either the name alone or the name
                    // followed by '|'.
                    return c.rfind(o.name + "|", 0) == 0 || c == o.name;
                })) << o.name;
            }
        }
        EXPECT_EQ(rebuild_relationships(state, file), 1);
        // The destination is detached before the engine closes the database, so nothing in state
        // can write to it afterwards.
        state.destination = nullptr;
        ASSERT_NO_THROW(engine.database().close());

        // Setting TESSALY_KEEP_REBUILT to a folder keeps a copy of each rebuilt file there,
        // overwriting earlier copies.
        if (const char* keep = std::getenv("TESSALY_KEEP_REBUILT"))
            std::filesystem::copy_file(target, std::filesystem::path(keep) / path.filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        const auto results = outcomes(rec);
        // A fresh state for the rebuilt file, so the source file's row state does not mix with it.
        rebuild::PassContext check_state;
        auto rebuilt = reader::jet_open(target, check_state);
        ASSERT_TRUE(rebuilt);
        std::vector<reader::CatalogObject> rebuilt_objects;
        ASSERT_TRUE(reader::list_catalog(rebuilt, check_state, rebuilt_objects));
        std::map<std::string, std::int64_t> rebuilt_pages;
        std::set<std::string> rebuilt_queries;
        for (const auto& o : rebuilt_objects) {
            if (reader::is_user_table(o)) rebuilt_pages[o.name] = o.definition_page;
            if (o.type == reader::kObjectTypeQuery) rebuilt_queries.insert(o.name);
        }
        // Every saved query the destination took is in the rebuilt catalog.
        for (const auto& [name, sql] : rec.queries)
            EXPECT_TRUE(rebuilt_queries.count(name)) << "saved query '" << name << "' missing";
        // An installed oracle that returns nullopt here means it cannot list the rebuilt file,
        // which fails the test.
        const auto oracle_tables = have_mdbtools ? test::mdbtools_tables(target) : std::nullopt;
        const auto reader_tables = have_mdb_reader ? test::mdb_reader_tables(target) : std::nullopt;
        if (have_mdb_reader) {
            EXPECT_TRUE(reader_tables) << "mdb-reader cannot list the rebuilt file";
        }
        if (have_mdbtools) {
            EXPECT_TRUE(oracle_tables) << "mdbtools cannot list the rebuilt file";
        }

        // mdb-reader starts a Node process per call: it exports one table per file.
        std::string largest;
        // The largest table by non-empty rows. Ties keep the first name in map order.
        // source[largest] always finds an existing key, because largest is set from the map
        // itself.
        for (const auto& [name, table] : source)
            if (largest.empty() || table.rows.size() > source[largest].rows.size()) largest = name;
        figures.queries_stored = static_cast<int>(rec.queries.size());
        figures.relations_stored = static_cast<int>(rec.relations.size());
        for (const auto& [name, sql] : rec.queries)
            figures.queries_empty += sql.empty();
        for (const auto& call : rec.calls) {
            // Refused query text is printed only when TESSALY_SHOW_QUERIES is set, but refused
            // statements are always counted and reported.
            if (call.op == "create_query" && call.refused && std::getenv("TESSALY_SHOW_QUERIES"))
                report << "  refused query: " << call.args[0] << ": " << call.args[1] << "\n";
            if (call.op == "execute" && call.refused) {
                ++figures.refused_statements;
                report << "  refused: " << call.args[0] << "\n";
            }
        }
        for (const auto& [name, table] : source) {
            SCOPED_TRACE(name);
            ++figures.tables;
            figures.rows += static_cast<int>(table.rows.size());
            const auto found = results.find(name);
            // A table with no recorded open, or whose CREATE TABLE was refused, must be absent
            // from the rebuilt catalog. It still counts in tables and rows.
            if (found == results.end() || !found->second.created) {
                EXPECT_FALSE(rebuilt_pages.count(name));
                report << "  " << path.filename().string() << ": table '" << name
                       << "' not created\n";
                continue;
            }
            ++figures.created;
            const TableOutcome& outcome = found->second;
            // One outcome entry per non-empty source row, which holds only if the pass attempted
            // every such row.
            ASSERT_EQ(outcome.update_refused.size(), table.rows.size());
            ASSERT_TRUE(rebuilt_pages.count(name));

            // The rows the destination should hold, with refused fields unset.
            std::vector<Row> want;
            // Refused records are left out, and refused fields take their unset value. For
            // example, a row whose Price was refused expects "" there, and a refused Boolean
            // expects "0".
            for (std::size_t r = 0; r < table.rows.size(); ++r) {
                if (outcome.update_refused[r]) {
                    ++figures.refused_rows;
                    continue;
                }
                Row row = table.rows[r];
                for (std::size_t c = 0; c < table.columns.size(); ++c) {
                    if (outcome.field_refused[r].count(table.columns[c].name)) {
                        row[c] = unset_value(table.columns[c]);
                        ++figures.refused_fields;
                    }
                }
                want.push_back(std::move(row));
            }
            figures.stored += static_cast<int>(want.size());

            auto got = read_table(rebuilt, name, rebuilt_pages[name], check_state);
            ASSERT_TRUE(got);
            // The comparison is positional: the rebuilt file must return the stored rows in the
            // order they were sent.
            ASSERT_EQ(got->rows.size(), want.size());
            // Columns the destination refused are absent; compare by name.
            std::map<std::string, std::size_t> got_column;
            for (std::size_t c = 0; c < got->columns.size(); ++c)
                got_column[got->columns[c].name] = c;
            for (std::size_t r = 0; r < want.size(); ++r) {
                for (std::size_t c = 0; c < table.columns.size(); ++c) {
                    const auto at = got_column.find(table.columns[c].name);
                    if (at == got_column.end()) continue;
                    EXPECT_TRUE(same_value(table.columns[c], want[r][c], got->rows[r][at->second]))
                        << "row " << r << " column " << table.columns[c].name << ": want '"
                        << want[r][c] << "' got '" << got->rows[r][at->second] << "'";
                }
            }
            // Every key and index the destination accepted is in the rebuilt table.
            for (const AcceptedIndex& index : outcome.indexes) {
                const bool present =
                    std::any_of(got->indexes.begin(), got->indexes.end(), [&](const auto& d) {
                        // A primary key must come back as index type 1. Its name is checked only
                        // when the accepted name is non-empty and does not start with "PK_". Any
                        // other index must match by name. In both cases the key columns must match
                        // in order; for example, "CREATE INDEX MyIndex2 ON [T]([C])" needs an
                        // index named MyIndex2 over column C.
                        if (index.primary ? d.type != 1 || (!index.name.empty() &&
                                                            !index.name.starts_with("PK_") &&
                                                            d.name != index.name)
                                          : d.name != index.name)
                            return false;
                        return got->key_names(d) == index.columns;
                    });
                EXPECT_TRUE(present) << "index '" << index.name << "' missing";
                ++figures.indexes;
            }
            // Only a key can make the destination refuse a whole record.
            const bool keyed = std::any_of(outcome.indexes.begin(), outcome.indexes.end(),
                                           [](const AcceptedIndex& i) { return i.primary; });
            const auto refused_here =
                std::count(outcome.update_refused.begin(), outcome.update_refused.end(), true);
            EXPECT_TRUE(refused_here == 0 || keyed) << refused_here << " records refused";

            // mdbtools must list each created table and export as many rows as the destination was
            // expected to hold.
            if (oracle_tables) {
                EXPECT_NE(std::find(oracle_tables->begin(), oracle_tables->end(), name),
                          oracle_tables->end());
                auto exported = test::mdbtools_export(target, name);
                EXPECT_TRUE(exported) << "mdbtools cannot export the rebuilt table";
                if (exported) {
                    EXPECT_EQ(exported->rows.size(), want.size());
                }
            }
            if (reader_tables) {
                EXPECT_NE(std::find(reader_tables->begin(), reader_tables->end(), name),
                          reader_tables->end());
            }
            // Only the largest table is exported through mdb-reader, so one slow process per file
            // still tests the heaviest case.
            if (reader_tables && name == largest) {
                auto exported = test::mdb_reader_export(target, name);
                EXPECT_TRUE(exported) << "mdb-reader cannot export the rebuilt table";
                if (exported) {
                    EXPECT_EQ(exported->rows.size(), want.size());
                }
            }
        }
        // Checked per file after all its tables. Any field blanked in want above counts here and
        // fails the file.
        EXPECT_EQ(figures.refused_fields, 0) << "values the destination could not take";
        report << path.filename().string() << ": " << figures << "\n";
        total.add(figures);
    }
    // The report is printed once, after every file, followed by the summed figures.
    std::cout << report.str() << "total: " << total << "\n";
}

}  // namespace
}  // namespace tessaly::rebuild
