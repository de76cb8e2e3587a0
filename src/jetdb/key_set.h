// A set of index keys that lives beside the index's entries: it remembers
// entry positions, not key copies, so a unique index costs 8 bytes per slot
// on top of its entries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jetdb/index_pages.h"

namespace tessaly::jetdb {

class KeySet {
  public:
    // True when some entry of `entries` listed in the set has this key.
    bool contains(std::span<const std::uint8_t> key, const IndexKeys& entries) const {
        return contains(key, hash_of(key), entries);
    }
    // The same with the key's hash_of already known.
    bool contains(std::span<const std::uint8_t> key, std::uint32_t hash,
                  const IndexKeys& entries) const;
    // Lists entry `position` of `entries` (its key must not be in the set yet).
    void insert(std::uint32_t position, const IndexKeys& entries) {
        insert(position, hash_of(entries.key(position)));
    }
    // The same with the hash_of the entry's key already known.
    void insert(std::uint32_t position, std::uint32_t hash);
    std::size_t size() const { return count_; }
    // Starts loading the slot a key with this hash would be looked up in, so
    // that a contains() shortly after does not wait for memory.
    void prefetch(std::uint32_t hash) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    }

    static std::uint32_t hash_of(std::span<const std::uint8_t> key);

  private:
    void grow();

    // Open addressing over a power-of-two table; position 0 = empty slot,
    // otherwise entry position + 1, with (part of) the key's hash alongside.
    struct Slot {
        std::uint32_t position = 0;
        std::uint32_t hash = 0;
    };
    std::vector<Slot, LargeAllocator<Slot>> slots_;
    std::size_t count_ = 0;
};

}  // namespace tessaly::jetdb
