// An allocator for the large, randomly accessed buffers of index building
// (key blocks, entry records, the unique-key hash table, sort buffers).
//
// Requests of at least kLargeBytes are aligned to kLargeBytes, given back to
// the system when freed and, where the system offers it, backed by large
// memory pages: far fewer page faults when
// the buffer is first filled and far fewer address-translation misses on
// random access. Smaller requests go to the ordinary allocator. Contents are
// left uninitialised by allocate(), as with std::allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tessaly::jetdb {

// Size and alignment of a large memory page on the systems we run on.
inline constexpr std::size_t kLargeBytes = std::size_t{2} << 20;

inline std::size_t large_rounded(std::size_t bytes) {
    return (bytes + kLargeBytes - 1) / kLargeBytes * kLargeBytes;
}

inline void* allocate_large(std::size_t bytes) {
    if (bytes < kLargeBytes) return ::operator new(bytes);
    const std::size_t rounded = large_rounded(bytes);
#if defined(__linux__)
    // Mapped directly, so that freeing returns the memory at once; mapped one
    // large page longer and trimmed to an aligned start.
    const std::size_t mapped = rounded + kLargeBytes;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kLargeBytes - 1) / kLargeBytes * kLargeBytes;
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::size_t tail = start + mapped - (aligned + rounded);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + rounded), tail);
    void* p = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
    ::madvise(p, rounded, MADV_HUGEPAGE);  // advice only: failure changes nothing
#endif
    return p;
#else
    void* p = std::aligned_alloc(kLargeBytes, rounded);
    if (p == nullptr) throw std::bad_alloc();
    return p;
#endif
}

// REQUIRES: `p` from allocate_large(bytes) with the same `bytes`.
inline void free_large(void* p, std::size_t bytes) noexcept {
    if (p == nullptr) return;
    if (bytes < kLargeBytes) {
        ::operator delete(p);
        return;
    }
#if defined(__linux__)
    ::munmap(p, large_rounded(bytes));
#else
    std::free(p);
#endif
}

template <typename T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocate_large(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { free_large(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

// Deleter for a block from allocate_large(bytes).
struct LargeFree {
    std::size_t bytes = 0;
    void operator()(void* p) const noexcept { free_large(p, bytes); }
};

// Blocks of kLargeBytes that one user of large memory has finished with,
// kept for the next user on the same thread: memory already faulted in is
// used again instead of fresh memory, which the system must zero first (and a
// virtual machine's host may first have to provide). Not thread-safe. Frees
// what it still holds when destroyed.
class LargeBlockPool {
  public:
    LargeBlockPool() = default;
    LargeBlockPool(const LargeBlockPool&) = delete;
    LargeBlockPool& operator=(const LargeBlockPool&) = delete;
    ~LargeBlockPool() {
        for (void* block : blocks_)
            free_large(block, kLargeBytes);
    }

    // Keeps `block` (REQUIRES: from allocate_large(kLargeBytes), not kept
    // elsewhere); frees it when there is no memory to list it.
    void give(void* block) noexcept {
        try {
            blocks_.push_back(block);
        } catch (...) {
            free_large(block, kLargeBytes);
        }
    }
    // A kept block, its contents unspecified, or nullptr when none is kept.
    void* take() noexcept {
        if (blocks_.empty()) return nullptr;
        void* block = blocks_.back();
        blocks_.pop_back();
        return block;
    }

  private:
    std::vector<void*> blocks_;
};

}  // namespace tessaly::jetdb
