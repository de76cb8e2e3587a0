/*
 * Implements the scripted engine and the question-answering user that the wizard's UI tests run
 * against. `analyse` and `repair` look up a per-source or per-index script, report progress
 * through `RunEvents` and, at fixed points, turn a pending stop request into one `confirm_stop`
 * question. A held run blocks on a mutex and condition variable until `release()` is called from
 * another thread, polling the stop token meanwhile. `open_table` hands out a cursor that serves
 * scripted rows in batches and can be stopped the same way. `FakePrompter` answers from a queue
 * and records every message in order.
 */
#include "ui_fakes.h"

#include <chrono>
#include <fstream>
#include <stdexcept>

namespace tessaly::ui::test {
namespace {

constexpr char kStopQuestion[] = "Analysis is in progress, Do you want to stop ?      ";

// Repair runs get the save wording and every other kind gets the analysis wording; only
// `hold_until_released` uses this.
std::string_view stop_question(engine::RunKind kind) {
    return kind == engine::RunKind::Repair ? engine::kSaveStopQuestion
                                           : engine::kAnalysisStopQuestion;
}

// Serves scripted rows in order, each fetch resuming where the previous one ended; a cursor built
// with found false fails every fetch and reports "no such table".
class FakeCursor final : public engine::TableCursor {
  public:
    FakeCursor(std::vector<std::vector<std::string>> rows, bool found)
        : rows_(std::move(rows)), found_(found) {
        if (!found_) reason_ = "no such table";
        // The column count comes from the first row, or is two when there are no rows: three-cell
        // rows give "A", "B", "C", and an empty table gives "A", "B".
        const std::size_t width = rows_.empty() ? 2 : rows_.front().size();
        for (std::size_t c = 0; c < width; ++c)
            columns_.push_back(std::string(1, char('A' + c)));
        kinds_.assign(columns_.size(), engine::ValueKind::Text);
    }
    const std::vector<std::string>& columns() const override { return columns_; }
    const std::vector<engine::ValueKind>& column_kinds() const override { return kinds_; }
    // Appends to the caller's `rows` without clearing it. The stop request is cleared before
    // asking, so a No lets the batch go on without asking again at the next row. A Yes returns
    // Stopped, and the rows already appended in this call stay in `rows`.
    engine::FetchStatus fetch(std::size_t max_rows, std::vector<std::vector<std::string>>& rows,
                              engine::RunQuestions& questions, engine::StopToken& stop) override {
        if (!found_) return engine::FetchStatus::Failed;
        for (std::size_t n = 0; n < max_rows && next_ < rows_.size(); ++n) {
            if (stop.stop_requested()) {
                stop.clear();
                if (questions.confirm_stop(engine::RunKind::Analysis, kStopQuestion))
                    return engine::FetchStatus::Stopped;
            }
            rows.push_back(rows_[next_++]);
        }
        // With 120 rows and max_rows 50, two fetches return More (next_ 50, then 100) and the
        // third appends 20 and returns End. With exactly 100 rows, the second fetch already
        // returns End.
        return next_ < rows_.size() ? engine::FetchStatus::More : engine::FetchStatus::End;
    }
    const std::string& reason() const override { return reason_; }

  private:
    std::vector<std::vector<std::string>> rows_;
    std::vector<std::string> columns_;
    std::vector<engine::ValueKind> kinds_;
    // Index of the next row to hand out; it is never reset, so a cursor reads its table once.
    std::size_t next_ = 0;
    bool found_;
    std::string reason_;
};

}  // namespace

// The flag is consumed by `hold_until_released`, so each release ends one hold. A release that
// comes before a hold starts lets that hold return at once.
void FakeEngine::release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    released_cv_.notify_all();
}

