/*
 * Checks how text typed for a field, and bytes already in stored form, become a FieldValue for
 * each column type. Each test builds a ColumnSpec with column(), runs the conversion, and either
 * checks the stored bytes or text of the result or expects an EngineError for refused input. The
 * helpers at the top read stored bytes back as a little-endian signed integer, a double or a
 * float, so expectations can be written as plain numbers. The stored-form tests check
 * convert_field_stored against convert_field_text for the same column, and check
 * convert_field_compressed_text against encode_jet4_text.
 */
#include "jetdb/values/value_convert.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "jetdb/engine_error.h"
#include "jetdb/text/text_codec.h"

namespace tessaly::jetdb {
namespace {

// Every spec is named "F" and only type, size, precision and scale vary; tests that depend on a
// field size or numeric scale pass it, and the rest leave them zero.
ColumnSpec column(ColumnType type, std::uint16_t size = 0, std::uint8_t precision = 0,
                  std::uint8_t scale = 0) {
    ColumnSpec c;
    c.name = "F";
    c.type = type;
    c.size = size;
    c.precision = precision;
    c.scale = scale;
    return c;
}

// Reads b as a little-endian two's-complement number of b.size() bytes and sign-extends it to 64
// bits. The loop runs from the last byte down, so the most significant byte ends up shifted
// farthest. Example: {0xFF, 0xFF} gives v = 0xFFFF, bits = 16, the top bit is set, so the upper 48
// bits are filled and the result is -1.
std::int64_t little_endian_signed(const std::vector<std::uint8_t>& b) {
    std::uint64_t v = 0;
    for (std::size_t i = b.size(); i-- > 0;)
        v = (v << 8) | b[i];
    const unsigned bits = 8 * b.size();
    // Only widths under 64 need extending; skipping the full 8-byte case also avoids a shift by
    // 64, which is undefined for a 64-bit value.
    if (bits < 64 && (v >> (bits - 1)) & 1) v |= ~std::uint64_t{0} << bits;
    return static_cast<std::int64_t>(v);
}

// memcpy copies the first eight stored bytes in host byte order, which avoids reading the vector's
// storage through a double pointer.
double as_double(const FieldValue& v) {
    double d;
    std::memcpy(&d, v.bytes.data(), sizeof d);
    return d;
}

float as_float(const FieldValue& v) {
    float f;
    std::memcpy(&f, v.bytes.data(), sizeof f);
    return f;
}

// std::nullopt in `expected` means the conversion must be refused.
struct IntegerCase {
    ColumnType type;
    const char* text;
    std::optional<std::int64_t> expected;
};

// The Long rows show that rounding is half to even on the exact decimal: "2.5" gives 2, "3.5"
// gives 4, but "2.5000001" gives 3. The range check comes after rounding. "2147483646.5" rounds to
// the even 2147483646 and fits, while "2147483647.5" rounds to 2147483648 and is refused.
// Separators, a leading $, exponents, "(5)" and "5-" are accepted as shown.
TEST(ConvertFieldText, IntegerTypesRoundHalfToEvenAndRefuseOutOfRange) {
    using T = ColumnType;
    const IntegerCase cases[] = {
        {T::Long, "123", 123},
        {T::Long, " -45 ", -45},
        {T::Long, "+7", 7},
        {T::Long, "2.5", 2},
        {T::Long, "3.5", 4},
        {T::Long, "-2.5", -2},
        {T::Long, "2.5000001", 3},
        {T::Long, "1e3", 1000},
        {T::Long, "1.5E+1", 15},
        {T::Long, "1,000,000", 1000000},
        {T::Long, "(5)", -5},
        {T::Long, "5-", -5},
        {T::Long, "$12", 12},
        {T::Long, "0000000042", 42},
        {T::Long, "-0", 0},
        {T::Long, "0000000000000000000007", 7},
        {T::Long, "999999999999999999", std::nullopt},
        {T::Long, "2147483647", 2147483647},
        {T::Long, "-2147483648", -2147483648LL},
        {T::Long, "2147483646.5", 2147483646},
        {T::Long, "2147483647.5", std::nullopt},
        {T::Long, "2147483648", std::nullopt},
        {T::Long, "-2147483649", std::nullopt},
        {T::Long, "1e100", std::nullopt},
        {T::Long, "1e-100", 0},
        {T::Long, "abc", std::nullopt},
        {T::Long, " ", std::nullopt},
        {T::Long, "1.2.3", std::nullopt},
        {T::Long, "&HFF", std::nullopt},
        {T::Long, "1e", std::nullopt},
        {T::Long, "--1", std::nullopt},
        {T::Long, "(-1)", std::nullopt},
        {T::Long, ",5", std::nullopt},
        {T::Long, "5 5", std::nullopt},
        {T::Long, "Infinity", std::nullopt},
        {T::Int, "32767", 32767},
        {T::Int, "-32768", -32768},
        {T::Int, "32768", std::nullopt},
        {T::Int, "65535", std::nullopt},
        {T::Byte, "255", 255},
        {T::Byte, "256", std::nullopt},
        {T::Byte, "-1", std::nullopt},
        {T::Byte, "-0", 0},
        {T::Byte, "-0.4", 0},
        {T::Byte, "0.5", 0},
        {T::Byte, "1.5", 2},
        {T::Byte, "255.5", std::nullopt},
    };
    for (const auto& c : cases) {
        const ColumnSpec col = column(c.type);
        // Rows with no expected value must throw. Every other row must give a non-null value
        // exactly as wide as fixed_width gives for its type.
        if (!c.expected) {
            EXPECT_THROW(convert_field_text(col, c.text), EngineError) << c.text;
            continue;
        }
        const FieldValue v = convert_field_text(col, c.text);
        ASSERT_FALSE(v.is_null) << c.text;
        ASSERT_EQ(v.bytes.size(), fixed_width(c.type)) << c.text;
        // Byte is read unsigned; through little_endian_signed the stored 255 would come back as
        // -1.
        const std::int64_t stored =
            c.type == ColumnType::Byte ? v.bytes[0] : little_endian_signed(v.bytes);
        EXPECT_EQ(stored, *c.expected) << c.text;
    }
}

// The words True/False and Yes/No are matched in any case and with surrounding spaces. Any number
// is taken as zero for false and non-zero for true: "-1" and "0.5" are true, "0.0" and "-0" are
// false. "On" and "T" are refused.
TEST(ConvertFieldText, BooleanTakesWordsAndNumbers) {
    struct Case {
        const char* text;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"True", true},        {"false", false},     {"YES", true},       {"no", false},
        {" Yes ", true},       {"1", true},          {"0", false},        {"-1", true},
        {"2", true},           {"0.0", false},       {"0.5", true},       {"-0", false},
        {"abc", std::nullopt}, {"On", std::nullopt}, {"T", std::nullopt},
    };
    for (const auto& c : cases) {
        const ColumnSpec col = column(ColumnType::Boolean);
        if (!c.expected) {
            EXPECT_THROW(convert_field_text(col, c.text), EngineError) << c.text;
            continue;
        }
        const FieldValue v = convert_field_text(col, c.text);
        // A boolean is stored as a single byte, 1 or 0.
        EXPECT_EQ(v.bytes,
                  std::vector<std::uint8_t>{*c.expected ? std::uint8_t{1} : std::uint8_t{0}})
            << c.text;
    }
}

// Currency is stored as a signed 64-bit count of ten-thousandths: "1234.5678" gives 12345678 and
// "12.3" gives 123000. At the fourth decimal, ties go to even: "0.00015" is 1.5 units and gives 2,
// "0.00025" is 2.5 units and also gives 2, and "0.000250001" gives 3. The limits are exactly the
// int64 range, so one unit past either end is refused, as is "-999999999999999999", whose count of
// ten-thousandths cannot fit.
TEST(ConvertFieldText, CurrencyKeepsFourDecimalsRoundingHalfToEven) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"1.5000", 15000},
        {"0.0000", 0},
        {"1234.5678", 12345678},
        {"12.3", 123000},
        {"-0.0000", 0},
        {"7", 70000},
        {"-999999999999999999", std::nullopt},
        {"-1.5000", -15000},
        {"0.00005", 0},
        {"0.00015", 2},
        {"0.00025", 2},
        {"0.000250001", 3},
        {"-0.00015", -2},
        {"1e3", 10000000},
        {"$1,234.50", 12345000},
        {"922337203685477.5807", kMax},
        {"-922337203685477.5808", kMin},
        {"922337203685477.5808", std::nullopt},
        {"-922337203685477.5809", std::nullopt},
        {"12 dollars", std::nullopt},
    };
    for (const auto& c : cases) {
        const ColumnSpec col = column(ColumnType::Currency);
        if (!c.expected) {
            EXPECT_THROW(convert_field_text(col, c.text), EngineError) << c.text;
            continue;
        }
        const FieldValue v = convert_field_text(col, c.text);
        ASSERT_EQ(v.bytes.size(), 8u);
        EXPECT_EQ(little_endian_signed(v.bytes), *c.expected) << c.text;
    }
}

