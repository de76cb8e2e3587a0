#include "jetdb/indexes/key_set.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tessaly::jetdb {

namespace {

constexpr std::size_t kInitialSlots = 64;
constexpr std::uint64_t kWordBits = 64;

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
    if (slots_.empty()) return false;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.position == 0) return false;
        if (s.hash == h && same_key(key, entries.key(s.position - 1))) return true;
    }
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
    // Kept at most half full, so probes stay short.
    if (2 * (count_ + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    while (slots_[i].position != 0)
        i = (i + 1) & mask;
    slots_[i] = Slot{position + 1, h};
    ++count_;
}

void KeySet::grow() {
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
