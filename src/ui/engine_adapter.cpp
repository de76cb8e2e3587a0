/*
 * Forwards each EnginePort call unchanged to the single engine::Engine it owns, built from the
 * options given at construction; results and exceptions come straight from that engine.
 */
#include "ui/engine_adapter.h"

namespace tessaly::ui {

EngineAdapter::EngineAdapter(engine::EngineOptions options) : engine_(std::move(options)) {}

// Called on a worker thread, yet it uses the same engine_ that log_run_start, log_completion and
// clear_log use on the UI thread.
engine::FileOutcome EngineAdapter::analyse(const engine::AnalysisRequest& request,
                                           engine::RunEvents& events,
                                           engine::RunQuestions& questions,
                                           engine::StopToken& stop) {
    return engine_.analyse(request, events, questions, stop);
}

std::unique_ptr<engine::TableCursor> EngineAdapter::open_table(
    const engine::TableRequest& request) {
    return engine_.open_table(request);
}

void EngineAdapter::log_run_start(const std::tm& local_time,
                                  const std::vector<std::filesystem::path>& files) {
    engine_.log_run_start(local_time, files);
}

// The path is worked out from the engine's options by engine::activity_log_path rather than asked
// of the engine, which keeps this method const.
std::filesystem::path EngineAdapter::log_file() const {
    return engine::activity_log_path(engine_.options());
}

engine::RepairOutcome EngineAdapter::repair(const engine::RepairRequest& request,
                                            engine::RunEvents& events,
                                            engine::RunQuestions& questions,
                                            engine::StopToken& stop) {
    // Same thread rule as analyse: a worker thread calls it, and the UI-thread logging calls share
    // engine_.
    return engine_.repair(request, events, questions, stop);
}

void EngineAdapter::log_completion(bool stopped) {
    engine_.log_completion(stopped);
}

void EngineAdapter::clear_log() {
    engine_.clear_log();
}

}  // namespace tessaly::ui
