// Building the pages of one real index from its entries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace tessaly::jetdb {

struct IndexEntry {
    std::vector<std::uint8_t> key;  // full key bytes (see index_key.h)
    std::uint32_t page = 0;         // data page of the row
    std::uint8_t row = 0;           // row number on that page
};

// Many index entries with their keys side by side in fixed-size blocks: no
// allocation per entry, no copying when the set grows, and sorting moves
// small fixed-size items. Memory is the key bytes plus 16 bytes per entry.
struct IndexKeyRecord {
    std::uint64_t offset = 0;   // first key byte, as a position in the key blocks
    std::uint32_t size = 0;     // key length
    std::uint32_t pointer = 0;  // data page << 8 | row number on that page

    std::uint32_t page() const { return pointer >> 8; }
    std::uint8_t row() const { return static_cast<std::uint8_t>(pointer & 0xFF); }
};

class IndexKeys {
  public:
    // Key bytes per block; a key never spans two blocks.
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
    // Records per block.
    static constexpr std::size_t kRecordsPerBlock = std::size_t{1} << 15;

    IndexKeys() = default;
    IndexKeys(IndexKeys&&) noexcept = default;
    IndexKeys& operator=(IndexKeys&&) noexcept = default;

    // Appends one entry. REQUIRES: key.size() <= kBlockBytes, page < 2^24
    // (data pages are numbered in 3 bytes; throws EngineError otherwise).
    void add(std::span<const std::uint8_t> key, std::uint32_t page, std::uint8_t row);

    std::span<const std::uint8_t> key(std::size_t i) const {
        const IndexKeyRecord& r = record(i);
        return {blocks_[r.offset / kBlockBytes].get() + r.offset % kBlockBytes, r.size};
    }
    const IndexKeyRecord& record(std::size_t i) const {
        return records_[i / kRecordsPerBlock][i % kRecordsPerBlock];
    }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // Positions of the entries in write_index_pages' order: key bytes as
    // unsigned, shorter first on a common prefix, then page, then row.
    // Nothing is moved; the answer has size() items.
    std::vector<std::uint32_t> sorted_order() const;

  private:
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::size_t block_used_ = kBlockBytes;  // bytes used in the last block
    std::vector<std::unique_ptr<IndexKeyRecord[]>> records_;
    std::size_t count_ = 0;
};

// Allocates a new page number for the index.
using PageAllocator = std::function<std::uint32_t()>;
// Writes one finished 4096-byte page.
using PageWriter = std::function<void(std::uint32_t page, std::span<const std::uint8_t> bytes)>;

// Sorts `entries` into Access's order (key bytes, then page, then row) and
// writes leaf and intermediate pages owned by the table definition on
// `tdef_page`, prefix-compressed, with entry masks and sibling links. An empty
// index gets one empty leaf. Returns the root page number.
std::uint32_t write_index_pages(std::vector<IndexEntry> entries, std::uint32_t tdef_page,
                                const PageAllocator& allocate, const PageWriter& write);
// The same for entries kept in one key buffer (byte-identical pages).
std::uint32_t write_index_pages(IndexKeys entries, std::uint32_t tdef_page,
                                const PageAllocator& allocate, const PageWriter& write);

}  // namespace tessaly::jetdb
