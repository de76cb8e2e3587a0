// Bytes as uppercase hexadecimal digits, two per byte.
#pragma once

#include <string>

namespace tessaly::cli {

inline std::string hex_text(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

}  // namespace tessaly::cli
