/*
 * Turns SIGTERM, SIGHUP and SIGINT into quit_requested through a socket pair. The handler writes
 * the signal number as one byte to one end, and a QSocketNotifier on the other end wakes the event
 * loop. drain then reads the bytes and emits once per byte. The handler's only shared state is the
 * atomic descriptor, which is set before handlers are installed and cleared after they are
 * restored.
 */
#include "ui/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

namespace tessaly::ui {
namespace {

// The write end the handler reaches: the program's one signal hook, by nature
// process-wide. -1 while no QuitSignals lives.
std::atomic<int> g_write_fd{-1};
constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction g_previous[std::size(kQuitSignals)];
bool g_installed[std::size(kQuitSignals)] = {};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads a lock-free atomic only");

extern "C" void on_quit_signal(int signal) {
    // write may change errno, and the interrupted code may be about to read it.
    const int saved_errno = errno;
    const int fd = g_write_fd.load(std::memory_order_acquire);
    if (fd >= 0) {
        const char byte = static_cast<char>(signal);
        // The socket is non-blocking, so when its buffer is full the byte is dropped rather than
        // the handler stalling.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved_errno;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    // On failure no notifier and no handler is set, and the signals keep their current behaviour.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::drain);
    g_write_fd.store(fds_[0], std::memory_order_release);
    for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) {
        struct sigaction current {};
        sigaction(kQuitSignals[i], nullptr, &current);
        if (current.sa_handler == SIG_IGN) continue;  // ignored at start: stays so
        struct sigaction action {};
        action.sa_handler = on_quit_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        g_installed[i] = sigaction(kQuitSignals[i], &action, &g_previous[i]) == 0;
    }
}

QuitSignals::~QuitSignals() {
    for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) {
        if (g_installed[i]) sigaction(kQuitSignals[i], &g_previous[i], nullptr);
        g_installed[i] = false;
    }
    // The previous handlers are restored before the descriptor is cleared and closed, so a later
    // signal goes to them instead of to this object.
    g_write_fd.store(-1, std::memory_order_release);
    notifier_.reset();
    for (int fd : fds_)
        if (fd >= 0) ::close(fd);
}

void QuitSignals::drain() {
    char bytes[16];
    ssize_t got;
    while ((got = ::read(fds_[1], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < got; ++i)
            emit quit_requested(static_cast<unsigned char>(bytes[i]));
}

}  // namespace tessaly::ui
