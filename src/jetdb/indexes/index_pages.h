// Building the pages of one real index from its entries.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "jetdb/indexes/large_alloc.h"

namespace tessaly::jetdb {

// The number of leading bytes two keys share.
std::size_t key_common_prefix(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

struct IndexEntry {
    std::vector<std::uint8_t> key;  // full key bytes (see index_key.h)
    std::uint32_t page = 0;         // data page of the row
    std::uint8_t row = 0;           // row number on that page
};

// Items in chunks that double from 2^first_shift items up to 2^large_shift,
// before the first of that size.
constexpr std::size_t growing_chunk_items(unsigned first_shift, unsigned large_shift) {
    return (std::size_t{1} << first_shift) * ((std::size_t{1} << (large_shift - first_shift)) - 1);
}

// Where an entry's key lies, with its row pointer (IndexKeys::page_of and
// row_of read it).
struct IndexKeyRecord {
    std::uint32_t block = 0;   // key block holding the key
    std::uint32_t offset = 0;  // first key byte within that block
    std::uint32_t size = 0;    // key length
    std::uint32_t pointer = 0;
};

// Working memory of IndexKeys::sorted, kept from one call to the next by a
// caller that sorts several indexes in turn, so that each sort after the
// first finds its memory ready. Its contents mean nothing between calls.
class IndexSortScratch {
  public:
    IndexSortScratch();
    ~IndexSortScratch();
    IndexSortScratch(const IndexSortScratch&) = delete;
    IndexSortScratch& operator=(const IndexSortScratch&) = delete;
    struct Buffers;

  private:
    friend class IndexKeys;
    std::unique_ptr<Buffers> buffers_;
};

// Many index entries with their keys side by side in blocks that grow up to
// kMaxBlockBytes: no allocation per entry, no copying of key bytes when the
// set grows, and sorting moves small fixed-size items. Two forms:
//  - fixed: while every key has the same length (at most kMaxFixedKeyBytes),
//    entry i's key is found from i alone, and only its row pointer is kept
//    beside it: the key bytes plus 4 bytes per entry (and, in blocks of
//    kLargeBytes, the tail a whole number of keys leaves);
//  - records: otherwise, a 16-byte IndexKeyRecord per entry says where its
//    key lies. The first key of another length turns the entries into this
//    form for good.
class IndexKeys {
  public:
    static constexpr std::size_t kMaxFixedKeyBytes = 256;
    // A row pointer: data page << kRowNumberBits | row number on that page.
    static constexpr unsigned kRowNumberBits = 8;
    static std::uint32_t page_of(std::uint32_t pointer) { return pointer >> kRowNumberBits; }
    static std::uint8_t row_of(std::uint32_t pointer) {
        return static_cast<std::uint8_t>(pointer & ((1u << kRowNumberBits) - 1));
    }

    // Key bytes of the first block and the most of any later block (a key
    // longer than that gets a block of its own size).
    static constexpr std::size_t kFirstBlockBytes = std::size_t{4} << 10;
    static constexpr std::size_t kMaxBlockBytes = kLargeBytes;

    IndexKeys() = default;
    IndexKeys(IndexKeys&& other) noexcept { *this = std::move(other); }
    IndexKeys& operator=(IndexKeys&& other) noexcept {
        release_next_large();
        blocks_ = std::move(other.blocks_);
        chunks_ = std::move(other.chunks_);
        pointers_ = std::move(other.pointers_);
        count_ = std::exchange(other.count_, 0);
        fixed_size_ = std::exchange(other.fixed_size_, 0);
        fixed_first_shift_ = other.fixed_first_shift_;
        fixed_large_shift_ = other.fixed_large_shift_;
        fixed_growing_ = other.fixed_growing_;
        fixed_key_at_ = other.fixed_key_at_;
        fixed_keys_left_ = std::exchange(other.fixed_keys_left_, 0);
        pointer_at_ = other.pointer_at_;
        pointers_left_ = std::exchange(other.pointers_left_, 0);
        next_large_ = std::move(other.next_large_);
        pool_ = std::exchange(other.pool_, nullptr);
        return *this;
    }
    ~IndexKeys() { release_next_large(); }

    // Appends one entry. Throws EngineError for a page beyond 2^24 - 1 (data
    // pages are numbered in 3 bytes on index pages) or a key of 4 GiB or more;
    // the entries are then as they were.
    void add(std::span<const std::uint8_t> key, std::uint32_t page, std::uint8_t row);

    // Record chunks double from kFirstChunkRecords up to kLargeChunkRecords
    // (one large memory page), then stay at that size: small indexes stay
    // small, large ones fill large pages, and nothing is ever copied.
    static constexpr unsigned kFirstChunkShift = 12;
    static constexpr unsigned kLargeChunkShift = 17;
    static constexpr std::size_t kFirstChunkRecords = std::size_t{1} << kFirstChunkShift;
    static constexpr std::size_t kLargeChunkRecords = std::size_t{1} << kLargeChunkShift;
    // Row pointers in the fixed form: chunks double from kFirstChunkRecords
    // up to 2^kLargePointerShift pointers (one large memory page).
    static constexpr unsigned kLargePointerShift = 19;

    std::span<const std::uint8_t> key(std::size_t i) const {
        std::size_t chunk = 0, at = 0;
        if (fixed_size_ != 0) {
            chunk_of(i, fixed_first_shift_, fixed_large_shift_, fixed_growing_, chunk, at);
            return {blocks_[chunk].data.get() + at * fixed_size_, fixed_size_};
        }
        const IndexKeyRecord& r = record(i);
        return {blocks_[r.block].data.get() + r.offset, r.size};
    }
    // Entry i's row pointer (see page_of, row_of).
    std::uint32_t pointer(std::size_t i) const {
        std::size_t chunk = 0, at = 0;
        if (fixed_size_ != 0) {
            chunk_of(i, kFirstChunkShift, kLargePointerShift, kGrowingPointers, chunk, at);
            return pointers_[chunk].data[at];
        }
        return record(i).pointer;
    }
    // Starts loading what key(i) must read before the key itself (nothing
    // in the fixed form), for a caller about to visit entries out of order.
    void prefetch_entry(std::size_t i) const {
        if (fixed_size_ == 0) __builtin_prefetch(&record(i));
    }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // Positions of the entries in write_index_pages' order: key bytes as
    // unsigned, shorter first on a common prefix, then page, then row.
    // Nothing is moved; the answer has size() items.
    std::vector<std::uint32_t> sorted_order() const;
    // A copy of the entries in that order.
    IndexKeys sorted() const;
    // The same, its memory taken first from what earlier sort() calls with
    // `scratch` gave back.
    IndexKeys sorted(IndexSortScratch& scratch) const;
    // Puts the entries in that order, as `*this = sorted(scratch)` does, and
    // leaves the memory they used with `scratch` for the next sort.
    void sort(IndexSortScratch& scratch);

  private:
    struct Block {
        std::unique_ptr<std::uint8_t[], LargeFree> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    std::vector<Block> blocks_;
    struct Chunk {
        std::unique_ptr<IndexKeyRecord[], LargeFree> data;
    };
    struct PointerChunk {
        std::unique_ptr<std::uint32_t[], LargeFree> data;
    };
    // Chunk and place within it of item `i` of a sequence kept in chunks
    // that double from 2^first_shift items up to 2^large_shift, then stay at
    // that size; `growing` is growing_chunk_items(first_shift, large_shift).
    static void chunk_of(std::size_t i, unsigned first_shift, unsigned large_shift,
                         std::size_t growing, std::size_t& chunk, std::size_t& at) {
        if (i < growing) {
            chunk = static_cast<std::size_t>(std::bit_width((i >> first_shift) + 1)) - 1;
            at = i - (((std::size_t{1} << chunk) - 1) << first_shift);
        } else {
            chunk = (large_shift - first_shift) + ((i - growing) >> large_shift);
            at = (i - growing) & ((std::size_t{1} << large_shift) - 1);
        }
    }
    static constexpr std::size_t kGrowingRecords =
        growing_chunk_items(kFirstChunkShift, kLargeChunkShift);
    static constexpr std::size_t kGrowingPointers =
        growing_chunk_items(kFirstChunkShift, kLargePointerShift);
    const IndexKeyRecord& record(std::size_t i) const {
        std::size_t chunk = 0, at = 0;
        chunk_of(i, kFirstChunkShift, kLargeChunkShift, kGrowingRecords, chunk, at);
        return chunks_[chunk].data[at];
    }
    // Appends to `chunks` the next chunk of records (numbered chunks.size()).
    void add_record_chunk(std::vector<Chunk>& chunks);
    // Appends an entry in the fixed form. REQUIRES: fixed_size_ == key.size().
    void add_fixed(std::span<const std::uint8_t> key, std::uint32_t pointer);
    // Lists every entry's record and leaves the fixed form.
    void to_records();
    std::vector<Chunk> chunks_;           // the records form
    std::vector<PointerChunk> pointers_;  // the fixed form
    std::size_t count_ = 0;
    // The fixed form's key length (0: the records form, or no entry yet),
    // and its key blocks' sizes: 2^fixed_first_shift_ keys, doubling up to
    // 2^fixed_large_shift_ in a block of kLargeBytes.
    std::size_t fixed_size_ = 0;
    unsigned fixed_first_shift_ = 0;
    unsigned fixed_large_shift_ = 0;
    std::size_t fixed_growing_ = 0;  // growing_chunk_items() of those shifts
    // Where the fixed form's next key and row pointer go, and how many more
    // fit there before a new block or chunk is needed.
    std::uint8_t* fixed_key_at_ = nullptr;
    std::size_t fixed_keys_left_ = 0;
    std::uint32_t* pointer_at_ = nullptr;
    std::size_t pointers_left_ = 0;

    // A block of `bytes` for key bytes or records (free with free_large). A
    // block of kLargeBytes is the one made ready ahead, and the next one is
    // started on another thread, so that filling the blocks of a large index
    // never waits for fresh memory to be faulted in.
    std::uint8_t* new_block(std::size_t bytes);
    // Gives the block made ahead, if any, to `pool`, or frees it (no pool).
    void release_next_large(LargeBlockPool* pool = nullptr) noexcept;
    // Gives every block of kLargeBytes to `pool` and frees the rest; leaves
    // no entries.
    void release_blocks(LargeBlockPool& pool) noexcept;
    std::future<std::uint8_t*> next_large_;
    // Where new blocks of kLargeBytes come from first, when set.
    LargeBlockPool* pool_ = nullptr;
};

// Allocates a new page number for the index.
using PageAllocator = std::function<std::uint32_t()>;
// Writes one finished 4096-byte page.
using PageWriter = std::function<void(std::uint32_t page, std::span<const std::uint8_t> bytes)>;

// Where the entries of an index, in write order, fall on its pages, worked
// out before the pages are numbered; empty when not worked out.
struct IndexLayout {
    IndexLayout();
    ~IndexLayout();
    IndexLayout(IndexLayout&&) noexcept;
    IndexLayout& operator=(IndexLayout&&) noexcept;
    struct Levels;  // defined where the pages are built
    std::unique_ptr<Levels> levels;
};

// The layout of the pages of `entries` (REQUIRES: in write order, as
// IndexKeys::sorted() leaves them). Throws EngineError, as write_index_pages
// does, for a key too long for an index page.
IndexLayout lay_out_index_pages(const IndexKeys& entries);

// Sorts `entries` into Access's order (key bytes, then page, then row) and
// writes leaf and intermediate pages owned by the table definition on
// `tdef_page`, prefix-compressed, with entry masks and sibling links. An empty
// index gets one empty leaf. Returns the root page number.
std::uint32_t write_index_pages(std::vector<IndexEntry> entries, std::uint32_t tdef_page,
                                const PageAllocator& allocate, const PageWriter& write);
// The same for entries kept in key blocks (byte-identical pages);
// `in_write_order`: they are already sorted (IndexKeys::sorted()), and then
// `layout`, when not empty, is their lay_out_index_pages().
std::uint32_t write_index_pages(IndexKeys entries, std::uint32_t tdef_page,
                                const PageAllocator& allocate, const PageWriter& write,
                                bool in_write_order = false, IndexLayout layout = {});

}  // namespace tessaly::jetdb
