// `tessaly repair --out DIR [options] FILE...`: the save run over every FILE,
// one new database per source in a run folder of its own under DIR, printing
// the progress list's lines and a summary.
#include <filesystem>
#include <iostream>

#include "cli/command.h"
#include "cli/console_run.h"
#include "cli/run_common.h"
#include "cli/run_options.h"
#include "cli/run_report_json.h"
#include "cli/verb_help.h"
#include "engine/engine.h"

namespace tessaly::cli {
namespace {

// The period at which the status line is redrawn while the repair runs.
constexpr auto kStatusPeriod = std::chrono::milliseconds(200);

std::string summary_line(const RepairTally& t, std::size_t files) {
    const std::string deleted =
        t.deleted_written > 0
            ? " (and " + std::to_string(t.deleted_written) + " deleted records recovered)"
            : "";
    return "Repaired " + std::to_string(t.repaired) + " of " + std::to_string(files) + " files (" +
           std::to_string(t.not_opened) + " not opened, " + std::to_string(t.not_written) +
           " not written); " + std::to_string(t.rows_written) + " rows written" + deleted +
           "; refused: " + std::to_string(t.rows_refused) + " rows, " +
           std::to_string(t.tables_refused) + " tables, " + std::to_string(t.queries_refused) +
           " queries, " + std::to_string(t.relationships_refused) + " relationships";
}

}  // namespace

int run_repair(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string error;
    const std::optional<RunOptions> options = parse_run_options(args, true, error);
    if (!options) return usage_error(err, "repair", error);
    if (options->help) {
        out << kRepairHelp;
        return kExitOk;
    }
    if (options->version) return print_version(out);
    if (!options->out) return usage_error(err, "repair", "--out DIR is required");
    if (options->files.empty()) return usage_error(err, "repair", "expected at least one FILE");
    std::error_code ec;
    // Errors go into `ec`; the `is_directory` test alone decides, so an existing folder is
    // accepted.
    std::filesystem::create_directories(*options->out, ec);
    if (!std::filesystem::is_directory(*options->out, ec)) {
        err << "tessaly repair: " << *options->out << ": cannot be used as a destination folder\n";
        return kExitUsage;
    }
    if (options->log) {
        const std::string problem = log_file_problem(*options->log);
        if (!problem.empty())
            return usage_error(err, "repair", "--log " + *options->log + ": " + problem);
    }

    engine::Engine engine(engine_options(*options));
    // The live status line is shown only on a status terminal and not with --quiet.
    Console console(out, err, status_terminal() && !options->quiet);
    ConsoleQuestions questions(console, options->overwrite, interactive_terminal());
    // Progress lines are off with --json or --quiet, so JSON output is not mixed with them.
    ConsoleEvents events(console, "repair", !options->json && !options->quiet);
    engine::RepairRequest request;
    request.sources = as_paths(options->files);
    request.destination_folder = *options->out;
    request.local_time = local_now();
    engine.log_run_start(request.local_time, request.sources);

    // The status callback reads `events` during the run; it is stopped before any summary line is
    // written.
    console.start_status([&] { return events.status_text(); }, kStatusPeriod);
    engine::RepairOutcome outcome;
    {
        // The block limits `InterruptToStop` to the repair call.
        engine::StopToken stop;
        InterruptToStop interrupts(stop);
        outcome = engine.repair(request, events, questions, stop);
    }
    console.stop_status();
    // The completion dialog, and so its log lines, follows only the runs the
    // closing step sends to it (not one that declined every destination).
    if (outcome.closing == engine::RepairClosing::CompletionDialog)
        engine.log_completion(outcome.stopped);

    // The tally is computed whatever the output mode, because the exit status below depends on it.
    const RepairTally tally = tally_repair(options->files.size(), outcome);
    if (options->json) {
        write_repair_json(out, options->files, outcome);
    } else if (!options->quiet) {
        if (!outcome.run_folder.empty())
            console.out_line("Destination folder: " + outcome.run_folder.string());
        console.out_line(summary_line(tally, options->files.size()));
    }
    // A stopped run wins over other outcomes. If no file opened (for example, every path was
    // wrong), this is a usage error. Any file not opened or not written makes the run fail: with 3
    // files and 1 not opened the result is `kExitFailed`.
    if (outcome.stopped) return kExitStopped;
    if (tally.not_opened == options->files.size()) return kExitUsage;
    return tally.not_opened + tally.not_written > 0 ? kExitFailed : kExitOk;
}

}  // namespace tessaly::cli
