// Index page building: written pages are walked back from the root and must
// hold every entry once, in order, with consistent links, prefixes and masks.
#include "jetdb/indexes/index_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "index_page_parse.h"
#include "jetdb/engine_error.h"

namespace tessaly::jetdb {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kTdef = 42;
constexpr std::size_t kCapacity = 4096 - 0x1E0;

struct Store {
    std::uint32_t next_page = 100;
    std::map<std::uint32_t, Bytes> pages;
    std::vector<std::uint32_t> allocation_order;

    std::uint32_t build(std::vector<IndexEntry> entries) {
        return write_index_pages(
            std::move(entries), kTdef,
            [this] {
                allocation_order.push_back(next_page);
                return next_page++;
            },
            [this](std::uint32_t n, std::span<const std::uint8_t> b) {
                EXPECT_EQ(pages.count(n), 0u) << "page written twice";
                pages[n] = Bytes(b.begin(), b.end());
            });
    }
};

struct Walk {
    std::vector<Bytes> leaf_entries;                 // in tree order
    std::vector<std::vector<std::uint32_t>> levels;  // page numbers per depth, in order
    std::vector<test::ParsedIndexPage> leaves;
};

Bytes row_entry(const IndexEntry& e) {
    Bytes b = e.key;
    b.push_back(static_cast<std::uint8_t>(e.page >> 16));
    b.push_back(static_cast<std::uint8_t>(e.page >> 8));
    b.push_back(static_cast<std::uint8_t>(e.page));
    b.push_back(e.row);
    return b;
}

// Walks the subtree at `page`; returns its last leaf entry.
Bytes walk(const Store& s, std::uint32_t page, std::size_t depth, Walk& w) {
    EXPECT_TRUE(s.pages.count(page)) << "missing page " << page;
    if (!s.pages.count(page)) return {};
    const auto parsed = test::parse_index_page(s.pages.at(page));
    EXPECT_TRUE(parsed.has_value()) << page;
    if (!parsed) return {};
    const auto& p = *parsed;
    if (w.levels.size() <= depth) w.levels.resize(depth + 1);
    w.levels[depth].push_back(page);
    EXPECT_EQ(p.tdef, kTdef);
    EXPECT_EQ(p.free_space, kCapacity - p.data_end);
    if (p.type == 0x04) {
        EXPECT_EQ(p.tail, 0u);
        EXPECT_EQ(p.node_marker, 0);
        for (const auto& e : p.entries)
            w.leaf_entries.push_back(e);
        w.leaves.push_back(p);
        return p.entries.empty() ? Bytes{} : p.entries.back();
    }
    EXPECT_EQ(p.node_marker, 1);
    EXPECT_FALSE(p.entries.empty());
    Bytes last;
    for (const auto& e : p.entries) {
        const std::uint32_t child = (e[e.size() - 4] << 24) | (e[e.size() - 3] << 16) |
                                    (e[e.size() - 2] << 8) | e[e.size() - 1];
        last = walk(s, child, depth + 1, w);
        EXPECT_EQ(Bytes(e.begin(), e.end() - 4), last) << "node entry is not the child's last";
    }
    if (p.tail != 0) last = walk(s, p.tail, depth + 1, w);
    return last;
}

Walk check_tree(const Store& s, std::uint32_t root) {
    Walk w;
    walk(s, root, 0, w);
    EXPECT_EQ(w.levels.front().size(), 1u);
    for (const auto& level : w.levels) {
        for (std::size_t i = 0; i < level.size(); ++i) {
            const auto p = *test::parse_index_page(s.pages.at(level[i]));
            EXPECT_EQ(p.prev, i > 0 ? level[i - 1] : 0u);
            EXPECT_EQ(p.next, i + 1 < level.size() ? level[i + 1] : 0u);
        }
    }
    std::size_t pages = 0;
    for (const auto& level : w.levels)
        pages += level.size();
    EXPECT_EQ(pages, s.pages.size()) << "pages written but not reachable";
    return w;
}

void expect_entries(const Walk& w, std::vector<IndexEntry> entries) {
    std::sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
        return std::tie(a.key, a.page, a.row) < std::tie(b.key, b.page, b.row);
    });
    ASSERT_EQ(w.leaf_entries.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        ASSERT_EQ(w.leaf_entries[i], row_entry(entries[i])) << i;
}

// Bytes of entries written with the longest prefix all of them share.
std::size_t packed_size(const std::vector<Bytes>& entries) {
    std::size_t prefix = entries.front().size() - 4, total = 0;
    for (const auto& e : entries) {
        std::size_t n = 0;
        while (n < prefix && n < e.size() - 4 && e[n] == entries.front()[n])
            ++n;
        prefix = n;
        total += e.size();
    }
    return total - (entries.size() - 1) * prefix;
}

