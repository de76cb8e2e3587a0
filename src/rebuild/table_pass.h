// One pass over one table of an open source file, in the mode the run state
// selects:
//   analysis      count the non-empty rows and append a TableSummary to
//                 state.found_tables (only when the table was read to its end);
//   preview-table one preview column per table column and one preview line
//                 per non-empty row; money cells show the user's currency
//                 symbol in front of the value ("0" for an empty one);
//   save          re-create the table in state.destination (schema_rebuild.h),
//                 add every non-empty row as a new record, then write the
//                 table's summary to the progress list and the activity log.
//
// Deleted records (rows Access marked deleted whose bytes still form a sound
// row, reader/row_reader.h) are never mixed silently into the table. When
// the live rows were read to their end and their pages held deleted entries,
// analysis and save passes read the deleted records in a second walk, as
// state.deleted_records says:
//   Separate  save: into a companion table (deleted_table_name.h), created
//             at the first deleted record with the table's columns, its
//             AutoNumbers as plain numbers, no keys and no indexes, and
//             summarised and logged as a table of its own after the table;
//   Merge     save: into the table after its live rows, so that a key clash
//             costs the deleted record, never the live one; the table's
//             summary counts both;
//   Skip      not read.
// The preview-table mode shows live rows only. state.last_pass receives what
// the pass read and wrote beyond the live rows, and the partial long values
// (reader/long_value.h) of every row kept.
//
// A row is empty when every value is null or of length 0; empty rows are
// neither counted nor shown nor stored. Every value reaches the destination
// exactly: a null value is left unset (null), a value of the byte types
// (reader/column_value.h) goes as its stored bytes, every other value as the
// reader's text, which the engine converts to the field's type (a zero-length
// text stays a zero-length text).
//
// Engine failures cost only what they concern: a refused field leaves that
// field unset, a refused record (add_new or update) drops that row (it is
// still counted), a recordset that could not be opened receives no records
// while the rows are still read and counted. Nothing is logged about them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "reader/jet_file.h"
#include "rebuild/pass_context.h"

namespace tessaly::rebuild {

enum class PassMode { Analysis, PreviewTable, Save };

// Save when state.save_active, else preview-table when
// state.close_source_on_release, else analysis.
PassMode pass_mode(const PassContext& state);

// Progress-list texts of a rebuilt table (the number follows each label).
inline constexpr std::string_view kListTableLabel = "Repairing Table :                   ";
inline constexpr std::string_view kListFieldsLabel = "Total Fields Recovered :       ";
inline constexpr std::string_view kListRecordsLabel = "Total Records Recovered :   ";

// The definition pages the walked catalog (state.catalog) names, sorted and
// unique; empty outside a walk.
std::vector<std::int64_t> catalog_pages(const PassContext& state);

// Makes one pass over the table whose definition starts at `definition_page`.
// `object_type` and the page are the catalog's values; `table_name` (UTF-8)
// names the table in the destination and in every text shown.
//
// Returns STOP_CODE when a stop was confirmed during the row loop (the end of
// the pass still runs: definition released, recordset closed, save summary
// written with the rows counted so far; no TableSummary), otherwise 1.
// The definition is looked for as reader/definition_salvage.h says (where the
// catalog names it, moved, or inferred from the rows); state.last_definition
// tells how it was found, and a save logs a moved or inferred definition
// before the table's summary. When none is found, or it has no columns, the
// pass returns 1 with nothing shown, stored or logged.
//
// file.table_record_count holds the number of non-empty live rows read
// afterwards, state.last_pass the rest (reset at the start of every call).
// The definition is released with free_table_def, which closes the source when
// state.close_source_on_release is set (also when the definition could not be
// read).
int process_table(PassContext& state, const std::shared_ptr<reader::JetFile>& file,
                  std::int32_t object_type, std::int64_t definition_page,
                  std::string_view table_name);

}  // namespace tessaly::rebuild