// Each double must be the nearest value to the decimal text. "%f" of 1e300 prints every integer
// digit of that double, so parsing it back must give exactly 1e300, and likewise for DBL_MAX.
// Underflow such as "1e-400" becomes 0, while overflow ("1e309") and NaN are refused. For singles,
// "3.4028234e38" rounds to FLT_MAX and "3.5e38" is beyond float range.
TEST(ConvertFieldText, FloatingPointGivesTheNearestValue) {
    // DBL_MAX printed with "%f" takes 309 integer digits plus ".000000", 316 characters in all, so
    // 400 leaves room for the terminator.
    char huge[400];
    std::snprintf(huge, sizeof huge, "%f", 1e300);  // every digit of the double
    char largest[400];
    std::snprintf(largest, sizeof largest, "%f", DBL_MAX);
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const Case doubles[] = {
        {"0.333333333333333", 0.333333333333333},
        {"-2.5", -2.5},
        {"1.5E+3", 1500.0},
        {" 12345678 ", 12345678.0},
        {"0.1", 0.1},
        {huge, 1e300},
        {largest, DBL_MAX},
        {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"1e-400", 0.0},
        {"1e309", std::nullopt},
        {"NaN", std::nullopt},
        {"1.0.0", std::nullopt},
    };
    for (const auto& c : doubles) {
        const ColumnSpec col = column(ColumnType::Double);
        if (!c.expected) {
            EXPECT_THROW(convert_field_text(col, c.text), EngineError) << c.text;
            continue;
        }
        EXPECT_EQ(as_double(convert_field_text(col, c.text)), *c.expected) << c.text;
    }

    struct FloatCase {
        const char* text;
        std::optional<float> expected;
    };
    const FloatCase singles[] = {
        {"123.456", 123.456f},    {"250000", 250000.0f}, {"12345678", 12345678.0f},
        {"0.001", 0.001f},        {"-2.5", -2.5f},       {"3.4028234e38", FLT_MAX},
        {"3.5e38", std::nullopt},
    };
    for (const auto& c : singles) {
        const ColumnSpec col = column(ColumnType::Single);
        if (!c.expected) {
            EXPECT_THROW(convert_field_text(col, c.text), EngineError) << c.text;
            continue;
        }
        const FieldValue v = convert_field_text(col, c.text);
        ASSERT_EQ(v.bytes.size(), 4u);
        EXPECT_EQ(as_float(v), *c.expected) << c.text;
    }
}

