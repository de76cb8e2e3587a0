/*
 * Tells whether stdin and stderr are terminals, turns stop signals into a StopToken request
 * through process-wide globals, and serialises stdout and stderr with a status line. Console
 * guards its streams and its drawn_, paused_ and stopping_ flags with one mutex. start_status
 * spawns the drawer thread, and stop_status, which the destructor also runs, wakes and joins it.
 */
#include "cli/terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <iterator>

#include <iostream>

namespace tessaly::cli {
namespace {

// The token the signals stop while an InterruptToStop lives; the handler can
// reach nothing else. The program's one signal hook, by nature process-wide.
StopToken* g_interrupt_stop = nullptr;
std::atomic<bool> g_terminated{false};
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Saved and restored by index into kStopSignals; g_installed marks which entries hold a saved
// handler, so a skipped or failed install is never restored.
struct sigaction g_previous[std::size(kStopSignals)];
bool g_installed[std::size(kStopSignals)] = {};

static_assert(std::atomic<bool>::is_always_lock_free,
              "the signal handler stores into lock-free atomics only");

extern "C" void on_stop_signal(int signal) {
    // SIGINT leaves g_terminated unset, so a Ctrl-C can still be asked about.
    if (signal != SIGINT) g_terminated.store(true, std::memory_order_release);
    if (g_interrupt_stop) g_interrupt_stop->request_stop();
}

constexpr std::string_view kClearLine = "\r\x1b[K";

// The longest prefix of `text` of at most `bytes` bytes that does not cut a
// UTF-8 sequence (which can only make it shorter on screen).
std::string utf8_prefix(const std::string& text, std::size_t bytes) {
    std::size_t end = std::min(bytes, text.size());
    // Steps back over continuation bytes (10xxxxxx): for "a" followed by the two bytes of é, with
    // bytes = 2, end lands on é's second byte and backs to 1, giving "a".
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

}  // namespace

bool interactive_terminal() {
    return isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1;
}

bool status_terminal() {
    return isatty(STDERR_FILENO) == 1;
}

InterruptToStop::InterruptToStop(StopToken& stop) {
    g_interrupt_stop = &stop;
    g_terminated.store(false);
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        struct sigaction current {};
        sigaction(kStopSignals[i], nullptr, &current);
        if (current.sa_handler == SIG_IGN) continue;  // ignored at start: stays so
        struct sigaction action {};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets a blocked read, such as the getline in ask, resume after the signal
        // instead of failing.
        action.sa_flags = SA_RESTART;
        g_installed[i] = sigaction(kStopSignals[i], &action, &g_previous[i]) == 0;
    }
}

InterruptToStop::~InterruptToStop() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        if (g_installed[i]) sigaction(kStopSignals[i], &g_previous[i], nullptr);
        g_installed[i] = false;
    }
    g_interrupt_stop = nullptr;
}

bool InterruptToStop::terminated() {
    return g_terminated.load(std::memory_order_acquire);
}

int status_terminal_width() {
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

Console::Console(std::ostream& out, std::ostream& err, bool status_line)
    : out_(out), err_(err), status_line_(status_line) {}

Console::~Console() {
    stop_status();
}

void Console::clear_status_locked() {
    if (!drawn_) return;
    err_ << kClearLine << std::flush;
    drawn_ = false;
}

void Console::out_line(std::string_view text) {
    std::lock_guard lock(mutex_);
    clear_status_locked();
    out_ << text << '\n' << std::flush;
}

void Console::err_line(std::string_view text) {
    std::lock_guard lock(mutex_);
    clear_status_locked();
    err_ << text << '\n' << std::flush;
}

std::optional<std::string> Console::ask(std::string_view question) {
    {
        std::lock_guard lock(mutex_);
        clear_status_locked();
        err_ << question << std::flush;
    }
    std::string answer;
    // The mutex is not held while waiting for input, so the drawer and other output are not
    // blocked; keeping the status line away meanwhile is pause_status's job.
    if (!std::getline(std::cin, answer)) {
        std::lock_guard lock(mutex_);
        err_ << '\n' << std::flush;
        return std::nullopt;
    }
    return answer;
}

void Console::start_status(std::function<std::string()> render, std::chrono::milliseconds period) {
    if (!status_line_ || drawer_.joinable()) return;
    stopping_ = false;
    drawer_ = std::thread([this, render = std::move(render), period] {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (!paused_) {
                lock.unlock();
                const std::string text = render();
                lock.lock();
                // A pause or stop that arrived during render drops this text; continue rechecks
                // the loop and, when paused, falls through to the wait.
                if (stopping_ || paused_) continue;
                // Cut to the terminal's width (asked afresh at every redraw, so a
                // resize is followed): a longer line would wrap and scroll.
                const int width = status_terminal_width();
                std::string shown = text;
                // Bytes are counted, not columns: with width 80, a text of 80 or more bytes is cut
                // to at most 79, keeping the cursor off the last column; a width of 0 (unknown) or
                // 1 leaves it uncut.
                if (width > 1 && shown.size() >= static_cast<std::size_t>(width))
                    shown = utf8_prefix(shown, static_cast<std::size_t>(width - 1));
                err_ << kClearLine << shown << std::flush;
                drawn_ = true;
            }
            wake_.wait_for(lock, period, [this] { return stopping_; });
        }
        clear_status_locked();
    });
}

void Console::stop_status() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so the drawer's wait predicate cannot miss it.
        stopping_ = true;
    }
    wake_.notify_all();
    if (drawer_.joinable()) drawer_.join();
}

void Console::pause_status(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
    if (paused) clear_status_locked();
}

}  // namespace tessaly::cli
