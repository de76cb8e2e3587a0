#include "paced_engine.h"

namespace tessaly::ui::test {
namespace {

// Passes every event on; requests a stop at the first progress report.
class StoppingEvents final : public engine::RunEvents {
  public:
    StoppingEvents(engine::RunEvents& inner, engine::StopToken& stop, std::atomic<bool>& armed)
        : inner_(inner), stop_(stop), armed_(armed) {}
    void progress_paused() override { inner_.progress_paused(); }
    void progress_resumed(int period) override { inner_.progress_resumed(period); }
    void file_started(const engine::FileOutcome& f) override { inner_.file_started(f); }
    void table_started(std::string_view name, std::int64_t rows) override {
        inner_.table_started(name, rows);
    }
    void table_progress(std::int64_t rows) override {
        if (armed_.exchange(false)) stop_.request_stop();
        inner_.table_progress(rows);
    }
    void table_finished(const engine::TableOutcome& t) override { inner_.table_finished(t); }
    void file_finished(const engine::FileOutcome& f) override { inner_.file_finished(f); }

  private:
    engine::RunEvents& inner_;
    engine::StopToken& stop_;
    std::atomic<bool>& armed_;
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
    StoppingEvents paced(events, stop, stop_at_progress);
    return engine_.analyse(request, paced, questions, stop);
}

std::unique_ptr<engine::TableCursor> PacedEngine::open_table(const engine::TableRequest& request) {
    return std::make_unique<StoppingCursor>(engine_.open_table(request), stop_before_fetch);
}

}  // namespace tessaly::ui::test
