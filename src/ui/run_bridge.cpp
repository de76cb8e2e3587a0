/*
 * Forwards the engine's pause and resume events as Qt signals, and asks stop questions on the UI
 * thread.
 */
#include "ui/run_bridge.h"

#include <QThread>

namespace tessaly::ui {

RunBridge::RunBridge(StopAsker ask, QObject* parent) : QObject(parent), ask_(std::move(ask)) {}

void RunBridge::progress_paused() {
    emit paused();
}

void RunBridge::progress_resumed(int period_millis) {
    emit resumed(period_millis);
}

bool RunBridge::confirm_stop(engine::RunKind, std::string_view question) {
    const QString text =
        QString::fromUtf8(question.data(), static_cast<qsizetype>(question.size()));
    // On the bridge's own thread a blocking queued call would wait on itself, so the question is
    // asked directly.
    if (QThread::currentThread() == thread()) return ask_(text);
    bool yes = true;
    QMetaObject::invokeMethod(
        this, [this, &text, &yes] { yes = ask_(text); }, Qt::BlockingQueuedConnection);
    return yes;
}

}  // namespace tessaly::ui
