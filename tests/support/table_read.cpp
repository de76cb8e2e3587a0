/*
 * Drives the reader over tables for tests. BuiltTableReader opens a builder's bytes, reads one
 * table's definition and columns, then sets the row selection and rewinds. rows() then pulls
 * values into the shared ReadContext. for_each_user_table walks a file's catalog and hands each
 * readable user table to a callback. for_each_corpus_table does the same for each corpus file,
 * with a fresh context per file.
 */
#include "support/table_read.h"

#include <gtest/gtest.h>

#include "reader/value_render.h"
#include "support/corpus.h"

namespace tessaly::test {

BuiltTableReader::BuiltTableReader(const JetFileBuilder& builder, int definition_page,
                                   reader::RowSelection selection) {
    file = reader::jet_open_bytes(builder.bytes(), state);
    // Each early return leaves columns_read false, so rows() gives nothing.
    if (!file) return;
    table = reader::read_table_def(reader::CatalogEntry{file, "T", 1, definition_page});
    if (!table || !reader::read_columns(*table)) return;
    columns_read = true;
    table->row_selection = selection;
    reader::rewind_rows(*table);
}

std::vector<std::string> BuiltTableReader::rows() {
    std::vector<std::string> out;
    if (!columns_read) return out;
    int r;
    // next_row answers 1 for each row, with its values in state.column_values; values 1 and x join
    // as "1|x".
    while ((r = reader::next_row(*table, state)) == 1) {
        std::string joined;
        for (std::size_t i = 0; i < state.column_values.size(); ++i) {
            if (i) joined += '|';
            joined += reader::value_text(state.column_values[i]);
        }
        out.push_back(joined);
    }
    // The loop stops on any other answer; this expects 0 but still returns the rows gathered.
    EXPECT_EQ(r, 0);
    return out;
}

bool for_each_user_table(const std::shared_ptr<reader::JetFile>& file, reader::ReadContext& state,
                         const TableVisit& visit) {
    std::vector<reader::CatalogObject> objects;
    // A null file or an unlisted catalog gives false. Tables whose definition or columns fail are
    // skipped, and the result is still true.
    if (!file || !reader::list_catalog(file, state, objects)) return false;
    for (const reader::CatalogObject& o : objects) {
        if (!reader::is_user_table(o)) continue;
        auto table =
            reader::read_table_def(reader::CatalogEntry{file, o.name, o.type, o.definition_page});
        if (table && reader::read_columns(*table)) visit(o, *table);
    }
    return true;
}

void for_each_corpus_table(const CorpusTableVisit& visit) {
    for (const auto& path : corpus_files()) {
        reader::ReadContext state;
        // A file that does not open passes null, so it is skipped. The per-file state is handed to
        // visit by reference.
        for_each_user_table(reader::jet_open(path, state), state,
                            [&](const reader::CatalogObject&, reader::TableDef& table) {
                                visit(path, state, table);
                            });
    }
}

}  // namespace tessaly::test
