// The save run: writes the recovered contents of one source file (the one
// the preview shows) or of every listed source file into new databases, one
// per source, inside one run folder under the chosen folder. The run folder's
// name is "Repair_" + hour + "-" + minute + "-" + second (24-hour clock, two
// digits each), followed by "_2", "_3", ... when a folder of that name exists
// already: no two runs share a run folder.
//
// run_save is the worker of the File Saving dialog; every question and every
// visible effect goes through the interfaces below, so the desktop dialog and
// the command-line program drive the same code. For each file:
//   1. open the source; one that cannot be opened (missing, a folder, no
//      permission, shorter than a page), or that lacks the Jet signature and
//      lists no table, gets no destination and no run folder;
//   2. make the run folder, at the first destination of the run;
//   3. name the destination: the source's file name in the run folder; a name
//      this run has given already becomes "name (2).mdb", "name (3).mdb", ...
//      (a run never writes over what it wrote);
//   4. when a file exists there nonetheless, decide through the overwrite
//      prompt (current mode: Yes/No; all-files mode: Yes, No, Yes To All, No
//      To All); a declined one is skipped without a log line; a prompt closed
//      without an answer counts as No. An accepted file is replaced only when
//      the new database is complete (the writer's final rename); a
//      destination that is the source itself is refused;
//   5. log the destination, create the destination database, run the per-file
//      job (repair_job.h), close the database;
//   6. after a confirmed stop: log the aborted banner, set run_aborted, and
//      end the run (the destination keeps what was written so far). In the
//      all-files mode a stop is also asked about between two files.
// Sources that cannot be opened and destinations that cannot be created are
// reported to the view with their reason and skipped; the run goes on. A
// destination that cannot be written out (disk full, I/O error) is logged and
// listed as not completed, with the system's reason, and the run goes on too.
//
// At the end the run sets the closing flags (save_all_requested: the
// completion dialog follows; save_current_requested: the closing message
// follows) that save_closing_step turns into the dialog's closing step.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "reader/jet_file.h"
#include "recovery/rebuild_dispatch.h"
#include "recovery/recovery_state.h"
#include "recovery/run_texts.h"

