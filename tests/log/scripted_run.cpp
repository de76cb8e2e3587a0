/*
 * Drives a whole session through the engine entry points and returns the log it produced. The
 * program start and the source list are logged first. Each source is then analysed in list order,
 * and a Save All run follows. One RecoveryState carries the log, the stop question and the sources
 * through both phases. Stops are injected by wrapping the dispatch: one wrapper shared by every
 * analysis and a fresh one for the save run, and every stop request is confirmed. The completion
 * line is written only when the closing step picks the completion dialog, and the log is then read
 * back from its file.
 */
#include "scripted_run.h"

#include "log/activity_log.h"
#include "log/log_texts.h"
#include "recovery/analysis_run.h"
#include "recovery/jetdb_destination_factory.h"
#include "recovery/rebuild_forwarder.h"
#include "recovery/save_run.h"
#include "recovery/stop_control.h"
#include "support/recording_display.h"
#include "support/temp_env.h"

namespace tessaly::test {
namespace {

// Requests a stop just before the n-th table handed over is read.
class StopBeforeTable : public recovery::RebuildDispatch {
  public:
    // `at` is a zero-based table position. The count lives in the wrapper, so it keeps running
    // over every table this object hands over, across all the files it is used for.
    StopBeforeTable(recovery::RebuildDispatch& inner, std::optional<int> at)
        : inner_(inner), at_(at) {}
    int process_table(recovery::RecoveryState& state, const std::shared_ptr<reader::JetFile>& file,
                      std::int32_t object_type, std::int64_t definition_page,
                      std::string_view name) override {
        // The post-increment compares the position before counting it, so with at = 1 the second
        // table raises the request. That table is still passed on; the request is only recorded in
        // state.stop for the inner code to act on.
        if (at_ && tables_++ == *at_) state.stop->request_stop();
        return inner_.process_table(state, file, object_type, definition_page, name);
    }
    // Queries and relationships pass straight through and do not count as table positions.
    int rebuild_query(recovery::RecoveryState& state, const std::shared_ptr<reader::JetFile>& file,
                      std::int32_t object_type, std::int64_t key, std::string_view name) override {
        return inner_.rebuild_query(state, file, object_type, key, name);
    }
    int rebuild_relationships(recovery::RecoveryState& state,
                              const std::shared_ptr<reader::JetFile>& file) override {
        return inner_.rebuild_relationships(state, file);
    }

  private:
    recovery::RebuildDispatch& inner_;
    std::optional<int> at_;
    int tables_ = 0;
};

class ConfirmingStopQuestion : public recovery::StopQuestion {
  public:
    void pause_progress(recovery::RunMode) override {}
    // Every stop request is confirmed.
    bool ask(recovery::RunMode, std::string_view) override { return true; }
    void resume_progress(recovery::RunMode, int) override {}
};

// Every existing destination is replaced (the run folder is new anyway).
class YesToAllPrompt : public recovery::OverwritePrompt {
  public:
    bool confirm_overwrite(std::string_view) override { return true; }
    std::int32_t ask_overwrite(std::string_view) override { return recovery::kOverwriteYesToAll; }
};

}  // namespace

ScriptOutcome run_scripted_session(const ScriptOptions& options) {
    const log::ActivityLog log(options.log_file);
    ScriptOutcome outcome;

    // Program start and the Repair button.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    log::log_program_start(log, local);
    log::log_source_files(log, options.sources);

    recovery::RecoveryState state;
    state.activity_log = log;
    ConfirmingStopQuestion question;
    state.stop_question = &question;
    state.source_files = options.sources;
    state.source_file_count = static_cast<std::int32_t>(options.sources.size());
    recovery::RebuildForwarder forwarder;

    // The preview analyses each file as the user pages through them.
    StopBeforeTable analysis_dispatch(forwarder, options.stop_before_analysed_table);
    // A single analysis_dispatch serves every file, so its table count spans all the analyses.
    for (std::size_t i = 0; i < options.sources.size(); ++i) {
        RecordingDisplay display;
        state.display = display.surfaces;
        // Files are numbered from 1 in the preview.
        state.display.preview_file_number = static_cast<int>(i + 1);
        recovery::AnalysisView view;
        recovery::run_analysis(state, analysis_dispatch, view);
        outcome.analysed.push_back(state.found_tables);
        // Cleared at the end of each pass, before that pass's recorder goes out of scope.
        state.display = {};
    }

    // Save All, then the dialog's closing step.
    RecordingDisplay display;
    state.display = display.surfaces;
    state.save_all_requested = true;
    state.destination_folder_all = options.destination_folder;
    recovery::RunReport report;
    recovery::ReportingDispatch reporting(forwarder, report);
    // The stop wrapper sits outside the reporting one, and its count starts again at 0 for the
    // save run.
    StopBeforeTable dispatch(reporting, options.stop_before_saved_table);
    recovery::JetdbDestinationFactory destinations(&report);
    YesToAllPrompt prompt;
    recovery::SaveRunView save_view;
    const recovery::SaveRunResult result =
        recovery::run_save(state, {dispatch, destinations, prompt, save_view}, options.save_clock);
    outcome.saved = report.files();
    outcome.aborted = state.run_aborted;
    // run_aborted is passed on, so an aborted run logs its completion without the success line.
    if (recovery::save_closing_step(state, result.last_result).action ==
        recovery::SaveClosing::CompletionDialog)
        log::log_completion(log, state.run_aborted);

    outcome.log = read_file(options.log_file);
    return outcome;
}

ScopedWorkingFolder::ScopedWorkingFolder(const std::filesystem::path& folder)
    : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

ScopedWorkingFolder::~ScopedWorkingFolder() {
    std::error_code ec;
    // Uses the error_code overload so the destructor does not throw; a failed restore is ignored.
    std::filesystem::current_path(saved_, ec);
}

}  // namespace tessaly::test
