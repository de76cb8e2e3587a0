/*
 * Answers the engine's stop and overwrite questions by prompting on the console, and keeps the
 * figures the status line shows. Each prompt repeats until it gets an answer it knows. Answers are
 * compared after ASCII letters are lowered and trailing spaces are cut. End of input gives the
 * answer that stops or keeps the file. ConsoleEvents' counters are atomics written by the event
 * callbacks and read by status_text. The table name is guarded by a mutex, since it is set at
 * table start, cleared at file end and read for the status line.
 */
#include "cli/console_run.h"

#include <algorithm>

namespace tessaly::cli {
namespace {

constexpr int kBarWidth = 30;
constexpr int kPercent = 100;

std::string trim_right(std::string_view text) {
    const auto end = text.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view()
                                                     : text.substr(0, end + 1));
}

// Only ASCII letters are lowered, and only trailing spaces are removed, so " y" with a leading
// space is not recognised and the question is asked again.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return trim_right(text);
}

}  // namespace

bool ConsoleQuestions::confirm_stop(engine::RunKind, std::string_view question) {
    // Without a terminal, or once InterruptToStop::terminated() is true, a stop request is granted
    // at once without asking.
    if (!interactive_ || InterruptToStop::terminated()) return true;
    while (true) {
        auto answer = console_.ask(trim_right(question) + " [y/n] ");
        if (!answer) return true;  // nobody left to answer: stop
        const std::string a = lower(*answer);
        if (a == "y" || a == "yes") return true;
        if (a == "n" || a == "no") return false;
    }
}

engine::OverwriteAnswer ConsoleQuestions::ask_overwrite(const std::filesystem::path& destination,
                                                        bool four_answers) {
    using engine::OverwriteAnswer;
    // With --overwrite=yes the four-answer form gets YesToAll and the two-answer form gets Yes;
    // neither asks.
    if (policy_ == OverwritePolicy::Yes)
        return four_answers ? OverwriteAnswer::YesToAll : OverwriteAnswer::Yes;
    if (policy_ == OverwritePolicy::No || !interactive_) return OverwriteAnswer::No;
    if (!four_answers) {
        while (true) {
            auto answer = console_.ask(destination.string() + "\n" +
                                       std::string(engine::kOverwriteQuestion) + " [y/n] ");
            // End of input keeps the file in the two-answer form. In the four-answer form it
            // returns Unanswered instead of picking an answer.
            if (!answer) return OverwriteAnswer::No;
            const std::string a = lower(*answer);
            if (a == "y" || a == "yes") return OverwriteAnswer::Yes;
            if (a == "n" || a == "no") return OverwriteAnswer::No;
        }
    }
    while (true) {
        auto answer = console_.ask(destination.string() +
                                   " already exists. Overwrite it?\n"
                                   "  [y] yes  [n] no  [a] yes to all  [s] no to all: ");
        if (!answer) return OverwriteAnswer::Unanswered;
        const std::string a = lower(*answer);
        if (a == "y" || a == "yes") return OverwriteAnswer::Yes;
        if (a == "n" || a == "no") return OverwriteAnswer::No;
        if (a == "a" || a == "yes to all") return OverwriteAnswer::YesToAll;
        if (a == "s" || a == "no to all") return OverwriteAnswer::NoToAll;
    }
}

void ConsoleEvents::table_started(std::string_view name, std::int64_t expected_rows) {
    std::lock_guard lock(table_mutex_);
    // The name, row count and expected count are reset together under the lock, and status_text
    // reads them under the same lock, so a new table name is not shown with the old table's
    // figures.
    table_ = std::string(name);
    rows_ = 0;
    expected_ = expected_rows;
}

void ConsoleEvents::file_finished(const engine::FileOutcome& file) {
    // The warning does not stop the file: it is printed ahead of any error line for the same file.
    if (!file.engine_name_found)
        console_.err_line("tessaly " + verb_ + ": warning: " + file.source.string() +
                          ": no Jet database signature; trying it all the same");
    switch (file.status) {
        case engine::FileStatus::NotOpened:
            console_.err_line("tessaly " + verb_ + ": " + file.source.string() + ": " +
                              file.reason);
            break;
        case engine::FileStatus::NotWritten:
            console_.err_line("tessaly " + verb_ + ": " + file.destination.string() + ": " +
                              file.reason);
            break;
        default:
            break;
    }
    std::lock_guard lock(table_mutex_);
    table_.clear();
}

std::string ConsoleEvents::status_text() const {
    const int percent = std::clamp(overall_.load(), 0, kPercent);
    // The percentage is clamped to 0..100 first, so the bar never has more than 30 cells. For
    // example, 50 fills 50 * 30 / 100 = 15 cells and leaves 15 dots.
    const int filled = percent * kBarWidth / kPercent;
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on long chains of +.
    std::string text = "[";
    text.append(static_cast<std::size_t>(filled), '#');
    text.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    text.append("] ").append(std::to_string(number_.load()));
    text.append("/").append(std::to_string(count_.load()));
    std::lock_guard lock(table_mutex_);
    if (table_.empty()) return text;
    const std::int64_t rows = rows_.load(), expected = expected_.load();
    text.append("  ").append(table_).append("  ").append(std::to_string(rows));
    // The stored count is only a guide: past it, the count alone is shown.
    if (expected > 0 && rows <= expected) text.append("/").append(std::to_string(expected));
    text.append(" rows");
    return text;
}

}  // namespace tessaly::cli
