// The --json reports of the run verbs (format_version 2), one JSON document on
// stdout. Names from files are hostile data: invalid UTF-8 is replaced by
// U+FFFD, so the document is always valid JSON.
//
// repair: {"format_version":2,
//          "files":[{"source","destination","outcome","reason",
//            "code_page","code_page_origin",
//            "tables":[{"name","columns","rows_read","rows_written","rows_refused",
//                       "source_sort_order","layout_inferred":bool,"definition_found_at",
//                       "deleted_rows","deleted_refused","deleted_written",
//                       "deleted_not_stored","deleted_table","partial_long_values"}],
//            "queries":[{"name","outcome","reason"}],
//            "relationships":[{"name","outcome","reason"}]}],
//          "run_folder", "stopped":bool,
//          "summary":{"repaired","not_opened","not_written","declined","not_reached",
//                     "rows_written","rows_refused","deleted_rows_written","tables_refused",
//                     "queries_refused","relationships_refused"}}
// analyse: {"format_version":2,
//           "files":[{"source","outcome","reason","code_page","code_page_origin",
//                     "tables":[{"name","columns","rows_read","source_sort_order",
//                                "layout_inferred":bool,"definition_found_at",
//                                "deleted_rows","deleted_refused","partial_long_values"}]}],
//           "stopped":bool}
// rows_* count the live table's records; deleted_* the records deleted in the
// source recovered (engine.h TableOutcome).
// A table's definition_found_at is the page its definition was read from when
// not where the catalog names it (else 0); layout_inferred says its columns
// were inferred from its rows (engine.h, TableOutcome).
// File outcomes: "repaired", "analysed", "stopped", "not_opened", "declined",
// "not_written", "not_reached" (after a stop). Query and relationship
// outcomes: "created", "fallback", "failed".
// code_page: the Windows code page a Jet 3 source's text was read in (0 for
// Jet 4); code_page_origin: "header", "sort_order" (the header leaves it 0 and
// the sort order's locale names it), "default" (neither does: 1252), "option"
// (--jet3-code-page) or "none" (Jet 4, or not opened).
// source_sort_order: the locale id of the sort order the source's text
// columns sort by when it is not General (the destination sorts them by
// General); 0 otherwise.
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

// One line for the analysis: "Jet 3 text read in code page N (...)", or empty
// for a Jet 4 source or one not opened.
std::string code_page_line(const engine::FileOutcome& file);

void write_analyse_json(std::ostream& out, const std::vector<engine::FileOutcome>& files,
                        bool stopped);

}  // namespace tessaly::cli
