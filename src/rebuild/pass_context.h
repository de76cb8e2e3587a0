// What rebuilding needs from the run that drives it, on top of the reader's
// context: the mode of the table pass, the destination of a save, the display
// surfaces, the activity log and the list of tables an analysis has read.
//
// The caller owns the context and keeps it alive for the calls it is passed
// to; one thread uses it at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "log/activity_log.h"
#include "reader/catalog.h"
#include "reader/read_context.h"
#include "rebuild/display_lists.h"

namespace tessaly::rebuild {

struct Destination;

// One table read completely by an analysis pass.
struct TableSummary {
    std::int64_t definition_page = 0;  // from the catalog
    std::string name;                  // UTF-8
    std::int64_t column_count = 0;
    std::int64_t record_count = 0;  // rows that were not empty
    // Not read where the catalog says: the page the definition was read from
    // (0 when it was not moved), or the layout inferred from the rows.
    std::int64_t definition_found_at = 0;
    bool layout_inferred = false;
};

// How the last table pass found its table's definition.
struct DefinitionNote {
    std::int64_t columns = -1;  // -1 when no definition could be read or inferred
    std::int64_t found_at = 0;  // the page it was read from when it was moved, else 0
    bool layout_inferred = false;
};

// What a save or analysis pass does with a table's deleted records (entries
// Access marked deleted whose bytes still form a sound row).
enum class DeletedRecords {
    Separate,  // into a companion table of their own (table_pass.h)
    Merge,     // into the table, after its live rows
    Skip,      // left out
};

// What the last table pass read and wrote beyond its live rows.
struct TablePassCounts {
    std::int64_t deleted_rows = 0;     // non-empty deleted records recovered
    std::int64_t deleted_refused = 0;  // deleted entries whose bytes were no sound row
    // Save: deleted records the destination stored and refused.
    std::int64_t deleted_written = 0;
    std::int64_t deleted_not_stored = 0;
    // Memo and long binary values of the rows kept (live and deleted) of
    // which only the readable part could be read.
    std::int64_t partial_long_values = 0;
    // Save, Separate: the companion table's name; empty when none was made.
    std::string deleted_table;
};

struct PassContext : reader::ReadContext {
    // True while a save run writes to a destination database. Together with
    // close_source_on_release it selects the table pass's mode: save when
    // this is set, preview-table when close_source_on_release is set,
    // analysis otherwise.
    bool save_active = false;

    // The destination engine objects of the running save (destDatabase,
    // destQueryDef, destRecordset); set by the save run around each file.
    // Null outside a save run: the rebuild steps then write nothing.
    Destination* destination = nullptr;

    // The display surfaces of the dialogs open at the moment (progress list,
    // preview tree and record list); absent surfaces show nothing.
    DisplaySurfaces display;

    // Where the run's activity log goes.
    log::ActivityLog activity_log;

    // The catalog of the file being walked, read once; null outside a walk
    // (the system tables are then looked up in a catalog read for the call).
    const reader::Catalog* catalog = nullptr;

    // Tables the analysis has read completely, in the order they were read.
    // Emptied by the analysis run at its start; the table pass appends.
    std::vector<TableSummary> found_tables;

    // Set by every table pass when it has looked for its definition.
    DefinitionNote last_definition;
    // What analysis and save passes do with deleted records (the preview
    // shows live rows only).
    DeletedRecords deleted_records = DeletedRecords::Separate;
    // The companion tables named so far for the file being walked; the walk
    // empties it at the start of each file.
    std::vector<std::string> deleted_table_names;
    // Set by every table pass (table_pass.h).
    TablePassCounts last_pass;
};

}  // namespace tessaly::rebuild
