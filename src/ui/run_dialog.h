// A modal dialog that runs one worker thread and ends only after it.
//
// run() starts the body on a RunThread and enters the dialog's modal loop. The
// dialog ends in a queued slot after the thread's finished signal, never
// before: while the worker runs, Escape and a close request (close box, Alt+F4)
// are stop requests on the dialog's StopToken, Return does nothing, and any
// other attempt to end the dialog is refused. A closing step, when one is set,
// runs once the worker has ended, while the dialog is still shown, before it
// ends.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "engine/engine.h"
#include "ui/skin_panel.h"

namespace tessaly::ui {

class Prompter;
class RunThread;

class RunDialog : public QDialog {
    Q_OBJECT
  public:
    explicit RunDialog(QWidget* parent = nullptr, Skin skin = Skin::Small);
    ~RunDialog() override;

    // The token the body passes to the engine; stop requests land here.
    engine::StopToken& stop_token() { return stop_; }
    bool running() const { return running_; }
    // What the body threw, empty when it returned; valid after run().
    const QString& failure() const { return failure_; }

    // Runs `body` on a worker thread while the dialog is shown modally;
    // returns when both have ended.
    void run(std::function<void()> body);
    // What runs after the worker has ended and before the dialog ends.
    void set_closing_step(std::function<void()> step) { closing_step_ = std::move(step); }

    void done(int result) override;

    // The program is to end: true after request_quit.
    bool quitting() const { return quitting_; }
    // A stop question of the run: Yes at once while the program is quitting,
    // else asked through `prompter` over this dialog.
    bool ask_stop(Prompter& prompter, const QString& question);

  public slots:
    // A stop request: sets the stop token (the engine asks at the next row).
    void request_stop();
    // The program is to end (a quit signal): the run stops at its next row
    // without a question; the caller then ends the process instead of going
    // on.
    void request_quit();

  signals:
    void run_started();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The panel the subclass puts its controls on.
    SkinPanel* panel() const { return panel_; }

  private slots:
    void worker_finished();

  private:
    SkinPanel* panel_;
    engine::StopToken stop_;
    std::unique_ptr<RunThread> thread_;
    std::function<void()> closing_step_;
    QString failure_;
    bool running_ = false;
    bool quitting_ = false;
};

}  // namespace tessaly::ui
