// Index key bytes: fixed encodings of every indexable type, and the General
// (legacy) text order.
#include "jetdb/indexes/index_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "jetdb/engine_error.h"

namespace tessaly::jetdb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a non-null value from the low width bytes of v, least significant byte first.
// le_value(0xFFFF, 2) gives FF FF, and any bits above width are dropped.
FieldValue le_value(std::uint64_t v, std::size_t width) {
    FieldValue f;
    f.is_null = false;
    for (std::size_t i = 0; i < width; ++i)
        f.bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return f;
}

// Copies the IEEE bits of d into 8 little-endian bytes. For example, 1.0 gives 00 00 00 00 00 00
// F0 3F.
FieldValue double_value(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return le_value(bits, 8);
}

// Works the same way for a 4-byte float: 2.0f gives 00 00 00 40.
FieldValue float_value(float d) {
    std::uint32_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return le_value(bits, 4);
}

FieldValue bytes_value(Bytes b) {
    FieldValue f;
    f.is_null = false;
    f.bytes = std::move(b);
    return f;
}

// A text value carries only text; its bytes stay empty.
FieldValue text_value(std::u16string s) {
    FieldValue f;
    f.is_null = false;
    f.text = std::move(s);
    return f;
}

// Numeric as stored: sign byte, then four little-endian dwords, most
// significant first.
FieldValue numeric_value(bool negative, std::uint32_t low) {
    // Sets byte 0 to the sign and leaves bytes 1..16 zero except the last dword at 13..16, stored
    // little-endian. So numeric_value(false, 5) has b[13] = 5.
    Bytes b(17, 0);
    b[0] = negative ? 0x80 : 0x00;
    for (int i = 0; i < 4; ++i)
        b[13 + i] = static_cast<std::uint8_t>(low >> (8 * i));
    return bytes_value(b);
}

// The column spec has only a name and type set; the returned key is one column's key with its
// direction flag first.
Bytes key_of(ColumnType type, const FieldValue& v, bool asc = true) {
    ColumnSpec col;
    col.name = "c";
    col.type = type;
    Bytes key;
    append_index_key(key, col, v, asc);
    return key;
}

Bytes text_key(std::u16string s, bool asc = true) {
    return key_of(ColumnType::Text, text_value(std::move(s)), asc);
}

struct FixedCase {
    const char* what;
    ColumnType type;
    FieldValue value;
    bool ascending;
    Bytes expected;
};

