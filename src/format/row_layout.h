// Where a stored row keeps the offsets of its variable-length values.
//
// A row ends with its null mask (one bit per column, mask_bytes(n) bytes for
// n columns). Below the mask lies the count v of variable-length columns
// (2 bytes in Jet 4, 1 in Jet 3) and below the count v + 1 offsets, read
// downward: offset j is where variable value j starts, counted from the
// row's first byte, and offset v is where the last one ends.
//  - Jet 4: 2-byte offsets (the row diagram in jet4_layout.h).
//  - Jet 3: 1-byte offsets. Between the count and the offsets lies one jump
//    byte per 256 bytes of row; each names the first offset that lies past
//    its 256-byte boundary, so offset j gains 256 for every jump byte that
//    names j or a lower offset.
// Every position here is relative to the row's first byte; `size` is the
// row's length in bytes. Nothing is read here: callers read the bytes
// through their own bounded accessors and check what they need.
#pragma once

#include <cstdint>
#include <vector>

#include "format/jet4_layout.h"

namespace tessaly::format::row_layout {

inline constexpr std::int64_t kMaskBitsPerByte = 8;
inline constexpr auto kJet4VarCountSize = static_cast<std::int64_t>(jet4::kRowVarEntrySize);
inline constexpr auto kJet4OffsetSize = static_cast<std::int64_t>(jet4::kRowVarEntrySize);
inline constexpr std::int64_t kJet3VarCountSize = 1;
inline constexpr std::int64_t kJet3JumpSpan = 256;

constexpr std::int64_t mask_bytes(std::int64_t columns) {
    return (columns + kMaskBitsPerByte - 1) / kMaskBitsPerByte;
}

// Position of the variable-column count.
constexpr std::int64_t var_count_at(bool jet4, std::int64_t size, std::int64_t mask_bytes) {
    return size - mask_bytes - (jet4 ? kJet4VarCountSize : kJet3VarCountSize);
}

// Jet 4: position of offset j (offset j + 1 lies two bytes below it).
constexpr std::int64_t jet4_offset_at(std::int64_t size, std::int64_t mask_bytes, std::int64_t j) {
    return size - mask_bytes - kJet4VarCountSize - kJet4OffsetSize * (j + 1);
}

// Jet 3: how many jump bytes a row of `size` bytes with `count` variable
// columns carries, and the position of offset 0 (offset j lies at top - j).
struct Jet3Offsets {
    std::int64_t jumps = 0;
    std::int64_t top = 0;
};
constexpr Jet3Offsets jet3_offsets(std::int64_t size, std::int64_t mask_bytes, std::int64_t count) {
    std::int64_t jumps = (size - 1) / kJet3JumpSpan;
    const std::int64_t top = size - 1 - jumps - mask_bytes - kJet3VarCountSize;
    // The last 256-byte boundary may lie inside the offsets themselves.
    if ((top - count) / kJet3JumpSpan < jumps) --jumps;
    return {jumps, top};
}

// Jet 3: position of jump byte k.
constexpr std::int64_t jet3_jump_at(std::int64_t size, std::int64_t mask_bytes, std::int64_t k) {
    return size - 1 - mask_bytes - kJet3VarCountSize - k;
}

// Jet 3: appends offsets 0 .. last to `out`, each with its jumps applied.
// `byte_at(position)` answers the row's byte there (whatever the caller
// answers for a position outside its bounds is used as it is).
template <class ByteAt>
void read_jet3_offsets(const Jet3Offsets& area, std::int64_t size, std::int64_t mask_bytes,
                       std::int64_t last, ByteAt&& byte_at, std::vector<std::int64_t>& out) {
    std::int64_t used = 0;
    for (std::int64_t j = 0; j <= last; ++j) {
        while (used < area.jumps &&
               static_cast<std::int64_t>(byte_at(jet3_jump_at(size, mask_bytes, used))) == j)
            ++used;
        out.push_back(kJet3JumpSpan * used + static_cast<std::int64_t>(byte_at(area.top - j)));
    }
}

}  // namespace tessaly::format::row_layout
