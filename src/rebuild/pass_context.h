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
};

}  // namespace tessaly::rebuild
