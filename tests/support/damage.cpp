// Layout facts used here (independent of the engine's constants):
//   page 0: u32 version at 0x14 (0 = Jet 3, 2048-byte pages; else 4096)
//   page type byte 0: 0x01 data, 0x02 table definition
//   data page: u32 owner at 4 ("LVAL" on long-value pages); u16 row count at
//              8 (Jet 3) or 12 (Jet 4), u16 row offsets after it
//   definition: usage map pointer (u8 row, u24 page) at 35 (Jet 3) or 55 (Jet 4)
#include "support/damage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

namespace tessaly::test {
namespace {

constexpr std::size_t kVersionOffset = 0x14;
constexpr std::size_t kJet3PageSize = 2048, kJet4PageSize = 4096;
constexpr std::uint8_t kDataPage = 0x01, kDefinitionPage = 0x02;
constexpr std::size_t kOwnerOffset = 4;
// The four bytes at the owner offset that mark a long-value data page.
constexpr std::array<std::uint8_t, 4> kLongValueMark = {'L', 'V', 'A', 'L'};
// The page that ZeroCatalog clears and GarbleCatalog fills with noise.
constexpr std::size_t kCatalogPage = 2;
// Written into only the first of the four version bytes.
constexpr std::uint32_t kUnknownVersion = 0x2A;
// One flip per 4096 bytes, with at least one; a 1 MiB image gets 256 flips.
constexpr std::size_t kBitFlipSpacing = 4096;
// Only the low 13 bits of a row entry (at most 8191) are taken as the offset.
constexpr std::uint32_t kRowOffsetMask = 0x1FFF;

struct Layout {
    std::size_t page_size;
    std::size_t row_count_offset;
    std::size_t usage_map_offset;
};

Layout layout_of(const std::vector<std::uint8_t>& image) {
    // The Jet 3 layout is chosen only when all four version bytes are zero. Any other value, and
    // any image too short to hold the field, gets the Jet 4 layout.
    const bool jet3 = image.size() > kVersionOffset + 3 && image[kVersionOffset] == 0 &&
                      image[kVersionOffset + 1] == 0 && image[kVersionOffset + 2] == 0 &&
                      image[kVersionOffset + 3] == 0;
    return jet3 ? Layout{kJet3PageSize, 8, 35} : Layout{kJet4PageSize, 12, 55};
}

// Seeded std::mt19937, so the same seed always yields the same damage and a failing case can be
// replayed.
class Noise {
  public:
    explicit Noise(std::uint32_t seed) : engine_(seed) {}
    std::uint32_t next() { return static_cast<std::uint32_t>(engine_()); }
    // Uniform enough for damage: a value in [0, bound).
    std::size_t below(std::size_t bound) { return bound == 0 ? 0 : next() % bound; }
    std::uint8_t byte() { return static_cast<std::uint8_t>(next()); }
    void fill(std::uint8_t* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            data[i] = byte();
    }

