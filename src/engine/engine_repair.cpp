// Engine::repair: the save run over the request's sources, its questions and
// view answered through the front end's RunQuestions and RunEvents.
#include "engine/engine.h"
#include "engine/run_bridge.h"
#include "log/log_texts.h"
#include "recovery/jetdb_destination_factory.h"
#include "recovery/rebuild_forwarder.h"
#include "recovery/run_report.h"
#include "recovery/save_run.h"
#include "recovery/source_paths.h"

namespace tessaly::engine {
namespace {

// Maps the recovery layer's outcome to the engine's own. Failed, and any value outside the three
// named cases, ends up as Failed.
ObjectStatus object_status(recovery::ObjectOutcome outcome) {
    switch (outcome) {
        case recovery::ObjectOutcome::Created:
            return ObjectStatus::Created;
        case recovery::ObjectOutcome::Fallback:
            return ObjectStatus::Fallback;
        case recovery::ObjectOutcome::Failed:
            break;
    }
    return ObjectStatus::Failed;
}

// Builds one outcome per report, in the reports' order. The reason is always left empty here,
// whatever the status.
std::vector<ObjectOutcome> objects(const std::vector<recovery::ObjectReport>& reports) {
    std::vector<ObjectOutcome> list;
    for (const recovery::ObjectReport& r : reports)
        list.push_back({r.name, object_status(r.outcome), {}});
    return list;
}

// Adapts the save run's overwrite prompt to the front end's RunQuestions. confirm_overwrite asks
// with four_answers false (the current-database mode), and ask_overwrite asks with it true (the
// all-files mode).
class OverwriteBridge : public recovery::OverwritePrompt {
  public:
    explicit OverwriteBridge(RunQuestions& questions) : questions_(questions) {}
    // Only an explicit Yes overwrites. No, Unanswered, or a Yes To All / No To All from an
    // answerer that ignores four_answers all keep the file.
    bool confirm_overwrite(std::string_view destination_path) override {
        return questions_.ask_overwrite(std::filesystem::path(std::string(destination_path)),
                                        false) == OverwriteAnswer::Yes;
    }
    // Translates each answer into the save run's code. Unanswered, and any value outside the enum,
    // becomes kOverwriteUnanswered.
    std::int32_t ask_overwrite(std::string_view destination_path) override {
        switch (
            questions_.ask_overwrite(std::filesystem::path(std::string(destination_path)), true)) {
            case OverwriteAnswer::Yes:
                return recovery::kOverwriteYes;
            case OverwriteAnswer::No:
                return recovery::kOverwriteNo;
            case OverwriteAnswer::YesToAll:
                return recovery::kOverwriteYesToAll;
            case OverwriteAnswer::NoToAll:
                return recovery::kOverwriteNoToAll;
            case OverwriteAnswer::Unanswered:
                break;
        }
        return recovery::kOverwriteUnanswered;
    }

  private:
    RunQuestions& questions_;
};

// The File Saving dialog's view: passes its effects on as RunEvents and turns
// each file's end into its FileOutcome.
class SaveViewBridge : public recovery::SaveRunView {
  public:
    // Keeps references only. In repair, every referenced object is a local that outlives the
    // run_save call using this view.
    SaveViewBridge(const RepairRequest& request, RunEvents& events, detail::EventDispatch& dispatch,
                   recovery::RunReport& report)
        : request_(request), events_(events), dispatch_(dispatch), report_(report) {}

    // One outcome per file_finished call, in call order; repair moves them out after run_save
    // returns.
    std::vector<FileOutcome> files;

    void show_file_count(std::int32_t count) override {
        events_.file_count(static_cast<std::size_t>(count));
    }
    // Holds the one-based file number until the next show_source turns it into a zero-based index.
    // For example, number 3 gives index 2, and 0 or below gives index 0.
    void show_file_number(std::int32_t number) override { number_ = number; }
    void show_source(std::string_view shown_path) override {
        events_.file_opening(number_ > 0 ? static_cast<std::size_t>(number_ - 1) : 0, shown_path);
    }
    void set_overall_progress(int percent) override { events_.overall_progress(percent); }
    void set_current_progress(int percent) override { events_.current_progress(percent); }
    void stop_timer() override { events_.stop_timer(); }
    void restart_timer(int millis) override { events_.restart_timer(millis); }
    void closing_pause(int millis) override { events_.closing_pause(millis); }
    // The outcome's status is still the default NotOpened here, which is why the header calls it
    // not yet meaningful.
    void file_started(const recovery::SaveFileOutcome& saved) override {
        events_.file_started(outcome_of(saved));
    }
    // Sets the status and reason, attaches the tables and rebuilt objects, tells the front end,
    // and then keeps the outcome.
    void file_finished(const recovery::SaveFileOutcome& saved) override {
        FileOutcome outcome = outcome_of(saved);
        switch (saved.status) {
            case recovery::SaveFileStatus::Repaired:
                outcome.status = FileStatus::Repaired;
                break;
            case recovery::SaveFileStatus::Stopped:
                outcome.status = FileStatus::Stopped;
                break;
            case recovery::SaveFileStatus::Declined:
                outcome.status = FileStatus::Declined;
                outcome.reason = "an existing destination was kept";
                break;
            case recovery::SaveFileStatus::SourceNotOpened:
                outcome.status = FileStatus::NotOpened;
                // Uses the save run's reason when it has one. Otherwise the reason comes from the
                // open error, e.g. NotFound gives "no such file".
                outcome.reason =
                    saved.reason.empty() ? detail::open_error_text(saved.open_error) : saved.reason;
                break;
            // A destination that was never made and one left incomplete are reported alike, as
            // NotWritten.
            case recovery::SaveFileStatus::NotCreated:
            case recovery::SaveFileStatus::NotCompleted:
                outcome.status = FileStatus::NotWritten;
                outcome.reason = saved.reason.empty()
                                     ? std::string("the destination database cannot be created")
                                     : saved.reason;
                break;
        }
        // take_tables empties the dispatch's list, so each file receives exactly the tables passed
        // since the previous file_finished.
        outcome.tables = dispatch_.take_tables();
        // No file stands under the destination's name, so no record counts as written.
        if (outcome.status == FileStatus::NotWritten)
            for (TableOutcome& table : outcome.tables)
                table.rows_written = 0;
        // The destination factory begins a report for every destination it
        // made, which is exactly the files that ran (repaired or stopped).
        if ((outcome.status == FileStatus::Repaired || outcome.status == FileStatus::Stopped) &&
            !report_.files().empty()) {
            // The most recent report belongs to the destination made for this file, since the
            // factory begins one per destination.
            const recovery::FileReport& r = report_.files().back();
            outcome.queries = objects(r.queries);
            outcome.relationships = objects(r.relationships);
        }
        events_.file_finished(outcome);
        files.push_back(std::move(outcome));
    }

