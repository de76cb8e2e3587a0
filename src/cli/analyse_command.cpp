// `tessaly analyse [--log FILE] [--json] FILE...`: the analysis run for each
// FILE, printing what the preview would show (the path, the total line,
// "TABLES :" and one line per table) and writing the log summary.
#include <iostream>

#include "cli/command.h"
#include "cli/console_run.h"
#include "cli/run_common.h"
#include "cli/run_options.h"
#include "cli/run_report_json.h"
#include "engine/engine.h"

namespace tessaly::cli {
namespace {

constexpr const char* kAnalyseHelp =
    "Usage: tessaly analyse [--log FILE] [--json] FILE...\n"
    "\n"
    "Reads each FILE (a Jet 3 or Jet 4 .mdb database, damaged or not) without changing\n"
    "it and prints what can be recovered from it: the number of records and tables,\n"
    "then one line per table with its columns and its non-empty records. The summary\n"
    "is also written to the activity log.\n"
    "\n"
    "  --log FILE   write the activity log to FILE instead of its usual place\n"
    "  --json       print a machine-readable report instead\n"
    "\n"
    "Ctrl-C asks whether to stop (on a terminal) or stops at the next row.\n"
    "\n"
    "Exit status: 0 when every file was processed, 5 when stopped, 2 for usage\n"
    "errors or when no file could be opened.\n";

}  // namespace

int run_analyse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string error;
    const std::optional<RunOptions> options = parse_run_options(args, false, error);
    if (!options) {
        err << "tessaly analyse: " << error << " (see tessaly analyse --help)\n";
        return kExitUsage;
    }
    if (options->help) {
        out << kAnalyseHelp;
        return kExitOk;
    }
    if (options->files.empty()) {
        err << "tessaly analyse: expected at least one FILE (see tessaly analyse --help)\n";
        return kExitUsage;
    }
    engine::Engine engine(engine_options(*options));
    Console console(out, err, false);
    ConsoleQuestions questions(console, OverwritePolicy::No, interactive_terminal());
    ConsoleEvents events(console, "analyse", false);
    engine.log_run_start(local_now(), as_paths(options->files));

    engine::StopToken stop;
    InterruptToStop interrupts(stop);
    std::vector<engine::FileOutcome> report;
    std::size_t not_opened = 0;
    bool stopped = false;
    for (std::size_t i = 0; i < options->files.size() && !stopped; ++i) {
        engine::FileOutcome file = engine.analyse({options->files[i], i}, events, questions, stop);
        stopped = file.status == engine::FileStatus::Stopped;
        if (file.status == engine::FileStatus::NotOpened) ++not_opened;
        if (!options->json) {
            console.out_line(file.shown_path);
            for (const std::string& line : file.summary_lines)
                console.out_line(line);
            console.out_line("");
        }
        report.push_back(std::move(file));
    }
    if (options->json) write_analyse_json(out, report, stopped);
    if (stopped) return kExitStopped;
    return not_opened == options->files.size() ? kExitUsage : kExitOk;
}

}  // namespace tessaly::cli
