// Value texts: the formatting rules and rendering from a page.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reader/value_render.h"
#include "support/jet_page_builder.h"

namespace tessaly::reader {
namespace {

// Each case gives a value, whether it is formatted as a single-precision float, and the exact text
// expected. The single cases use float literals, so the digits checked are those a float keeps:
// 12345678.0f is still exact and prints all eight digits. The double 1/3 is cut to 15 significant
// digits. Zero of either sign prints "0", and NaN and both infinities print an empty text.
TEST(FormatFloat, KeepsSignificantDigitsForBothSigns) {
    struct Case {
        double x;
        bool single;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {123.456f, true, "123.456"},
        {-123.456f, true, "-123.456"},  // negative values keep their digits too
        {0.001f, true, "0.001"},
        {250000.0f, true, "250000"},
        {12345678.0f, true, "12345678"},
        {-2.5f, true, "-2.5"},
        {0.5f, true, "0.5"},
        {0.0, true, "0"},
        {1.0 / 3.0, false, "0.333333333333333"},
        {-1.0 / 3.0, false, "-0.333333333333333"},
        {0.1, false, "0.1"},
        {1234.5678, false, "1234.5678"},
        {1e20, false, "100000000000000000000"},
        {-0.0, false, "0"},
        {nan, false, ""},
        {inf, true, ""},
        {-inf, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_float(c.x, c.single), c.text) << c.x;
}

// Money is a signed 64-bit count of ten-thousandths, printed with exactly four decimals, so 15000
// is 1.5000 and 1 is 0.0001. The minimum has a magnitude of 2^63, which does not fit in int64, and
// it must still be printed in full as 922337203685477.5808.
TEST(FormatMoney, RendersEverySigned64BitValue) {
    struct Case {
        std::int64_t v;
        const char* text;
    };
    const Case cases[] = {
        {15000, "1.5000"},
        {0, "0.0000"},
        {12345678, "1234.5678"},
        {-15000, "-1.5000"},
        {1, "0.0001"},
        {-1, "-0.0001"},
        {std::numeric_limits<std::int64_t>::max(), "922337203685477.5807"},
        {std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"},
        {std::int64_t{1} << 56, "7205759403792.7936"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_money(c.v), c.text) << c.v;
}

// The magnitude is an unsigned 128-bit value and the sign comes separately. The integer part is
// zero-padded until integer and fraction digits together reach the precision: 12345 at precision
// 18, scale 2 gets 16 integer digits, giving "0000000000000123.45". A zero magnitude prints
// without its sign. With scale equal to precision no integer digit is left, so 5 at 3,3 gives
// ".005".
TEST(FormatNumeric, UsesSignAndFullMagnitude) {
    struct Case {
        bool negative;
        unsigned __int128 magnitude;
        int precision, scale;
        const char* text;
    };
    // 2^96 - 1 is 79228162514264337593543950335, which has 29 digits against the precision of 28
    // used with it, so these cases also check that an overlong magnitude is never cut.
    const unsigned __int128 big = (static_cast<unsigned __int128>(1) << 96) - 1;
    const Case cases[] = {
        {false, 12345, 5, 2, "123.45"},
        {false, 12345, 18, 2, "0000000000000123.45"},
        {false, 12345, 18, 0, "12345"},
        {true, 12345, 5, 2, "-123.45"},
        {true, 0, 5, 2, "000.00"},
        {false, 5, 3, 3, ".005"},
        {false, 123456, 3, 2, "1234.56"},  // more digits than the precision: none lost
        {false, big, 28, 0, "79228162514264337593543950335"},
        {true, big, 28, 10, "-7922816251426433759.3543950335"},
        {false, 7, 200, 255, nullptr},  // damaged precision and scale: bounded
    };
    // For the nullptr case, with a precision of 200 and a scale of 255, only an upper bound of 42
    // characters on the length is required.
    for (const Case& c : cases) {
        const std::string text = format_numeric(c.negative, c.magnitude, c.precision, c.scale);
        if (c.text)
            EXPECT_EQ(text, c.text);
        else
            EXPECT_LE(text.size(), 42u);
    }
}

// Day 0 is 30 December 1899 (the %F case in the next test shows it), so 36526 is 01/01/2000, and
// the fraction is the time of day rounded to the nearest second. A midnight time leaves the date
// and a trailing blank; day 0 leaves only the time. For negative values the time comes from the
// fraction's magnitude, so -1.25 is 12/29/1899 at 06:00 AM. Rounding 2958465.999999999 would reach
// year 10000, yet it still shows 23:59:59. Years outside 100 to 9999, NaN and huge values give an
// empty text.
TEST(FormatDateTime, CoversYears100To9999AndRoundsToTheSecond) {
    struct Case {
        double days;
        const char* text;
    };
    const Case cases[] = {
        {36526, "01/01/2000 "},
        {36526.5, "01/01/2000 12:00:00 PM"},
        {36526.75, "01/01/2000 06:00:00 PM"},
        {36526.25 + 1.0 / 86400, "01/01/2000 06:00:01 AM"},
        {36526 + 59.6 / 86400, "01/01/2000 12:01:00 AM"},  // rounded, not cut
        {36526 + 0.4 / 86400, "01/01/2000 "},              // rounds to midnight
        {36526 + (86400 - 0.4) / 86400, "01/02/2000 "},    // rounds into the next day
        {20000, "10/03/1954 "},                            // before 1970
        {50000.5, "11/21/2036 12:00:00 PM"},
        {100000, "10/14/2173 "},  // after 2038
        {0, "12:00:00 AM"},
        {0.5, "12:00:00 PM"},
        {0.25, "06:00:00 AM"},
        {-0.5, "12:00:00 PM"},
        {1, "12/31/1899 "},
        {-1.25, "12/29/1899 06:00:00 AM"},
        {-657434, "01/01/0100 "},
        {2958465.99999, "12/31/9999 11:59:59 PM"},
        {2958465.999999999, "12/31/9999 11:59:59 PM"},
        {-657435, ""},
        {2958466, ""},
        {std::nan(""), ""},
        {1e300, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_datetime(c.days), c.text) << c.days;
}

// The same rounded date is handed to a strftime format, so every field strftime reads must be
// filled: the weekday for %a and %A, the day of year for %j (060 for 29 February 2000), the week
// for %U, and the 12-hour fields. 36891.75 is 31 December 2000, day 366 of a leap year. Year 100
// and dates before 1970 follow the proleptic Gregorian calendar. An empty format gives an empty
// text.
TEST(FormatDateTimeAs, FillsEveryFieldStrftimeReadsWithTheReadersRounding) {
    struct Case {
        double days;
        const char* format;
        const char* text;
    };
    const Case cases[] = {
        {36526.5, "%Y-%m-%d %H:%M:%S %a %j", "2000-01-01 12:00:00 Sat 001"},
        {36585.25, "%d.%m.%Y %I:%M %p %A %j", "29.02.2000 06:00 AM Tuesday 060"},
        {36891.75, "%j %U %b", "366 53 Dec"},  // 2000-12-31, leap year
        {36526 + (86400 - 0.4) / 86400, "%F %T",
         "2000-01-02 00:00:00"},  // rounds into the next day
        {0, "%F %T %a", "1899-12-30 00:00:00 Sat"},
        {-1.25, "%F %T %a", "1899-12-29 06:00:00 Fri"},
        {20000, "%F %a", "1954-10-03 Sun"},
        {-657434, "%d/%m %a", "01/01 Fri"},  // 0100-01-01, proleptic Gregorian
        {2958465.999999999, "%F %T %a", "9999-12-31 23:59:59 Fri"},
        {-657435, "%F", ""},
        {std::nan(""), "%F", ""},
        {36526, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_datetime_as(c.days, c.format), c.text) << c.days << " " << c.format;
    // A text longer than the first buffer.
    EXPECT_EQ(format_datetime_as(36526, std::string(300, 'x') + "%Y"),
              std::string(300, 'x') + "2000");
}

// Values placed in a data page and rendered through the page, as rows are.
class PageValues : public ::testing::Test {
  protected:
    // Page 1 gets values at fixed offsets that the tests below read: four 0xFF bytes at 100, and
    // 15000 (0x3A98) as a little-endian 64-bit value at 200. Two texts behind the 0xFF 0xFE marker
    // sit at 300 and 320, and 0x1234 occupies the last two bytes of the page at 4094.
    void SetUp() override {
        test::JetFileBuilder b(true);
        b.put_bytes(1, 100, {0xFF, 0xFF, 0xFF, 0xFF});
        b.put_bytes(1, 200, {0x98, 0x3A, 0, 0, 0, 0, 0, 0});
        b.put_bytes(1, 300, {0xFF, 0xFE, 'H', 'i'});
        // After the marker, each zero byte switches between one-byte and two-byte characters: this
        // reads 'H', then the pair 3A 04 as U+043A, then 'i' after switching back.
        b.put_bytes(1, 320, {0xFF, 0xFE, 'H', 0, 0x3A, 0x04, 0, 'i'});  // "H", U+043A, "i"
        // At 4094 a two-byte read ends exactly at the page end, while a longer read, or one from
        // 4095, runs past it.
        b.put_bytes(1, 4094, {0x34, 0x12});
        file = jet_open_bytes(b.bytes(), state);
        // A fatal failure in SetUp keeps the test body from running, so file is never dereferenced
        // when the open fails.
        ASSERT_TRUE(file);
        // render_value and read_value take only a position, which is read within the page loaded
        // here.
        load_page(*file, 1);
    }
    std::string render(format::ColumnType type, std::int64_t position, std::int64_t length) {
        // The output starts as "stale" so that each empty expectation proves render_value clears
        // the text when it refuses a position.
        std::string out = "stale";
        render_value(type, *file, position, length, out);
        return out;
    }
    ReadContext state;
    std::shared_ptr<JetFile> file;
};

TEST_F(PageValues, RendersEachTypeAndNothingOutsideThePage) {
    EXPECT_EQ(render(format::ColumnType::Byte, 100, 1), "255");
    EXPECT_EQ(render(format::ColumnType::Int, 100, 2), "-1");  // signed, as stored
    EXPECT_EQ(render(format::ColumnType::Long, 100, 4), "-1");
    EXPECT_EQ(render(format::ColumnType::Currency, 200, 8), "1.5000");
    EXPECT_EQ(render(format::ColumnType::Text, 300, 4), "Hi");
    EXPECT_EQ(render(format::ColumnType::Text, 300, 0), "");
    // 0x34 0x12 read little-endian is 0x1234, which is 4660.
    EXPECT_EQ(render(format::ColumnType::Int, 4094, 2), "4660");
    // Positions and lengths from damaged rows.
    EXPECT_EQ(render(format::ColumnType::Int, 4095, 2), "");
    // Four bytes from 4094 would end two bytes past the page.
    EXPECT_EQ(render(format::ColumnType::Long, 4094, 4), "");
    EXPECT_EQ(render(format::ColumnType::Currency, -8, 8), "");
    // 4000 plus 200 ends beyond the 4096-byte page.
    EXPECT_EQ(render(format::ColumnType::Text, 4000, 200), "");
    EXPECT_EQ(render(format::ColumnType::Text, -2, 4), "");
    EXPECT_EQ(render(format::ColumnType::Memo, 4090, 20), "");
    std::string out;
    // A numeric value takes 17 bytes, one sign byte and four 32-bit words, so one starting at 4080
    // would end at 4097, one byte past the page.
    render_numeric(*file, 4080, 18, 2, out);
    EXPECT_EQ(out, "");
}

// A slot as "null", "text:<data>" or "bytes:<hex>".
std::string describe(const ColumnValue& v) {
    // A null slot prints "null" whatever its data holds, which lets the tests tell null apart from
    // an empty text.
    if (v.null) return "null";
    if (!v.is_bytes()) return "text:" + v.data;
    std::string hex;
    // Each byte becomes two lowercase hex digits, high nibble first, so 0xFF 0xFE gives "fffe".
    for (unsigned char c : v.data) {
        static constexpr char kHex[] = "0123456789abcdef";
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return "bytes:" + hex;
}

// Each case reads a raw type code with a position, length and null flag. It checks the slot kind
// and, when given, the text that value_text shows. Type 1 reads no bytes: the null flag itself
// becomes the value, true giving "0" and false "1". A read that leaves the page becomes null
// rather than partial data, while a zero length gives an empty slot that is not null.
TEST_F(PageValues, SlotsKeepNullApartFromEmptyAndCarryBytesExactly) {
    struct Case {
        int type;
        std::int64_t position, length;
        bool is_null;
        const char* slot;
        const char* text;
    };
    const Case cases[] = {
        {1, 0, 0, false, "text:1", "1"},  // boolean: the mask bit is the value
        {1, 0, 0, true, "text:0", "0"},
        {4, 100, 4, true, "null", ""},
        {4, 100, 4, false, "text:-1", "-1"},
        {4, 4094, 4, false, "null", ""},   // outside the page
        {10, 300, 0, false, "text:", ""},  // zero-length text
        {10, 300, 4, true, "null", ""},
        {10, 300, 4, false, "text:Hi", "Hi"},
        {9, 100, 4, false, "bytes:ffffffff", "(binary, 4 bytes)"},
        {9, 100, 0, false, "bytes:", ""},
        {7, 200, 8, false, "bytes:983a000000000000", nullptr},  // a denormal double
        {7, 4090, 8, false, "null", ""},
        {6, 100, 4, false, "bytes:ffffffff", ""},  // NaN keeps its bits
        {15, 200, 16, false, "bytes:983a0000000000000000000000000000", ""},
        {0x11, 100, 4, false, "null", ""},  // a type without a rule
    };
    for (const Case& c : cases) {
        ColumnDef column;
        column.type = static_cast<format::ColumnType>(c.type);
        ColumnValue v;
        // Preloading "stale" makes any data that read_value leaves behind visible in describe.
        v.data = "stale";
        read_value(column, *file, c.position, c.length, c.is_null, v);
        EXPECT_EQ(describe(v), c.slot) << c.type << "@" << c.position;
        if (c.text) {
            EXPECT_EQ(value_text(v), c.text) << c.type << "@" << c.position;
        }
        // The stored form is null, empty and partial alike, and stands for
        // the same text.
        ColumnValue stored;
        stored.data = "stale";
        // The stored form may hold other bytes than the default form, so only null, emptiness and
        // the rendered text are compared between them.
        read_value(column, *file, c.position, c.length, c.is_null, stored, ValueForm::Stored);
        EXPECT_EQ(stored.null, v.null) << c.type << "@" << c.position;
        EXPECT_EQ(stored.empty(), v.empty()) << c.type << "@" << c.position;
        EXPECT_EQ(value_text(stored), value_text(v)) << c.type << "@" << c.position;
    }
}

TEST_F(PageValues, StoredFormCarriesTheStoredBytesCompressedTextOrUtf16) {
    auto stored = [&](format::ColumnType type, std::int64_t position, std::int64_t length) {
        ColumnDef column;
        column.type = type;
        ColumnValue v;
        read_value(column, *file, position, length, false, v, ValueForm::Stored);
        return v;
    };
    // The stored currency keeps its eight little-endian bytes, and value_text still derives 1.5000
    // from them.
    const ColumnValue money = stored(format::ColumnType::Currency, 200, 8);
    EXPECT_TRUE(money.stored);
    EXPECT_EQ(money.data, std::string("\x98\x3A\0\0\0\0\0\0", 8));
    EXPECT_EQ(value_text(money), "1.5000");
    // Compressed text of one-byte characters comes as it is stored; any
    // other text as UTF-16LE.
    const ColumnValue text = stored(format::ColumnType::Text, 300, 4);
    EXPECT_TRUE(text.stored);
    EXPECT_TRUE(text.compressed);
    EXPECT_EQ(text.data, "\xFF\xFEHi");
    EXPECT_EQ(value_text(text), "Hi");
    // The text at 320 switches to two-byte characters, so its stored form is the decoded UTF-16LE,
    // six bytes for three characters, with compressed false. value_text turns U+043A into the
    // UTF-8 pair D0 BA.
    const ColumnValue mixed = stored(format::ColumnType::Text, 320, 8);
    EXPECT_TRUE(mixed.stored);
    EXPECT_FALSE(mixed.compressed);
    EXPECT_EQ(mixed.data, std::string("H\0\x3A\x04i\0", 6));
    EXPECT_EQ(value_text(mixed), "H\xD0\xBAi");
    EXPECT_FALSE(stored(format::ColumnType::Text, 300, 2).compressed);  // the marker alone
    EXPECT_EQ(stored(format::ColumnType::Int, 4094, 2).data, "\x34\x12");
    // Types without a stored form, and null values, are as in the text form.
    EXPECT_FALSE(stored(format::ColumnType::Double, 200, 8).stored);
    EXPECT_FALSE(stored(format::ColumnType::Long, 4094, 4).stored);  // outside: null

    // Jet 3 text is in the database's code page: it comes as text.
    test::JetFileBuilder jet3(false);
    jet3.put_bytes(1, 300, {'H', 'i'});
    ReadContext context3;
    auto file3 = jet_open_bytes(jet3.bytes(), context3);
    ASSERT_TRUE(file3);
    load_page(*file3, 1);
    ColumnDef column;
    column.type = format::ColumnType::Text;
    ColumnValue v;
    read_value(column, *file3, 300, 2, false, v, ValueForm::Stored);
    // Jet 3 text has no stored form, so the slot holds the plain text with stored false.
    EXPECT_FALSE(v.stored);
    EXPECT_EQ(v.data, "Hi");
}

TEST(ValueText, ShowsTheByteTypesAsThePreviewDoes) {
    auto slot = [](format::ColumnType type, std::vector<std::uint8_t> bytes) {
        // The slot's type, null flag and bytes are set directly, so value_text is checked apart
        // from read_value and any page.
        ColumnValue v;
        v.type = type;
        v.null = false;
        v.data.assign(bytes.begin(), bytes.end());
        return v;
    };
    // 1.5f, 0.1 (shown with 15 digits), 36526.5 (noon on 01/01/2000).
    EXPECT_EQ(value_text(slot(format::ColumnType::Single, {0, 0, 0xC0, 0x3F})), "1.5");
    EXPECT_EQ(value_text(slot(format::ColumnType::Double,
                              {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F})),
              "0.1");
    EXPECT_EQ(value_text(slot(format::ColumnType::DateTime, {0, 0, 0, 0, 0xD0, 0xD5, 0xE1, 0x40})),
              "01/01/2000 12:00:00 PM");
    // Non-empty OLE data shows a fixed label, while empty OLE data shows nothing.
    EXPECT_EQ(value_text(slot(format::ColumnType::Ole, {1, 2, 3})), "OLE DATA");
    EXPECT_EQ(value_text(slot(format::ColumnType::Ole, {})), "");
}

TEST(NumericValue, ReadsSignByteAndFourWordsMostSignificantFirst) {
    test::JetFileBuilder b(true);
    // -(2^64 + 12345) at scale 2: words 0, 1, 0, 12345.
    b.put_bytes(1, 50, {0x80, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x39, 0x30, 0, 0});
    ReadContext state;
    auto file = jet_open_bytes(b.bytes(), state);
    ASSERT_TRUE(file);
    load_page(*file, 1);
    ColumnDef c;
    c.type = format::ColumnType::Numeric;
    c.precision = 28;
    c.scale = 2;
    ColumnValue out;
    read_value(c, *file, 50, 17, false, out);
    // The words 0, 1, 0, 12345, most significant first, make 2^64 + 12345 = 18446744073709563961.
    // The 0x80 sign byte makes it negative. Scale 2 puts the point before the last two digits.
    // Precision 28 pads the integer part to 26 digits with eight leading zeros.
    EXPECT_EQ(out.data, "-00000000184467440737095639.61");
}

}  // namespace
}  // namespace tessaly::reader