  private:
    // Fills the fields shared by file_started and file_finished. A negative index becomes 0. The
    // source is the request's path when the index is in range; otherwise it is the save run's
    // shown text read as a path. A source that was never opened keeps engine_name_found true,
    // because nothing was read to deny it.
    FileOutcome outcome_of(const recovery::SaveFileOutcome& saved) const {
        FileOutcome outcome;
        outcome.index = static_cast<std::size_t>(saved.index < 0 ? 0 : saved.index);
        outcome.source = outcome.index < request_.sources.size()
                             ? request_.sources[outcome.index]
                             : std::filesystem::path(saved.source);
        outcome.shown_path = saved.source;
        outcome.destination = saved.destination;
        outcome.engine_name_found =
            saved.status == recovery::SaveFileStatus::SourceNotOpened || saved.engine_name_found;
        outcome.code_page = saved.code_page;
        outcome.code_page_origin =
            detail::code_page_origin(saved.code_page, saved.code_page_origin);
        return outcome;
    }

    const RepairRequest& request_;
    // Set by show_file_number, read by the following show_source.
    std::int32_t number_ = 0;
    RunEvents& events_;
    detail::EventDispatch& dispatch_;
    recovery::RunReport& report_;
};

}  // namespace

// Builds a RunState from the options and the request, and chains EventDispatch over
// ReportingDispatch over RebuildForwarder. It then runs the whole save through run_save and turns
// the result into a RepairOutcome.
RepairOutcome Engine::repair(const RepairRequest& request, RunEvents& events,
                             RunQuestions& questions, StopToken& stop) {
    detail::RunState state(options_, events, questions, stop);
    detail::ProgressLineBridge progress(events);
    // The state keeps only this address, so the bridge has to stay alive until run_save returns.
    state.display.progress = &progress;
    for (const auto& source : request.sources)
        state.source_files.push_back(source.string());
    state.source_file_count = static_cast<std::int32_t>(request.sources.size());
    // All-files mode sets the save-all flag and its folder. Current-file mode sets its own folder
    // and a one-based file number: current_index 0 gives 1.
    if (request.mode == RepairMode::AllFiles) {
        state.save_all_requested = true;
        state.destination_folder_all = request.destination_folder.string();
    } else {
        state.destination_folder_current = request.destination_folder.string();
        state.display.preview_file_number = static_cast<int>(request.current_index + 1);
    }

    recovery::RunReport report;
    recovery::RebuildForwarder forwarder;
    recovery::ReportingDispatch reporting(forwarder, report);
    // Passing the report makes this a repair dispatch, whose table outcomes take their columns and
    // counts from the report rather than from analysis summaries.
    detail::EventDispatch dispatch(reporting, state, &report);
    jetdb::DatabaseOptions database_options;
    database_options.io_faults = options_.io_faults;
    // The factory begins a report in this same report object for each destination it makes; the
    // view reads those reports back.
    recovery::JetdbDestinationFactory destinations(&report, database_options);
    OverwriteBridge prompt(questions);
    SaveViewBridge view(request, events, dispatch, report);

    const recovery::SaveRunResult result =
        recovery::run_save(state, {dispatch, destinations, prompt, view}, request.local_time);

    RepairOutcome outcome;
    outcome.run_folder = result.run_folder;
    outcome.files = std::move(view.files);
    // The run counts as stopped when the state marks it aborted, or when the last result is the
    // stop code.
    outcome.stopped = state.run_aborted || result.last_result == STOP_CODE;
    // The recovery layer decides what follows from the state and the last result; this switch only
    // renames its choice.
    const recovery::SaveClosingStep closing =
        recovery::save_closing_step(state, result.last_result);
    switch (closing.action) {
        case recovery::SaveClosing::CompletionDialog:
            outcome.closing = RepairClosing::CompletionDialog;
            break;
        case recovery::SaveClosing::ClosingMessage:
            outcome.closing = RepairClosing::ClosingMessage;
            outcome.closing_message = std::string(closing.message);
            break;
        case recovery::SaveClosing::Nothing:
            outcome.closing = RepairClosing::Nothing;
            break;
    }
    return outcome;
}

}  // namespace tessaly::engine