engine::FileOutcome FakeEngine::analyse(const engine::AnalysisRequest& request,
                                        engine::RunEvents& events, engine::RunQuestions& questions,
                                        engine::StopToken& stop) {
    // Recorded before the script is consulted, so sources that then throw are listed too.
    analysed.push_back(request.source.string());
    const auto it = scripts_.find(request.source.string());
    // An unscripted source is analysed with no tables.
    ScriptedSource s;
    if (it != scripts_.end())
        s = it->second;
    else
        s.outcome.status = engine::FileStatus::Analysed;
    // Thrown before any event, so a failing source never gets `file_started`.
    if (s.throws) throw std::runtime_error("scripted failure");
    engine::FileOutcome out = s.outcome;
    out.source = request.source;
    out.index = request.index;
    if (out.shown_path.empty()) out.shown_path = request.source.string();
    events.file_started(out);
    // Clears the request first, so one request yields exactly one question. Progress is paused
    // while the question is open and resumed with 300 only on a No.
    auto ask = [&] {
        stop.clear();
        ++stop_questions;
        events.progress_paused();
        if (questions.confirm_stop(engine::RunKind::Analysis, kStopQuestion)) return true;
        events.progress_resumed(300);
        return false;
    };
    std::vector<engine::TableOutcome> read;
    // The stop is checked before each table. On a Yes the outcome keeps only the tables already
    // sent through `table_finished`: a stop before the third of three tables leaves two.
    for (const auto& t : out.tables) {
        if (stop.stop_requested() && ask()) {
            out.status = engine::FileStatus::Stopped;
            out.tables = read;
            return out;
        }
        events.table_finished(t);
        read.push_back(t);
    }
    // The hold comes after every table was reported, so a stop confirmed here keeps all tables but
    // marks the file Stopped.
    if (s.hold && hold_until_released(events, questions, stop, engine::RunKind::Analysis))
        out.status = engine::FileStatus::Stopped;
    return out;
}

// `wait_for` with 5 ms wakes the loop even without a notify, so stop requests are seen while
// waiting. The lock is dropped during the question so that `release()` on another thread is not
// blocked by it.
bool FakeEngine::hold_until_released(engine::RunEvents& events, engine::RunQuestions& questions,
                                     engine::StopToken& stop, engine::RunKind kind) {
    std::unique_lock lock(mutex_);
    while (!released_) {
        released_cv_.wait_for(lock, std::chrono::milliseconds(5));
        if (!stop.stop_requested()) continue;
        lock.unlock();
        stop.clear();
        ++stop_questions;
        events.progress_paused();
        const bool yes = questions.confirm_stop(kind, stop_question(kind));
        if (!yes) events.progress_resumed(300);
        lock.lock();
        if (yes) return true;
    }
    // Reached only through a release; a confirmed stop returns earlier and leaves the flag as it
    // was.
    released_ = false;
    return false;
}

engine::RepairOutcome FakeEngine::repair(const engine::RepairRequest& request,
                                         engine::RunEvents& events, engine::RunQuestions& questions,
                                         engine::StopToken& stop) {
    repair_requests.push_back(request);
    // In AllFiles mode every index is visited; otherwise only `current_index`, and none if that
    // index is out of range.
    const bool all = request.mode == engine::RepairMode::AllFiles;
    engine::RepairOutcome outcome;
    outcome.run_folder = request.destination_folder / "Repair_scripted";
    events.file_count(request.sources.size());
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < request.sources.size(); ++i)
        if (all || i == request.current_index) order.push_back(i);
    // Yes To All and No To All stick for the rest of the run. `declined` counts only explicit No
    // and Unanswered answers, not No To All or files kept silently by it.
    bool yes_to_all = false, no_to_all = false, first = true;
    std::size_t declined = 0;
    for (std::size_t i : order) {
        // The hold applies before the first file only. A stop confirmed there reports that file as
        // Stopped and breaks, so nothing is repaired.
        if (first && repair_script.hold &&
            hold_until_released(events, questions, stop, engine::RunKind::Repair))
            outcome.stopped = true;
        first = false;
        const auto it = repair_script.files.find(i);
        // An unlisted index gets the defaults: Repaired, no existing destination, four rows.
        const ScriptedFile f = it == repair_script.files.end() ? ScriptedFile{} : it->second;
        engine::FileOutcome file;
        file.index = i;
        file.source = request.sources[i];
        file.shown_path = request.sources[i].string();
        file.destination = outcome.run_folder / request.sources[i].filename();
        if (outcome.stopped) {
            file.status = engine::FileStatus::Stopped;
            events.file_finished(file);
            outcome.files.push_back(file);
            break;
        }
        // Files scripted as NotOpened never raise the overwrite question, even when their
        // destination exists.
        if (f.exists && f.status != engine::FileStatus::NotOpened) {
            bool keep = no_to_all;
            if (!keep && !yes_to_all) {
                // The timer is stopped while the question is open and restarted with 1000
                // afterwards.
                events.stop_timer();
                const engine::OverwriteAnswer a = questions.ask_overwrite(file.destination, all);
                overwrite_answers.push_back(a);
                events.restart_timer(1000);
                yes_to_all = a == engine::OverwriteAnswer::YesToAll;
                no_to_all = a == engine::OverwriteAnswer::NoToAll;
                // No, No To All and Unanswered keep the existing file; only Yes and Yes To All
                // overwrite.
                keep = !(a == engine::OverwriteAnswer::Yes || yes_to_all);
                if (a == engine::OverwriteAnswer::No || a == engine::OverwriteAnswer::Unanswered)
                    ++declined;
            }
            if (keep) {
                file.status = engine::FileStatus::Declined;
                events.file_finished(file);
                outcome.files.push_back(file);
                continue;
            }
        }
        // A NotOpened file has no destination and sends no start or table events, only
        // `file_finished`.
        if (f.status == engine::FileStatus::NotOpened) file.destination.clear();
        if (f.status != engine::FileStatus::NotOpened) {
            events.file_started(file);
            events.progress_line("Selected File For Repairing: " + file.shown_path);
            // One table "T" whose progress is reported half-way, 2 of the default 4 rows, and
            // whose outcome has page 2 and 2 columns.
            events.table_started("T", f.table_rows);
            events.table_progress(f.table_rows / 2);
            events.table_finished(table(2, "T", 2, f.table_rows));
        }
        file.status = f.status;
        file.reason = f.reason;
        events.file_finished(file);
        outcome.files.push_back(file);
        // Derived from the index, not from files done: in single-file mode with three sources and
        // index 1, this reports (1+1)*100/3 = 66.
        events.overall_progress(static_cast<int>((i + 1) * 100 / request.sources.size()));
    }
    events.current_progress(100);
    events.stop_timer();
    // In single-file mode the closing message tells whether the run was aborted or completed; a
    // declined file closes with Nothing. In AllFiles mode the completion dialog appears unless
    // every source got No or Unanswered: with three sources and three Nos, `declined` is 3 and the
    // default closing stays.
    if (!all) {
        outcome.closing = engine::RepairClosing::ClosingMessage;
        outcome.closing_message = std::string(outcome.stopped ? engine::kClosingMessageAborted
                                                              : engine::kClosingMessageCompleted);
        if (!outcome.files.empty() && outcome.files[0].status == engine::FileStatus::Declined)
            outcome.closing = engine::RepairClosing::Nothing;
    } else if (declined != request.sources.size()) {
        outcome.closing = engine::RepairClosing::CompletionDialog;
    }
    return outcome;
}

