// `tessaly repair --out DIR [--overwrite=ask|yes|no] [--log FILE] [--json] FILE...`:
// the save run over every FILE, into DIR/Repair_h-m-s/, one new database per
// source, printing the progress list's lines.
#include <filesystem>
#include <iostream>

#include "cli/command.h"
#include "cli/console_run.h"
#include "cli/run_common.h"
#include "cli/run_options.h"
#include "cli/run_report_json.h"
#include "engine/engine.h"

namespace tessaly::cli {
namespace {

constexpr const char* kRepairHelp =
    "Usage: tessaly repair --out DIR [--overwrite=ask|yes|no] [--log FILE] [--json] FILE...\n"
    "\n"
    "Recovers each FILE (a damaged Jet 3 or Jet 4 .mdb database) into a new Jet 4\n"
    "database of the same name in DIR/Repair_h-m-s/ (the time the run started). Every\n"
    "readable table is re-created with its columns, primary key and indexes and\n"
    "refilled with every readable row; saved queries and relationships follow. The\n"
    "sources are only read, never changed.\n"
    "\n"
    "  --out DIR             folder that receives the run folder (created when missing)\n"
    "  --overwrite=ask       an existing destination is asked about on a terminal\n"
    "                        (yes, no, yes to all, no to all) and kept without one\n"
    "  --overwrite=yes|no    replace or keep every existing destination\n"
    "  --log FILE            write the activity log to FILE instead of its usual place\n"
    "  --json                print a machine-readable report instead of the progress lines\n"
    "\n"
    "Ctrl-C asks whether to stop (on a terminal) or stops at the next row; a stopped\n"
    "file's destination is a valid database holding what was written.\n"
    "\n"
    "Exit status: 0 when every file was processed, 5 when stopped, 2 for usage\n"
    "errors or when no file could be opened.\n";

constexpr auto kStatusPeriod = std::chrono::milliseconds(200);

int usage(std::ostream& err, const std::string& message) {
    err << "tessaly repair: " << message << " (see tessaly repair --help)\n";
    return kExitUsage;
}

}  // namespace

int run_repair(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string error;
    const std::optional<RunOptions> options = parse_run_options(args, true, error);
    if (!options) return usage(err, error);
    if (options->help) {
        out << kRepairHelp;
        return kExitOk;
    }
    if (!options->out) return usage(err, "--out DIR is required");
    if (options->files.empty()) return usage(err, "expected at least one FILE");
    std::error_code ec;
    std::filesystem::create_directories(*options->out, ec);
    if (!std::filesystem::is_directory(*options->out, ec)) {
        err << "tessaly repair: " << *options->out << ": cannot be used as a destination folder\n";
        return kExitUsage;
    }
    engine::Engine engine(engine_options(*options));
    const bool interactive = interactive_terminal();
    Console console(out, err, status_terminal());
    ConsoleQuestions questions(console, options->overwrite, interactive);
    ConsoleEvents events(console, "repair", !options->json);

    engine::RepairRequest request;
    request.sources = as_paths(options->files);
    request.destination_folder = *options->out;
    request.local_time = local_now();
    engine.log_run_start(request.local_time, request.sources);

    console.start_status([&] { return events.status_text(); }, kStatusPeriod);
    engine::RepairOutcome outcome;
    {
        engine::StopToken stop;
        InterruptToStop interrupts(stop);
        outcome = engine.repair(request, events, questions, stop);
    }
    console.stop_status();
    // The completion dialog, and so its log lines, follows only the runs the
    // closing step sends to it (not one that declined every destination).
    if (outcome.closing == engine::RepairClosing::CompletionDialog)
        engine.log_completion(outcome.stopped);

    if (options->json)
        write_repair_json(out, options->files, outcome);
    else
        console.out_line("Destination folder: " + outcome.run_folder.string());
    if (outcome.stopped) return kExitStopped;
    std::size_t not_opened = 0;
    for (const auto& f : outcome.files)
        if (f.status == engine::FileStatus::NotOpened) ++not_opened;
    return not_opened == options->files.size() ? kExitUsage : kExitOk;
}

}  // namespace tessaly::cli
