// The unique-key set answers exactly in both of its forms and across the
// switch from the dense bitmap to the hash table, whatever order and shape
// the keys come in.
#include "jetdb/indexes/key_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tessaly::jetdb::test {
namespace {

using Key = std::vector<std::uint8_t>;

// A key of `bytes` bytes holding `v` big-endian.
Key number_key(std::uint64_t v, std::size_t bytes) {
    Key k(bytes);
    for (std::size_t i = bytes; i-- > 0; v >>= 8)
        k[i] = static_cast<std::uint8_t>(v);
    return k;
}

struct Case {
    std::string name;
    std::vector<Key> keys;  // inserted in this order (repeats are duplicates)
    bool dense_at_end;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    Case counter{"counter", {}, true};
    for (std::uint64_t i = 0; i < 5000; ++i)
        counter.keys.push_back(number_key(0x7F80000000ull + i, 5));
    out.push_back(counter);

    Case scrambled{"scrambled with repeats and a falling start", {}, true};
    for (std::uint64_t i = 0; i < 20000; ++i)
        scrambled.keys.push_back(number_key(0x7F00000000ull + 50000 - (i * 7919) % 20011, 5));
    out.push_back(scrambled);

    Case spread{"spread out: turns hashed", {}, false};
    for (std::uint64_t i = 0; i < 3000; ++i)
        spread.keys.push_back(number_key(i * 0x10000, 5));
    for (std::uint64_t i = 0; i < 3000; i += 7)
        spread.keys.push_back(number_key(i * 0x10000, 5));  // duplicates after the switch
    out.push_back(spread);

    Case lengths{"a key of another length after dense ones", {}, false};
    for (std::uint64_t i = 0; i < 100; ++i)
        lengths.keys.push_back(number_key(i, 3));
    lengths.keys.push_back(number_key(5, 4));  // same number, other length: not a duplicate
    lengths.keys.push_back(number_key(5, 3));
    for (std::uint64_t i = 90; i < 200; ++i)
        lengths.keys.push_back(number_key(i, 3));
    out.push_back(lengths);

    Case text{"long keys from the start", {}, false};
    for (int i = 0; i < 500; ++i)
        text.keys.push_back(Key{0x7F, static_cast<std::uint8_t>(i % 97), 0x42, 0x43, 0x44, 0x45,
                                0x46, 0x47, 0x01, 0x00});
    out.push_back(text);

    // Enough long keys for the filter to be resized several times and for
    // tables large enough to be made ahead, with repeats of keys just listed
    // (still waiting for the table) and of old ones (in the table).
    Case many{"many long keys with recent and old repeats", {}, false};
    for (std::uint64_t i = 0; i < 300000; ++i) {
        Key k = number_key(i * 2654435761ull % 1000003, 9);
        k.insert(k.begin(), {0x7F, 0x42});
        many.keys.push_back(k);
        if (i % 13 == 0) many.keys.push_back(k);
        if (i % 101 == 0) many.keys.push_back(many.keys[i / 2]);
    }
    out.push_back(many);
    return out;
}

TEST(KeySet, AnswersExactlyInBothForms) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        KeySet set;
        IndexKeys entries;
        // (Ordered through ranges: GCC 12 warns, wrongly, about the memcmp
        // of the vectors' own operator<=> here.)
        std::set<Key, decltype([](const Key& a, const Key& b) {
                     return std::ranges::lexicographical_compare(a, b);
                 })>
            reference;
        std::size_t refused = 0;
        for (const Key& k : c.keys) {
            const bool dup = set.contains(k, entries);
            ASSERT_EQ(dup, reference.count(k) == 1);
            if (dup) {
                ++refused;
                continue;
            }
            entries.add(k, 1, 0);
            set.insert(static_cast<std::uint32_t>(entries.size() - 1), entries);
            reference.insert(k);
        }
        EXPECT_EQ(set.dense(), c.dense_at_end);
        EXPECT_EQ(refused, c.keys.size() - reference.size());
        // Every stored key and its neighbours, stored or not.
        for (const Key& k : reference) {
            EXPECT_TRUE(set.contains(k, entries));
            for (int delta : {-1, 1}) {
                Key n = k;
                n.back() = static_cast<std::uint8_t>(n.back() + delta);
                EXPECT_EQ(set.contains(n, entries), reference.count(n) == 1);
            }
            Key longer = k;
            longer.push_back(0);
            EXPECT_EQ(set.contains(longer, entries), reference.count(longer) == 1);
        }
    }
}

}  // namespace
}  // namespace tessaly::jetdb::test