// A date is stored as a double count of days from 12/30/1899, which is day 0, plus the time as a
// fraction of a day: 6 PM on 01/01/2000 is 36526 + 18/24 = 36526.75. Before day 0 the fraction
// moves away from zero, so 6 AM on 12/29/1899 is -1.25, not -0.75. Two-digit years split at 30:
// "1/1/30" is 1930 (day 10959) and "1/1/29" is 2029 (day 47119). Years from 100 to 9999 are
// accepted.
TEST(ConvertFieldText, DatesParseRenderedAndIsoForms) {
    // Built as total seconds divided by 86400, so the expectation is that single rounding of 36526
    // days and 37 seconds.
    const double kTime37s = (36526.0 * 86400 + 37) / 86400;
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"01/01/2000 ", 36526.0},
        {"01/01/2000 06:00:00 PM", 36526.75},
        {"01/01/2000 12:00:00 PM", 36526.5},
        {"01/01/2000 12:00:37 AM", kTime37s},
        {"06:00:00 AM", 0.25},
        {"12:00:00 AM", 0.0},
        {"12:00:00 pm", 0.5},
        {"6 PM", 0.75},
        {"18:30", (18 * 60 + 30) / 1440.0},
        {"1/31/2000", 36556.0},
        {"1-31-2000", 36556.0},
        {"2000-01-31", 36556.0},
        {"2000/01/31", 36556.0},
        {"2000-01-31 18:00:00", 36556.75},
        {"2000-01-31T18:00:00", 36556.75},
        {"02/29/2000", 36585.0},
        {"12/30/1899", 0.0},
        {"12/29/1899 06:00:00 AM", -1.25},
        {"12/29/1899 06:00:00 PM", -1.75},
        {"01/01/0100", -657434.0},
        {"12/31/9999", 2958465.0},
        {"1/1/30", 10959.0},
        {"1/1/29", 47119.0},
        {"02/29/1900", std::nullopt},
        {"13/01/2000", std::nullopt},
        {"01/32/2000", std::nullopt},
        {"01/01/0099", std::nullopt},
        {"01/01/10000", std::nullopt},
        {"25:00", std::nullopt},
        {"13:00 PM", std::nullopt},
        {"10:60", std::nullopt},
        {"2000-01-31T", std::nullopt},
        {"01/31/2000T10:00", std::nullopt},
        {"2000-01-31 Z", std::nullopt},
        {"01/01/2000 06:00:00 XM", std::nullopt},
        {"01/01/200006:00", std::nullopt},
        {"2000-13-01", std::nullopt},
        {"36526", std::nullopt},
        {"January 1, 2000", std::nullopt},
        {"01/01", std::nullopt},
    };
    for (const auto& c : cases) {
        const ColumnSpec col = column(ColumnType::DateTime);
        if (!c.expected) {
            EXPECT_THROW(convert_field_text(col, c.text), EngineError) << c.text;
            continue;
        }
        EXPECT_EQ(as_double(convert_field_text(col, c.text)), *c.expected) << c.text;
    }
}

