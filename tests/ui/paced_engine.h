// The real engine with a test's hand on the stop token: it can request a stop
// at a chosen moment of a run (the first progress report of an analysis or a
// repair, the start of the n-th table, or before a table's fetch), so the
// engine's own stop question comes at a known row instead of racing the test;
// and it can act between two files of a repair.
#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

#include "ui/engine_adapter.h"
#include "ui/ui_services.h"
#include "ui_fakes.h"

namespace tessaly::ui::test {

class PacedEngine final : public EnginePort {
  public:
    explicit PacedEngine(engine::EngineOptions options) : engine_(std::move(options)) {}

    // The next analysis gets a stop request at its first progress report.
    std::atomic<bool> stop_at_progress{false};
    // The next repair gets a stop request at its first progress report.
    std::atomic<bool> stop_at_save_progress{false};
    // Every fetch gets a stop request before it starts.
    std::atomic<bool> stop_before_fetch{false};
    // A stop request as the table with this zero-based position starts,
    // counted over all analyses (or over all repairs) of this engine. Set
    // before the runs.
    std::optional<int> stop_before_analysed_table;
    std::optional<int> stop_before_saved_table;
    // Called on the repair's thread after each file's end. Set before the run.
    std::function<void(const engine::FileOutcome&)> after_saved_file;
    // Called once, on the repair's thread, at the next repair's first progress
    // report. Set before the run.
    std::function<void()> at_save_progress;

    engine::FileOutcome analyse(const engine::AnalysisRequest& request, engine::RunEvents& events,
                                engine::RunQuestions& questions, engine::StopToken& stop) override;
    std::unique_ptr<engine::TableCursor> open_table(const engine::TableRequest& request) override;
    void log_run_start(const std::tm& local_time,
                       const std::vector<std::filesystem::path>& files) override {
        engine_.log_run_start(local_time, files);
    }
    std::filesystem::path log_file() const override { return engine_.log_file(); }
    engine::RepairOutcome repair(const engine::RepairRequest& request, engine::RunEvents& events,
                                 engine::RunQuestions& questions, engine::StopToken& stop) override;
    void log_completion(bool stopped) override { engine_.log_completion(stopped); }
    void clear_log() override { engine_.clear_log(); }

  private:
    EngineAdapter engine_;
    int analysed_tables_ = 0;
    int saved_tables_ = 0;
};

// A paced engine and a fake user around it, bundled as the wizard's services
// (previews in batches of 50, no closing pause), with the process end counted
// in `ends` instead of done.
struct PacedHarness {
    // Replaces the engine, and the services around it, by one with `options`;
    // the fake user stays. `clock`: as UiServices::clock.
    void use_engine(engine::EngineOptions options, std::function<std::tm()> clock = {});
    // Ends the services, then the engine.
    void reset();

    std::unique_ptr<PacedEngine> engine;
    FakePrompter prompter;
    FakeChoosers choosers;
    FakeDesktop desktop;
    int ends = 0;
    std::unique_ptr<UiServices> services;
};

}  // namespace tessaly::ui::test