namespace tessaly::recovery {

inline constexpr std::string_view kRunFolderPrefix = "Repair_";
// Progress refresh periods of the File Saving dialog, in milliseconds.
inline constexpr int kSaveTimerStartMillis = 2000;
inline constexpr int kSaveTimerAfterPromptMillis = 1000;
// The pause after the current-database mode's only file.
inline constexpr int kCurrentModeClosingPauseMillis = 2000;
inline constexpr int kFullProgress = 100;
// The progress line of a file whose destination was not written; followed by
// the destination path and the reason in parentheses.
inline constexpr std::string_view kNotWrittenLine = "Repairing not completed, file not written: ";

// The questions a save run asks about an existing destination file. Called
// from the worker thread; the view's timer has been stopped before.
class OverwritePrompt {
  public:
    virtual ~OverwritePrompt() = default;
    // Current-database mode: kOverwriteQuestion with Yes and No; true = Yes.
    virtual bool confirm_overwrite(std::string_view destination_path) = 0;
    // All-files mode: the four-answer prompt. Answers an OverwriteAnswer;
    // kOverwriteUnanswered when the prompt was closed without an answer.
    virtual std::int32_t ask_overwrite(std::string_view destination_path) = 0;
};

// The destination database engine as the save run uses it.
class DestinationFactory {
  public:
    virtual ~DestinationFactory() = default;
    // Creates a new, empty destination database to be stored at `path` (in
    // the locale rebuild::kDestinationLocale names) and makes it the state's
    // destination. With `replace_existing`, a file at `path` is replaced when
    // the new database is complete; without, nothing may exist there. False
    // when it could not be created, with `reason` set; the state's
    // destination is then left unset.
    virtual bool create(RecoveryState& state, const std::filesystem::path& path,
                        bool replace_existing, std::string& reason) = 0;
    // Closes the destination created last when it is still open, and detaches
    // it from the state. True when the database is complete under its final
    // name (or none was open); otherwise nothing new is under that name, and
    // `reason` says why (with the system's reason where there is one).
    virtual bool close(RecoveryState& state, std::string& reason) = 0;
};

// What happened to one source file of a save run.
enum class SaveFileStatus {
    Repaired,         // the job ran to its end
    Stopped,          // the job ended with a confirmed stop
    Declined,         // an existing destination was kept; nothing written
    SourceNotOpened,  // the source cannot be opened: no destination is made for it
    NotCreated,       // the destination (or the run folder) could not be created
    NotCompleted,     // the job ran, but the destination could not be written out
};

struct SaveFileOutcome {
    int index = 0;  // zero-based position in the source list
    std::string source;
    std::filesystem::path destination;
    SaveFileStatus status = SaveFileStatus::Repaired;
    int result = 1;  // the job's result
    reader::OpenError open_error = reader::OpenError::None;
    bool engine_name_found = false;  // the source's header names the Jet engine
    // Jet 3 sources: the code page their text was read in, and its origin;
    // 0 for Jet 4 sources.
    int code_page = 0;
    reader::JetFile::CodePageOrigin code_page_origin = reader::JetFile::CodePageOrigin::Default;
    // SourceNotOpened, NotCreated and NotCompleted: why, as a short clause
    // (the system's reason where there is one).
    std::string reason;
};

// What the File Saving dialog shows. Every call comes from the worker thread;
// the defaults do nothing.
class SaveRunView {
  public:
    virtual ~SaveRunView() = default;
    virtual void show_file_count(std::int32_t) {}
    // A file's turn begins: its number (1-based), then its source path as
    // shown, before the source is opened.
    virtual void show_file_number(std::int32_t) {}
    virtual void show_source(std::string_view) {}
    virtual void show_destination(const std::filesystem::path&) {}
    virtual void set_overall_progress(int) {}
    virtual void set_current_progress(int) {}
    virtual void stop_timer() {}
    virtual void restart_timer(int) {}
    // The pause that lets the user read the final state of a current-mode run.
    virtual void closing_pause(int) {}
    // A file's job is about to start (the destination exists, empty).
    virtual void file_started(const SaveFileOutcome&) {}
    // A file is done, skipped or failed.
    virtual void file_finished(const SaveFileOutcome&) {}
};

struct SaveRunServices {
    RebuildDispatch& dispatch;
    DestinationFactory& destinations;
    OverwritePrompt& prompt;
    SaveRunView& view;
};

struct SaveRunResult {
    int last_result = 0;               // the result of the last job run, 0 before any
    std::filesystem::path run_folder;  // empty when the run made none
};

// The run folder's first choice of name for a local time: "Repair_hh-mm-ss".
std::string run_folder_name(const std::tm& local_time);

// The destination of `source` under `folder` (the chosen folder plus the run
// folder): the part of the normalised source path after its last separator.
std::filesystem::path destination_path(const std::filesystem::path& folder,
                                       std::string_view source);

// The worker. Chooses the all-files mode when state.save_all_requested is
// set, else the current-database mode (the preview's file, in
// state.display.preview_file_number). `local_time` names the run folder.
SaveRunResult run_save(RecoveryState& state, const SaveRunServices& services,
                       const std::tm& local_time);

// The dialog's closing step once the worker has ended. Clears the flag it
// acts on and says what follows.
enum class SaveClosing {
    CompletionDialog,  // then run_aborted is set back to false by the caller
    ClosingMessage,    // message: kClosingMessageAborted or kClosingMessageCompleted
    Nothing,
};
struct SaveClosingStep {
    SaveClosing action = SaveClosing::Nothing;
    std::string_view message;
};
SaveClosingStep save_closing_step(RecoveryState& state, int last_result);

// The File Saving dialog's refresh timer: the current bar moves by 5 and wraps
// at 100; the overall bar follows state.overall_ticks (counted up to 80) while
// it is animated, which is when the run saves one file: the current-database
// mode, or all files when exactly one is listed and the main window still
// exists.
struct SaveTimerTick {
    int current = 0;
    std::optional<int> overall;  // set when the overall bar moves
};
SaveTimerTick save_timer_tick(RecoveryState& state, int& current_position, bool main_window_exists);

}  // namespace tessaly::recovery