TEST(IndexKey, FixedTypesEncodeBigEndianWithFlags) {
    const FieldValue null_value;
    // The keys start with flag 7F when ascending and 80 when descending; a null is only a flag, 00
    // or FF. Traced example: Int -1 (FF FF) becomes big-endian with the top bit flipped, giving 7F
    // FF; descending inverts that to 80 00. Byte 0x12 descending gives ED. Binary 1 2 3 is padded
    // with five zeros to 8 bytes and followed by the count 3. Boolean true gives 00, while false
    // and null give FF.
    const std::vector<FixedCase> cases = {
        {"null asc", ColumnType::Long, null_value, true, {0x00}},
        {"null desc", ColumnType::Long, null_value, false, {0xFF}},
        {"byte", ColumnType::Byte, le_value(0x12, 1), true, {0x7F, 0x12}},
        {"byte desc", ColumnType::Byte, le_value(0x12, 1), false, {0x80, 0xED}},
        {"int -1", ColumnType::Int, le_value(0xFFFF, 2), true, {0x7F, 0x7F, 0xFF}},
        {"int -1 desc", ColumnType::Int, le_value(0xFFFF, 2), false, {0x80, 0x80, 0x00}},
        {"long catalog parent",
         ColumnType::Long,
         le_value(0x0F000000, 4),
         true,
         {0x7F, 0x8F, 0x00, 0x00, 0x00}},
        {"currency 1",
         ColumnType::Currency,
         le_value(10000, 8),
         true,
         {0x7F, 0x80, 0, 0, 0, 0, 0, 0x27, 0x10}},
        {"double 1.0",
         ColumnType::Double,
         double_value(1.0),
         true,
         {0x7F, 0xBF, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"double -1.0",
         ColumnType::Double,
         double_value(-1.0),
         true,
         {0x7F, 0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"double 1.0 desc",
         ColumnType::Double,
         double_value(1.0),
         false,
         {0x80, 0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"double -1.0 desc",
         ColumnType::Double,
         double_value(-1.0),
         false,
         {0x80, 0xBF, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"single 2.0", ColumnType::Single, float_value(2.0f), true, {0x7F, 0xC0, 0, 0, 0}},
        {"bool true", ColumnType::Boolean, le_value(1, 1), true, {0x7F, 0x00}},
        {"bool false", ColumnType::Boolean, le_value(0, 1), true, {0x7F, 0xFF}},
        {"bool null is false", ColumnType::Boolean, null_value, true, {0x7F, 0xFF}},
        {"bool true desc", ColumnType::Boolean, le_value(1, 1), false, {0x80, 0xFF}},
        {"binary 3 bytes",
         ColumnType::Binary,
         bytes_value({1, 2, 3}),
         true,
         {0x7F, 1, 2, 3, 0, 0, 0, 0, 0, 3}},
        {"binary 9 bytes desc",
         ColumnType::Binary,
         bytes_value({1, 2, 3, 4, 5, 6, 7, 8, 9}),
         false,
         {0x80, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8, 0xF7, 0x09, 0xF6, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFF, 0xFE}},
        {"guid",
         ColumnType::Guid,
         bytes_value({0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
                      0x0E, 0x0F, 0x10}),
         true,
         {0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 0x09, 9, 10, 11, 12, 13, 14, 15, 16, 0x08}},
        {"numeric 5",
         ColumnType::Numeric,
         numeric_value(false, 5),
         true,
         {0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}},
        {"numeric -5",
         ColumnType::Numeric,
         numeric_value(true, 5),
         true,
         {0x7F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFA}},
        {"numeric 5 desc",
         ColumnType::Numeric,
         numeric_value(false, 5),
         false,
         {0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFA}},
    };
    // Each case's label is printed when it fails.
    for (const auto& c : cases)
        EXPECT_EQ(key_of(c.type, c.value, c.ascending), c.expected) << c.what;
}

// Ole columns can't be keyed. Values whose byte count doesn't fit the type, such as 2 bytes for
// Long or 3 for Guid, throw instead of being padded.
TEST(IndexKey, RefusesOleAndWrongWidths) {
    EXPECT_THROW(key_of(ColumnType::Ole, bytes_value({1})), EngineError);
    EXPECT_THROW(key_of(ColumnType::Long, le_value(1, 2)), EngineError);
    EXPECT_THROW(key_of(ColumnType::Guid, bytes_value({1, 2, 3})), EngineError);
}

TEST(IndexKey, IntegerAndFloatKeysSortLikeTheirValues) {
    // INT32_MIN and INT32_MAX test the sign flip at the extremes, and 255 and 256 test a carry
    // into the next byte. ±1e-300 test the values closest to 0.0.
    const std::vector<std::int32_t> longs = {INT32_MIN, -70000, -1, 0, 1, 255, 256, INT32_MAX};
    const std::vector<double> doubles = {-1e300, -2.5, -1.0, -1e-300, 0.0, 1e-300, 1.0, 3.5, 1e300};
    for (bool asc : {true, false}) {
        std::vector<Bytes> keys;
        for (auto v : longs)
            keys.push_back(
                key_of(ColumnType::Long, le_value(static_cast<std::uint32_t>(v), 4), asc));
        EXPECT_EQ(std::is_sorted(keys.begin(), keys.end()), asc);
        // The check is also made on the reversed sequence, so keys that are all equal fail in both
        // directions.
        EXPECT_EQ(std::is_sorted(keys.rbegin(), keys.rend()), !asc);
        keys.clear();
        for (auto v : doubles)
            keys.push_back(key_of(ColumnType::Double, double_value(v), asc));
        EXPECT_EQ(std::is_sorted(keys.begin(), keys.end()), asc);
        EXPECT_EQ(std::is_sorted(keys.rbegin(), keys.rend()), !asc);
    }
}

struct TextCase {
    std::u16string text;
    bool ascending;
    Bytes expected;
};

// The cases show that 01 separates key sections and 00 ends the key, so an empty text gives 7F 01
// 00. The descending "A" is the ascending section bytes inverted (B5 FE FF), followed by 00.
TEST(IndexKey, TextSectionsMatchAccessBytes) {
    const std::vector<TextCase> cases = {
        // From a catalog index of an Access 2000 database.
        {u"DataAccessPages",
         true,
         {0x7F, 0x4F, 0x4A, 0x6D, 0x4A, 0x4A, 0x4D, 0x4D, 0x51, 0x6B, 0x6B, 0x66, 0x4A, 0x55, 0x51,
          0x6B, 0x01, 0x00}},
        {u"", true, {0x7F, 0x01, 0x00}},
        {u"A", false, {0x80, 0xB5, 0xFE, 0xFF, 0x00}},
        {u"0 9", true, {0x7F, 0x36, 0x07, 0x48, 0x01, 0x00}},
        // Accent section: a filler per plain character before the accented one.
        {u"a\u00E9", true, {0x7F, 0x4A, 0x51, 0x01, 0x02, 0x0E, 0x00}},
        // Trailing fillers are dropped.
        {u"\u00E9a", true, {0x7F, 0x51, 0x4A, 0x01, 0x0E, 0x00}},
        // Apostrophe: unprintable section with its position code.
        {u"ab'", true, {0x7F, 0x4A, 0x4C, 0x01, 0x01, 0x01, 0x01, 0x80, 0x0F, 0x06, 0x80, 0x00}},
        {u"o'a", true, {0x7F, 0x64, 0x4A, 0x01, 0x01, 0x01, 0x01, 0x80, 0x0B, 0x06, 0x80, 0x00}},
        // "ss" takes two positions before an unprintable...
        {u"Stra\u00DFe-x",
         true,
         {0x7F, 0x6B, 0x6D, 0x69, 0x4A, 0x6B, 0x6B, 0x51, 0x75, 0x01, 0x01, 0x01, 0x01, 0x80, 0x23,
          0x06, 0x82, 0x00}},
        // ...and before an accent.
        {u"\u00DF\u00E9", true, {0x7F, 0x6B, 0x6B, 0x51, 0x01, 0x02, 0x02, 0x0E, 0x00}},
        // Multi-byte symbol codes.
        {u"\u00A9", true, {0x7F, 0x34, 0xAB, 0x01, 0x00}},
        {u"^", true, {0x7F, 0x2B, 0x02, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        Bytes key;
        // The text function writes no flag itself, so the test pushes one before comparing with
        // the full key.
        key.push_back(c.ascending ? kKeyAscendingFlag : kKeyDescendingFlag);
        append_general_text_key(key, c.text, c.ascending);
        EXPECT_EQ(key, c.expected);
        // append_index_key on a Text column must produce the same bytes, flag included.
        EXPECT_EQ(text_key(c.text, c.ascending), c.expected);
    }
}

TEST(IndexKey, ManyUnprintablesKeepEveryEntry) {
    // Thirty apostrophes, all at position 0: thirty entries of the
    // unprintable section (more than keys usually gather).
    Bytes expected = {0x7F, 0x01, 0x01, 0x01, 0x01};
    // Each apostrophe adds the four bytes 80 07 06 80, and none of them is merged with another.
    for (int i = 0; i < 30; ++i)
        expected.insert(expected.end(), {0x80, 0x07, 0x06, 0x80});
    expected.push_back(0x00);
    EXPECT_EQ(text_key(std::u16string(30, u'\'')), expected);
}

// Every text gives the bytes of the general path, whichever way its key is
// made: texts of letters, digits, punctuation (unprintables), spaces,
// accented and multi-letter characters and characters past U+00FF, short
// and past 255 characters, in both directions.
TEST(IndexKey, EveryTextGivesTheGeneralPathsBytes) {
    // The first nine characters are letters, digits and ASCII punctuation. Accented letters, ß, Æ,
    // the soft hyphen, Cyrillic and control characters only appear in every third round, when
    // kinds covers the whole array.
    const char16_t alphabet[] = {u'a', u'Z', u'0', u'9', u'-', u'\'', u' ', u'.', u'_',
                                 u'\u00E9', u'\u00DF', u'\u00C6', u'\u00AD', u'\u0416',
                                 u'\u00A9', u'\t', u'\u0001'};
    // The fixed seed gives the same texts on every run, so the round number printed on a failure
    // reproduces it.
    std::mt19937 random(17);
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        // Every 50th round draws 240 to 279 characters, which crosses the 255-character limit. The
        // other rounds draw 0 to 23 characters, including empty texts.
        const std::size_t length = round % 50 == 0 ? 240 + random() % 40 : random() % 24;
        // Mostly letters and punctuation, as keys are.
        const std::size_t kinds = round % 3 == 0 ? std::size(alphabet) : 9;
        for (std::size_t i = 0; i < length; ++i)
            text += alphabet[random() % kinds];
        for (const bool ascending : {true, false}) {
            Bytes usual{0x7F}, full{0x7F};
            append_general_text_key(usual, text, ascending);
            append_general_text_key_in_full(full, text, ascending);
            // ASSERT stops at the first differing round rather than reporting every later one.
            ASSERT_EQ(usual, full) << "round " << round;
        }
    }
}

TEST(IndexKey, TextIgnoresCaseTrailingSpacesAndLengthPast255) {
    // Case doesn't matter and trailing spaces are dropped, but leading spaces count. Only the
    // first 255 characters count: 300 a's match 255 a's followed by "zzz", while 254 a's and 255
    // a's differ.
    EXPECT_EQ(text_key(u"Hello World"), text_key(u"HELLO world"));
    EXPECT_EQ(text_key(u"abc   "), text_key(u"abc"));
    EXPECT_NE(text_key(u"  abc"), text_key(u"abc"));
    const std::u16string long_a(300, u'a');
    EXPECT_EQ(text_key(long_a), text_key(long_a.substr(0, 255) + u"zzz"));
    EXPECT_NE(text_key(long_a.substr(0, 254)), text_key(long_a.substr(0, 255)));
}

TEST(IndexKey, TextTooLongToSpellOutKeepsOnePositionPerCharacter) {
    // 254 letters, U+00DF, an accented letter: spelling out "ss" would need
    // 256 characters, so U+00DF keeps a single accent slot.
    std::u16string text(254, u'a');
    text[253] = u'\u00DF';
    text += u"\u00E9";
    const Bytes key = text_key(text);
    // Layout: the flag is at 0, the 253 a's at 1..253, "ss" at 254..255 and the e's letter at 256,
    // so key[257] is the section separator.
    const std::size_t end_inline = 1 + 253 + 2 + 1;  // flag, letters, "ss", e
    ASSERT_EQ(key[end_inline], 0x01);
    const Bytes accents(key.begin() + end_inline + 1, key.end() - 1);
    // The accent section has 255 entries: fillers for 253 a's, one slot for ß and 0E for é.
    // Nothing trails é, so no filler is dropped.
    ASSERT_EQ(accents.size(), 255u);
    EXPECT_EQ(accents.back(), 0x0E);
}

TEST(IndexKey, TextKeysSortInGeneralOrder) {
    // Ascending keys must come out in this order; descending in the reverse.
    const std::vector<std::u16string> ordered = {
        u"",
        u" ",
        u"!",
        u"0",
        u"1",
        u"9",
        u"a",
        u"ab",
        u"Ab",
        u"A-b",
        u"abc",
        u"b",
        u"\u00E9t\u00E9",
        u"f",
        u"\u00FF",
        u"z",
    };
    for (bool asc : {true, false}) {
        std::vector<Bytes> keys;
        for (const auto& s : ordered)
            keys.push_back(text_key(s, asc));
        for (std::size_t i = 1; i < keys.size(); ++i) {
            // Ascending neighbours may be equal (EXPECT_LE), and descending ones may also be equal
            // (EXPECT_GE), so ties in this list don't fail the test.
            if (asc)
                EXPECT_LE(keys[i - 1], keys[i]) << i;
            else
                EXPECT_GE(keys[i - 1], keys[i]) << i;
        }
    }
}

}  // namespace
}  // namespace tessaly::jetdb
