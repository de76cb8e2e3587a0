// Every text the program writes to the activity log, grouped by the step that
// writes it. Each function appends its text piece by piece to `log`, always in
// the same sequence, so the file reads exactly the same from run to run.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "log/activity_log.h"

namespace tessaly::log {

// Program start: banner, version, local date ("d\m\yyyy") and time ("h:m:s",
// 24-hour clock, no leading zeros), and the heading of step 1.
void log_program_start(const ActivityLog& log, const std::tm& local_now);

// The list of source files (numbered from 1) and the heading of step 2.
void log_source_files(const ActivityLog& log, const std::vector<std::string>& paths);

struct TableCounts {
    std::string name;
    std::int64_t columns = 0;
    std::int64_t records = 0;
};

// The analysis summary of one file: path, totals, then one block per table.
void log_analysis_summary(const ActivityLog& log, std::string_view source_path,
                          const std::vector<TableCounts>& tables);

// The heading of the save run (step 3).
void log_save_start(const ActivityLog& log);

// The destination of one file, just before it is created. `after_overwrite_confirmed`
// selects the label used after the user confirmed overwriting in the
// current-database mode.
void log_destination(const ActivityLog& log, std::string_view destination_path,
                     bool after_overwrite_confirmed);

// A file's job ended with a confirmed stop.
void log_repair_aborted(const ActivityLog& log);

// A file's destination could not be created or written out; `reason` ends
// with the system's text.
void log_repair_not_completed(const ActivityLog& log, std::string_view reason);

// One rebuilt table with its column count and the number of non-empty rows read.
void log_table_rebuilt(const ActivityLog& log, std::string_view table_name, std::int64_t columns,
                       std::int64_t rows);

// A table whose definition was not read where the catalog names it: read
// from page `found_at` instead (not 0), or with a layout inferred from its
// rows. Written before the table's rebuilt lines.
void log_definition_found_at(const ActivityLog& log, std::string_view table_name,
                             std::int64_t found_at);
void log_layout_inferred(const ActivityLog& log, std::string_view table_name);

// The completion dialog opened; `aborted` leaves out the success line.
void log_completion(const ActivityLog& log, bool aborted);

}  // namespace tessaly::log
