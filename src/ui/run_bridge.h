// Carries one run's engine callbacks from its worker thread to the UI thread.
//
// The bridge lives on the UI thread and is handed to the engine as its
// RunEvents and RunQuestions. Every event becomes a signal emitted on the
// worker thread and delivered queued, in order, to receivers on the UI thread;
// the worker never touches a widget. The stop question becomes a blocking
// queued call: the worker waits while `ask` runs on the UI thread (which shows
// the message box) and takes its answer.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "engine/engine.h"

namespace tessaly::ui {

class RunBridge : public QObject, public engine::RunEvents, public engine::RunQuestions {
    Q_OBJECT
  public:
    // `ask` shows a stop question and answers true for Yes; called on the UI
    // thread only.
    using StopAsker = std::function<bool(const QString& question)>;
    explicit RunBridge(StopAsker ask, QObject* parent = nullptr);

    // engine::RunEvents, called on the worker thread.
    void progress_paused() override;
    void progress_resumed(int period_millis) override;

    // engine::RunQuestions, called on the worker thread (or on the UI thread,
    // where the question is asked directly).
    bool confirm_stop(engine::RunKind kind, std::string_view question) override;

  signals:
    void paused();
    void resumed(int period_millis);

  private:
    StopAsker ask_;
};

}  // namespace tessaly::ui
