// Comparing activity logs: the clock lines masked, and where two logs first
// differ, with blanks and line breaks made visible.
#pragma once

#include <string>

namespace tessaly::test {

// The log with its two clock lines made comparable: the line "Date    d\m\y"
// becomes "Date    <date>" and "Time    h:m:s" becomes "Time    <time>", but
// only when the whole line has exactly that form (numbers without leading
// zeros, the labels followed by four blanks). Every other byte is kept.
std::string mask_clock_lines(const std::string& log);

// Empty when the two texts are equal; otherwise where they first differ, by
// line (split at "\r\n"), with blanks and line breaks made visible.
std::string describe_difference(const std::string& expected, const std::string& actual);

}  // namespace tessaly::test