void FakeEngine::clear_log() {
    ++log_clears;
    // Binary mode writes "\r\n" unchanged on every platform; trunc drops the earlier contents.
    std::ofstream(log_file_, std::ios::binary | std::ios::trunc) << "\r\n";
}

// An unknown source or page gives a cursor that fails; otherwise the scripted rows are copied into
// the cursor.
std::unique_ptr<engine::TableCursor> FakeEngine::open_table(const engine::TableRequest& request) {
    table_requests.push_back(request);
    const auto it = scripts_.find(request.source.string());
    if (it == scripts_.end())
        return std::make_unique<FakeCursor>(std::vector<std::vector<std::string>>{}, false);
    const auto t = it->second.tables.find(request.definition_page);
    if (t == it->second.tables.end())
        return std::make_unique<FakeCursor>(std::vector<std::vector<std::string>>{}, false);
    return std::make_unique<FakeCursor>(t->second, true);
}

// The message is recorded and passed to `on_message` before the answer is taken, so the hook sees
// every question even when the queue is empty and the answer is No.
bool FakePrompter::question(QWidget* parent, const QString& text) {
    messages.push_back({true, text, parent});
    if (on_message) on_message(messages.back());
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
}

void FakePrompter::notice(QWidget* parent, const QString& text) {
    messages.push_back({false, text, parent});
    if (on_message) on_message(messages.back());
}

// Questions and notices alike, in the order they were shown.
QStringList FakePrompter::texts() const {
    QStringList out;
    for (const auto& m : messages)
        out.append(m.text);
    return out;
}

// `services` refers to the members declared before it, which are already constructed here; the
// process-end callback only counts into `process_ends`.
Harness::Harness(const std::filesystem::path& log_file)
    : engine(log_file), services{engine, prompter, choosers, desktop, [this] { ++process_ends; },
                                 {},     {},       false} {}

// Always marked complete, as for a table read to its end.
engine::TableOutcome table(std::int64_t page, const std::string& name, std::int64_t columns,
                           std::int64_t rows) {
    engine::TableOutcome t;
    t.definition_page = page;
    t.name = name;
    t.columns = columns;
    t.rows_read = rows;
    t.complete = true;
    return t;
}

}  // namespace tessaly::ui::test
