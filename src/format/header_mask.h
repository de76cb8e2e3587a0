// Page 0's masked region: from format::kHeaderMaskedOffset on, page 0 is
// stored XORed with the RC4 keystream of format::kHeaderMaskKey.
#pragma once

#include <cstdint>
#include <span>

namespace tessaly::format {

// XORs `bytes` with the RC4 keystream of `key` (applying it twice restores
// the input). To mask or unmask page 0, `bytes` starts at kHeaderMaskedOffset
// and `key` is kHeaderMaskKey. REQUIRES: `key` is not empty.
void rc4_apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> bytes);

}  // namespace tessaly::format