IndexEntry long_entry(std::uint32_t v, std::uint32_t page, std::uint8_t row) {
    return IndexEntry{
        {0x7F, static_cast<std::uint8_t>((v >> 24) ^ 0x80), static_cast<std::uint8_t>(v >> 16),
         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)},
        page,
        row};
}

TEST(IndexPages, EmptyIndexIsOneEmptyLeaf) {
    Store s;
    const auto root = s.build({});
    ASSERT_EQ(s.pages.size(), 1u);
    const auto p = *test::parse_index_page(s.pages.at(root));
    EXPECT_EQ(p.type, 0x04);
    EXPECT_EQ(p.free_space, 3616);
    EXPECT_TRUE(p.entries.empty());
    EXPECT_EQ(p.prev + p.next + p.tail + p.prefix, 0u);
}

TEST(IndexPages, SmallIndexIsOneUncompressedLeafInSortedOrder) {
    Store s;
    std::vector<IndexEntry> entries = {
        long_entry(7, 5, 1), long_entry(3, 9, 0), long_entry(7, 5, 0), {{0x00}, 6, 2}};
    const auto root = s.build(entries);
    const auto w = check_tree(s, root);
    expect_entries(w, entries);
    ASSERT_EQ(w.leaves.size(), 1u);
    EXPECT_EQ(w.leaves[0].prefix, 0);
    // Exact bytes of the first entries: null key, then page 000006 row 2.
    const Bytes page = s.pages.at(root);
    EXPECT_EQ(Bytes(page.begin() + 0x1E0, page.begin() + 0x1E5), (Bytes{0x00, 0, 0, 6, 2}));
    EXPECT_EQ(page[0x1B], 0x20);  // first entry ends at offset 5
}

TEST(IndexPages, LargeIndexesFillLeavesAndBuildNodeLevels) {
    struct Case {
        const char* what;
        std::size_t count;
        std::size_t key_pad;  // bytes appended to each long key
        std::size_t depth;
    };
    const std::vector<Case> cases = {
        {"two leaves", 800, 0, 2},
        {"one node level", 20000, 0, 2},
        {"two node levels", 60000, 40, 3},
    };
    std::mt19937 rng(7);
    for (const auto& c : cases) {
        std::vector<IndexEntry> entries;
        for (std::size_t i = 0; i < c.count; ++i) {
            auto e = long_entry(static_cast<std::uint32_t>(i / 3),
                                static_cast<std::uint32_t>(i / 200 + 1),
                                static_cast<std::uint8_t>(i % 200));
            e.key.insert(e.key.end(), c.key_pad, static_cast<std::uint8_t>(0x30 + i % 5));
            entries.push_back(std::move(e));
        }
        std::shuffle(entries.begin(), entries.end(), rng);
        Store s;
        const auto root = s.build(entries);
        EXPECT_EQ(s.allocation_order.front(), root) << c.what << ": root is allocated first";
        const auto w = check_tree(s, root);
        EXPECT_EQ(w.levels.size(), c.depth) << c.what;
        expect_entries(w, entries);
        // Every leaf but the last is full: the next entry would not fit.
        for (std::size_t i = 0; i + 1 < w.leaves.size(); ++i) {
            const auto& leaf = w.leaves[i];
            EXPECT_GT(leaf.prefix, 0) << c.what;
            auto with_next = leaf.entries;
            with_next.push_back(w.leaves[i + 1].entries.front());
            EXPECT_GT(packed_size(with_next), kCapacity) << c.what << " leaf " << i;
        }
        // Node pages name their last child only in the tail field.
        for (std::size_t d = 0; d + 1 < w.levels.size(); ++d)
            for (auto n : w.levels[d])
                EXPECT_NE(test::parse_index_page(s.pages.at(n))->tail, 0u) << c.what;
    }
}

TEST(IndexPages, RefusesEntriesThatCannotBeStored) {
    Store s;
    EXPECT_THROW(s.build({IndexEntry{Bytes(4000, 0x7F), 1, 0}}), EngineError);
    EXPECT_THROW(s.build({long_entry(1, 0x1000000, 0)}), EngineError);
}

}  // namespace
}  // namespace tessaly::jetdb

