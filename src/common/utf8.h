// Writing code points as UTF-8.
#pragma once

#include <string>

namespace tessaly {

// The character every invalid code point is written as.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends the UTF-8 form of code point `c` to `out`. Values above U+10FFFF
// and UTF-16 surrogates (U+D800..U+DFFF) are written as U+FFFD.
void append_utf8(std::string& out, char32_t c);

}  // namespace tessaly
