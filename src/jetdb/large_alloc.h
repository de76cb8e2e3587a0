// An allocator for the large, randomly accessed buffers of index building
// (key blocks, entry records, the unique-key hash table, sort buffers).
//
// Requests of at least kLargeBytes are aligned to kLargeBytes and, where the
// system offers it, backed by large memory pages: far fewer page faults when
// the buffer is first filled and far fewer address-translation misses on
// random access. Smaller requests go to the ordinary allocator. Contents are
// left uninitialised by allocate(), as with std::allocator.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tessaly::jetdb {

// Size and alignment of a large memory page on the systems we run on.
inline constexpr std::size_t kLargeBytes = std::size_t{2} << 20;

inline void* allocate_large(std::size_t bytes) {
    if (bytes < kLargeBytes) return ::operator new(bytes);
    const std::size_t rounded = (bytes + kLargeBytes - 1) / kLargeBytes * kLargeBytes;
    void* p = std::aligned_alloc(kLargeBytes, rounded);
    if (p == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    ::madvise(p, rounded, MADV_HUGEPAGE);  // advice only: failure changes nothing
#endif
    return p;
}

// REQUIRES: `p` from allocate_large(bytes) with the same `bytes`.
inline void free_large(void* p, std::size_t bytes) noexcept {
    if (bytes < kLargeBytes)
        ::operator delete(p);
    else
        std::free(p);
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

}  // namespace tessaly::jetdb