  private:
    std::mt19937 engine_;
};

std::size_t page_count(const std::vector<std::uint8_t>& image, const Layout& l) {
    // A partial last page is not counted, so the helpers never touch it.
    return image.size() / l.page_size;
}

std::uint8_t* page(std::vector<std::uint8_t>& image, const Layout& l, std::size_t number) {
    return image.data() + number * l.page_size;
}

std::uint32_t read_u32(const std::uint8_t* p) {
    // The bytes are little-endian. p[3] is widened first because shifting a promoted int left by
    // 24 could reach its sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t read_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

bool is_long_value_page(const std::uint8_t* p) {
    return p[0] == kDataPage &&
           std::equal(kLongValueMark.begin(), kLongValueMark.end(), p + kOwnerOffset);
}

bool is_row_data_page(const std::uint8_t* p) {
    return p[0] == kDataPage && !is_long_value_page(p);
}

// Pages matching `pick`, page 0 excluded.
template <typename Pick>
std::vector<std::size_t> pages_where(std::vector<std::uint8_t>& image, const Layout& l, Pick pick) {
    std::vector<std::size_t> out;
    for (std::size_t n = 1; n < page_count(image, l); ++n)
        if (pick(page(image, l, n))) out.push_back(n);
    return out;
}

// Up to `count` distinct members of `from`, chosen by the noise.
std::vector<std::size_t> choose(std::vector<std::size_t> from, std::size_t count, Noise& noise) {
    // This is a partial Fisher-Yates shuffle: slot i swaps with a random slot in [i, size), so the
    // first `count` slots end up holding distinct picks.
    for (std::size_t i = 0; i < from.size() && i < count; ++i)
        std::swap(from[i], from[i + noise.below(from.size() - i)]);
    // With fewer candidates than `count`, every candidate is returned, and an empty list stays
    // empty.
    from.resize(std::min(count, from.size()));
    return from;
}

void truncate(std::vector<std::uint8_t>& image, Noise& noise) {
    // The new size lies between 30% and 95% of the old one, inclusive; 10000 bytes become 3000 to
    // 9500, often cutting a page.
    const std::size_t low = image.size() * 30 / 100, high = image.size() * 95 / 100;
    image.resize(low + noise.below(high - low + 1));
}

void zero_pages(std::vector<std::uint8_t>& image, const Layout& l, Noise& noise) {
    std::vector<std::size_t> all;
    for (std::size_t n = 1; n < page_count(image, l); ++n)
        all.push_back(n);
    // About 5% of the pages after page 0, with at least one; 100 pages leave 99 candidates, and
    // 99/20 = 4 of them are zeroed.
    const std::size_t count = std::max<std::size_t>(1, all.size() / 20);
    for (std::size_t n : choose(all, count, noise))
        std::memset(page(image, l, n), 0, l.page_size);
}

// A run of 2 to (an eighth of the pages) consecutive pages, starting after
// page 0 and cut at the end of the file.
void zero_range(std::vector<std::uint8_t>& image, const Layout& l, Noise& noise) {
    const std::size_t pages = page_count(image, l);
    if (pages < 2) return;
    // The range starts on pages 1 to pages-1, so page 0 is kept.
    const std::size_t first = 1 + noise.below(pages - 1);
    // With 80 pages, the length is 2 + below(9), which is 2 to 10 pages.
    const std::size_t length = 2 + noise.below(std::max<std::size_t>(1, pages / 8 - 1));
    const std::size_t end = std::min(pages, first + length);
    std::memset(page(image, l, first), 0, (end - first) * l.page_size);
}

void catalog_page(std::vector<std::uint8_t>& image, const Layout& l, Noise& noise, bool garble) {
    // An image without a page 2 is left as it is.
    if (page_count(image, l) <= kCatalogPage) return;
    std::uint8_t* p = page(image, l, kCatalogPage);
    if (garble) {
        // Byte 0 is set back to the definition type so the garbled page still reads as a
        // definition.
        noise.fill(p + 1, l.page_size - 1);
        p[0] = kDefinitionPage;
    } else {
        std::memset(p, 0, l.page_size);
    }
}

void header_version(std::vector<std::uint8_t>& image) {
    // Only the first version byte changes, so a Jet 3 image now reads as Jet 4.
    if (image.size() < kVersionOffset + 4) return;
    image[kVersionOffset] = static_cast<std::uint8_t>(kUnknownVersion);
}

void bit_flips(std::vector<std::uint8_t>& image, Noise& noise) {
    const std::size_t flips = std::max<std::size_t>(1, image.size() / kBitFlipSpacing);
    // Each flip XORs one random bit of one random byte; hitting the same bit twice flips it back.
    for (std::size_t i = 0; i < flips; ++i)
        image[noise.below(image.size())] ^= static_cast<std::uint8_t>(1u << noise.below(8));
}

void swap_pages(std::vector<std::uint8_t>& image, const Layout& l, Noise& noise) {
    const std::size_t pages = page_count(image, l);
    if (pages < 3) return;
    // At least one swap per 40 pages. `a` and `b` are drawn independently, so a pair can coincide
    // and swap nothing.
    const std::size_t pairs = std::max<std::size_t>(1, pages / 40);
    std::vector<std::uint8_t> tmp(l.page_size);
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::size_t a = 1 + noise.below(pages - 1), b = 1 + noise.below(pages - 1);
        std::memcpy(tmp.data(), page(image, l, a), l.page_size);
        std::memcpy(page(image, l, a), page(image, l, b), l.page_size);
        std::memcpy(page(image, l, b), tmp.data(), l.page_size);
    }
}

// Start and end (exclusive) of row `row` on a data page, when its entries
// lie inside the page.
std::optional<std::pair<std::size_t, std::size_t>> row_span(const std::uint8_t* p, const Layout& l,
                                                            std::size_t row) {
    const std::size_t count_at = l.row_count_offset;
    const std::size_t count = read_u16(p + count_at);
    // The row must be under the page's row count, and its offset entry must lie inside the page.
    if (row >= count || count_at + 2 + 2 * (row + 1) > l.page_size) return std::nullopt;
    const std::size_t start = read_u16(p + count_at + 2 + 2 * row) & kRowOffsetMask;
    const std::size_t end =
        row == 0 ? l.page_size : (read_u16(p + count_at + 2 * row) & kRowOffsetMask);
    // Empty, reversed or out-of-page spans, as found on pages that are already damaged, give no
    // span.
    if (start >= end || end > l.page_size) return std::nullopt;
    return std::make_pair(start, end);
}

void usage_maps(std::vector<std::uint8_t>& image, const Layout& l, Noise& noise) {
    // For half of the definition pages, with at least one, the usage-map pointer is followed: the
    // low byte gives the row and the upper 24 bits the page. That row's bytes are filled with
    // noise.
    const auto definitions =
        pages_where(image, l, [](const std::uint8_t* p) { return p[0] == kDefinitionPage; });
    for (std::size_t def :
         choose(definitions, std::max<std::size_t>(1, definitions.size() / 2), noise)) {
        const std::uint32_t pointer = read_u32(page(image, l, def) + l.usage_map_offset);
        const std::size_t row = pointer & 0xFF, map_page = pointer >> 8;
        // Pointers to page 0, past the file or to a non-data page are skipped.
        if (map_page == 0 || map_page >= page_count(image, l)) continue;
        std::uint8_t* p = page(image, l, map_page);
        if (p[0] != kDataPage) continue;
        if (auto span = row_span(p, l, row))
            noise.fill(p + span->first, span->second - span->first);
    }
}

void long_value_pages(std::vector<std::uint8_t>& image, const Layout& l, Noise& noise) {
    const auto pages = pages_where(image, l, is_long_value_page);
    // A third of the long-value pages, with at least one; each is either zeroed or filled with
    // noise, with even odds.
    for (std::size_t n : choose(pages, std::max<std::size_t>(1, pages.size() / 3), noise)) {
        std::uint8_t* p = page(image, l, n);
        if (noise.below(2) == 0) {
            std::memset(p, 0, l.page_size);
        } else {
            // Keep the page marks so the reader still takes it for a long-value page.
            noise.fill(p + l.row_count_offset, l.page_size - l.row_count_offset);
        }
    }
}

void row_offsets(std::vector<std::uint8_t>& image, const Layout& l, Noise& noise) {
    const auto pages = pages_where(image, l, is_row_data_page);
    for (std::size_t n : choose(pages, std::max<std::size_t>(1, pages.size() / 4), noise)) {
        std::uint8_t* p = page(image, l, n);
        const std::size_t count = read_u16(p + l.row_count_offset);
        // Two entries past the row count are hit as well. The cap keeps every entry inside the
        // page: for Jet 4 it is (4096-12-2)/2 = 2041.
        const std::size_t entries =
            std::min<std::size_t>(count + 2, (l.page_size - l.row_count_offset - 2) / 2);
        for (std::size_t i = 0; i < entries; ++i) {
            // Each entry is overwritten with a chance of one in three.
            if (noise.below(3) != 0) continue;
            const std::size_t at = l.row_count_offset + 2 + 2 * i;
            p[at] = noise.byte();
            p[at + 1] = noise.byte();
        }
        if (noise.below(4) == 0) {  // an impossible row count as well
            p[l.row_count_offset] = noise.byte();
            p[l.row_count_offset + 1] = noise.byte();
        }
    }
}

void trailing_garbage(std::vector<std::uint8_t>& image, const Layout& l, Noise& noise) {
    // Appends one and a half pages plus up to one page less a byte; for Jet 4 that is 6144 to
    // 10239 bytes, never a whole number of pages.
    const std::size_t size = l.page_size + l.page_size / 2 + noise.below(l.page_size);
    const std::size_t old = image.size();
    image.resize(old + size);
    noise.fill(image.data() + old, size);
}

struct NamedKind {
    DamageKind kind;
    std::string_view name;
};
// The only mapping between kinds and names; its order is the order all_damage_kinds returns. A new
// kind needs an entry here and a case in apply_damage.
constexpr NamedKind kNames[] = {
    {DamageKind::Truncate, "truncate"},
    {DamageKind::ZeroPages, "zero-pages"},
    {DamageKind::ZeroCatalog, "zero-catalog"},
    {DamageKind::GarbleCatalog, "garble-catalog"},
    {DamageKind::HeaderVersion, "header-version"},
    {DamageKind::BitFlips, "bit-flips"},
    {DamageKind::SwapPages, "swap-pages"},
    {DamageKind::UsageMaps, "usage-maps"},
    {DamageKind::LongValuePages, "long-value-pages"},
    {DamageKind::RowOffsets, "row-offsets"},
    {DamageKind::TrailingGarbage, "trailing-garbage"},
    {DamageKind::ZeroRange, "zero-range"},
};

}  // namespace

const std::vector<DamageKind>& all_damage_kinds() {
    // Built once, on the first call.
    static const std::vector<DamageKind> kinds = [] {
        std::vector<DamageKind> out;
        for (const auto& n : kNames)
            out.push_back(n.kind);
        return out;
    }();
    return kinds;
}

std::string_view damage_name(DamageKind kind) {
    for (const auto& n : kNames)
        if (n.kind == kind) return n.name;
    // A kind with no entry in kNames comes back as "unknown".
    return "unknown";
}

std::optional<DamageKind> damage_from_name(std::string_view name) {
    // Only an exact, case-sensitive name matches.
    for (const auto& n : kNames)
        if (n.name == name) return n.kind;
    return std::nullopt;
}

void wipe_table(std::vector<std::uint8_t>& image, std::size_t definition_page) {
    const Layout l = layout_of(image);
    for (std::size_t n = 1; n < page_count(image, l); ++n) {
        std::uint8_t* p = page(image, l, n);
        // Zeroes the definition page and every row data page whose owner field equals it.
        // Long-value pages and page 0 are kept.
        if (n == definition_page ||
            (is_row_data_page(p) && read_u32(p + kOwnerOffset) == definition_page))
            std::memset(p, 0, l.page_size);
    }
}

void apply_damage(std::vector<std::uint8_t>& image, DamageKind kind, std::uint32_t seed) {
    // An empty image is left unchanged.
    if (image.empty()) return;
    const Layout l = layout_of(image);
    // The unsigned multiply wraps, and adding the kind gives each kind its own noise for the same
    // seed.
    Noise noise(seed * 2654435761u + static_cast<std::uint32_t>(kind));
    switch (kind) {
        case DamageKind::Truncate:
            truncate(image, noise);
            break;
        case DamageKind::ZeroPages:
            zero_pages(image, l, noise);
            break;
        case DamageKind::ZeroRange:
            zero_range(image, l, noise);
            break;
        case DamageKind::ZeroCatalog:
            catalog_page(image, l, noise, false);
            break;
        case DamageKind::GarbleCatalog:
            catalog_page(image, l, noise, true);
            break;
        case DamageKind::HeaderVersion:
            header_version(image);
            break;
        case DamageKind::BitFlips:
            bit_flips(image, noise);
            break;
        case DamageKind::SwapPages:
            swap_pages(image, l, noise);
            break;
        case DamageKind::UsageMaps:
            usage_maps(image, l, noise);
            break;
        case DamageKind::LongValuePages:
            long_value_pages(image, l, noise);
            break;
        case DamageKind::RowOffsets:
            row_offsets(image, l, noise);
            break;
        case DamageKind::TrailingGarbage:
            trailing_garbage(image, l, noise);
            break;
    }
}

}  // namespace tessaly::test
