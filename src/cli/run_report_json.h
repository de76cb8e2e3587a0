// The --json reports of the run verbs (format_version 2), one JSON document on
// stdout. Names from files are hostile data: invalid UTF-8 is replaced by
// U+FFFD, so the document is always valid JSON.
//
// repair: {"format_version":2,
//          "files":[{"source","destination","outcome","reason",
//            "tables":[{"name","columns","rows_read","rows_written","rows_refused",
//                       "deleted_rows","deleted_refused","deleted_written",
//                       "deleted_not_stored","deleted_table","partial_long_values"}],
//            "queries":[{"name","outcome","reason"}],
//            "relationships":[{"name","outcome","reason"}]}],
//          "run_folder", "stopped":bool,
//          "summary":{"repaired","not_opened","not_written","declined","not_reached",
//                     "rows_written","rows_refused","deleted_rows_written","tables_refused",
//                     "queries_refused","relationships_refused"}}
// analyse: {"format_version":2,
//           "files":[{"source","outcome","reason",
//                     "tables":[{"name","columns","rows_read","deleted_rows",
//                                "deleted_refused","partial_long_values"}]}],
// rows_* count the live table's records; deleted_* the records deleted in the
// source recovered (engine.h TableOutcome).
//           "stopped":bool}
// File outcomes: "repaired", "analysed", "stopped", "not_opened", "declined",
// "not_written", "not_reached" (after a stop). Query and relationship
// outcomes: "created", "fallback", "failed".
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace tessaly::cli {

// What a repair did, counted over its files.
struct RepairTally {
    std::size_t repaired = 0, not_opened = 0, not_written = 0, declined = 0, not_reached = 0;
    std::int64_t rows_written = 0, rows_refused = 0;
    std::int64_t deleted_written = 0;  // deleted records stored (companion or table)
    std::size_t tables_refused = 0, queries_refused = 0, relationships_refused = 0;
};
RepairTally tally_repair(std::size_t sources, const engine::RepairOutcome& outcome);

// One entry per source of the request, in order; a source without an outcome
// was not reached.
void write_repair_json(std::ostream& out, const std::vector<std::string>& sources,
                       const engine::RepairOutcome& outcome);

void write_analyse_json(std::ostream& out, const std::vector<engine::FileOutcome>& files,
                        bool stopped);

}  // namespace tessaly::cli
