// `tessaly analyse [options] FILE...`: the analysis run for each FILE,
// printing what the preview would show (the path, the total line, "TABLES :"
// and one line per table) and writing the log summary.
#include <iostream>

#include "cli/command.h"
#include "cli/console_run.h"
#include "cli/run_common.h"
#include "cli/run_options.h"
#include "cli/run_report_json.h"
#include "cli/verb_help.h"
#include "engine/engine.h"

namespace tessaly::cli {

// Analyses each FILE in order and prints the preview lines or a JSON report. Returns 5 when
// stopped, 2 when no file could be opened, 1 when only some could not be opened, and 0 otherwise.
int run_analyse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string error;
    const std::optional<RunOptions> options = parse_run_options(args, false, error);
    if (!options) return usage_error(err, "analyse", error);
    if (options->help) {
        out << kAnalyseHelp;
        return kExitOk;
    }
    if (options->version) return print_version(out);
    if (options->files.empty()) return usage_error(err, "analyse", "expected at least one FILE");
    // The --log target is checked before the engine is made, so a bad log path is a usage error
    // and no file is analysed.
    if (options->log) {
        const std::string problem = log_file_problem(*options->log);
        if (!problem.empty())
            return usage_error(err, "analyse", "--log " + *options->log + ": " + problem);
    }

    engine::Engine engine(engine_options(*options));
    Console console(out, err, false);
    // Overwrite questions are always answered No here, whether or not there is a terminal.
    ConsoleQuestions questions(console, OverwritePolicy::No, interactive_terminal());
    ConsoleEvents events(console, "analyse", false);
    engine.log_run_start(local_now(), as_paths(options->files));

    engine::StopToken stop;
    // Interrupts request a stop through this token for as long as the loop runs.
    InterruptToStop interrupts(stop);
    std::vector<engine::FileOutcome> report;
    std::size_t not_opened = 0;
    bool stopped = false;
    // After the first file whose status is Stopped, the later files are neither analysed nor
    // included in the report.
    for (std::size_t i = 0; i < options->files.size() && !stopped; ++i) {
        engine::FileOutcome file = engine.analyse({options->files[i], i}, events, questions, stop);
        stopped = file.status == engine::FileStatus::Stopped;
        if (file.status == engine::FileStatus::NotOpened) ++not_opened;
        if (!options->json && !options->quiet) {
            console.out_line(file.shown_path);
            for (const std::string& line : file.summary_lines)
                console.out_line(line);
            for (const engine::TableOutcome& t : file.tables) {
                if (t.definition_found_at != 0)
                    console.out_line(t.name + ": definition found at page " +
                                     std::to_string(t.definition_found_at));
                if (t.layout_inferred) console.out_line(t.name + ": layout inferred from its rows");
                // Lines appear only for tables with something to say: a definition page number
                // other than 0, an inferred layout, deleted rows or partly readable long values.
                if (t.deleted_rows > 0)
                    console.out_line(
                        t.name + ": " + std::to_string(t.deleted_rows) +
                        (t.deleted_rows == 1 ? " deleted record" : " deleted records") +
                        " recoverable");
                if (t.partial_long_values > 0)
                    console.out_line(t.name + ": " + std::to_string(t.partial_long_values) +
                                     " memo or OLE values only partly readable");
            }
            if (const std::string line = code_page_line(file); !line.empty())
                console.out_line(line);
            // A blank line ends each file's block in the plain output.
            console.out_line("");
        }
        report.push_back(std::move(file));
    }
    // The JSON report holds every file analysed so far, including when the run was stopped.
    if (options->json) write_analyse_json(out, report, stopped);
    if (stopped) return kExitStopped;
    // For example, 3 files with 3 not opened give 2, and 3 files with 1 not opened give 1.
    if (not_opened == options->files.size()) return kExitUsage;
    return not_opened > 0 ? kExitFailed : kExitOk;
}

}  // namespace tessaly::cli
