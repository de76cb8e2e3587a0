// Runs Engine::repair the way a front end does, answering every question with
// its default, and keeps what a front end would see: the outcome, the
// progress lines and the activity log.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/io_faults.h"
#include "engine/engine.h"

namespace tessaly::engine::test {

struct RepairSeen {
    RepairOutcome outcome;
    std::vector<std::string> progress_lines;
    std::string log;  // the activity log of this run alone
};

// Repairs `sources` (all-files mode) into a fresh run folder under `out`,
// logging to `log_file` (both emptied first), with `faults` (may be null).
RepairSeen repair_seen(const std::vector<std::filesystem::path>& sources,
                       const std::filesystem::path& out, const std::filesystem::path& log_file,
                       IoFaults* faults);

// The names in `folder` (empty when it does not exist), sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

// Whether a progress line names `destination` as not written.
bool listed_as_not_written(const RepairSeen& seen, const std::filesystem::path& destination);

}  // namespace tessaly::engine::test
