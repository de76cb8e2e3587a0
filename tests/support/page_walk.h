// Page by page through a written Jet 4 file (4096-byte pages), for tests and
// benchmarks that digest or damage one. Header-only, so that the benchmarks
// use it without the test support library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace tessaly::test {

inline constexpr std::size_t kJet4PageBytes = 4096;
inline constexpr std::uint8_t kDataPageType = 0x01;
inline constexpr std::size_t kDataPageOwner = 4;  // u32: the owning table's definition page

// Calls `visit(number, page)` for every whole page of `file`, in order.
inline void read_pages(const std::filesystem::path& file,
                       const std::function<void(std::uint64_t, const std::vector<char>&)>& visit) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> page(kJet4PageBytes);
    for (std::uint64_t n = 0; in.read(page.data(), std::streamsize(kJet4PageBytes)); ++n)
        visit(n, page);
}

// Calls `visit(page)` for every whole page of `file`, in order; a visit that
// answers true has changed `page`, which is written back in its place.
inline void edit_pages(const std::filesystem::path& file,
                       const std::function<bool(std::vector<char>&)>& visit) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> page(kJet4PageBytes);
    for (std::uint64_t at = 0;
         f.seekg(std::streamoff(at)) && f.read(page.data(), std::streamsize(kJet4PageBytes));
         at += kJet4PageBytes) {
        if (!visit(page)) continue;
        f.seekp(std::streamoff(at));
        f.write(page.data(), std::streamsize(kJet4PageBytes));
    }
}

// True when `page` is a data page.
inline bool is_data_page(const std::vector<char>& page) {
    return static_cast<std::uint8_t>(page[0]) == kDataPageType;
}

// The table definition page a data page records as its owner.
inline std::uint32_t data_page_owner(const std::vector<char>& page) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b)
        v = v << 8 | static_cast<std::uint8_t>(page[kDataPageOwner + std::size_t(b)]);
    return v;
}

// FNV-1a, 64 bits: the start value, and `bytes` folded into `h`.
inline constexpr std::uint64_t kFnv1aStart = 0xcbf29ce484222325ull;
inline void fnv1a(std::uint64_t& h, const std::vector<char>& bytes) {
    for (char c : bytes) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 0x100000001b3ull;
    }
}

}  // namespace tessaly::test
