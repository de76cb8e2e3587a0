// The worker thread of one run. Its body runs on the new thread; whatever the
// body throws is caught there and kept as a failure text, so the thread always
// ends normally and always emits QThread::finished.
#pragma once

#include <QString>
#include <QThread>
#include <functional>

namespace tessaly::ui {

class RunThread final : public QThread {
    Q_OBJECT
  public:
    explicit RunThread(std::function<void()> body, QObject* parent = nullptr);
    // Waits for the body to end.
    ~RunThread() override;

    // What the body threw; empty when it returned. Read after finished.
    const QString& failure() const { return failure_; }

  protected:
    void run() override;

  private:
    std::function<void()> body_;
    QString failure_;
};

}  // namespace tessaly::ui
