// A scripted session of the program, as the desktop program runs it and the
// activity log records it: program start, the list of sources, the analysis
// of each source in list order (the preview showing file 1, then Next
// Database...), Save All into one run folder, and the completion dialog.
// Everything goes through the engine entry points the front ends use
// (run_analysis, run_save with the production dispatch and destinations).
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "recovery/recovery_state.h"
#include "recovery/run_report.h"
#include "support/log_compare.h"

namespace tessaly::test {

struct ScriptOptions {
    std::vector<std::string> sources;  // as the user listed them
    std::string destination_folder;    // the folder chosen for Save All
    std::tm save_clock{};              // names the run folder
    std::filesystem::path log_file;    // where the log is written
    // A stop is requested just before the table with this zero-based position
    // (counted over all the analyses, or over the whole save run) is read,
    // and confirmed when asked.
    std::optional<int> stop_before_analysed_table;
    std::optional<int> stop_before_saved_table;
};

struct ScriptOutcome {
    std::string log;  // the whole log file as written
    // What each analysis left for the preview, in source order.
    std::vector<std::vector<rebuild::TableSummary>> analysed;
    // Per saved file: tables, queries and relationships as the run reported them.
    std::vector<recovery::FileReport> saved;
    bool aborted = false;
};

ScriptOutcome run_scripted_session(const ScriptOptions& options);

// Sets the working folder for the object's lifetime.
class ScopedWorkingFolder {
  public:
    explicit ScopedWorkingFolder(const std::filesystem::path& folder);
    ~ScopedWorkingFolder();
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

  private:
    std::filesystem::path saved_;
};

}  // namespace tessaly::test
