/*
 * Turns a pending stop request into at most one Yes/No question, worded for the current run mode.
 * The request is cleared whatever happens, and RecoveryState::check_stop forwards to the same
 * check.
 */
#include "recovery/stop_control.h"

namespace tessaly::recovery {

int check_stop(RecoveryState& state) {
    if (!state.stop->stop_requested()) return 1;

    std::string_view question;
    switch (state.run_mode) {
        case RunMode::Save:
            question = kSaveStopQuestion;
            break;
        case RunMode::Analysis:
            question = kAnalysisStopQuestion;
            break;
        case RunMode::None:
            break;
    }
    // RunMode::None leaves the question empty, so nothing is asked and the request is simply
    // dropped.
    StopQuestion* asker = question.empty() ? nullptr : state.stop_question;
    bool stop = false;
    if (asker) {
        asker->pause_progress(state.run_mode);
        stop = asker->ask(state.run_mode, question);
    }
    state.stop->clear();
    if (stop) return STOP_CODE;
    if (asker) asker->resume_progress(state.run_mode, kProgressRestartMillis);
    return 1;
}

int RecoveryState::check_stop() {
    return recovery::check_stop(*this);
}

}  // namespace tessaly::recovery