// The first three groups are stored byte-reversed and the last two as written: 6B29FC40 becomes 40
// FC 29 6B and CA47 becomes 47 CA. The accepted forms show that braces are optional, surrounding
// spaces are allowed and hex digits may be either case. A missing closing brace, missing hyphens,
// a non-hex digit, a short group or a trailing hyphen are refused.
TEST(ConvertFieldText, GuidStoresFirstThreeGroupsLittleEndian) {
    const std::vector<std::uint8_t> expected = {0x40, 0xFC, 0x29, 0x6B, 0x47, 0xCA, 0x67, 0x10,
                                                0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA};
    const ColumnSpec col = column(ColumnType::Guid);
    for (const char* text :
         {"{6B29FC40-CA47-1067-B31D-00DD010662DA}", "6b29fc40-ca47-1067-b31d-00dd010662da",
          " {6B29FC40-CA47-1067-B31D-00DD010662DA} "})
        EXPECT_EQ(convert_field_text(col, text).bytes, expected) << text;
    for (const char* text :
         {"{6B29FC40-CA47-1067-B31D-00DD010662DA", "6B29FC40CA471067B31D00DD010662DA",
          "{6B29FC40-CA47-1067-B31D-00DD010662DG}", "{6B29FC40-CA47-1067-B31D-00DD010662D}",
          "6B29FC40-CA47-1067-B31D-00DD010662DA-"})
        EXPECT_THROW(convert_field_text(col, text), EngineError) << text;
}

