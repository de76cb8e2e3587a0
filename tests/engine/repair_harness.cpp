/*
 * Runs Engine::repair as a front end would and gathers what that front end would see. repair_seen
 * empties the output folder and the log first, so the result covers one run alone. It collects
 * progress lines through a RunEvents subclass and reads the log once the run ends. names_in and
 * listed_as_not_written then check that result: the files left on disk, and the lines that named a
 * destination as not completed.
 */
#include "repair_harness.h"

#include <algorithm>
#include <system_error>

#include "support/temp_env.h"

namespace tessaly::engine::test {

namespace fs = std::filesystem;

namespace {

// Keeps each progress line as its own string, in arrival order; every other event keeps RunEvents'
// own handling.
class ProgressLines : public RunEvents {
  public:
    std::vector<std::string> lines;
    void progress_line(std::string_view text) override { lines.emplace_back(text); }
};

}  // namespace

RepairSeen repair_seen(const std::vector<fs::path>& sources, const fs::path& out,
                       const fs::path& log_file, IoFaults* faults) {
    std::error_code ec;
    // Errors land in ec and are ignored, because on a first run neither the folder nor the log
    // exists yet.
    fs::remove_all(out, ec);
    fs::remove(log_file, ec);
    Engine engine(EngineOptions{log_file, faults});
    ProgressLines events;
    RunQuestions questions;
    StopToken stop;
    RepairRequest request;
    request.sources = sources;
    request.destination_folder = out;
    request.local_time.tm_hour = 10;
    RepairSeen seen;
    seen.outcome = engine.repair(request, events, questions, stop);
    seen.progress_lines = std::move(events.lines);
    if (fs::exists(log_file)) seen.log = tessaly::test::read_file(log_file);
    return seen;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing or unreadable folder sets ec and ends the loop, so the caller gets an empty list
    // instead of an exception.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool listed_as_not_written(const RepairSeen& seen, const fs::path& destination) {
    return std::any_of(seen.progress_lines.begin(), seen.progress_lines.end(),
                       [&](const std::string& line) {
                           return line.find("not completed") != std::string::npos &&
                                  line.find(destination.string()) != std::string::npos;
                       });
}

}  // namespace tessaly::engine::test
