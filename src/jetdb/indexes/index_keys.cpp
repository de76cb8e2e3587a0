// Index entries kept in key blocks, and their sort.
//
// Sorting: every key starts with the bytes all keys share (the flag byte,
// often more); they take no part in the order. Of the next key bytes (zero-
// padded), each position takes only the values that occur there: replaced
// by their rank among those values, in as few bits as that needs, the
// leading positions pack into one 64-bit number, each entry's head, whose
// order is the order of those key bytes. A stable radix sort orders the
// heads a digit of up to kMaxDigitBits at a time, skipping digits in which
// all heads agree; entries whose heads are equal are then ordered by the
// rest of their keys and their row pointers: long runs by the next eight
// bytes first, short ones by a comparison sort. Keys made of few distinct
// bytes (digits, dates, counters) fit whole in their heads, take few digits,
// and are never read again.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "jetdb/engine_error.h"
#include "jetdb/indexes/index_pages.h"

namespace tessaly::jetdb {
namespace {

constexpr std::uint32_t kMaxRowPage = 0xFFFFFF;  // data pages are stored in 3 bytes
constexpr unsigned kRowBits = IndexKeys::kRowNumberBits;

// Key bytes after the shared ones that a head may take.
constexpr std::size_t kHeadPositions = 24;
constexpr std::size_t kByteValues = 256;
constexpr unsigned kHeadBits = 64;
// Widest radix digit: few passes, and bucket counters that stay in cache.
constexpr unsigned kMaxDigitBits = 11;
// Runs of equal heads longer than this are ordered by their next bytes first.
constexpr std::size_t kDeepRun = 16;
// How many entries ahead the keys of a long run are fetched into the cache.
constexpr std::size_t kPrefetchAhead = 8;
// The eight bytes compared in a long run after the head's positions.
constexpr std::size_t kDeeperBytes = 8;

using KeyView = std::span<const std::uint8_t>;

// Unsigned byte order, shorter first on a common prefix.
int compare_keys(KeyView a, KeyView b) {
    const std::size_t n = std::min(a.size(), b.size());
    if (n > 0) {
        const int c = std::memcmp(a.data(), b.data(), n);
        if (c != 0) return c;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The first kDeeperBytes key bytes as a big-endian number, zero-padded.
std::uint64_t deeper_bytes(KeyView key) {
    std::uint64_t head = 0;
    for (std::size_t k = 0; k < kDeeperBytes; ++k)
        head = (head << 8) | (k < key.size() ? key[k] : 0);
    return head;
}

// How the key bytes after the shared ones become a head: positions
// [0, positions) of the zero-padded bytes, each as the rank of its value
// among the values that occur at that position, in width[p] bits, first
// position most significant. Ranks keep the order of the values, so heads
// compare as those key bytes compare, and equal heads mean equal bytes.
struct HeadCode {
    std::size_t positions = 0;
    unsigned bits = 0;  // of the head in all
    std::array<std::uint8_t, kHeadPositions> width{};
    // The positions of non-zero width, in order (the others hold one value).
    std::array<std::uint8_t, kHeadPositions> varying{};
    std::size_t varying_count = 0;
    std::array<std::array<std::uint8_t, kByteValues>, kHeadPositions> rank{};
    std::array<std::array<std::uint8_t, kByteValues>, kHeadPositions> value{};  // of each rank

    // REQUIRES: every byte value at positions below `positions` of `rest`
    // (or 0, past its end) was seen when the code was made.
    std::uint64_t encode(KeyView rest) const {
        std::uint64_t head = 0;
        for (std::size_t k = 0; k < varying_count; ++k) {
            const std::size_t p = varying[k];
            head = (head << width[p]) | rank[p][p < rest.size() ? rest[p] : 0];
        }
        return head;
    }
    // Writes the `positions` key bytes `head` stands for to `out`; with
    // `varying_only`, only those of varying positions (`out` already holds
    // the others).
    void decode(std::uint64_t head, std::uint8_t* out, bool varying_only) const {
        for (std::size_t k = varying_count; k-- > 0;) {
            const std::size_t p = varying[k];
            out[p] = value[p][head & ((std::uint64_t{1} << width[p]) - 1)];
            head >>= width[p];
        }
        if (!varying_only)
            for (std::size_t p = 0; p < positions; ++p)
                if (width[p] == 0) out[p] = value[p][0];
    }
};

// Key bytes looked at in one scan: the shared beginning and the head's
// positions after it, when the keys share at most kHeadPositions bytes.
constexpr std::size_t kScannedBytes = 2 * kHeadPositions;
// Which byte values occur at each key position of a scan.
using SeenBytes = std::array<std::array<std::uint8_t, kByteValues>, kScannedBytes>;

// Marks in `seen` (all clear) the byte values at positions [from, from +
// kScannedBytes) of key(i), i < n, a position past a key's end holding 0.
// Answers how many of those positions every key has (0 when n == 0).
template <class Key>
std::size_t scan_key_bytes(std::size_t n, const Key& key, std::size_t from, SeenBytes& seen) {
    if (n == 0) return 0;
    std::size_t shortest = kScannedBytes;
    for (std::size_t i = 0; i < n; ++i) {
        const KeyView k = key(i);
        const std::size_t present = k.size() > from ? std::min(k.size() - from, kScannedBytes) : 0;
        shortest = std::min(shortest, present);
        for (std::size_t p = 0; p < present; ++p)
            seen[p][k[from + p]] = 1;
    }
    for (std::size_t p = shortest; p < kScannedBytes; ++p)
        seen[p][0] = 1;
    return shortest;
}

// The leading positions of a scan that every key has with one same value.
std::size_t single_valued_prefix(const SeenBytes& seen, std::size_t shortest) {
    std::size_t p = 0;
    while (p < shortest && std::count(seen[p].begin(), seen[p].end(), 1) == 1)
        ++p;
    return p;
}

// The code for key bytes whose values at the scan's positions from `first`
// on are in `seen`: as many positions as fit in kHeadBits, at most
// kHeadPositions.
void make_head_code(const SeenBytes& seen, std::size_t first, HeadCode& code) {
    code.positions = 0;
    code.bits = 0;
    code.varying_count = 0;
    for (std::size_t p = 0; p < kHeadPositions && first + p < kScannedBytes; ++p) {
        const auto& values = seen[first + p];
        unsigned distinct = 0;
        for (std::size_t v = 0; v < kByteValues; ++v) {
            code.rank[p][v] = static_cast<std::uint8_t>(distinct);
            if (values[v]) code.value[p][distinct++] = static_cast<std::uint8_t>(v);
        }
        const unsigned width =
            distinct <= 1 ? 0 : static_cast<unsigned>(std::bit_width(distinct - 1));
        if (code.bits + width > kHeadBits) break;
        code.width[p] = static_cast<std::uint8_t>(width);
        code.bits += width;
        code.positions = p + 1;
        if (width > 0) code.varying[code.varying_count++] = static_cast<std::uint8_t>(p);
    }
}

// 16 bytes: the head, the row pointer, and the entry position with the
// length of the key after the shared bytes (exact up to kHeadPositions).
constexpr unsigned kRestBits = 5;
constexpr std::uint32_t kRestLonger = kHeadPositions + 1;
static_assert(kRestLonger < (1u << kRestBits));
constexpr std::size_t kMaxSortEntries = std::size_t{1} << (32 - kRestBits);

struct SortItem {
    std::uint64_t head;
    std::uint32_t pointer;
    std::uint32_t packed;  // position << kRestBits | min(rest length, kRestLonger)

    std::uint32_t index() const { return packed >> kRestBits; }
    std::uint32_t rest() const { return packed & ((1u << kRestBits) - 1); }
};
static_assert(sizeof(SortItem) == 16);

}  // namespace

namespace {

// A kLargeBytes block with every memory page touched: faulted in (and
// zeroed by the system) by the thread that calls this.
std::uint8_t* faulted_large_block() {
    auto* p = static_cast<std::uint8_t*>(allocate_large(kLargeBytes));
    constexpr std::size_t kSystemPage = 4096;
    for (std::size_t at = 0; at < kLargeBytes; at += kSystemPage)
        p[at] = 0;
    return p;
}

}  // namespace

std::uint8_t* IndexKeys::new_block(std::size_t bytes) {
    if (bytes != kLargeBytes) return static_cast<std::uint8_t*>(allocate_large(bytes));
    if (pool_ != nullptr)
        if (void* kept = pool_->take(); kept != nullptr) return static_cast<std::uint8_t*>(kept);
    std::uint8_t* block = next_large_.valid()
                              ? next_large_.get()
                              : static_cast<std::uint8_t*>(allocate_large(kLargeBytes));
    try {
        next_large_ = std::async(std::launch::async, faulted_large_block);
    } catch (const std::exception&) {
        // No thread or memory to spare now: the next block is taken fresh.
    }
    return block;
}

void IndexKeys::release_next_large(LargeBlockPool* pool) noexcept {
    if (!next_large_.valid()) return;
    try {
        std::uint8_t* block = next_large_.get();
        if (pool != nullptr)
            pool->give(block);
        else
            free_large(block, kLargeBytes);
    } catch (...) {
        // The block was never made: nothing to give back.
    }
}

void IndexKeys::release_blocks(LargeBlockPool& pool) noexcept {
    const auto release = [&pool](auto& data, std::size_t bytes) {
        if (bytes == kLargeBytes)
            pool.give(data.release());
        else
            data.reset();
    };
    for (Block& block : blocks_)
        release(block.data, block.capacity);
    for (Chunk& chunk : chunks_)
        release(chunk.data, chunk.data.get_deleter().bytes);
    for (PointerChunk& chunk : pointers_)
        release(chunk.data, chunk.data.get_deleter().bytes);
    release_next_large(&pool);
    blocks_.clear();
    chunks_.clear();
    pointers_.clear();
    count_ = 0;
    fixed_size_ = 0;
    fixed_keys_left_ = 0;
    pointers_left_ = 0;
}

void IndexKeys::add(std::span<const std::uint8_t> key, std::uint32_t page, std::uint8_t row) {
    if (key.size() > std::numeric_limits<std::uint32_t>::max())
        throw EngineError("index key too long");
    if (page > kMaxRowPage)
        throw EngineError("index entry points at page " + std::to_string(page) +
                          ", beyond 3-byte page numbers");
    const std::uint32_t pointer = page << kRowBits | row;
    if (count_ == 0 && blocks_.empty() && !key.empty() && key.size() <= kMaxFixedKeyBytes) {
        // The first key: the entries take the fixed form, each block as
        // many keys as a power of two allows.
        fixed_size_ = key.size();
        fixed_first_shift_ =
            static_cast<unsigned>(std::bit_width(kFirstBlockBytes / fixed_size_)) - 1;
        fixed_large_shift_ = static_cast<unsigned>(std::bit_width(kLargeBytes / fixed_size_)) - 1;
        fixed_growing_ = growing_chunk_items(fixed_first_shift_, fixed_large_shift_);
    }
    if (fixed_size_ != 0) {
        if (key.size() == fixed_size_) {
            add_fixed(key, pointer);
            return;
        }
        to_records();
    }
    if (blocks_.empty() || blocks_.back().used + key.size() > blocks_.back().capacity) {
        const std::size_t grown = blocks_.empty()
                                      ? kFirstBlockBytes
                                      : std::min(kMaxBlockBytes, 2 * blocks_.back().capacity);
        const std::size_t capacity = std::max(grown, key.size());
        Block block;
        block.data =
            std::unique_ptr<std::uint8_t[], LargeFree>(new_block(capacity), LargeFree{capacity});
        block.capacity = capacity;
        blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    if (!key.empty()) std::memcpy(block.data.get() + block.used, key.data(), key.size());
    std::size_t chunk = 0, at = 0;
    chunk_of(count_, kFirstChunkShift, kLargeChunkShift, kGrowingRecords, chunk, at);
    if (chunk == chunks_.size()) add_record_chunk(chunks_);
    chunks_[chunk].data[at] = IndexKeyRecord{static_cast<std::uint32_t>(blocks_.size() - 1),
                                             static_cast<std::uint32_t>(block.used),
                                             static_cast<std::uint32_t>(key.size()), pointer};
    ++count_;
    block.used += key.size();
}

void IndexKeys::add_record_chunk(std::vector<Chunk>& chunks) {
    const std::size_t chunk = chunks.size();
    const std::size_t records = chunk < kLargeChunkShift - kFirstChunkShift
                                    ? kFirstChunkRecords << chunk
                                    : kLargeChunkRecords;
    const std::size_t bytes = records * sizeof(IndexKeyRecord);
    chunks.push_back(Chunk{std::unique_ptr<IndexKeyRecord[], LargeFree>(
        reinterpret_cast<IndexKeyRecord*>(new_block(bytes)), LargeFree{bytes})});
}

void IndexKeys::add_fixed(std::span<const std::uint8_t> key, std::uint32_t pointer) {
    if (fixed_keys_left_ == 0) {
        std::size_t chunk = 0, at = 0;
        chunk_of(count_, fixed_first_shift_, fixed_large_shift_, fixed_growing_, chunk, at);
        const unsigned large_chunk = fixed_large_shift_ - fixed_first_shift_;
        const unsigned shift = fixed_first_shift_ + std::min<unsigned>(chunk, large_chunk);
        const std::size_t capacity = chunk < large_chunk ? fixed_size_ << shift : kLargeBytes;
        blocks_.reserve(blocks_.size() + 1);
        Block block;
        block.data =
            std::unique_ptr<std::uint8_t[], LargeFree>(new_block(capacity), LargeFree{capacity});
        block.capacity = capacity;
        fixed_key_at_ = block.data.get();
        fixed_keys_left_ = std::size_t{1} << shift;
        blocks_.push_back(std::move(block));
    }
    if (pointers_left_ == 0) {
        std::size_t chunk = 0, at = 0;
        chunk_of(count_, kFirstChunkShift, kLargePointerShift, kGrowingPointers, chunk, at);
        const std::size_t pointers = chunk < kLargePointerShift - kFirstChunkShift
                                         ? kFirstChunkRecords << chunk
                                         : std::size_t{1} << kLargePointerShift;
        const std::size_t bytes = pointers * sizeof(std::uint32_t);
        pointers_.reserve(pointers_.size() + 1);
        pointers_.push_back(PointerChunk{std::unique_ptr<std::uint32_t[], LargeFree>(
            reinterpret_cast<std::uint32_t*>(new_block(bytes)), LargeFree{bytes})});
        pointer_at_ = pointers_.back().data.get();
        pointers_left_ = pointers;
    }
    std::memcpy(fixed_key_at_, key.data(), fixed_size_);
    fixed_key_at_ += fixed_size_;
    --fixed_keys_left_;
    blocks_.back().used += fixed_size_;
    *pointer_at_++ = pointer;
    --pointers_left_;
    ++count_;
}

void IndexKeys::to_records() {
    std::vector<Chunk> chunks;
    for (std::size_t i = 0; i < count_; ++i) {
        std::size_t chunk = 0, at = 0;
        chunk_of(i, kFirstChunkShift, kLargeChunkShift, kGrowingRecords, chunk, at);
        if (chunk == chunks.size()) add_record_chunk(chunks);
        std::size_t block = 0, slot = 0;
        chunk_of(i, fixed_first_shift_, fixed_large_shift_, fixed_growing_, block, slot);
        chunks[chunk].data[at] = IndexKeyRecord{
            static_cast<std::uint32_t>(block), static_cast<std::uint32_t>(slot * fixed_size_),
            static_cast<std::uint32_t>(fixed_size_), pointer(i)};
    }
    chunks_ = std::move(chunks);
    pointers_.clear();
    fixed_size_ = 0;
    fixed_keys_left_ = 0;
    pointers_left_ = 0;
}

namespace {

using SortItems = std::vector<SortItem, LargeAllocator<SortItem>>;

}  // namespace

struct IndexSortScratch::Buffers {
    SortItems items;
    SortItems spare;
    HeadCode code;          // of the last sort
    LargeBlockPool blocks;  // given back by sort(), taken by sorted()
};

IndexSortScratch::IndexSortScratch() : buffers_(std::make_unique<Buffers>()) {}
IndexSortScratch::~IndexSortScratch() = default;

namespace {

// The entries as sort items in write order, in scratch's items (resized to
// the entry count), their heads made by scratch's code; the count of key
// bytes all entries share.
const SortItems& sort_items(const IndexKeys& keys, std::size_t& shared_bytes,
                            IndexSortScratch::Buffers& scratch) {
    const auto key = [&keys](std::size_t i) { return keys.key(i); };
    const std::size_t n = keys.size();
    if (n > kMaxSortEntries) throw EngineError("too many entries for one index");
    // One scan finds the bytes all keys share and the values after them.
    SeenBytes seen{};
    std::size_t shared = single_valued_prefix(seen, scan_key_bytes(n, key, 0, seen));
    std::size_t first = shared;  // the first position after them in the scan
    if (first + kHeadPositions > kScannedBytes) {
        // A long shared beginning: all of it, then the values after it.
        shared = key(0).size();
        for (std::size_t i = 1; i < n && shared > 0; ++i)
            shared = std::min(shared, key_common_prefix(key(0).first(shared), key(i)));
        seen = SeenBytes{};
        scan_key_bytes(n, key, shared, seen);
        first = 0;
    }
    shared_bytes = shared;
    const auto rest = [&key, shared](std::size_t i) { return key(i).subspan(shared); };

    HeadCode& code = scratch.code;
    make_head_code(seen, first, code);
    const std::size_t positions = code.positions;
    // The digits: as few passes as the head's bits need, of equal width.
    const unsigned passes = (code.bits + kMaxDigitBits - 1) / kMaxDigitBits;
    const unsigned digit_bits = passes == 0 ? 0 : (code.bits + passes - 1) / passes;
    const std::size_t buckets = std::size_t{1} << digit_bits;
    const std::uint64_t digit_mask = buckets - 1;
    std::vector<std::uint32_t> counts(std::size_t{passes} * buckets, 0);

    SortItems& items = scratch.items;
    items.resize(n);
    const std::size_t rest_longer = std::min<std::size_t>(positions + 1, kRestLonger);
    for (std::size_t i = 0; i < n; ++i) {
        const KeyView r = rest(i);
        const std::uint64_t head = code.encode(r);
        const auto rest_length = static_cast<std::uint32_t>(std::min(r.size(), rest_longer));
        items[i] = SortItem{head, keys.pointer(i),
                            static_cast<std::uint32_t>(i) << kRestBits | rest_length};
        for (unsigned d = 0; d < passes; ++d)
            ++counts[d * buckets + ((head >> (d * digit_bits)) & digit_mask)];
    }

    // Least significant digit first; each pass is stable.
    SortItems& spare = scratch.spare;
    std::array<std::size_t, std::size_t{1} << kMaxDigitBits> start;
    for (unsigned d = 0; d < passes; ++d) {
        const std::uint32_t* count = counts.data() + std::size_t{d} * buckets;
        if (std::any_of(count, count + buckets, [n](std::uint32_t c) { return c == n; }))
            continue;  // every head has the same digit here
        std::size_t at = 0;
        for (std::size_t v = 0; v < buckets; ++v) {
            start[v] = at;
            at += count[v];
        }
        if (spare.size() != n) spare.resize(n);
        const unsigned shift = d * digit_bits;
        SortItem* const out = spare.data();
        for (const SortItem& item : items)
            out[start[(item.head >> shift) & digit_mask]++] = item;
        items.swap(spare);
    }

    // Runs of equal heads: the rest of the key, then the row pointer.
    // (Keys that end within the head's positions are whole in their heads:
    // with equal heads, only their lengths can differ.)
    const auto whole_in_heads = [positions](const SortItem& item) {
        return item.rest() <= positions;
    };
    const auto less = [&rest, &whole_in_heads](const SortItem& a, const SortItem& b) {
        if (whole_in_heads(a) && whole_in_heads(b)) {
            if (a.rest() != b.rest()) return a.rest() < b.rest();
        } else {
            const int c = compare_keys(rest(a.index()), rest(b.index()));
            if (c != 0) return c < 0;
        }
        return a.pointer < b.pointer;
    };
    // A long run (keys longer than their heads that share them, such as
    // texts with a common beginning) is first ordered by the next eight key
    // bytes, read once per entry, so that few comparisons read whole keys.
    // (The order of those bytes, zero-padded, agrees with the key order:
    // a key that ends first pads with zeros and sorts first.)
    struct Deeper {
        std::uint64_t next;
        SortItem item;
    };
    std::vector<Deeper> deeper;
    // Runs whose keys all end within their heads need no key bytes, and
    // come in order more often than not (entries are added in row order, and
    // each radix pass is stable): they are only checked.
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && items[j].head == items[i].head)
            ++j;
        const auto from = items.begin() + static_cast<std::ptrdiff_t>(i);
        const auto to = items.begin() + static_cast<std::ptrdiff_t>(j);
        if (j - i > kDeepRun && !std::all_of(from, to, whole_in_heads)) {
            deeper.clear();
            for (std::size_t k = i; k < j; ++k) {
                // The entries of a run lie anywhere: their records are asked
                // for two steps ahead of their keys, and the keys ahead of
                // their reading.
                if (k + 2 * kPrefetchAhead < j)
                    keys.prefetch_entry(items[k + 2 * kPrefetchAhead].index());
                if (k + kPrefetchAhead < j)
                    __builtin_prefetch(key(items[k + kPrefetchAhead].index()).data() + shared);
                const KeyView r = rest(items[k].index());
                deeper.push_back(
                    {deeper_bytes(r.subspan(std::min(r.size(), positions))), items[k]});
            }
            const auto deeper_less = [&less](const Deeper& a, const Deeper& b) {
                if (a.next != b.next) return a.next < b.next;
                return less(a.item, b.item);
            };
            if (!std::is_sorted(deeper.begin(), deeper.end(), deeper_less)) {
                std::sort(deeper.begin(), deeper.end(), deeper_less);
                for (std::size_t k = i; k < j; ++k)
                    items[k] = deeper[k - i].item;
            }
        } else if (j - i > 1 && !std::is_sorted(from, to, less)) {
            std::sort(from, to, less);
        }
        i = j;
    }
    return items;
}

}  // namespace

std::vector<std::uint32_t> IndexKeys::sorted_order() const {
    std::size_t shared = 0;
    IndexSortScratch scratch;
    const SortItems& items = sort_items(*this, shared, *scratch.buffers_);
    std::vector<std::uint32_t> order(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        order[i] = items[i].index();
    return order;
}

IndexKeys IndexKeys::sorted() const {
    IndexSortScratch scratch;
    return sorted(scratch);
}

IndexKeys IndexKeys::sorted(IndexSortScratch& scratch) const {
    std::size_t shared = 0;
    const SortItems& items = sort_items(*this, shared, *scratch.buffers_);
    const HeadCode& code = scratch.buffers_->code;
    const std::size_t positions = code.positions;
    IndexKeys out;
    out.pool_ = &scratch.buffers_->blocks;
    // A key that ends within the head's positions is rebuilt from its item;
    // only longer keys are read back.
    std::vector<std::uint8_t> rebuilt;
    if (!items.empty()) rebuilt.assign(key(0).begin(), key(0).begin() + shared);
    rebuilt.resize(shared + positions);
    if (!items.empty()) code.decode(items[0].head, rebuilt.data() + shared, false);
    const std::size_t n = items.size();
    for (std::size_t i = 0; i < n; ++i) {
        const SortItem& item = items[i];
        // Longer keys lie anywhere: their records are asked for two steps
        // ahead of their keys, and the keys ahead of their copying.
        if (i + 2 * kPrefetchAhead < n && items[i + 2 * kPrefetchAhead].rest() > positions)
            prefetch_entry(items[i + 2 * kPrefetchAhead].index());
        if (i + kPrefetchAhead < n && items[i + kPrefetchAhead].rest() > positions)
            __builtin_prefetch(key(items[i + kPrefetchAhead].index()).data() + shared);
        if (item.rest() <= positions) {
            code.decode(item.head, rebuilt.data() + shared, true);
            out.add(std::span<const std::uint8_t>(rebuilt).first(shared + item.rest()),
                    item.pointer >> kRowBits, static_cast<std::uint8_t>(item.pointer));
        } else {
            out.add(key(item.index()), item.pointer >> kRowBits,
                    static_cast<std::uint8_t>(item.pointer));
        }
    }
    out.pool_ = nullptr;
    return out;
}

void IndexKeys::sort(IndexSortScratch& scratch) {
    IndexKeys out = sorted(scratch);
    release_blocks(scratch.buffers_->blocks);
    *this = std::move(out);
}

std::size_t key_common_prefix(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    // Eight bytes at a time; the first differing byte is the lowest set
    // byte of the difference (bytes are loaded little-endian).
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little)
                return i + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
            break;
        }
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

}  // namespace tessaly::jetdb
