// The engine's side of a run: one RecoveryState per run, wired to the front
// end's RunEvents, RunQuestions and StopToken through the recovery driver's
// own interfaces (stop question, overwrite prompt, save view, progress list,
// rebuild dispatch). Internal to the engine; front ends never see it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "reader/jet_file.h"
#include "recovery/rebuild_dispatch.h"
#include "recovery/recovery_state.h"
#include "recovery/run_report.h"
#include "recovery/save_run.h"
#include "recovery/stop_control.h"

namespace tessaly::engine::detail {

// Rows between two RunEvents::table_progress calls.
inline constexpr std::int64_t kProgressEveryRows = 256;

// The stop question asked through the front end's RunQuestions, with the
// progress refresh paused around it.
class StopQuestionBridge : public recovery::StopQuestion {
  public:
    StopQuestionBridge(RunEvents& events, RunQuestions& questions)
        : events_(events), questions_(questions) {}
    void pause_progress(recovery::RunMode) override { events_.progress_paused(); }
    bool ask(recovery::RunMode mode, std::string_view question) override;
    void resume_progress(recovery::RunMode, int period_millis) override {
        events_.progress_resumed(period_millis);
    }

  private:
    RunEvents& events_;
    RunQuestions& questions_;
};

// The progress list as a stream of RunEvents::progress_line calls.
class ProgressLineBridge : public rebuild::ProgressList {
  public:
    explicit ProgressLineBridge(RunEvents& events) : events_(events) {}
    std::size_t line_count() const override { return lines_; }
    void insert_line(std::size_t, std::string_view text) override {
        ++lines_;
        events_.progress_line(text);
    }
    void ensure_visible(std::size_t) override {}

  private:
    RunEvents& events_;
    std::size_t lines_ = 0;
};

// The state of one run. The stop check is the front end's token; every row
// the reader delivers is counted for the table progress.
class RunState : public recovery::RecoveryState {
  public:
    RunState(const EngineOptions& options, RunEvents& events, RunQuestions& questions,
             StopToken& stop);
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    int check_stop() override;
    // A table pass begins: the row count starts again.
    void begin_table() { rows_seen_ = 0; }
    std::int64_t rows_seen() const { return rows_seen_; }

    RunEvents& events;

  private:
    StopQuestionBridge question_;
    std::int64_t rows_seen_ = 0;
};

// Tells the front end about every table the walk hands over, then hands it on;
// keeps what each table pass read (and, with a run report, wrote) for the
// file's outcome.
class EventDispatch : public recovery::RebuildDispatch {
  public:
    EventDispatch(RebuildDispatch& inner, RunState& state, recovery::RunReport* report)
        : inner_(inner), state_(state), report_(report) {}
    int process_table(recovery::RecoveryState& state, const std::shared_ptr<reader::JetFile>& file,
                      std::int32_t object_type, std::int64_t definition_page,
                      std::string_view name) override;
    int rebuild_query(recovery::RecoveryState& state, const std::shared_ptr<reader::JetFile>& file,
                      std::int32_t object_type, std::int64_t key, std::string_view name) override {
        return inner_.rebuild_query(state, file, object_type, key, name);
    }
    int rebuild_relationships(recovery::RecoveryState& state,
                              const std::shared_ptr<reader::JetFile>& file) override {
        return inner_.rebuild_relationships(state, file);
    }

    // The tables handed over since the last take_tables, in order.
    std::vector<TableOutcome> take_tables();

  private:
    RebuildDispatch& inner_;
    RunState& state_;
    recovery::RunReport* report_;
    std::vector<TableOutcome> tables_;
};

// Why a source could not be opened, as a short clause.
std::string open_error_text(reader::OpenError error);

// The API's form of where a source's code page came from; None when
// `code_page` is 0 (a Jet 4 source, or none opened).
CodePageOrigin code_page_origin(int code_page, reader::JetFile::CodePageOrigin origin);

}  // namespace tessaly::engine::detail
