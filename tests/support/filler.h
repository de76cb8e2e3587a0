// Deterministic filler for the databases tests and benchmarks generate: the
// same arguments give the same bytes on every machine and build, so digests
// taken over what is written from them stay fixed. Header-only, so that the
// benchmarks use it without the test support library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessaly::test {

// `length` bytes that read as no text: the high bytes of a linear
// congruential sequence that starts from row `i` and `salt`.
inline std::string filler_bytes(long i, std::size_t length, std::uint32_t salt) {
    std::string s(length, '\0');
    std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761u + salt;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// ASCII text of exactly `length` bytes: "row <i> " then lowercase letters
// that shift with `i`.
inline std::string filler_text(long i, std::size_t length) {
    std::string s = "row " + std::to_string(i) + " ";
    while (s.size() < length)
        s.push_back(static_cast<char>('a' + (s.size() + static_cast<std::size_t>(i)) % 26));
    s.resize(length);
    return s;
}

}  // namespace tessaly::test
