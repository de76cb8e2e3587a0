/*
 * Runs the stored body on this thread and keeps any exception's text in failure_, so run always
 * returns normally.
 */
#include "ui/run_thread.h"

#include <exception>

namespace tessaly::ui {

RunThread::RunThread(std::function<void()> body, QObject* parent)
    : QThread(parent), body_(std::move(body)) {}

RunThread::~RunThread() {
    wait();
}

void RunThread::run() {
    try {
        body_();
    } catch (const std::exception& e) {
        failure_ = QString::fromUtf8(e.what());
        // An exception whose what() is empty still leaves a nonempty failure text.
        if (failure_.isEmpty()) failure_ = QStringLiteral("unknown failure");
    } catch (...) {
        failure_ = QStringLiteral("unknown failure");
    }
}

}  // namespace tessaly::ui
