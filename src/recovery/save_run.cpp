/*
 * Carries out a save run: run_save picks the mode from state.save_all_requested, builds a
 * SaveSession from the run-folder name and the chosen folder, and hands it to save_current (the
 * preview's file) or save_all (every listed file). For each file the session opens the source,
 * makes the run folder the first time it is needed and names a destination unique within the run.
 * save_one then creates the destination through the DestinationFactory, runs repair_open_source
 * and closes it. Each mode leaves the closing flags that save_closing_step turns into the dialog's
 * closing step, while save_timer_tick drives the bars.
 */
#include "recovery/save_run.h"

#include <cstdio>
#include <set>
#include <system_error>

#include "jetdb/database.h"
#include "log/log_texts.h"
#include "reader/catalog.h"
#include "recovery/catalog_walk.h"
#include "recovery/repair_job.h"
#include "recovery/source_paths.h"
#include "recovery/stop_control.h"

namespace tessaly::recovery {
namespace {

// Step of the current bar per timer tick; see save_timer_tick for the wrap.
constexpr int kTimerStep = 5;
constexpr int kOverallTickLimit = 80;
// Run folders tried per run before giving up ("Repair_hh-mm-ss_2" and on).
constexpr int kRunFolderAttempts = 10000;
// Destination names tried per source ("name (2).mdb" and on).
constexpr int kDestinationNameAttempts = 10000;

constexpr std::string_view kDestinationIsSource = "the destination is the source file itself";

// Zero-pads to two digits for the run folder name: 7 gives "07", 14 gives "14".
std::string two_digits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Uses symlink_status, so a link counts as existing even when its target is missing; an error
// reads as not existing.
bool file_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// False when either path is missing or cannot be compared, since equivalent then sets ec; only two
// existing entries that resolve to one file give true.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// A source without the Jet signature whose catalog (or raw scan) names no
// table to rebuild is not taken for a database.
bool lists_no_table(const std::shared_ptr<reader::JetFile>& file) {
    reader::Catalog catalog;
    reader::ReadContext context;  // no stop question for this look
    reader::read_catalog(file, context, catalog);
    // One object accepted by is_rebuilt_table is enough to keep the source; an empty catalog gives
    // true.
    for (const reader::CatalogObject& o : catalog.objects)
        if (is_rebuilt_table(o.type, o.name)) return false;
    return true;
}

// Removes what killed runs left in the run folders under `chosen`: their
// temporary files (jetdb::remove_stale_temporaries), never a finished file.
void remove_stale_temporaries_of_runs(const std::filesystem::path& chosen) {
    std::error_code ec;
    // A listing error, at the start or between entries, ends the sweep quietly and the run goes
    // on.
    for (std::filesystem::directory_iterator it(chosen, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code kind;
        // Only real folders with the run prefix are swept: a symlink, or an entry whose type
        // cannot be read (is_directory gives false on error), is left alone.
        if (it->path().filename().string().starts_with(kRunFolderPrefix) &&
            it->is_directory(kind) && !it->is_symlink(kind))
            jetdb::remove_stale_temporaries(it->path());
    }
}

// Tells the log and the progress list that `outcome`'s destination was not
// written.
void report_not_written(RecoveryState& state, const SaveFileOutcome& outcome) {
    log::log_repair_not_completed(state.activity_log, outcome.reason);
    // The progress line reads "Repairing not completed, file not written: <destination>
    // (<reason>)".
    append_save_line(state.display, std::string(kNotWrittenLine) + outcome.destination.string() +
                                        " (" + outcome.reason + ")");
}

// Everything one save run decides across its files.
class SaveSession {
  public:
    // Lives for one run, so every file of the run shares run_folder_ and draws its name from the
    // same given_ set.
    SaveSession(RecoveryState& state, const SaveRunServices& services, std::string base_name,
                std::filesystem::path chosen)
        : state_(state),
          s_(services),
          base_name_(std::move(base_name)),
          chosen_(std::move(chosen)) {}

    // Empty until the first destination is named, so a run in which no source opened reports no
    // folder.
    const std::filesystem::path& run_folder() const { return run_folder_; }

    // Opens the source of `outcome` (status SourceNotOpened with the reason
    // when it cannot be used).
    std::shared_ptr<reader::JetFile> open_source(SaveFileOutcome& outcome) {
        // On failure the cause is left in outcome.open_error, and outcome.reason stays empty.
        std::shared_ptr<reader::JetFile> file = reader::jet_open(
            outcome.source, state_, &outcome.open_error, reader::SourceReading::Whole);
        if (!file) {
            outcome.status = SaveFileStatus::SourceNotOpened;
            return nullptr;
        }
        outcome.engine_name_found = file->engine_name_found;
        // Code page fields are filled only for Jet 3 sources; Jet 4 outcomes keep code_page 0 and
        // the default origin.
        if (!file->is_jet4()) {
            outcome.code_page = file->code_page;
            outcome.code_page_origin = file->code_page_origin;
        }
        // The catalog is read only when the header lacks the engine name, and the source is
        // refused only when that catalog also names no table to rebuild.
        if (!file->engine_name_found && lists_no_table(file)) {
            outcome.status = SaveFileStatus::SourceNotOpened;
            outcome.reason = std::string(kNotAJetDatabase);
            return nullptr;
        }
        return file;
    }

    // Makes the run folder when the run has none yet and names the
    // destination of `outcome` in it. False (status NotCreated, with the
    // reason) when the folder cannot be made.
    bool name_destination(SaveFileOutcome& outcome) {
        // The folder is made lazily, so it appears only once a source has opened; while it cannot
        // be made, run_folder_ stays empty and each later file tries again.
        if (run_folder_.empty() && !make_run_folder(outcome.reason)) {
            outcome.status = SaveFileStatus::NotCreated;
            return false;
        }
        // Collisions are checked only against names this run gave: two sources both named a.mdb
        // become a.mdb and a (2).mdb; a file already on disk is left to the overwrite prompt.
        const std::filesystem::path first = destination_path(run_folder_, outcome.source);
        std::filesystem::path candidate = first;
        for (int n = 2; given_.contains(candidate) && n < kDestinationNameAttempts; ++n)
            candidate = run_folder_ / (first.stem().string() + " (" + std::to_string(n) + ")" +
                                       first.extension().string());
        // Recorded even for files later declined or failed, so a name once given is not handed out
        // again by this run.
        given_.insert(candidate);
        outcome.destination = candidate;
        return true;
    }

    // Creates the destination, runs the job, closes the destination.
    void save_one(const std::shared_ptr<reader::JetFile>& file, SaveFileOutcome& outcome,
                  bool replace_existing, bool after_overwrite_confirmed) {
        // Checked only for replacements: without replace_existing, create must find nothing at the
        // path, so the source cannot be there.
        if (replace_existing && same_file(outcome.destination, outcome.source)) {
            outcome.status = SaveFileStatus::NotCreated;
            outcome.reason = std::string(kDestinationIsSource);
            return;
        }
        log::log_destination(state_.activity_log, outcome.destination.string(),
                             after_overwrite_confirmed);
        state_.save_active = true;
        // On failure the job is skipped and status stays NotCreated; create's reason reaches the
        // log and the progress list.
        if (!s_.destinations.create(state_, outcome.destination, replace_existing,
                                    outcome.reason)) {
            outcome.status = SaveFileStatus::NotCreated;
            report_not_written(state_, outcome);
            return;
        }
        s_.view.file_started(outcome);
        // close always follows the job, so the destination is detached from the state even after a
        // stop.
        outcome.result = repair_open_source(state_, file, s_.dispatch);
        const bool completed = s_.destinations.close(state_, outcome.reason);
        // Stopped or Repaired follows the job's result; a failed close then overrides either with
        // NotCompleted.
        outcome.status =
            outcome.result == STOP_CODE ? SaveFileStatus::Stopped : SaveFileStatus::Repaired;
        if (outcome.result == STOP_CODE) log::log_repair_aborted(state_.activity_log);
        if (!completed) {
            outcome.status = SaveFileStatus::NotCompleted;
            report_not_written(state_, outcome);
        }
    }

  private:
    // Makes chosen_ and any missing parents, sweeps stale temporaries out of earlier run folders,
    // then claims the first free name: if Repair_14-03-09 exists, create_directory returns false
    // without an error and Repair_14-03-09_2 is tried.
    bool make_run_folder(std::string& reason) {
        std::error_code ec;
        std::filesystem::create_directories(chosen_, ec);  // an existing folder is fine
        remove_stale_temporaries_of_runs(chosen_);
        for (int n = 1; n <= kRunFolderAttempts; ++n) {
            const std::string name = n == 1 ? base_name_ : base_name_ + "_" + std::to_string(n);
            const std::filesystem::path folder = chosen_ / name;
            if (std::filesystem::create_directory(folder, ec)) {
                run_folder_ = folder;
                return true;
            }
            // A real error, such as missing permission or a plain file of that name, ends the
            // search instead of trying further names.
            if (ec) {
                reason = "the run folder cannot be created: " + ec.message();
                return false;
            }
        }
        reason = "the run folder cannot be created: every name is taken";
        return false;
    }

    RecoveryState& state_;
    const SaveRunServices& s_;
    std::string base_name_;
    std::filesystem::path chosen_;
    std::filesystem::path run_folder_;
    std::set<std::filesystem::path> given_;  // destinations named by this run
};

// Saves the file the preview shows; preview_file_number is 1-based. With one listed source it sets
// save_all_requested (completion dialog); with several, save_current_requested (closing message);
// after a declined overwrite it sets neither.
int save_current(RecoveryState& state, const SaveRunServices& s, SaveSession& session) {
    const int number = preview_file_number(state.display);
    SaveFileOutcome outcome;
    outcome.index = number - 1;
    outcome.source = normalize_drive_separator(source_path_at(
        state, number > 0 ? static_cast<std::size_t>(number - 1) : state.source_files.size()));
    s.view.show_file_number(number);
    s.view.show_source(outcome.source);

    int last_result = 0;
    const std::shared_ptr<reader::JetFile> file = session.open_source(outcome);
    if (!file || !session.name_destination(outcome)) {
        // No job ran, so this is outcome.result's default 1, which the closing message reads as
        // completed.
        last_result = outcome.result;
        s.view.file_finished(outcome);
        if (state.source_file_count == 1)
            state.save_all_requested = true;
        else
            state.save_current_requested = true;
    } else {
        s.view.show_destination(outcome.destination);
        bool replace = false;
        bool declined = false;
        if (file_exists(outcome.destination)) {
            // The timer stops before the modal question, and it restarts at the 1000 ms period
            // only after Yes.
            s.view.stop_timer();
            if (s.prompt.confirm_overwrite(outcome.destination.string())) {
                s.view.restart_timer(kSaveTimerAfterPromptMillis);
                replace = true;
            } else {
                state.save_current_requested = false;
                declined = true;
                outcome.status = SaveFileStatus::Declined;
                s.view.file_finished(outcome);
            }
        }
        if (!declined) {
            // replace doubles as the logging flag, so a destination replaced after Yes is logged
            // as confirmed.
            session.save_one(file, outcome, replace, replace);
            // Only a single-source run is marked aborted; with several sources the stop shows in
            // the closing message through last_result.
            if (outcome.result == STOP_CODE && state.source_file_count == 1)
                state.run_aborted = true;
            last_result = outcome.result;
            s.view.file_finished(outcome);
            if (state.source_file_count == 1)
                state.save_all_requested = true;
            else
                state.save_current_requested = true;
        }
    }
    // Every path ends with full bars and a 2000 ms pause so the final state can be read.
    s.view.stop_timer();
    s.view.set_overall_progress(kFullProgress);
    s.view.set_current_progress(kFullProgress);
    s.view.closing_pause(kCurrentModeClosingPauseMillis);
    return last_result;
}

// Saves every listed source in order. Yes To All replaces every later existing destination without
// asking, and No To All keeps them all. declined counts only plain No and unanswered prompts.
int save_all(RecoveryState& state, const SaveRunServices& s, SaveSession& session) {
    bool yes_to_all = false;
    bool no_to_all = false;
    std::int32_t declined = 0;
    int last_result = 0;
    const std::int32_t count = state.source_file_count;
    for (std::int32_t i = 0; i < count; ++i) {
        // A stop asked for while no row was being read (for example while the
        // last destination was being written out) ends the run here, before
        // another destination is made.
        if (check_stop(state) == STOP_CODE) {
            log::log_repair_aborted(state.activity_log);
            state.run_aborted = true;
            last_result = STOP_CODE;
            break;
        }
        // Shown 1-based, while outcome.index keeps the zero-based i.
        s.view.show_file_number(i + 1);
        SaveFileOutcome outcome;
        outcome.index = i;
        outcome.source =
            normalize_drive_separator(source_path_at(state, static_cast<std::size_t>(i)));
        s.view.show_source(outcome.source);

        const std::shared_ptr<reader::JetFile> file = session.open_source(outcome);
        if (!file || !session.name_destination(outcome)) {
            s.view.file_finished(outcome);
            // Overall progress is the share of files handled: with 3 files, the second gives 2 *
            // 100 / 3 = 66.
            s.view.set_overall_progress((i + 1) * kFullProgress / count);
            continue;
        }
        s.view.show_destination(outcome.destination);

        bool replace = false;
        if (file_exists(outcome.destination)) {
            // After No To All, each later existing destination is kept without a prompt and
            // without adding to declined.
            bool keep = no_to_all;
            if (!keep) {
                // After Yes To All nothing is asked, and the answer stored at that prompt is
                // reused.
                std::int32_t answer = state.overwrite_answer;
                if (!yes_to_all) {
                    s.view.stop_timer();
                    const std::int32_t asked = s.prompt.ask_overwrite(outcome.destination.string());
                    // Only a real answer is stored in the state; a closed prompt leaves the
                    // earlier stored answer in place.
                    if (asked != kOverwriteUnanswered) state.overwrite_answer = asked;
                    answer = asked;  // closed without an answer: kept, like No
                    s.view.restart_timer(kSaveTimerAfterPromptMillis);
                }
                switch (answer) {
                    case kOverwriteYes:
                        replace = true;
                        break;
                    case kOverwriteYesToAll:
                        replace = true;
                        yes_to_all = true;
                        break;
                    case kOverwriteNoToAll:
                        no_to_all = true;
                        keep = true;
                        break;
                    // Any other value, kOverwriteUnanswered included, keeps the file and counts as
                    // declined.
                    default:
                        ++declined;
                        keep = true;
                        break;
                }
            }
            if (keep) {
                outcome.status = SaveFileStatus::Declined;
                s.view.file_finished(outcome);
                continue;
            }
        }
        // false: the all-files mode never logs a destination as confirmed, even after Yes.
        session.save_one(file, outcome, replace, false);
        if (outcome.result == STOP_CODE) state.run_aborted = true;
        last_result = outcome.result;
        s.view.file_finished(outcome);
        // A confirmed stop inside a job ends the loop; later sources are neither opened nor shown.
        if (outcome.result == STOP_CODE) break;
        s.view.set_overall_progress((i + 1) * kFullProgress / count);
    }
    // Two files both answered No give declined 2 == count, so no closing step follows; one No and
    // one saved file keep save_all_requested. An empty list also clears both flags.
    if (declined != count && count != 0) {
        state.save_all_requested = true;
    } else {
        state.save_current_requested = false;
        state.save_all_requested = false;
    }
    return last_result;
}

}  // namespace

// 9:05:07 gives Repair_09-05-07; runs started in the same second are told apart by
// make_run_folder's suffix.
std::string run_folder_name(const std::tm& t) {
    return std::string(kRunFolderPrefix) + two_digits(t.tm_hour) + "-" + two_digits(t.tm_min) +
           "-" + two_digits(t.tm_sec);
}

std::filesystem::path destination_path(const std::filesystem::path& folder,
                                       std::string_view source) {
    // Keeps only the part after the last separator, so same-named sources from different folders
    // collide and name_destination suffixes them.
    return folder / file_name_part(normalize_drive_separator(source));
}

SaveRunResult run_save(RecoveryState& state, const SaveRunServices& services,
                       const std::tm& local_time) {
    // Clearing a leftover request means only a stop asked during this run is questioned; run_mode
    // Save selects the save wording in check_stop.
    state.save_active = true;
    state.stop->clear();
    state.run_mode = RunMode::Save;
    SaveRunResult result;
    services.view.show_file_count(state.source_file_count);
    log::log_save_start(state.activity_log);

    const bool all = state.save_all_requested;
    SaveSession session(state, services, run_folder_name(local_time),
                        all ? state.destination_folder_all : state.destination_folder_current);
    result.last_result =
        all ? save_all(state, services, session) : save_current(state, services, session);
    result.run_folder = session.run_folder();

    state.save_active = false;
    services.view.set_current_progress(kFullProgress);
    services.view.stop_timer();
    return result;
}

SaveClosingStep save_closing_step(RecoveryState& state, int last_result) {
    // save_all_requested is checked first, so the completion dialog wins when both flags are set;
    // each branch clears only its own flag.
    if (state.save_all_requested) {
        state.save_all_requested = false;
        return {SaveClosing::CompletionDialog, {}};
    }
    if (state.save_current_requested) {
        state.save_current_requested = false;
        return {SaveClosing::ClosingMessage,
                last_result == STOP_CODE ? kClosingMessageAborted : kClosingMessageCompleted};
    }
    return {};
}

SaveTimerTick save_timer_tick(RecoveryState& state, int& current_position,
                              bool main_window_exists) {
    SaveTimerTick tick;
    // The overall bar animates only when one file is saved: the current mode, or all files with
    // exactly one listed while the main window exists.
    const bool overall_animated =
        !state.save_all_requested || (state.source_file_count == 1 && main_window_exists);
    current_position += kTimerStep;
    // 95 + 5 reaches 100 and shows as 0, so the bar never rests full.
    if (current_position >= kFullProgress) current_position = 0;
    tick.current = current_position;
    if (overall_animated) {
        // The counter grows on every animated tick; past 80 the tick leaves overall unset, so the
        // bar stays where it was.
        const int ticks = ++state.overall_ticks;
        if (ticks <= kOverallTickLimit) tick.overall = ticks;
    }
    return tick;
}

}  // namespace tessaly::recovery
