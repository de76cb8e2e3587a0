// The part of the engine API the wizard uses, behind an interface: the program
// plugs in the engine itself (engine_adapter.h); tests may plug in a scripted
// engine to reach states, such as a stop question at a chosen moment, that a
// real file cannot produce on demand.
#pragma once

#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/engine.h"

namespace tessaly::ui {

class EnginePort {
  public:
    virtual ~EnginePort() = default;

    // Engine::analyse: called on a worker thread.
    virtual engine::FileOutcome analyse(const engine::AnalysisRequest& request,
                                        engine::RunEvents& events, engine::RunQuestions& questions,
                                        engine::StopToken& stop) = 0;
    // Engine::open_table: called on a worker thread; never null.
    virtual std::unique_ptr<engine::TableCursor> open_table(
        const engine::TableRequest& request) = 0;
    // Engine::log_run_start: called on the UI thread when the user starts.
    virtual void log_run_start(const std::tm& local_time,
                               const std::vector<std::filesystem::path>& files) = 0;
    // The activity log file the engine writes.
    virtual std::filesystem::path log_file() const = 0;
    // Engine::repair: called on a worker thread.
    virtual engine::RepairOutcome repair(const engine::RepairRequest& request,
                                         engine::RunEvents& events, engine::RunQuestions& questions,
                                         engine::StopToken& stop) = 0;
    // Engine::log_completion: called on the UI thread when the completion
    // dialog opens.
    virtual void log_completion(bool stopped) = 0;
    // Engine::clear_log: called on the UI thread (Clear Log).
    virtual void clear_log() = 0;
};

}  // namespace tessaly::ui
