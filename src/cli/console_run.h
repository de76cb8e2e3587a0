// The command line's side of a run: the engine's questions answered on the
// console, and its events printed there (progress lines, error lines, the
// status line's figures).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "cli/terminal.h"
#include "engine/engine.h"

namespace tessaly::cli {

enum class OverwritePolicy { Ask, Yes, No };

// The stop question: asked on a terminal (Yes stops at the next row); without
// one every request is a stop. The overwrite questions: --overwrite=yes
// replaces every existing destination, --overwrite=no keeps them all,
// --overwrite=ask asks on a terminal with the prompt's four answers and keeps
// the file without one.
class ConsoleQuestions : public engine::RunQuestions {
  public:
    ConsoleQuestions(Console& console, OverwritePolicy policy, bool interactive)
        : console_(console), policy_(policy), interactive_(interactive) {}
    bool confirm_stop(engine::RunKind kind, std::string_view question) override;
    engine::OverwriteAnswer ask_overwrite(const std::filesystem::path& destination,
                                          bool four_answers) override;

  private:
    Console& console_;
    OverwritePolicy policy_;
    bool interactive_;
};

// A run's events on the console: progress lines on stdout (unless a JSON
// report replaces them), one error line per file that could not be opened or
// written, the signature warning, and the status line's figures.
class ConsoleEvents : public engine::RunEvents {
  public:
    ConsoleEvents(Console& console, std::string verb, bool print_lines)
        : console_(console), verb_(std::move(verb)), print_lines_(print_lines) {}

    void progress_paused() override { console_.pause_status(true); }
    void progress_resumed(int) override { console_.pause_status(false); }
    void progress_line(std::string_view text) override {
        if (print_lines_) console_.out_line(text);
    }
    void file_count(std::size_t count) override { count_ = count; }
    void file_started(const engine::FileOutcome& file) override { number_ = file.index + 1; }
    void table_started(std::string_view name, std::int64_t) override;
    void table_progress(std::int64_t rows) override { rows_ = rows; }
    void file_finished(const engine::FileOutcome& file) override;
    void overall_progress(int percent) override { overall_ = percent; }
    void stop_timer() override { console_.pause_status(true); }
    void restart_timer(int) override { console_.pause_status(false); }

    // "[#####.....] 2/3  Table  1200 rows" for the status line; safe from any
    // thread.
    std::string status_text() const;

  private:
    Console& console_;
    std::string verb_;
    bool print_lines_;
    std::atomic<std::size_t> count_{0};
    std::atomic<std::size_t> number_{0};
    std::atomic<int> overall_{0};
    std::atomic<std::int64_t> rows_{0};
    std::atomic<std::int64_t> expected_{-1};
    mutable std::mutex table_mutex_;
    std::string table_;
};

}  // namespace tessaly::cli