// A numeric value is stored in 17 bytes. Byte 0 is the sign (0x80 for negative), followed by four
// 32-bit magnitude words, most significant word first, each word little-endian. The magnitude is
// the value times 10^scale: 123.45 at scale 2 is 12345 = 0x3039, so 39 30 00 00 fills the last
// word. 2^32 sets the low byte of the third word, which is byte 9. Ties round to even ("0.005"
// gives 0, "0.015" gives 2), and "-0.001" rounds to zero with no sign bit. Precision 5 at scale 2
// allows at most 999.99, and "999.995" rounds up to 1000.00, which is one digit too many.
TEST(ConvertFieldText, NumericStoresSignAndScaledMagnitudeWords) {
    struct Case {
        std::uint8_t precision, scale;
        const char* text;
        std::optional<std::vector<std::uint8_t>> expected;
    };
    using B = std::vector<std::uint8_t>;
    const Case cases[] = {
        {18, 2, "123.45", B{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x39, 0x30, 0, 0}},
        {18, 2, "0000000000000123.45", B{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x39, 0x30, 0, 0}},
        {18, 2, "-1", B{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x64, 0, 0, 0}},
        {18, 2, "0.005", B(17, 0)},
        {18, 2, "0.015", B{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}},
        {18, 2, "-0.001", B(17, 0)},
        {18, 0, "4294967296", B{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {28, 0, "9999999999999999999999999999",
         B{0, 0, 0, 0, 0, 0x5E, 0xCE, 0x4F, 0x20, 0x61, 0x02, 0x25, 0x3E, 0xFF, 0xFF, 0xFF, 0x0F}},
        {5, 2, "999.99", B{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x9F, 0x86, 0x01, 0}},
        {5, 2, "1000", std::nullopt},
        {5, 2, "999.995", std::nullopt},
        {28, 0, "99999999999999999999999999999", std::nullopt},
        {18, 2, "x", std::nullopt},
    };
    for (const auto& c : cases) {
        // 17 is the byte width of the numeric form checked above.
        const ColumnSpec col = column(ColumnType::Numeric, 17, c.precision, c.scale);
        if (!c.expected) {
            EXPECT_THROW(convert_field_text(col, c.text), EngineError) << c.text;
            continue;
        }
        EXPECT_EQ(convert_field_text(col, c.text).bytes, *c.expected) << c.text;
    }
}

// The Text size counts bytes of UTF-16, so 10 allows five UTF-16 units. "abcd" plus one
// supplementary character is 4 + 2 = 6 units and is refused, and malformed UTF-8 is refused before
// any length check. A size of 510 allows exactly 255 characters. The Memo case takes 100000
// characters with no size given.
TEST(ConvertFieldText, TextHonoursTheFieldSizeInCharacters) {
    const ColumnSpec text5 = column(ColumnType::Text, 10);
    EXPECT_EQ(convert_field_text(text5, "hello").text, u"hello");
    EXPECT_EQ(convert_field_text(text5, "h\xC3\xA9llo").text, u"h\u00E9llo");
    EXPECT_EQ(convert_field_text(text5, "  ").text, u"  ");
    EXPECT_THROW(convert_field_text(text5, "hello!"), EngineError);
    EXPECT_THROW(convert_field_text(text5, "abcd\xF0\x9F\x98\x80"), EngineError);  // 6 units
    EXPECT_THROW(convert_field_text(text5, "\xC3"), EngineError);

    const ColumnSpec text255 = column(ColumnType::Text, 510);
    EXPECT_NO_THROW(convert_field_text(text255, std::string(255, 'x')));
    EXPECT_THROW(convert_field_text(text255, std::string(256, 'x')), EngineError);

    const std::string big(100000, 'm');
    EXPECT_EQ(convert_field_text(column(ColumnType::Memo), big).text.size(), big.size());
}

// OLE and Binary columns store the text's UTF-16LE bytes. With a Binary size of 4, "ab" (4 bytes)
// fits but "abc" (6 bytes) does not.
TEST(ConvertFieldText, BinaryAndOleStoreTheTextsUtf16Bytes) {
    const std::vector<std::uint8_t> ole_data = {'O', 0, 'L', 0, 'E', 0, ' ', 0,
                                                'D', 0, 'A', 0, 'T', 0, 'A', 0};
    EXPECT_EQ(convert_field_text(column(ColumnType::Ole), "OLE DATA").bytes, ole_data);
    const ColumnSpec bin4 = column(ColumnType::Binary, 4);
    EXPECT_EQ(convert_field_text(bin4, "ab").bytes, (std::vector<std::uint8_t>{'a', 0, 'b', 0}));
    EXPECT_THROW(convert_field_text(bin4, "abc"), EngineError);
}

// Passing size 10, precision 18 and scale 2 gives every type a usable spec. Only Text and Memo
// turn "" into a non-null zero-length value; every other listed type gives null. In all cases both
// bytes and text stay empty.
TEST(ConvertFieldText, EmptyTextIsZeroLengthForTextsAndNullForEveryOtherType) {
    using T = ColumnType;
    for (T type : {T::Boolean, T::Byte, T::Int, T::Long, T::Currency, T::Single, T::Double,
                   T::DateTime, T::Binary, T::Text, T::Ole, T::Memo, T::Guid, T::Numeric}) {
        const FieldValue v = convert_field_text(column(type, 10, 18, 2), "");
        EXPECT_EQ(v.is_null, type != T::Text && type != T::Memo) << column_type_name(type);
        EXPECT_TRUE(v.bytes.empty());
        EXPECT_TRUE(v.text.empty());
    }
}

// convert_field_bytes copies raw bytes unchanged. In these rows Double, DateTime, Single and Guid
// need their exact width, Binary needs at most its size (empty is allowed), and OLE takes 70000
// bytes with no size. Long and Text are refused even at a fitting length.
TEST(ConvertFieldBytes, TakesStoredBytesOfTheRightKindAndLengthAsTheyAre) {
    using T = ColumnType;
    // The length is given explicitly because the literal contains zero bytes. Read little-endian,
    // the bytes are a NaN double, which is kept here even though the text path refuses "NaN".
    const std::string nan_double("\x01\0\0\0\0\0\xF8\x7F", 8);
    struct Case {
        T type;
        std::uint16_t size;
        std::string bytes;
        bool taken;
    };
    const Case cases[] = {
        {T::Double, 8, nan_double, true},
        {T::DateTime, 8, nan_double, true},
        {T::Double, 8, "1234", false},
        {T::Single, 4, "1234", true},
        {T::Guid, 16, std::string(16, 'g'), true},
        {T::Guid, 16, "short", false},
        {T::Binary, 4, "abcd", true},
        {T::Binary, 4, "abcde", false},
        {T::Binary, 4, "", true},
        {T::Ole, 0, std::string(70000, 'o'), true},
        {T::Long, 4, "1234", false},
        {T::Text, 20, "ab", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(column_type_name(c.type));
        if (!c.taken) {
            EXPECT_THROW(convert_field_bytes(column(c.type, c.size), c.bytes), EngineError);
            continue;
        }
        const FieldValue v = convert_field_bytes(column(c.type, c.size), c.bytes);
        EXPECT_FALSE(v.is_null);
        EXPECT_EQ(std::string(v.bytes.begin(), v.bytes.end()), c.bytes);
    }
}

// A value in its stored form gives the value its text gives, for a column
// of the same type; the same refusals; other types are left to the text.
TEST(ConvertFieldStored, GivesWhatTheTextGivesForTheSameType) {
    using T = ColumnType;
    // The rows list stored forms and the text that must give the same value. Currency 98 3A 00 ...
    // is 15000 ten-thousandths, which is 1.5; the Memo bytes 3D D8 00 DE are a surrogate pair in
    // UTF-16LE.
    struct Case {
        T type;
        std::uint16_t size;
        std::string stored;
        const char* text;  // nullptr: refused, as the text is
    };
    const Case cases[] = {
        {T::Byte, 1, "\xFF", "255"},
        {T::Int, 2, "\xFF\xFF", "-1"},
        {T::Long, 4, std::string("\0\0\0\x80", 4), "-2147483648"},
        {T::Currency, 8, std::string("\x98\x3A\0\0\0\0\0\0", 8), "1.5"},
        {T::Currency, 8, std::string("\0\0\0\0\0\0\0\x80", 8), "-922337203685477.5808"},
        {T::Text, 10, std::string("h\0\xE9\0", 4), "h\xC3\xA9"},
        {T::Text, 10, "", ""},  // zero-length, not null
        {T::Text, 10, std::string("a\0b\0c\0", 6), "abc"},
        {T::Text, 4, std::string("a\0b\0c\0", 6), nullptr},  // longer than the field
        {T::Memo, 0, std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"},
        {T::Memo, 0, std::string(200000, 'm'), nullptr},
        {T::Long, 4, "123", nullptr},  // not the type's width
        {T::Memo, 0, "odd", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(column_type_name(c.type)) + " " + std::to_string(c.stored.size()));
        const ColumnSpec spec = column(c.type, c.size);
        FieldValue out;
        // The 200000-byte memo has no text to compare with, so only its length is checked: 100000
        // two-byte units.
        if (c.type == T::Memo && c.stored.size() == 200000) {
            // A long memo: its units, whatever they are.
            ASSERT_TRUE(convert_field_stored(spec, c.type, c.stored, out));
            EXPECT_EQ(out.text.size(), 100000u);
            continue;
        }
        if (!c.text) {
            EXPECT_THROW(convert_field_stored(spec, c.type, c.stored, out), EngineError);
            // After a refusal, out reads as null.
            EXPECT_TRUE(out.is_null);
            continue;
        }
        ASSERT_TRUE(convert_field_stored(spec, c.type, c.stored, out));
        // The expected value comes from the text path, so the two paths must agree on null, bytes
        // and text.
        const FieldValue expected = convert_field_text(spec, c.text);
        EXPECT_EQ(out.is_null, expected.is_null);
        EXPECT_EQ(out.bytes, expected.bytes);
        EXPECT_EQ(out.text, expected.text);
    }
    // Another column type, or a type without a stored form: not taken, the
    // value left as it was.
    FieldValue kept;
    kept.is_null = false;
    kept.bytes = {7};
    // Returns false and leaves the value untouched when the stored type differs from the column
    // type (Long or Memo against Double or Text). Double is not taken even with a matching type
    // and eight bytes.
    EXPECT_FALSE(convert_field_stored(column(T::Double), T::Long, "1234", kept));
    EXPECT_FALSE(convert_field_stored(column(T::Text, 10), T::Memo, "a\0", kept));
    EXPECT_FALSE(convert_field_stored(column(T::Double), T::Double, "12345678", kept));
    EXPECT_FALSE(kept.is_null);
    EXPECT_EQ(kept.bytes, std::vector<std::uint8_t>{7});
}

// Compressed text of one-byte characters gives the value its text gives,
// and keeps its stored bytes exactly when the encoder would write them.
TEST(ConvertFieldCompressedText, GivesTheTextAndKeepsOnlyWhatTheEncoderWrites) {
    using T = ColumnType;
    // The stored form is the FF FE marker followed by one byte per character. The bytes are kept
    // only when encode_jet4_text would write them exactly. "ab" and "\xE9" are too short to be
    // written compressed, and a memo of 4094 characters fills the compressed limit while 4095 goes
    // over it.
    struct Case {
        T type;
        std::uint16_t size;
        std::string text;  // one byte per character
        bool kept;         // the stored bytes kept
    };
    const Case cases[] = {
        {T::Text, 20, "abc", true},
        {T::Text, 20, "ab", false},  // stored plain: two characters
        {T::Text, 20, "\xE9", false},
        {T::Text, 20, "caf\xE9\xFF\x01", true},
        {T::Text, 6, "abc", true},  // exactly the field size (3 characters)
        {T::Memo, 0, std::string(4094, 'm'), true},
        {T::Memo, 0, std::string(4095, 'm'), false},  // stored plain: too long to compress
        {T::Memo, 0, std::string(70000, 'm'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(column_type_name(c.type)) + " " + std::to_string(c.text.size()));
        const ColumnSpec spec = column(c.type, c.size);
        const std::string stored = "\xFF\xFE" + c.text;
        FieldValue out;
        // Pre-filled so the test shows the conversion replaces earlier text rather than appending
        // to it.
        out.text = u"stale";
        ASSERT_TRUE(convert_field_compressed_text(spec, c.type, stored, out));
        std::u16string expected;
        for (unsigned char ch : c.text)
            expected.push_back(ch);
        EXPECT_FALSE(out.is_null);
        EXPECT_TRUE(out.text == expected);
        EXPECT_EQ(!out.bytes.empty(), c.kept);
        if (!out.bytes.empty()) {
            EXPECT_TRUE(out.bytes == std::vector<std::uint8_t>(stored.begin(), stored.end()));
            // Kept bytes must match both the input and a fresh encoding of the decoded text.
            EXPECT_TRUE(out.bytes == encode_jet4_text(out.text, true));
        } else {
            EXPECT_FALSE(encode_jet4_text(out.text, true) ==
                         std::vector<std::uint8_t>(stored.begin(), stored.end()));
        }
    }
    // Refused: longer than the field, not that form (no marker, nothing
    // after it, a mode switch); left as it was: another type.
    FieldValue out;
    // A Text size of 4 allows two characters, so three are refused, and out is left null.
    EXPECT_THROW(convert_field_compressed_text(column(T::Text, 4), T::Text,
                                               "\xFF\xFE"
                                               "abc",
                                               out),
                 EngineError);
    EXPECT_TRUE(out.is_null);
    std::string long_with_switch = "\xFF\xFE" + std::string(40, 'a');
    // Index 9 is the eighth character after the two-byte marker, and a zero byte there is a mode
    // switch, which this form refuses.
    long_with_switch[9] = '\0';  // among the first sixteen characters
    for (const std::string& bad : {std::string("abc"), std::string("\xFF\xFE"),
                                   std::string("\xFF\xFE"
                                               "a\0\x41\x30\0",
                                               7),
                                   long_with_switch}) {
        EXPECT_THROW(convert_field_compressed_text(column(T::Memo), T::Memo, bad, out),
                     EngineError);
        // Every refusal leaves out null with empty text and bytes.
        EXPECT_TRUE(out.is_null && out.text.empty() && out.bytes.empty());
    }
    FieldValue kept;
    kept.is_null = false;
    kept.text = u"kept";
    // Returns false for a stored type that differs from the column's, and for a Long column; the
    // text "kept" is untouched in both cases.
    EXPECT_FALSE(convert_field_compressed_text(column(T::Memo), T::Text,
                                               "\xFF\xFE"
                                               "abc",
                                               kept));
    EXPECT_FALSE(convert_field_compressed_text(column(T::Long), T::Long,
                                               "\xFF\xFE"
                                               "abc",
                                               kept));
    EXPECT_TRUE(kept.text == u"kept");
}

// The error message must contain the field name, the type's display name "Long Integer", the
// rejected input and the reason.
TEST(ConvertFieldText, ErrorsNameTheFieldTypeAndReason) {
    ColumnSpec col = column(ColumnType::Long);
    col.name = "Quantity";
    try {
        convert_field_text(col, "twelve");
        FAIL() << "no error";
    } catch (const EngineError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("Quantity"), std::string::npos) << message;
        EXPECT_NE(message.find("Long Integer"), std::string::npos) << message;
        EXPECT_NE(message.find("twelve"), std::string::npos) << message;
        EXPECT_NE(message.find("not a number"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace tessaly::jetdb
