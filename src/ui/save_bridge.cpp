/*
 * Turns the engine's run events, raised on the worker thread, into Qt signals, and holds the
 * UI-side callbacks for the overwrite prompt and the closing pause. Each event method converts its
 * text to QString and emits. The overwrite question must return a value, so the asker runs on the
 * object's own thread while the worker blocks until it answers.
 */
#include "ui/save_bridge.h"

#include <QThread>

namespace tessaly::ui {
namespace {

QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString path_text(const std::filesystem::path& path) {
    return from_utf8(path.string());
}

}  // namespace

SaveBridge::SaveBridge(StopAsker ask_stop, OverwriteAsker ask_overwrite, Pause pause,
                       QObject* parent)
    : RunBridge(std::move(ask_stop), parent),
      ask_overwrite_(std::move(ask_overwrite)),
      pause_(std::move(pause)) {}

void SaveBridge::progress_line(std::string_view text) {
    emit line(from_utf8(text));
}

void SaveBridge::file_count(std::size_t files) {
    emit count(static_cast<int>(files));
}

void SaveBridge::file_started(const engine::FileOutcome& f) {
    // The engine's index is 0-based, so index 0 is reported as file 1.
    emit file(static_cast<int>(f.index + 1), from_utf8(f.shown_path), path_text(f.destination),
              false);
}

void SaveBridge::table_started(std::string_view, std::int64_t expected_rows) {
    emit table_begins(expected_rows);
}

void SaveBridge::table_progress(std::int64_t rows_read) {
    emit table_rows(rows_read);
}

void SaveBridge::table_finished(const engine::TableOutcome&) {
    emit table_ends();
}

void SaveBridge::file_finished(const engine::FileOutcome& f) {
    emit file(static_cast<int>(f.index + 1), from_utf8(f.shown_path), path_text(f.destination),
              true);
}

void SaveBridge::overall_progress(int percent) {
    emit overall(percent);
}

void SaveBridge::current_progress(int percent) {
    emit current(percent);
}

void SaveBridge::stop_timer() {
    emit timer_stopped();
}

void SaveBridge::restart_timer(int period_millis) {
    emit timer_restarted(period_millis);
}

void SaveBridge::closing_pause(int millis) {
    // With no pause callback the closing pause is skipped.
    if (pause_) pause_(millis);
}

engine::OverwriteAnswer SaveBridge::ask_overwrite(const std::filesystem::path& destination,
                                                  bool four_answers) {
    const QString path = path_text(destination);
    // A blocking queued call to the object's own thread would deadlock, so on that thread the
    // asker is called directly.
    if (QThread::currentThread() == thread()) return ask_overwrite_(path, four_answers);
    engine::OverwriteAnswer answer = engine::OverwriteAnswer::Unanswered;
    // The lambda captures answer and path by reference; BlockingQueuedConnection keeps this frame
    // waiting until the lambda has run.
    QMetaObject::invokeMethod(
        this, [&] { answer = ask_overwrite_(path, four_answers); }, Qt::BlockingQueuedConnection);
    return answer;
}

}  // namespace tessaly::ui
