/*
 * Masks the date and time lines of an activity log and reports where two logs first diverge. Both
 * entry points split text only at CRLF through split_lines, so a lone LF stays inside a line.
 * mask_clock_lines rejoins the lines with CRLF. describe_difference prints a window of lines
 * around the first mismatch and passes each line through visible so blanks and breaks can be read.
 */
#include "support/log_compare.h"

#include <regex>
#include <string_view>
#include <vector>

namespace tessaly::test {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

// Renders a blank as a UTF-8 middle dot and CR or LF as a backslash escape, so a trailing blank or
// a stray LF left inside a line shows in the report.
std::string visible(std::string_view line) {
    std::string out;
    for (char c : line) {
        if (c == ' ')
            out += "\xC2\xB7";  // middle dot
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Splits at every CRLF, and the text after the last one, even if empty, is always a line: "a\r\n"
// yields "a" and "", and an empty text yields one empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(kLineBreak, start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + kLineBreak.size();
    }
}

}  // namespace

std::string mask_clock_lines(const std::string& log) {
    // The patterns accept day 1-31, month 1-12, hour 0-23, and minute and second 0-59, all without
    // leading zeros; regex_match needs the whole line to match, so "Date    01\2\2020" is kept as
    // it is.
    static const std::regex date(R"(Date    ([1-9]|[12][0-9]|3[01])\\([1-9]|1[0-2])\\[0-9]{4})");
    static const std::regex time(
        R"(Time    ([0-9]|1[0-9]|2[0-3]):([0-9]|[1-5][0-9]):([0-9]|[1-5][0-9]))");
    std::string out;
    bool first = true;
    for (std::string_view line : split_lines(log)) {
        // Putting CRLF before every line but the first restores each break split_lines removed, so
        // unmasked text comes back byte for byte.
        if (!first) out += kLineBreak;
        first = false;
        const std::string text(line);
        if (std::regex_match(text, date))
            out += "Date    <date>";
        else if (std::regex_match(text, time))
            out += "Time    <time>";
        else
            out += text;
    }
    return out;
}

std::string describe_difference(const std::string& expected, const std::string& actual) {
    if (expected == actual) return {};
    const auto want = split_lines(expected);
    const auto got = split_lines(actual);
    std::size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i])
        ++i;
    std::string out = "first difference at line " + std::to_string(i + 1) + " (expected " +
                      std::to_string(want.size()) + " lines, got " + std::to_string(got.size()) +
                      ")\n";
    const std::size_t from = i >= 2 ? i - 2 : 0;
    const auto show = [&out](const char* label, std::size_t k,
                             const std::vector<std::string_view>& lines) {
        out.append(label).append(std::to_string(k + 1)).append(": ");
        if (k < lines.size())
            out.append("[").append(visible(lines[k])).append("]");
        else
            out.append("<none>");
        out.append("\n");
    };
    for (std::size_t k = from; k < i + 3; ++k) {
        show("  expected ", k, want);
        show("  actual   ", k, got);
    }
    return out;
}

}  // namespace tessaly::test
