/*
 * Implements the RC4 XOR used on page 0's masked region: a key schedule permutes a 256-entry
 * state, then each byte is XORed with the next keystream byte, so masking and unmasking are the
 * same call.
 */
#include "format/header_mask.h"

#include <array>
#include <numeric>
#include <utility>

namespace tessaly::format {

void rc4_apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> bytes) {
    constexpr std::size_t kStateSize = 256;
    std::array<std::uint8_t, kStateSize> s;
    std::iota(s.begin(), s.end(), 0);
    std::uint8_t j = 0;
    // Key schedule: the key is repeated cyclically over all 256 swaps.
    for (std::size_t i = 0; i < kStateSize; ++i) {
        j = static_cast<std::uint8_t>(j + s[i] + key[i % key.size()]);
        std::swap(s[i], s[j]);
    }
    std::uint8_t x = 0;
    j = 0;
    for (auto& b : bytes) {
        x = static_cast<std::uint8_t>(x + 1);
        j = static_cast<std::uint8_t>(j + s[x]);
        std::swap(s[x], s[j]);
        b ^= s[static_cast<std::uint8_t>(s[x] + s[j])];
    }
}

}  // namespace tessaly::format
