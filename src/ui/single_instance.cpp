/*
 * Keeps one wizard per session with a QLockFile and a QLocalServer in the same folder.
 * become_first takes the lock without waiting and, when it wins, listens on the socket. A process
 * that loses calls hand_over, which sends the magic number and its file list and waits for a
 * one-byte acknowledgement. The first process reads each message as one QDataStream transaction,
 * acknowledges it and emits handed_over.
 */
#include "ui/single_instance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace tessaly::ui {
namespace {

constexpr quint32 kMagic = 0x54534C59;  // identifies a hand-over message
constexpr char kAcknowledge = '1';
constexpr int kRetryMillis = 50;

QString runtime_folder(const QString& folder) {
    if (!folder.isEmpty()) return folder;
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // With no runtime location the system temp folder is used.
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent),
      folder_(runtime_folder(folder)),
      lock_(folder_ + QStringLiteral("/tessaly-gui.lock")) {
    // Only the lock holder's death makes the lock stale, never its age.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socket_path() const {
    return folder_ + QStringLiteral("/tessaly-gui.socket");
}

bool SingleInstance::become_first() {
    if (!lock_.tryLock(0)) return false;
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by an ended process would make listen fail; holding the lock means no
    // live first process owns it, so it is removed first.
    QLocalServer::removeServer(socket_path());
    server_->listen(socket_path());
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::accept_connection);
    return true;
}

void SingleInstance::accept_connection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QDataStream in(socket);
            in.startTransaction();
            quint32 magic = 0;
            QStringList files;
            in >> magic >> files;
            // The transaction rolls back on a partial message, so the next readyRead parses again
            // from the start with more bytes.
            if (!in.commitTransaction()) return;  // wait for the rest
            // A message that does not start with kMagic gets no acknowledgement and its connection
            // is closed.
            if (magic != kMagic) {
                socket->disconnectFromServer();
                return;
            }
            // This byte is what lets hand_over return true.
            socket->write(&kAcknowledge, 1);
            socket->flush();
            emit handed_over(files);
        });
    }
}

bool SingleInstance::hand_over(const QStringList& files, int timeout_ms) const {
    const QDeadlineTimer deadline(timeout_ms);
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out << kMagic << files;
    }
    do {
        QLocalSocket socket;
        socket.connectToServer(socket_path());
        // Every wait uses what remains of the one deadline, so all attempts share timeout_ms.
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            socket.write(message);
            socket.flush();
            while (socket.bytesAvailable() < 1 &&
                   socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            }
            if (socket.bytesAvailable() >= 1 && socket.read(1) == QByteArray(1, kAcknowledge))
                return true;
        }
        // The first process may still be starting and not yet listening, so pause briefly and
        // retry.
        QThread::msleep(kRetryMillis);
    } while (!deadline.hasExpired());
    return false;
}

}  // namespace tessaly::ui
