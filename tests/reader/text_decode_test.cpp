// Stored text into UTF-8: Jet 4 UTF-16LE and compressed text, Jet 3 code pages.
#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "jetdb/text/text_codec.h"
#include "reader/text_decode.h"

namespace tessaly::reader {
namespace {

struct Jet4Case {
    const char* label;
    std::vector<std::uint8_t> stored;
    std::string expected;
};

class Jet4Text : public ::testing::TestWithParam<Jet4Case> {};

// The UTF-16LE bytes of UTF-8 text, by the writer's own converter.
std::string utf16le_of(const std::string& utf8) {
    std::string bytes;
    for (char16_t u : jetdb::utf8_to_utf16(utf8)) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

std::string utf16le_decoded(const std::vector<std::uint8_t>& stored) {
    std::string out = "stale";
    decode_text_utf16(ByteView(stored.data(), stored.size()), out);
    return out;
}

// Both forms: the UTF-16 form holds the units of the UTF-8 form, repairs
// included.
TEST_P(Jet4Text, DecodesToUtf8AndUtf16) {
    const auto& c = GetParam();
    EXPECT_EQ(decode_text(ByteView(c.stored.data(), c.stored.size())), c.expected);
    EXPECT_EQ(utf16le_decoded(c.stored), utf16le_of(c.expected));
    // And the UTF-16 form reads back as the UTF-8 one.
    const std::string units = utf16le_decoded(c.stored);
    std::string back = "stale";
    decode_utf16le(ByteView(reinterpret_cast<const std::uint8_t*>(units.data()), units.size()),
                   back);
    EXPECT_EQ(back, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Jet4Text,
    ::testing::Values(Jet4Case{"compressed", {0xFF, 0xFE, 'A', 'B'}, "AB"},
                      Jet4Case{"utf16", {'A', 0, 'B', 0}, "AB"},
                      Jet4Case{"high_byte_kept", {0x41, 0x01}, "\xC5\x81"},  // U+0141
                      Jet4Case{"cyrillic", {0x1F, 0x04, 0x40, 0x04}, "\xD0\x9F\xD1\x80"},
                      Jet4Case{"cjk", {0x2D, 0x4E, 0x87, 0x65}, "\xE4\xB8\xAD\xE6\x96\x87"},
                      Jet4Case{"surrogate_pair", {0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
                      Jet4Case{"unpaired_surrogate",
                               {0x3D, 0xD8, 'A', 0},
                               "\xEF\xBF\xBD"
                               "A"},
                      Jet4Case{"odd_trailing_byte", {'A', 0, 'B'}, "A"},
                      Jet4Case{"ends_at_nul", {'A', 0, 0, 0, 'B', 0}, "A"},
                      Jet4Case{"marker_only", {0xFF, 0xFE}, ""},
                      // Longer plain texts, read eight units at a time.
                      Jet4Case{"long_utf16",
                               {'a', 0, 'b', 0, 'c', 0, 'd',  0,    'e', 0,
                                'f', 0, 'g', 0, 'h', 0, 0x1F, 0x04, 'j', 0},
                               "abcdefgh\xD0\x9Fj"},
                      Jet4Case{"long_utf16_ends_at_nul",
                               {'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0,
                                0,   0, 'g', 0, 'h', 0, 'i', 0, 'j', 0},
                               "abcde"},
                      Jet4Case{"long_utf16_unpaired_surrogate",
                               {'a', 0, 'b',  0,    'c', 0, 'd', 0, 'e', 0,
                                'f', 0, 0x01, 0xDC, 'h', 0, 'i', 0, 'j', 0},
                               "abcdef\xEF\xBF\xBD"
                               "hij"},
                      // A zero byte switches to two-byte units and back.
                      Jet4Case{"compressed_toggles",
                               {0xFF, 0xFE, 'A', 0, 0x41, 0x04, 0, 'B'},
                               "A\xD1\x81"
                               "B"},
                      Jet4Case{"compressed_latin1", {0xFF, 0xFE, 0xE9}, "\xC3\xA9"},
                      Jet4Case{"compressed_cut_unit", {0xFF, 0xFE, 'A', 0, 0x41}, "A"}),
    [](const auto& info) { return std::string(info.param.label); });

// Compressed text decodes as the same units stored plain do: runs of
// one-byte characters of every length and alignment (read several at a time)
// between two-byte units, surrogate pairs and lone surrogates.
TEST(Jet4TextForms, CompressedAndPlainFormsOfTheSameUnitsDecodeAlike) {
    // (No low byte 0: in compressed form that byte switches modes.)
    const char16_t two_byte[] = {0x0416, 0x4E2D, 0xD83D, 0xDE01, 0xDC01, 0x2603};
    std::mt19937 random(99);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> compressed = {0xFF, 0xFE}, plain;
        bool one_byte = true;
        const int units = static_cast<int>(random() % 60);
        for (int u = 0; u < units; ++u) {
            const int pick = static_cast<int>(random() % 10);
            // Mostly ASCII, some Latin-1 letters, a few two-byte units.
            const char16_t unit = pick < 7   ? static_cast<char16_t>(1 + random() % 0x7F)
                                  : pick < 8 ? static_cast<char16_t>(0x80 + random() % 0x80)
                                             : two_byte[random() % std::size(two_byte)];
            const bool wide = unit > 0xFF;
            if (wide == one_byte) {
                compressed.push_back(0);  // switch
                one_byte = !wide;
            }
            compressed.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            if (wide) compressed.push_back(static_cast<std::uint8_t>(unit >> 8));
            plain.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            plain.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        const std::string utf8 = decode_text(ByteView(plain.data(), plain.size()));
        EXPECT_EQ(decode_text(ByteView(compressed.data(), compressed.size())), utf8)
            << "round " << round;
        EXPECT_EQ(utf16le_decoded(compressed), utf16le_of(utf8)) << "round " << round;
        EXPECT_EQ(utf16le_decoded(plain), utf16le_of(utf8)) << "round " << round;
    }
}

struct CodePageCase {
    int code_page;
    std::vector<std::uint8_t> stored;
    std::string expected;
};

TEST(CodePageText, ConvertsAndKeepsEveryByte) {
    const CodePageCase cases[] = {
        {1252, {'c', 'a', 'f', 0xE9}, "caf\xC3\xA9"},
        {1252, {0x80}, "\xE2\x82\xAC"},  // euro sign
        {1252, {0x81}, "\xC2\x81"},      // undefined in 1252: kept as U+0081
        {1251, {0xC0, 0xE1}, "\xD0\x90\xD0\xB1"},
        {1254, {0xFD}, "\xC4\xB1"},  // dotless i
        {936, {0xD6, 0xD0}, "\xE4\xB8\xAD"},
        {1252, {'a', 0, 'b'}, "a"},  // ends at a zero byte
        {0, {0xE9}, "\xC3\xA9"},     // unknown code page: Windows-1252
        {99999, {0xE9}, "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        CodePageDecoder decoder(c.code_page);
        std::string out = "stale";
        decoder.decode(ByteView(c.stored.data(), c.stored.size()), out);
        EXPECT_EQ(out, c.expected) << c.code_page;
    }
}

}  // namespace
}  // namespace tessaly::reader

#include "format/locale_code_page.h"

namespace tessaly::reader {
namespace {

// A text cut short ends before a double-byte character's lone lead byte.
TEST(CodePageText, CutTextsEndAtACharacterBoundary) {
    const std::uint8_t sjis[] = {'a', 0x82, 0xA0, 0x82};  // a, HIRAGANA A, a lead byte
    EXPECT_EQ(code_page_text_boundary(ByteView(sjis, 4), 932), 3u);
    EXPECT_EQ(code_page_text_boundary(ByteView(sjis, 4), 1252), 4u);
    const std::uint8_t gbk[] = {0xC4, 0xE3, 0xBA};  // one character and a lead byte
    EXPECT_EQ(code_page_text_boundary(ByteView(gbk, 3), 936), 2u);
}

TEST(LocaleCodePage, FollowsTheLanguageAndTheChineseAndSerbianVariants) {
    const std::pair<std::uint16_t, int> cases[] = {
        {0x0409, 1252}, {0x0407, 1252}, {0x041F, 1254}, {0x0419, 1251}, {0x0422, 1251},
        {0x0401, 1256}, {0x0C01, 1256}, {0x040D, 1255}, {0x0408, 1253}, {0x0415, 1250},
        {0x0425, 1257}, {0x042A, 1258}, {0x041E, 874},  {0x0411, 932},  {0x0412, 949},
        {0x0404, 950},  {0x0804, 936},  {0x0C04, 950},  {0x1004, 936},  {0x041A, 1250},
        {0x0C1A, 1251}, {0x0000, 0},    {0x7777, 0}};
    for (const auto& [lcid, code_page] : cases)
        EXPECT_EQ(format::code_page_of_locale(lcid), code_page) << std::hex << lcid;
}

}  // namespace
}  // namespace tessaly::reader
