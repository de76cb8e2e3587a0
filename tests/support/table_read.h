// Reading tables back through the reader: a table of a built file row by row,
// and every user table of a file or of the corpus files.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reader/catalog.h"
#include "reader/read_context.h"
#include "reader/row_reader.h"
#include "support/jet_page_builder.h"

namespace tessaly::test {

// Opens a built file and the table whose definition stands on
// `definition_page` (catalog entry "T", type 1), with `selection`. `file` is
// null when the file does not open, `table` when its definition does not read;
// rows() reads nothing when the columns did not read either.
struct BuiltTableReader {
    reader::ReadContext state;
    std::shared_ptr<reader::JetFile> file;
    std::unique_ptr<reader::TableDef> table;
    bool columns_read = false;

    BuiltTableReader(const JetFileBuilder& builder, int definition_page,
                     reader::RowSelection selection = reader::RowSelection::Live);

    // The rows still to come, each the texts of its values joined by "|";
    // expects the cursor to end cleanly (next_row answering 0).
    std::vector<std::string> rows();
};

// Calls `visit` with every user table of `file` whose definition and columns
// read (rows not yet rewound), and its catalog object; false when the catalog
// does not list.
using TableVisit =
    std::function<void(const reader::CatalogObject& object, reader::TableDef& table)>;
bool for_each_user_table(const std::shared_ptr<reader::JetFile>& file, reader::ReadContext& state,
                         const TableVisit& visit);

// The same for every corpus file that opens and lists, with its path and context.
using CorpusTableVisit = std::function<void(const std::filesystem::path& path,
                                            reader::ReadContext& state, reader::TableDef& table)>;
void for_each_corpus_table(const CorpusTableVisit& visit);

}  // namespace tessaly::test
