/*
 * Wraps the real engine so a test can request a stop at a known point of a run. analyse and repair
 * pass each run's events through StoppingEvents, which forwards every event to the caller's sink
 * and requests a stop at the first progress report when a flag is set, or as a given table starts.
 * The stop is raised before the inner event is delivered. open_table wraps each cursor in
 * StoppingCursor, which requests a stop before every fetch while its flag is set. The table
 * counters live in PacedEngine, so positions count across all runs of one engine. PacedHarness
 * builds the UI services around such an engine and tears them down before it.
 */
#include "paced_engine.h"

#include <utility>

namespace tessaly::ui::test {
namespace {

// Passes every event on; requests a stop at the first progress report when
// armed, or as the table numbered `stop_at` starts.
class StoppingEvents final : public engine::RunEvents {
  public:
    // after_file and at_progress may be null; analyse passes neither, so only repairs use them.
    StoppingEvents(engine::RunEvents& inner, engine::StopToken& stop, std::atomic<bool>& armed,
                   int& tables, std::optional<int> stop_at,
                   const std::function<void(const engine::FileOutcome&)>* after_file = nullptr,
                   std::function<void()>* at_progress = nullptr)
        : inner_(inner),
          stop_(stop),
          armed_(armed),
          tables_(tables),
          stop_at_(stop_at),
          after_file_(after_file),
          at_progress_(at_progress) {}
    void progress_paused() override { inner_.progress_paused(); }
    void progress_resumed(int period) override { inner_.progress_resumed(period); }
    void progress_line(std::string_view line) override { inner_.progress_line(line); }
    void file_count(std::size_t count) override { inner_.file_count(count); }
    void file_started(const engine::FileOutcome& f) override { inner_.file_started(f); }
    void table_started(std::string_view name, std::int64_t rows) override {
        // The counter is compared before it is raised, so positions are zero-based: with stop_at
        // 2, the third table started gets the stop request before the inner sink hears of it.
        if (stop_at_ && tables_ == *stop_at_) stop_.request_stop();
        ++tables_;
        inner_.table_started(name, rows);
    }
    void table_progress(std::int64_t rows) override {
        // exchange clears the flag as it reads it, so only the first progress report after arming
        // requests a stop, and later runs run on until the flag is set again.
        if (armed_.exchange(false)) stop_.request_stop();
        // The function is swapped for nullptr before it is called, which clears the engine's
        // member, so it runs once per setting even across runs.
        if (at_progress_ && *at_progress_) std::exchange(*at_progress_, nullptr)();
        inner_.table_progress(rows);
    }
    void table_finished(const engine::TableOutcome& t) override { inner_.table_finished(t); }
    void file_finished(const engine::FileOutcome& f) override {
        inner_.file_finished(f);
        // Called after the inner sink has seen the file's end.
        if (after_file_ && *after_file_) (*after_file_)(f);
    }
    void overall_progress(int percent) override { inner_.overall_progress(percent); }
    void current_progress(int percent) override { inner_.current_progress(percent); }
    void stop_timer() override { inner_.stop_timer(); }
    void restart_timer(int period) override { inner_.restart_timer(period); }
    void closing_pause(int millis) override { inner_.closing_pause(millis); }

  private:
    engine::RunEvents& inner_;
    engine::StopToken& stop_;
    std::atomic<bool>& armed_;
    int& tables_;
    std::optional<int> stop_at_;
    const std::function<void(const engine::FileOutcome&)>* after_file_;
    std::function<void()>* at_progress_;
};

class StoppingCursor final : public engine::TableCursor {
  public:
    StoppingCursor(std::unique_ptr<engine::TableCursor> inner, std::atomic<bool>& armed)
        : inner_(std::move(inner)), armed_(armed) {}
    const std::vector<std::string>& columns() const override { return inner_->columns(); }
    const std::vector<engine::ValueKind>& column_kinds() const override {
        return inner_->column_kinds();
    }
    engine::FetchStatus fetch(std::size_t max_rows, std::vector<std::vector<std::string>>& rows,
                              engine::RunQuestions& questions, engine::StopToken& stop) override {
        // The flag is only read, not cleared, so every fetch requests a stop while it stays set.
        if (armed_) stop.request_stop();
        return inner_->fetch(max_rows, rows, questions, stop);
    }
    const std::string& reason() const override { return inner_->reason(); }

  private:
    std::unique_ptr<engine::TableCursor> inner_;
    std::atomic<bool>& armed_;
};

}  // namespace

engine::FileOutcome PacedEngine::analyse(const engine::AnalysisRequest& request,
                                         engine::RunEvents& events, engine::RunQuestions& questions,
                                         engine::StopToken& stop) {
    // Analyses use the analysis flag and counter; the repair-only hooks are left out.
    StoppingEvents paced(events, stop, stop_at_progress, analysed_tables_,
                         stop_before_analysed_table);
    return engine_.analyse(request, paced, questions, stop);
}

std::unique_ptr<engine::TableCursor> PacedEngine::open_table(const engine::TableRequest& request) {
    // Every cursor is wrapped, sharing the engine's stop_before_fetch flag.
    return std::make_unique<StoppingCursor>(engine_.open_table(request), stop_before_fetch);
}

engine::RepairOutcome PacedEngine::repair(const engine::RepairRequest& request,
                                          engine::RunEvents& events,
                                          engine::RunQuestions& questions,
                                          engine::StopToken& stop) {
    // Repairs have their own flag and counter, plus the after-file and at-progress hooks.
    StoppingEvents paced(events, stop, stop_at_save_progress, saved_tables_,
                         stop_before_saved_table, &after_saved_file, &at_save_progress);
    return engine_.repair(request, paced, questions, stop);
}

void PacedHarness::use_engine(engine::EngineOptions options, std::function<std::tm()> clock) {
    // The old services refer to the old engine, so they go before it is replaced.
    services.reset();
    engine = std::make_unique<PacedEngine>(std::move(options));
    services = std::make_unique<UiServices>(UiServices{*engine,
                                                       prompter,
                                                       choosers,
                                                       desktop,
                                                       [this] { ++ends; },
                                                       {50, 50},
                                                       std::move(clock),
                                                       false});
}

void PacedHarness::reset() {
    // Services first, since they hold the engine they were built on.
    services.reset();
    engine.reset();
}

}  // namespace tessaly::ui::test
