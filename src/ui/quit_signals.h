// The signals that ask a program to end (SIGTERM, SIGHUP, SIGINT), delivered
// to the event loop as a Qt signal instead of ending the process wherever it
// is: a save run in progress can then stop at its next row and finish its
// destination first. Signals that were ignored when the object was made stay
// ignored; the previous handlers come back when it is destroyed. Make at most
// one at a time.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace tessaly::ui {

class QuitSignals final : public QObject {
    Q_OBJECT
  public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

  signals:
    // One of the signals arrived (its number); emitted on the thread that
    // made this object.
    void quit_requested(int signal);

  private:
    void drain();

    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tessaly::ui
