/*
 * Keeps a hash set of entry positions beside an index's entries. hash_of folds the standard string
 * hash of the key bytes to 32 bits. insert stores position + 1 with that hash in the first empty
 * slot found by linear probing from hash & mask. contains follows the same probe path, reading the
 * key back from the entries to compare. grow doubles the table and rehashes from the stored hashes
 * alone, so it never reads a key.
 */
#include "jetdb/key_set.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tessaly::jetdb {

namespace {

constexpr std::size_t kInitialSlots = 64;

// The empty check keeps memcmp from being called on the data pointers of empty spans, which may be
// null.
bool same_key(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace

std::uint32_t KeySet::hash_of(std::span<const std::uint8_t> key) {
    const std::uint64_t h = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    // XORing the high half into the low half lets the mask of a small table depend on every bit of
    // the 64-bit hash.
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

bool KeySet::contains(std::span<const std::uint8_t> key, std::uint32_t h,
                      const IndexKeys& entries) const {
    // A set that has never had an insert has no table, so there is no mask to probe with.
    if (slots_.empty()) return false;
    const std::size_t mask = slots_.size() - 1;
    // The probe loop always ends because insert keeps the table at most half full, so an empty
    // slot is always reached.
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.position == 0) return false;
        // Comparing the stored hash first skips most memcmp calls. position - 1 undoes the +1 that
        // reserves 0 for empty slots.
        if (s.hash == h && same_key(key, entries.key(s.position - 1))) return true;
    }
}

void KeySet::insert(std::uint32_t position, std::uint32_t h) {
    // Kept at most half full, so probes stay short.
    if (2 * (count_ + 1) > slots_.size()) grow();
    // For example, with 64 slots the 32nd insert still fits (2 * 32 = 64), while the 33rd grows
    // the table to 128 first.
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    while (slots_[i].position != 0)
        i = (i + 1) & mask;
    slots_[i] = Slot{position + 1, h};
    ++count_;
}

void KeySet::grow() {
    // The first growth gives 64 slots, and each later one doubles the count, so the size stays a
    // power of two and size - 1 works as a mask. After the swap, the old slots are in `old`.
    std::vector<Slot, LargeAllocator<Slot>> old(std::max(kInitialSlots, slots_.size() * 2));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.position == 0) continue;
        std::size_t i = s.hash & mask;
        while (slots_[i].position != 0)
            i = (i + 1) & mask;
        slots_[i] = s;
    }
}

}  // namespace tessaly::jetdb
