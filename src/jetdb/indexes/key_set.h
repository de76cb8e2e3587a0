// A set of index keys that lives beside the index's entries, for duplicate
// checks of unique indexes. It has two forms:
//  - dense: while every key has the same length of at most kDenseKeyBytes
//    and the keys, read as big-endian numbers, lie within a window of at
//    most max(kDenseMinBits, kDenseBitsPerKey * size()) numbers, the set is
//    one bit per number of the window (counters, dates and other keys that
//    come in runs: a few bits per key, and lookups that stay in cache);
//  - hashed: otherwise, a hash table of entry positions (8 bytes per slot,
//    at most half the slots used); the keys themselves are read from the
//    entries. A filter of 8 to 16 bits per key, small enough to stay in
//    cache, answers most lookups of keys the set does not hold without
//    touching the table (a false "maybe" costs one table lookup); new
//    positions wait in a short list and enter the table in batches, so that
//    the table's memory is read many slots at a time rather than one
//    cache miss per key.
// The set starts dense and turns hashed, for good, when a key breaks the
// rule. Both forms answer exactly.
#pragma once

#include <cstdint>
#include <future>
#include <span>
#include <vector>

#include "jetdb/indexes/index_pages.h"

namespace tessaly::jetdb {

class KeySet {
  public:
    static constexpr std::size_t kDenseKeyBytes = 7;
    static constexpr std::uint64_t kDenseMinBits = std::uint64_t{1} << 23;
    static constexpr std::uint64_t kDenseBitsPerKey = 32;

    // True when some entry of `entries` listed in the set has this key.
    bool contains(std::span<const std::uint8_t> key, const IndexKeys& entries) const {
        return contains(key, hash_of(key), entries);
    }
    // The same with the key's hash_of already known.
    bool contains(std::span<const std::uint8_t> key, std::uint32_t hash,
                  const IndexKeys& entries) const;
    // Lists entry `position` of `entries`.
    void insert(std::uint32_t position, const IndexKeys& entries) {
        insert(position, hash_of(entries.key(position)), entries);
    }
    // The same with the hash_of the entry's key already known.
    void insert(std::uint32_t position, std::uint32_t hash, const IndexKeys& entries);
    std::size_t size() const { return count_; }
    bool dense() const { return !hashed_; }
    // Starts loading the place a key with this hash would be looked up in,
    // so that a contains() shortly after does not wait for memory.
    void prefetch(std::uint32_t hash) const {
        // (A test of the bool `hashed_` around the prefetch lets GCC drop it.)
        if (filter_blocks_ != 0) __builtin_prefetch(filter_.data() + filter_block(hash));
    }

    static std::uint32_t hash_of(std::span<const std::uint8_t> key);

  private:
    bool dense_contains(std::span<const std::uint8_t> key) const;
    // Sets the key's bit, widening the window; false when the key does not
    // fit the dense form.
    bool dense_insert(std::span<const std::uint8_t> key);
    // Turns the set hashed: lists every entry of `entries` whose key is in
    // the set.
    void make_hashed(const IndexKeys& entries);
    void hashed_insert(std::uint32_t position, std::uint32_t hash);
    // Moves the waiting positions into the table.
    void flush_pending();
    // Puts a listed entry (stored position: entry position + 1) in the table.
    // REQUIRES: the table has a free slot.
    void table_insert(std::uint32_t stored_position, std::uint32_t hash);
    bool table_contains(std::span<const std::uint8_t> key, std::uint32_t hash,
                        const IndexKeys& entries) const;
    // The slot a key's probe starts at: taken from the hash's high bits, as
    // its filter block is, so that a pass over the table in slot order meets
    // the hashes in rising order and fills the next table and the next
    // filter front to back rather than at random. REQUIRES: a table.
    std::size_t home_slot(std::uint32_t hash) const {
        return static_cast<std::size_t>((std::uint64_t{hash} * slots_.size()) >> 32);
    }
    void grow();

    // The filter: blocks of kFilterWords 64-bit words; a key's hash picks
    // one block and kFilterBits bits in it.
    static constexpr std::size_t kFilterWords = 8;
    static constexpr unsigned kFilterBits = 5;
    std::size_t filter_block(std::uint32_t hash) const {
        return static_cast<std::size_t>((std::uint64_t{hash} * filter_blocks_) >> 32) *
               kFilterWords;
    }
    bool filter_maybe(std::uint32_t hash) const;
    void filter_add(std::uint32_t hash);
    // Makes the filter empty, sized for at least `keys` keys.
    void size_filter(std::size_t keys);

    std::size_t count_ = 0;
    bool hashed_ = false;

    // Dense form: bit v - base_ of words_ is set for key number v.
    std::size_t key_bytes_ = 0;  // 0 until the first key
    std::uint64_t base_ = 0;     // a multiple of 64
    std::vector<std::uint64_t> words_;

    // Hashed form: open addressing over a power-of-two table; position 0 =
    // empty slot, otherwise entry position + 1, with (part of) the key's
    // hash alongside.
    struct Slot {
        std::uint32_t position = 0;
        std::uint32_t hash = 0;
    };
    using SlotTable = std::vector<Slot, LargeAllocator<Slot>>;
    SlotTable slots_;
    // The next, twice as large table, made (and its memory faulted in) on
    // another thread once the table is getting full, so that growing does
    // not wait for fresh memory.
    std::future<SlotTable> next_slots_;
    std::vector<Slot> pending_;  // listed, not yet in slots_
    std::vector<std::uint64_t, LargeAllocator<std::uint64_t>> filter_;
    std::uint64_t filter_blocks_ = 0;
    std::size_t filter_capacity_ = 0;  // keys the filter is sized for
};

}  // namespace tessaly::jetdb
