// The real engine with a test's hand on the stop token: it can request a stop
// at a chosen moment of a run (the first progress report of an analysis, or
// before a table's fetch), so the engine's own stop question comes at a known
// row instead of racing the test.
#pragma once

#include <atomic>

#include "ui/engine_adapter.h"

namespace tessaly::ui::test {

class PacedEngine final : public EnginePort {
  public:
    explicit PacedEngine(engine::EngineOptions options) : engine_(std::move(options)) {}

    // The next analysis gets a stop request at its first progress report.
    std::atomic<bool> stop_at_progress{false};
    // Every fetch gets a stop request before it starts.
    std::atomic<bool> stop_before_fetch{false};

    engine::FileOutcome analyse(const engine::AnalysisRequest& request, engine::RunEvents& events,
                                engine::RunQuestions& questions, engine::StopToken& stop) override;
    std::unique_ptr<engine::TableCursor> open_table(const engine::TableRequest& request) override;
    void log_run_start(const std::tm& local_time,
                       const std::vector<std::filesystem::path>& files) override {
        engine_.log_run_start(local_time, files);
    }
    std::filesystem::path log_file() const override { return engine_.log_file(); }
    engine::RepairOutcome repair(const engine::RepairRequest& request, engine::RunEvents& events,
                                 engine::RunQuestions& questions,
                                 engine::StopToken& stop) override {
        return engine_.repair(request, events, questions, stop);
    }
    void log_completion(bool stopped) override { engine_.log_completion(stopped); }
    void clear_log() override { engine_.clear_log(); }

  private:
    EngineAdapter engine_;
};

}  // namespace tessaly::ui::test
