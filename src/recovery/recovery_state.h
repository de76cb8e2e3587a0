// The run state of one front end's runs: run control (mode, stop request,
// stop question), the request (source files, destination folders, save
// hand-off flags), the preview session, and, inherited, what rebuilding and
// the reader need (rebuild::PassContext, reader::ReadContext).
//
// One RecoveryState exists per run context (the desktop program keeps one per
// window; tests make their own). Nothing outside it is shared between runs.
//
// Threading: the stop token is written by the user-interface thread and read
// and cleared by the worker thread, so it is atomic. Every other field is used
// by one thread at a time (the worker that owns the run).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/stop_code.h"
#include "common/stop_token.h"
#include "rebuild/pass_context.h"

namespace tessaly::reader {
class JetFile;
}

namespace tessaly::recovery {

class StopQuestion;

using rebuild::append_save_line;
using rebuild::ColumnAlign;
using rebuild::DisplaySurfaces;
using rebuild::preview_file_number;
using rebuild::PreviewRecordList;
using rebuild::PreviewTree;
using rebuild::ProgressList;
using rebuild::TableSummary;
using tessaly::STOP_CODE;

// Which kind of run is (or was last) active; decides the stop question asked.
enum class RunMode : char {
    None = 0,
    Save = 'S',
    Analysis = 'P',
};

struct RecoveryState : rebuild::PassContext {
    // Run control.
    RunMode run_mode = RunMode::None;
    // The stop request the run checks: the state's own token unless a front
    // end points it at its own (which must outlive the run).
    StopToken own_stop;
    StopToken* stop = &own_stop;

    // The front end's implementation of the stop question; null = never ask
    // (a pending stop request is then cleared and the run goes on).
    StopQuestion* stop_question = nullptr;

    // Source files of the runs, in the order they were listed when the run was
    // asked for, and their count at that moment (the save run's loop bound).
    std::vector<std::string> source_files;
    std::int32_t source_file_count = 0;

    // The file opened by the last analysis or table load; it stays open until
    // the next open closes the sources left open.
    std::shared_ptr<reader::JetFile> preview_source;
    // Path of the file the last analysis read; the table load opens it again.
    std::string preview_source_path;
    // The table selected in the preview, loaded by the table-load run.
    std::int64_t selected_table_page = 0;
    std::string selected_table_name;

    // Save hand-off between the preview, the save run and its closing step.
    bool save_current_requested = false;
    bool save_all_requested = false;
    std::string destination_folder_current;
    std::string destination_folder_all;
    // The overwrite prompt's last answer (OverwriteAnswer); 0 before the first.
    std::int32_t overwrite_answer = 0;
    // Set by the save run when it ended with a confirmed stop.
    bool run_aborted = false;
    // Ticks of the File Saving dialog's overall bar while it is animated.
    int overall_ticks = 0;

    // The reader's stop check: check_stop(*this) (stop_control.h).
    int check_stop() override;
};

// The overwrite prompt's four answers (RecoveryState::overwrite_answer).
enum OverwriteAnswer : std::int32_t {
    kOverwriteUnanswered = 0,
    kOverwriteYes = 1,
    kOverwriteNo = 2,
    kOverwriteYesToAll = 3,
    kOverwriteNoToAll = 4,
};

// The path at zero-based `index` of state.source_files; empty when the list is
// shorter.
inline std::string source_path_at(const RecoveryState& state, std::size_t index) {
    return index < state.source_files.size() ? state.source_files[index] : std::string();
}

}  // namespace tessaly::recovery
