// Carries a save run's engine callbacks from its worker thread to the File
// Saving dialog on the UI thread: every event becomes a queued signal, in
// order; the stop question and the overwrite prompt become blocking calls that
// run on the UI thread while the worker waits for the answer.
#pragma once

#include <QString>
#include <functional>

#include "ui/run_bridge.h"

namespace tessaly::ui {

class SaveBridge final : public RunBridge {
    Q_OBJECT
  public:
    // Asks about an existing destination on the UI thread: `four_answers`
    // for the all-files prompt, else Yes or No.
    using OverwriteAsker =
        std::function<engine::OverwriteAnswer(const QString& destination, bool four_answers)>;
    // Waits `millis` on the worker thread (the pause that shows a finished
    // current-database run).
    using Pause = std::function<void(int millis)>;

    SaveBridge(StopAsker ask_stop, OverwriteAsker ask_overwrite, Pause pause,
               QObject* parent = nullptr);

    // engine::RunEvents, called on the worker thread.
    void progress_line(std::string_view line) override;
    void file_count(std::size_t count) override;
    void file_started(const engine::FileOutcome& file) override;
    void table_started(std::string_view name, std::int64_t expected_rows) override;
    void table_progress(std::int64_t rows_read) override;
    void table_finished(const engine::TableOutcome& table) override;
    void file_finished(const engine::FileOutcome& file) override;
    void overall_progress(int percent) override;
    void current_progress(int percent) override;
    void stop_timer() override;
    void restart_timer(int period_millis) override;
    void closing_pause(int millis) override;

    // engine::RunQuestions.
    engine::OverwriteAnswer ask_overwrite(const std::filesystem::path& destination,
                                          bool four_answers) override;

  signals:
    void line(const QString& text);
    void count(int files);
    // A file's work began (`finished` false) or ended (true); number is 1-based.
    void file(int number, const QString& source, const QString& destination, bool finished);
    void table_begins(qint64 expected_rows);
    void table_rows(qint64 rows_read);
    void table_ends();
    void overall(int percent);
    void current(int percent);
    void timer_stopped();
    void timer_restarted(int period_millis);

  private:
    OverwriteAsker ask_overwrite_;
    Pause pause_;
};

}  // namespace tessaly::ui