namespace tessaly::jetdb {
namespace {

// Checks entries.sorted_order() and the keys and pointers of
// entries.sorted() against a comparison sort of `keys` (entry i's key is
// keys[i]): key bytes, shorter first on a common prefix, then row pointer.
void expect_comparison_sort_order(const std::vector<Bytes>& keys, const IndexKeys& entries) {
    std::vector<std::uint32_t> want(keys.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        want[i] = static_cast<std::uint32_t>(i);
    const auto pointer = [&](std::uint32_t i) { return entries.pointer(i); };
    std::sort(want.begin(), want.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (keys[a] != keys[b]) return keys[a] < keys[b];  // bytes, shorter first
        return pointer(a) < pointer(b);
    });
    const std::vector<std::uint32_t> got = entries.sorted_order();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(keys[got[i]], keys[want[i]]) << "position " << i;
        ASSERT_EQ(pointer(got[i]), pointer(want[i])) << "position " << i;
    }
    const IndexKeys sorted = entries.sorted();
    ASSERT_EQ(sorted.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const auto key = sorted.key(i);
        ASSERT_EQ(Bytes(key.begin(), key.end()), keys[want[i]]) << "sorted, position " << i;
        ASSERT_EQ(sorted.pointer(i), pointer(want[i])) << "sorted, position " << i;
    }
}

// The sort order against a plain comparison sort, on keys built to share
// long beginnings: runs of equal eight-byte heads far longer than a few
// entries, keys ending inside and just after the head, trailing zero bytes
// (which pad like a shorter key) and duplicate keys told apart by their row
// pointers.
TEST(IndexKeysOrder, LongRunsOfEqualHeadsSortByKeyThenPointer) {
    std::mt19937 random(17);
    std::vector<Bytes> keys;
    const Bytes shared = {0x7F, 1, 2, 3, 4, 5, 6, 7, 8};  // flag byte, then a common head
    for (int i = 0; i < 3000; ++i) {
        Bytes k = shared;
        const int tail = static_cast<int>(random() % 12);
        for (int t = 0; t < tail; ++t)
            k.push_back(static_cast<std::uint8_t>(random() % 3));  // zeros among them
        if (i % 5 == 0) k.resize(1 + random() % shared.size());    // ends inside the head
        keys.push_back(k);
        if (i % 7 == 0) keys.push_back(k);  // a duplicate
    }
    IndexKeys entries;
    for (std::size_t i = 0; i < keys.size(); ++i)
        entries.add(keys[i], static_cast<std::uint32_t>(1000 - i % 1000),
                    static_cast<std::uint8_t>(i % 200));
    expect_comparison_sort_order(keys, entries);
}

// Large indexes sort as a comparison sort does, however their heads spread:
// evenly, all in one leading byte, a few large groups beside many small
// ones, varying only in their last bytes, in every byte value at every
// position (more than a head holds) with lengths from 1 to 40, and after a
// shared beginning of 30 bytes.
TEST(IndexKeysOrder, LargeIndexesSortAsAComparisonSortDoes) {
    constexpr std::size_t kEntries = 200000;
    using Spread = Bytes (*)(std::mt19937&, std::size_t);
    const Spread spreads[] = {
        [](std::mt19937& r, std::size_t) {
            Bytes k = {0x7F};
            for (int b = 0; b < 9; ++b)
                k.push_back(static_cast<std::uint8_t>(r()));
            return k;
        },
        [](std::mt19937& r, std::size_t) {
            Bytes k = {0x7F, 0x42};
            for (int b = 0; b < 3 + static_cast<int>(r() % 6); ++b)
                k.push_back(static_cast<std::uint8_t>(r() % 4));
            return k;
        },
        [](std::mt19937& r, std::size_t i) {
            Bytes k = {0x7F, static_cast<std::uint8_t>(i % 10 < 8 ? i % 3 : r() % 256)};
            for (int b = 0; b < 8; ++b)
                k.push_back(static_cast<std::uint8_t>(r() % 16));
            return k;
        },
        [](std::mt19937& r, std::size_t) {
            Bytes k = {0x7F, 0, 0, 0, 0, 0, 0};
            k.push_back(static_cast<std::uint8_t>(r()));
            k.push_back(static_cast<std::uint8_t>(r()));
            return k;
        },
        [](std::mt19937& r, std::size_t) {
            Bytes k(1 + r() % 40);
            for (auto& b : k)
                b = static_cast<std::uint8_t>(r() % 7 == 0 ? 0 : r());
            return k;
        },
        [](std::mt19937& r, std::size_t) {
            Bytes k(30, 0x41);
            for (int b = 0; b < static_cast<int>(r() % 12); ++b)
                k.push_back(static_cast<std::uint8_t>(r() % 5));
            return k;
        },
    };
    for (std::size_t s = 0; s < std::size(spreads); ++s) {
        SCOPED_TRACE(s);
        std::mt19937 random(static_cast<unsigned>(s) + 5);
        std::vector<Bytes> keys;
        IndexKeys entries;
        for (std::size_t i = 0; i < kEntries; ++i) {
            keys.push_back(spreads[s](random, i));
            entries.add(keys.back(), static_cast<std::uint32_t>(random() % 100000),
                        static_cast<std::uint8_t>(i));
        }
        ASSERT_NO_FATAL_FAILURE(expect_comparison_sort_order(keys, entries));
    }
}

// The shared beginning of two keys, wherever they first differ or the
// shorter one ends (within and across eight-byte steps).
TEST(IndexKeysOrder, CommonPrefixOfTwoKeys) {
    for (std::size_t length : {0, 1, 7, 8, 9, 16, 23, 40}) {
        Bytes a(length);
        for (std::size_t i = 0; i < length; ++i)
            a[i] = static_cast<std::uint8_t>(i * 37 + 1);
        EXPECT_EQ(key_common_prefix(a, a), length);
        for (std::size_t at = 0; at < length; ++at) {
            Bytes b = a;
            b[at] ^= 0x80;
            EXPECT_EQ(key_common_prefix(a, b), at) << length << " " << at;
            EXPECT_EQ(key_common_prefix(b, Bytes(a.begin(), a.begin() + at)), at);
        }
        Bytes longer = a;
        longer.push_back(9);
        EXPECT_EQ(key_common_prefix(longer, a), length);
    }
}

// Entries spread over many large key blocks and record chunks (those are made
// ready ahead on another thread) read back as added, through a move and a
// sorted copy; keys as large as a whole block, or larger, among them. Sorted
// in place after another index through the same scratch, their copy is made
// in the blocks that index gave back, and reads back the same.
// Every key and row pointer reads back, unsorted, sorted and sorted in
// place, across many large blocks: in the records form (keys of many
// lengths, two longer than a block), in the fixed form (keys of one
// length), and in a fixed form turned into records by a key of another
// length after several large blocks.
TEST(IndexKeysOrder, EveryEntryReadsBackAcrossLargeBlocks) {
    constexpr std::size_t kEntries = 700000;
    constexpr std::size_t kFixedLength = 9;
    struct Shape {
        const char* what;
        std::size_t fixed_until;  // entries before it have kFixedLength bytes
    };
    for (const Shape shape :
         {Shape{"records", 0}, Shape{"fixed", kEntries}, Shape{"fixed, then records", 600000}}) {
        SCOPED_TRACE(shape.what);
        const auto key_of = [&shape](std::size_t i) {
            std::size_t length = i < shape.fixed_until ? kFixedLength : 1 + i % 37;
            if (i >= shape.fixed_until && (i == 1234 || i == 650000)) length = kLargeBytes;
            if (i >= shape.fixed_until && i == 400000) length = kLargeBytes + 5;
            Bytes k(length);
            for (std::size_t b = 0; b < k.size(); ++b)
                k[b] = static_cast<std::uint8_t>(i * 131 + b * 7);
            return k;
        };
        IndexKeys built;
        for (std::size_t i = 0; i < kEntries; ++i)
            built.add(key_of(i), static_cast<std::uint32_t>(i >> 8), static_cast<std::uint8_t>(i));
        IndexKeys entries;
        entries.add(key_of(7), 1, 1);
        entries = std::move(built);
        ASSERT_EQ(entries.size(), kEntries);
        for (std::size_t i = 0; i < kEntries; ++i) {
            const auto key = entries.key(i);
            ASSERT_TRUE(std::ranges::equal(key, key_of(i))) << "entry " << i;
            ASSERT_EQ(entries.pointer(i), static_cast<std::uint32_t>(i)) << "entry " << i;
        }
        const IndexKeys sorted = entries.sorted();
        ASSERT_EQ(sorted.size(), kEntries);
        std::vector<std::uint32_t> pointers;
        for (std::size_t i = 0; i < kEntries; ++i) {
            pointers.push_back(sorted.pointer(i));
            ASSERT_TRUE(std::ranges::equal(sorted.key(i), key_of(sorted.pointer(i))));
        }
        std::sort(pointers.begin(), pointers.end());
        for (std::size_t i = 0; i < kEntries; ++i)
            ASSERT_EQ(pointers[i], i);

        IndexSortScratch scratch;
        IndexKeys other;
        for (std::size_t i = 0; i < kEntries / 2; ++i)
            other.add(key_of(kEntries - i), 7, static_cast<std::uint8_t>(i));
        other.sort(scratch);
        entries.sort(scratch);
        ASSERT_EQ(entries.size(), kEntries);
        for (std::size_t i = 0; i < kEntries; ++i) {
            ASSERT_TRUE(std::ranges::equal(entries.key(i), sorted.key(i))) << "entry " << i;
            ASSERT_EQ(entries.pointer(i), sorted.pointer(i)) << "entry " << i;
        }
        ASSERT_EQ(other.size(), kEntries / 2);
        for (std::size_t i = 1; i < other.size(); ++i)
            ASSERT_FALSE(std::ranges::lexicographical_compare(other.key(i), other.key(i - 1)))
                << "entry " << i;
    }
}

}  // namespace
}  // namespace tessaly::jetdb
