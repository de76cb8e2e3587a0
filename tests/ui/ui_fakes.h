// Stand-ins for the wizard's services: an engine that follows a script, and a
// user who answers questions from a list and records every message.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "ui/engine_port.h"
#include "ui/ui_services.h"

namespace tessaly::ui::test {

// What the scripted engine does for one source.
struct ScriptedSource {
    ScriptedSource() = default;
    ScriptedSource(engine::FileOutcome analysed) : outcome(std::move(analysed)) {}

    engine::FileOutcome outcome;  // returned by analyse (status Stopped after a Yes)
    // analyse waits, asking about stop requests, until release() is called.
    bool hold = false;
    // open_table: the rows of each table, by definition page (columns named
    // "A", "B", ...); a page not listed fails with "no such table".
    std::map<std::int64_t, std::vector<std::vector<std::string>>> tables;
    bool throws = false;  // analyse throws std::runtime_error("scripted failure")
};

// What the scripted engine's repair does for one source.
struct ScriptedFile {
    engine::FileStatus status = engine::FileStatus::Repaired;  // when not declined or stopped
    std::string reason;
    bool exists = false;          // the destination exists: ask about overwriting first
    std::int64_t table_rows = 4;  // one table of this many rows, reported half-way and at its end
};

// A scripted save run: files by source index (those not listed are repaired).
struct ScriptedRepair {
    std::map<std::size_t, ScriptedFile> files;
    // Waits before the first file, asking about stop requests, until release().
    bool hold = false;
};

class FakeEngine final : public EnginePort {
  public:
    explicit FakeEngine(std::filesystem::path log_file) : log_file_(std::move(log_file)) {}

    void script(const QString& source, ScriptedSource s) {
        scripts_[source.toStdString()] = std::move(s);
    }
    // Lets a held analysis end.
    void release();

    engine::FileOutcome analyse(const engine::AnalysisRequest& request, engine::RunEvents& events,
                                engine::RunQuestions& questions, engine::StopToken& stop) override;
    std::unique_ptr<engine::TableCursor> open_table(const engine::TableRequest& request) override;
    void log_run_start(const std::tm&, const std::vector<std::filesystem::path>& files) override {
        run_starts.push_back(files);
    }
    std::filesystem::path log_file() const override { return log_file_; }
    // Destinations are "<folder>/Repair_scripted/<file name>". Follows the
    // engine's rules for the overwrite answers (Yes To All and No To All hold
    // for the rest of the run; anything but Yes and Yes To All keeps the file)
    // and the closings.
    engine::RepairOutcome repair(const engine::RepairRequest& request, engine::RunEvents& events,
                                 engine::RunQuestions& questions, engine::StopToken& stop) override;
    void log_completion(bool stopped) override { completions.push_back(stopped); }
    // Starts the log anew with one line break, as the engine does.
    void clear_log() override;

    ScriptedRepair repair_script;
    std::vector<engine::RepairRequest> repair_requests;
    std::vector<engine::OverwriteAnswer> overwrite_answers;
    std::vector<bool> completions;
    int log_clears = 0;
    std::vector<std::vector<std::filesystem::path>> run_starts;
    std::vector<engine::TableRequest> table_requests;
    std::vector<std::string> analysed;
    std::atomic<int> stop_questions{0};

  private:
    // Waits for release(), asking about stop requests; true when one was
    // confirmed.
    bool hold_until_released(engine::RunEvents& events, engine::RunQuestions& questions,
                             engine::StopToken& stop, engine::RunKind kind);

    std::filesystem::path log_file_;
    std::map<std::string, ScriptedSource> scripts_;
    std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
};

// A user: answers questions from `answers` (No when it runs out) and records
// every message with its kind and its owner.
class FakePrompter final : public Prompter {
  public:
    struct Message {
        bool question;
        QString text;
        QWidget* parent;
    };
    bool question(QWidget* parent, const QString& text) override;
    void notice(QWidget* parent, const QString& text) override;

    std::deque<bool> answers;
    std::vector<Message> messages;
    // Called on every message before it is answered.
    std::function<void(const Message&)> on_message;
    QStringList texts() const;
};

class FakeChoosers final : public Choosers {
  public:
    std::optional<QStringList> source_files(QWidget*) override { return next_files; }
    QString destination_folder(QWidget*) override { return next_folder; }
    std::optional<QStringList> next_files;
    QString next_folder;
};

class FakeDesktop final : public Desktop {
  public:
    void open_url(const QUrl& url) override { opened.push_back(url); }
    std::vector<QUrl> opened;
};

// The services of one test, with the process end recorded instead of done.
struct Harness {
    explicit Harness(const std::filesystem::path& log_file);
    FakeEngine engine;
    FakePrompter prompter;
    FakeChoosers choosers;
    FakeDesktop desktop;
    int process_ends = 0;
    UiServices services;
};

// A table outcome as the engine reports one read to its end.
engine::TableOutcome table(std::int64_t page, const std::string& name, std::int64_t columns,
                           std::int64_t rows);

}  // namespace tessaly::ui::test
