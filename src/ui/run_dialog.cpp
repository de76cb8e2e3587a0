/*
 * Runs one worker body behind a modal dialog. run starts the thread and enters exec, the queued
 * worker_finished slot ends the dialog, and then run waits for the thread and drops it.
 */
#include "ui/run_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "ui/run_thread.h"
#include "ui/ui_services.h"

namespace tessaly::ui {

RunDialog::RunDialog(QWidget* parent, Skin skin)
    : QDialog(parent), panel_(new SkinPanel(skin, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel_);
    setModal(true);
}

RunDialog::~RunDialog() = default;

void RunDialog::run(std::function<void()> body) {
    thread_ = std::make_unique<RunThread>(std::move(body));
    // Queued even though the thread object lives here: the closing step always
    // runs from the dialog's own event loop, after finished.
    connect(thread_.get(), &QThread::finished, this, &RunDialog::worker_finished,
            Qt::QueuedConnection);
    running_ = true;
    thread_->start();
    emit run_started();
    exec();
    thread_->wait();
    thread_.reset();
}

void RunDialog::done(int result) {
    // Refuses every way of ending the dialog while the worker runs. worker_finished gets past this
    // by calling QDialog::done itself.
    if (running_) return;
    QDialog::done(result);
}

void RunDialog::request_stop() {
    if (running_) stop_.request_stop();
}

void RunDialog::request_quit() {
    quitting_ = true;
    if (running_) stop_.request_stop();
}

bool RunDialog::ask_stop(Prompter& prompter, const QString& question) {
    return quitting_ || prompter.question(this, question);
}

void RunDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            request_stop();
            event->accept();
            return;
        // Swallowed so the key never reaches QDialog, which would press the default button.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void RunDialog::closeEvent(QCloseEvent* event) {
    if (running_) {
        request_stop();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void RunDialog::worker_finished() {
    // Cleared first so that the final QDialog::done, and any close made by the closing step, are
    // no longer refused.
    running_ = false;
    // finished is emitted before the thread has fully ended, so waiting here makes failure() safe
    // to read.
    thread_->wait();
    failure_ = thread_->failure();
    if (closing_step_) closing_step_();
    QDialog::done(QDialog::Accepted);
}

}  // namespace tessaly::ui
