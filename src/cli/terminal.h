// The command line's terminal: whether a person is there to answer, Ctrl-C as
// a stop request, questions answered on stdin, and one status line on stderr
// (the progress bar) that other output clears before it is written.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/engine.h"

namespace tessaly::cli {

using engine::StopToken;

// True when stdin and stderr are both terminals: questions can be asked.
bool interactive_terminal();
// True when stderr is a terminal: a progress bar can be drawn.
bool status_terminal();

// While an object lives, SIGINT (Ctrl-C), SIGTERM and SIGHUP (a closed
// terminal) only request a stop through `stop` (a lock-free store, safe from a
// signal handler); the handlers before are put back at the end. A signal that
// was ignored when the program started (a background job) stays ignored.
// Interrupted terminal reads are restarted.
class InterruptToStop {
  public:
    explicit InterruptToStop(StopToken& stop);
    ~InterruptToStop();
    InterruptToStop(const InterruptToStop&) = delete;
    InterruptToStop& operator=(const InterruptToStop&) = delete;

    // True once SIGTERM or SIGHUP arrived: nobody is left to answer a
    // question, so the stop is not asked about.
    static bool terminated();
};

// Columns of the terminal on stderr; 0 when unknown.
int status_terminal_width();

// Serialises everything written to stdout and stderr with the status line.
class Console {
  public:
    Console(std::ostream& out, std::ostream& err, bool status_line);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void out_line(std::string_view text);
    void err_line(std::string_view text);
    // Writes a question on stderr and reads one line from stdin; nullopt at
    // the end of input.
    std::optional<std::string> ask(std::string_view question);

    // Redraws the status line every `period` from `render` until stop_status.
    // Does nothing when the console has no status line.
    void start_status(std::function<std::string()> render, std::chrono::milliseconds period);
    void stop_status();
    // While paused (a question is open) the status line is not drawn.
    void pause_status(bool paused);

  private:
    void clear_status_locked();
    std::ostream& out_;
    std::ostream& err_;
    const bool status_line_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool drawn_ = false;
    bool paused_ = false;
    bool stopping_ = false;
    std::thread drawer_;
};

}  // namespace tessaly::cli
