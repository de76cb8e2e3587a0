#include "jetdb/indexes/key_set.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string_view>

namespace tessaly::jetdb {

namespace {

constexpr std::size_t kInitialSlots = 64;
// Tables of at least this many slots have their successor made ahead.
constexpr std::size_t kAheadSlots = std::size_t{1} << 18;
constexpr std::uint64_t kWordBits = 64;
// Positions wait in the list until this many have come.
constexpr std::size_t kPendingBatch = 64;
// How far ahead of the slot being filled a batch starts loading slots.
constexpr std::size_t kPrefetchAhead = 8;
constexpr std::size_t kFilterBitsPerKey = 8;
constexpr std::size_t kFilterMinKeys = 1024;
constexpr unsigned kFilterBitIndexBits = 9;  // a bit of a 512-bit block
constexpr std::uint64_t kFilterBitIndexMask = (std::uint64_t{1} << kFilterBitIndexBits) - 1;

// The bits a hash sets in its filter block: kFilterBits 9-bit numbers taken
// from a remix of the hash.
std::uint64_t filter_bits_source(std::uint32_t hash) {
    std::uint64_t x = (std::uint64_t{hash} + 1) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    return x ^ (x >> 29);
}

bool same_key(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// REQUIRES: key.size() <= KeySet::kDenseKeyBytes.
std::uint64_t key_number(std::span<const std::uint8_t> key) {
    std::uint64_t v = 0;
    for (std::uint8_t b : key)
        v = (v << 8) | b;
    return v;
}

}  // namespace

std::uint32_t KeySet::hash_of(std::span<const std::uint8_t> key) {
    const std::uint64_t h = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

bool KeySet::contains(std::span<const std::uint8_t> key, std::uint32_t h,
                      const IndexKeys& entries) const {
    if (!hashed_) return dense_contains(key);
    if (count_ == 0 || !filter_maybe(h)) return false;
    for (const Slot& s : pending_)
        if (s.hash == h && same_key(key, entries.key(s.position - 1))) return true;
    return table_contains(key, h, entries);
}

bool KeySet::table_contains(std::span<const std::uint8_t> key, std::uint32_t h,
                            const IndexKeys& entries) const {
    if (slots_.empty()) return false;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home_slot(h);; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.position == 0) return false;
        if (s.hash == h && same_key(key, entries.key(s.position - 1))) return true;
    }
}

bool KeySet::filter_maybe(std::uint32_t h) const {
    const std::uint64_t* block = &filter_[filter_block(h)];
    std::uint64_t bits = filter_bits_source(h);
    for (unsigned i = 0; i < kFilterBits; ++i, bits >>= kFilterBitIndexBits) {
        const std::uint64_t bit = bits & kFilterBitIndexMask;
        if (((block[bit / kWordBits] >> (bit % kWordBits)) & 1) == 0) return false;
    }
    return true;
}

void KeySet::filter_add(std::uint32_t h) {
    std::uint64_t* block = &filter_[filter_block(h)];
    std::uint64_t bits = filter_bits_source(h);
    for (unsigned i = 0; i < kFilterBits; ++i, bits >>= kFilterBitIndexBits) {
        const std::uint64_t bit = bits & kFilterBitIndexMask;
        block[bit / kWordBits] |= std::uint64_t{1} << (bit % kWordBits);
    }
}

void KeySet::size_filter(std::size_t keys) {
    filter_capacity_ = std::max(keys, kFilterMinKeys);
    const std::uint64_t block_bits = kFilterWords * kWordBits;
    filter_blocks_ = (filter_capacity_ * kFilterBitsPerKey + block_bits - 1) / block_bits;
    filter_.assign(static_cast<std::size_t>(filter_blocks_) * kFilterWords, 0);
}

void KeySet::insert(std::uint32_t position, std::uint32_t hash, const IndexKeys& entries) {
    if (!hashed_) {
        if (dense_insert(entries.key(position))) {
            ++count_;
            return;
        }
        make_hashed(entries);
        if (contains(entries.key(position), hash, entries)) return;  // listed by make_hashed
    }
    hashed_insert(position, hash);
}

bool KeySet::dense_contains(std::span<const std::uint8_t> key) const {
    if (count_ == 0 || key.size() != key_bytes_) return false;
    const std::uint64_t v = key_number(key);
    if (v < base_) return false;
    const std::uint64_t bit = v - base_;
    if (bit >= words_.size() * kWordBits) return false;
    return (words_[bit / kWordBits] >> (bit % kWordBits)) & 1;
}

bool KeySet::dense_insert(std::span<const std::uint8_t> key) {
    if (key.empty() || key.size() > kDenseKeyBytes) return false;
    if (count_ > 0 && key.size() != key_bytes_) return false;
    const std::uint64_t v = key_number(key);
    if (count_ == 0) {
        key_bytes_ = key.size();
        base_ = v / kWordBits * kWordBits;
        words_.assign(1, 0);
    }
    const std::uint64_t end = base_ + words_.size() * kWordBits;
    if (v < base_ || v >= end) {
        // Widen the window to take v, with room to spare on the side it grew.
        const std::uint64_t limit = std::max(kDenseMinBits, kDenseBitsPerKey * (count_ + 1));
        const std::uint64_t size = end - base_;
        std::uint64_t new_base = base_, new_end = end;
        if (v < base_) {
            const std::uint64_t need = end - v / kWordBits * kWordBits;
            if (need > limit) return false;
            const std::uint64_t want = std::min(limit, std::max(need, 2 * size));
            new_base = end - std::min(want, end) / kWordBits * kWordBits;
        } else {
            const std::uint64_t need = (v / kWordBits + 1) * kWordBits - base_;
            if (need > limit) return false;
            const std::uint64_t want = std::min(limit, std::max(need, 2 * size));
            new_end = base_ + (want + kWordBits - 1) / kWordBits * kWordBits;
        }
        std::vector<std::uint64_t> words((new_end - new_base) / kWordBits, 0);
        std::copy(words_.begin(), words_.end(),
                  words.begin() + static_cast<std::ptrdiff_t>((base_ - new_base) / kWordBits));
        words_.swap(words);
        base_ = new_base;
    }
    const std::uint64_t bit = v - base_;
    words_[bit / kWordBits] |= std::uint64_t{1} << (bit % kWordBits);
    return true;
}

void KeySet::make_hashed(const IndexKeys& entries) {
    std::vector<std::uint64_t> words;
    words.swap(words_);
    const std::uint64_t base = base_;
    const std::size_t key_bytes = key_bytes_;
    const std::size_t dense_count = count_;
    hashed_ = true;
    count_ = 0;
    if (dense_count == 0) return;
    const auto listed = [&](std::span<const std::uint8_t> key) {
        if (key.size() != key_bytes) return false;
        const std::uint64_t v = key_number(key);
        if (v < base || v - base >= words.size() * kWordBits) return false;
        return ((words[(v - base) / kWordBits] >> ((v - base) % kWordBits)) & 1) != 0;
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto key = entries.key(i);
        if (!listed(key)) continue;
        const std::uint32_t h = hash_of(key);
        if (!contains(key, h, entries)) hashed_insert(static_cast<std::uint32_t>(i), h);
    }
}

void KeySet::hashed_insert(std::uint32_t position, std::uint32_t h) {
    if (filter_blocks_ == 0) size_filter(kFilterMinKeys);
    filter_add(h);
    pending_.push_back(Slot{position + 1, h});
    ++count_;
    if (pending_.size() >= kPendingBatch) flush_pending();
}

void KeySet::flush_pending() {
    // The table stays at most half full, so probes stay short; it grows
    // before the batch, never during it.
    while (2 * count_ > slots_.size())
        grow();
    // Seven sixteenths full: the next table is started, ready well before
    // this one is half full (a sixteenth of its slots in keys is far more
    // work than zeroing the next). Started later, it is less often made for
    // nothing when no more keys come.
    if (16 * count_ > 7 * slots_.size() && !next_slots_.valid() && slots_.size() >= kAheadSlots) {
        try {
            next_slots_ =
                std::async(std::launch::async, [n = 2 * slots_.size()] { return SlotTable(n); });
        } catch (const std::exception&) {
            // No thread to spare: the table grows in place of it.
        }
    }
    for (std::size_t k = 0; k < pending_.size(); ++k) {
        if (k + kPrefetchAhead < pending_.size())
            __builtin_prefetch(&slots_[home_slot(pending_[k + kPrefetchAhead].hash)]);
        table_insert(pending_[k].position, pending_[k].hash);
    }
    pending_.clear();
}

void KeySet::table_insert(std::uint32_t stored_position, std::uint32_t h) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = home_slot(h);
    while (slots_[i].position != 0)
        i = (i + 1) & mask;
    slots_[i] = Slot{stored_position, h};
}

void KeySet::grow() {
    const std::size_t size = std::max(kInitialSlots, slots_.size() * 2);
    SlotTable old;
    if (next_slots_.valid()) old = next_slots_.get();
    if (old.size() != size) old = SlotTable(size);
    old.swap(slots_);
    // The filter is sized for the keys the table takes before it grows
    // again (half its slots), and filled again in the same pass; between two
    // checks for growth it may hold up to a batch more keys than that.
    const bool refilter = size / 2 > filter_capacity_;
    if (refilter) size_filter(size / 2);
    for (const Slot& s : old) {
        if (s.position == 0) continue;
        table_insert(s.position, s.hash);
        if (refilter) filter_add(s.hash);
    }
    if (refilter)
        for (const Slot& s : pending_)
            filter_add(s.hash);
}

}  // namespace tessaly::jetdb
