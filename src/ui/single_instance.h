// One wizard per user session. The first start takes a lock file in the
// runtime folder (atomically) and listens on a local socket beside it; a later
// start finds the lock taken and hands its file arguments over the socket to
// the first, which adds them to its list and comes to the front.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <memory>

class QLocalServer;

namespace tessaly::ui {

class SingleInstance final : public QObject {
    Q_OBJECT
  public:
    // `folder`: where the lock and the socket live (the runtime folder when
    // empty).
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock. True when this process is the first: it then listens
    // for hand-overs. A lock left by a process that has ended is taken over.
    bool become_first();

    // A later start: hands `files` to the first (none just brings it to the
    // front). True once the first has acknowledged them; retries while the
    // first is still starting, up to `timeout_ms`.
    bool hand_over(const QStringList& files, int timeout_ms = 3000) const;

    QString socket_path() const;

  signals:
    // In the first process: files handed over by a later start (maybe none).
    void handed_over(const QStringList& files);

  private:
    void accept_connection();

    QString folder_;
    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace tessaly::ui
