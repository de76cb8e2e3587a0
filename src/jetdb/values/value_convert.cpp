/*
 * Converts UTF-8 text, raw bytes or an already-stored value into the FieldValue a column takes. It
 * throws EngineError naming the field and its type when the input does not fit. convert_field_text
 * picks a converter by ColumnSpec type. Numbers and dates are parsed with number_text and
 * date_text and written as their stored little-endian bytes. The out-parameter overload reuses the
 * caller's buffers, handles the common types inline and otherwise falls back to the returning
 * form. Every out-parameter form clears out to null first and leaves it null when it throws. Empty
 * text is null except in Text and Memo, which get an empty string.
 */
#include "jetdb/values/value_convert.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "common/le.h"
#include "format/jet4_layout.h"
#include "jetdb/engine_error.h"
#include "jetdb/text/text_codec.h"
#include "jetdb/values/date_text.h"
#include "jetdb/values/number_text.h"

namespace tessaly::jetdb {

namespace {

// Numeric value layout: sign byte, then four 32-bit words, most significant first.
constexpr std::size_t kNumericSignOffset = 0;
// The magnitude is 128 bits, stored as four 32-bit words after the sign byte.
constexpr std::size_t kNumericMagnitudeOffset = 1;
constexpr std::size_t kNumericWordCount = 4;
constexpr std::size_t kNumericWordBytes = 4;
constexpr std::uint8_t kNumericNegative = 0x80;
// A column precision above 28 is refused. A precision of 0 means the default of 18.
constexpr int kMaxNumericPrecision = 28;
constexpr int kDefaultNumericPrecision = 18;

constexpr int kCurrencyScale = 4;
constexpr std::uint16_t kDefaultVariableSize = 255;  // Binary bytes / Text characters
constexpr std::size_t kGuidBytes = 16;
constexpr std::size_t kEchoLimit = 40;  // characters of the text quoted in messages

// This always throws, with a message of the form "Cannot store '<text>' in field '<name>'
// (<type>): <reason>".
[[noreturn]] void refuse(const ColumnSpec& column, std::string_view text, const char* reason) {
    // Quote at most kEchoLimit bytes, cut at a UTF-8 character boundary.
    std::size_t cut = std::min(text.size(), kEchoLimit);
    if (cut < text.size())
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
    std::string shown(text.substr(0, cut));
    if (cut < text.size()) shown += "...";
    throw EngineError("Cannot store '" + shown + "' in field '" + column.name + "' (" +
                      column_type_name(column.type) + "): " + reason);
}

// Only spaces and tabs are trimmed, matching the blank rule of the text parsers.
std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// upper_b must already be upper case; only ASCII letters in a are folded.
bool equals_ignore_case(std::string_view a, std::string_view upper_b) {
    if (a.size() != upper_b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper_b[i]) return false;
    }
    return true;
}

DecimalText parse_number(const ColumnSpec& column, std::string_view text) {
    DecimalText n;
    if (!parse_decimal_text(text, n)) refuse(column, text, "not a number");
    return n;
}

// Returns a non-null value whose width bytes are all zero, ready to be filled.
FieldValue fixed_value(std::size_t width) {
    FieldValue v;
    v.is_null = false;
    v.bytes.resize(width);
    return v;
}

// The magnitude of `text` scaled by 10^scale when the text is plain, an
// optional '-', at least one digit and at most `scale` decimals after a '.'
// (no blanks, no exponent, no grouping, at most 18 digits before the point):
// the numbers most values arrive as, whose value parse_decimal_text and
// scaled_magnitude would give the same. Nullopt for any other text.
struct PlainNumber {
    bool negative = false;
    UInt128 magnitude = 0;
};
constexpr std::size_t kMaxPlainDigits = 18;
// "12.5" at scale 4 gives whole 12 and fraction 5 padded to 5000, so the magnitude is 125000.
// Decimals beyond the scale stop the loop and leave i short of the end, so such text takes the
// general path.
std::optional<PlainNumber> plain_number(std::string_view text, int scale) {
    PlainNumber n;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        n.negative = true;
        ++i;
    }
    const std::size_t first_digit = i;
    std::uint64_t whole = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        whole = whole * 10 + static_cast<std::uint64_t>(text[i++] - '0');
    const std::size_t digits = i - first_digit;
    // Eighteen digits stay below 10^18, so whole cannot overflow uint64.
    if (digits == 0 || digits > kMaxPlainDigits) return std::nullopt;
    std::uint64_t fraction = 0;
    int decimals = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && decimals < scale) {
            fraction = fraction * 10 + static_cast<std::uint64_t>(text[i++] - '0');
            ++decimals;
        }
        // At scale 0 any '.' is refused here ("5." gets no decimals), so the general parser rounds
        // it instead.
        if (decimals == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    for (int d = decimals; d < scale; ++d)
        fraction *= 10;
    UInt128 unit = 1;
    for (int d = 0; d < scale; ++d)
        unit *= 10;
    n.magnitude = static_cast<UInt128>(whole) * unit + fraction;
    return n;
}

// Signed integer in [min, max] from rounded text.
std::int64_t to_integer(const ColumnSpec& column, std::string_view text, std::int64_t min,
                        std::int64_t max) {
    if (const auto plain = plain_number(text, 0)) {
        // |min| is formed as -(min+1)+1 so that a minimum of INT64_MIN does not overflow. For Int,
        // -32768 gives 32767+1 = 32768.
        const UInt128 limit =
            plain->negative ? static_cast<UInt128>(-(min + 1)) + 1 : static_cast<UInt128>(max);
        // Plain text out of range is not refused here; it falls through and gets the same refusal
        // from the general path.
        if (plain->magnitude <= limit) {
            if (plain->magnitude == 0) return 0;
            // The subtract-one form lets a magnitude of |min| become min without overflowing
            // int64.
            if (plain->negative) return -static_cast<std::int64_t>(plain->magnitude - 1) - 1;
            return static_cast<std::int64_t>(plain->magnitude);
        }
    }
    const DecimalText n = parse_number(column, text);
    // Rounding is half to even: "2.5" gives 2, "3.5" gives 4 and "-2.5" gives -2.
    const auto magnitude = scaled_magnitude(n, 0);
    const UInt128 limit =
        n.negative ? static_cast<UInt128>(-(min + 1)) + 1 : static_cast<UInt128>(max);
    if (!magnitude || *magnitude > limit) refuse(column, text, "value out of range");
    if (*magnitude == 0) return 0;
    if (n.negative) return -static_cast<std::int64_t>(*magnitude - 1) - 1;
    return static_cast<std::int64_t>(*magnitude);
}

FieldValue convert_boolean(const ColumnSpec& column, std::string_view text) {
    // The words are matched ignoring case and surrounding blanks.
    const std::string_view word = trim_blanks(text);
    bool value;
    if (equals_ignore_case(word, "TRUE") || equals_ignore_case(word, "YES")) {
        value = true;
    } else if (equals_ignore_case(word, "FALSE") || equals_ignore_case(word, "NO")) {
        value = false;
    } else {
        // Any other text must be a number: zero gives false and anything else gives true, so "0.0"
        // is false and "-2" is true. The untrimmed text is passed because the number parser skips
        // blanks itself.
        value = !parse_number(column, text).is_zero();
    }
    FieldValue v;
    v.is_null = false;
    v.bytes = {static_cast<std::uint8_t>(value ? 1 : 0)};
    return v;
}

FieldValue convert_integer(const ColumnSpec& column, std::string_view text, std::size_t width,
                           std::int64_t min, std::int64_t max) {
    // Range is checked before bytes are written, so the low width bytes of the two's complement
    // are the whole value. For example, -1 at width 2 gives FF FF.
    const std::int64_t value = to_integer(column, text, min, max);
    FieldValue v = fixed_value(width);
    const auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < width; ++i)
        v.bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return v;
}

// The stored bits of a currency value (ten-thousandths, two's complement).
std::uint64_t currency_bits(const ColumnSpec& column, std::string_view text) {
    std::optional<UInt128> magnitude;
    bool negative = false;
    // The plain path scales by 10^4, so "-1.5" gives magnitude 15000.
    if (const auto plain = plain_number(text, kCurrencyScale)) {
        magnitude = plain->magnitude;
        negative = plain->negative;
    } else {
        const DecimalText n = parse_number(column, text);
        magnitude = scaled_magnitude(n, kCurrencyScale);
        negative = n.negative;
    }
    const UInt128 limit =
        static_cast<UInt128>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    if (!magnitude || *magnitude > limit) refuse(column, text, "value out of range");
    std::uint64_t bits = static_cast<std::uint64_t>(*magnitude);
    // Two's complement negation turns 2^63 into exactly the bit pattern of INT64_MIN.
    if (negative) bits = ~bits + 1;
    return bits;
}

FieldValue convert_currency(const ColumnSpec& column, std::string_view text) {
    FieldValue v = fixed_value(fixed_width(ColumnType::Currency));
    put_u64(v.bytes, 0, currency_bits(column, text));
    return v;
}

FieldValue convert_single(const ColumnSpec& column, std::string_view text) {
    // Values too small for a float become 0; values too large are refused.
    const auto value = decimal_to_float(parse_number(column, text));
    if (!value) refuse(column, text, "value out of range");
    FieldValue v = fixed_value(fixed_width(ColumnType::Single));
    put_f32(v.bytes, 0, *value);
    return v;
}

FieldValue convert_double(const ColumnSpec& column, std::string_view text) {
    const auto value = decimal_to_double(parse_number(column, text));
    if (!value) refuse(column, text, "value out of range");
    FieldValue v = fixed_value(fixed_width(ColumnType::Double));
    put_f64(v.bytes, 0, *value);
    return v;
}

FieldValue convert_date(const ColumnSpec& column, std::string_view text) {
    const auto value = parse_date_text(text);
    // Text that parse_date_text rejects, including days that do not exist, is refused.
    if (!value) refuse(column, text, "not a date/time");
    FieldValue v = fixed_value(fixed_width(ColumnType::DateTime));
    put_f64(v.bytes, 0, *value);
    return v;
}

// Returns -1 for any character that is not a hex digit, which convert_guid refuses.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

FieldValue convert_guid(const ColumnSpec& column, std::string_view text) {
    // Textual layout: 8-4-4-4-12 hex digits; the first three groups are
    // stored little-endian.
    static constexpr std::size_t kTextLength = 36;
    static constexpr std::array<std::size_t, 4> kDashes = {8, 13, 18, 23};
    struct Group {
        std::size_t text_offset, bytes, out_offset;
        bool little_endian;
    };
    static constexpr std::array<Group, 5> kGroups = {{{0, 4, 0, true},
                                                      {9, 2, 4, true},
                                                      {14, 2, 6, true},
                                                      {19, 2, 8, false},
                                                      {24, 6, 10, false}}};

    std::string_view s = trim_blanks(text);
    // Braces are accepted only around the whole 36-character form.
    if (s.size() == kTextLength + 2 && s.front() == '{' && s.back() == '}')
        s = s.substr(1, kTextLength);
    if (s.size() != kTextLength) refuse(column, text, "not a GUID");
    for (std::size_t dash : kDashes)
        if (s[dash] != '-') refuse(column, text, "not a GUID");

    FieldValue v = fixed_value(kGuidBytes);
    for (const Group& g : kGroups) {
        for (std::size_t k = 0; k < g.bytes; ++k) {
            const int hi = hex_value(s[g.text_offset + 2 * k]);
            const int lo = hex_value(s[g.text_offset + 2 * k + 1]);
            if (hi < 0 || lo < 0) refuse(column, text, "not a GUID");
            const std::size_t out =
                g.little_endian ? g.out_offset + g.bytes - 1 - k : g.out_offset + k;
            v.bytes[out] = static_cast<std::uint8_t>(hi << 4 | lo);
        }
    }
    return v;
}

FieldValue convert_numeric(const ColumnSpec& column, std::string_view text) {
    // With precision 5 and scale 2, 999.99 scales to 99999 and is accepted, while 1000 scales to
    // 100000 = 10^5 and is refused.
    const int precision = column.precision == 0 ? kDefaultNumericPrecision : column.precision;
    if (precision > kMaxNumericPrecision || column.scale > precision)
        refuse(column, text, "invalid precision or scale");
    const DecimalText n = parse_number(column, text);
    const auto magnitude = scaled_magnitude(n, column.scale);
    if (!magnitude || *magnitude >= power_of_ten(precision))
        refuse(column, text, "value needs more digits than the field's precision");

    FieldValue v = fixed_value(fixed_width(ColumnType::Numeric));
    // The sign byte is set only for a non-zero negative value, so "-0" is stored as positive zero.
    v.bytes[kNumericSignOffset] = (n.negative && *magnitude != 0) ? kNumericNegative : 0;
    for (std::size_t w = 0; w < kNumericWordCount; ++w) {
        // Word 0 takes bits 96..127 and word 3 takes bits 0..31, so the magnitude is stored most
        // significant word first.
        const unsigned shift = 32 * (kNumericWordCount - 1 - w);
        put_u32(v.bytes, kNumericMagnitudeOffset + w * kNumericWordBytes,
                static_cast<std::uint32_t>(*magnitude >> shift));
    }
    return v;
}

std::u16string to_utf16(const ColumnSpec& column, std::string_view text) {
    try {
        return utf8_to_utf16(text);
    } catch (const EngineError& e) {
        throw EngineError("Cannot store a value in field '" + column.name + "' (" +
                          column_type_name(column.type) + "): " + e.what());
    }
}

std::size_t text_limit(const ColumnSpec& column) {
    // column.size counts bytes, two per character: size 100 allows 50 characters, and size 0
    // allows 255.
    return column.size == 0 ? kDefaultVariableSize : column.size / 2u;
}

FieldValue convert_text(const ColumnSpec& column, std::string_view text, bool bounded) {
    FieldValue v;
    v.is_null = false;
    v.text = to_utf16(column, text);
    // The limit counts UTF-16 units, so a character outside the Basic Multilingual Plane uses two.
    // Memo passes bounded false and has no limit.
    if (bounded && v.text.size() > text_limit(column))
        refuse(column, text,
               ("text longer than the field size of " + std::to_string(text_limit(column)) +
                " characters")
                   .c_str());
    return v;
}

// A fixed-length value's little-endian bytes into `out`.
void put_fixed(FieldValue& out, std::uint64_t bits, std::size_t width) {
    out.text.clear();
    out.bytes.resize(width);
    for (std::size_t i = 0; i < width; ++i)
        out.bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    out.is_null = false;
}

FieldValue convert_binary(const ColumnSpec& column, std::string_view text, bool bounded) {
    // The text is decoded to UTF-16 and each unit is written as two bytes with put_u16, so the
    // limit is in bytes: "AB" takes 4.
    const std::u16string units = to_utf16(column, text);
    const std::size_t limit = column.size == 0 ? kDefaultVariableSize : column.size;
    if (bounded && 2 * units.size() > limit)
        refuse(column, text,
               ("data longer than the field size of " + std::to_string(limit) + " bytes").c_str());
    FieldValue v;
    v.is_null = false;
    v.bytes.resize(2 * units.size());
    for (std::size_t i = 0; i < units.size(); ++i)
        put_u16(v.bytes, 2 * i, units[i]);
    return v;
}

}  // namespace

// These names appear in every refusal message. An enumerator outside the switch gives "unknown
// type".
const char* column_type_name(ColumnType type) {
    switch (type) {
        case ColumnType::Boolean:
            return "Yes/No";
        case ColumnType::Byte:
            return "Byte";
        case ColumnType::Int:
            return "Integer";
        case ColumnType::Long:
            return "Long Integer";
        case ColumnType::Currency:
            return "Currency";
        case ColumnType::Single:
            return "Single";
        case ColumnType::Double:
            return "Double";
        case ColumnType::DateTime:
            return "Date/Time";
        case ColumnType::Binary:
            return "Binary";
        case ColumnType::Text:
            return "Text";
        case ColumnType::Ole:
            return "OLE Object";
        case ColumnType::Memo:
            return "Memo";
        case ColumnType::Guid:
            return "Replication ID";
        case ColumnType::Numeric:
            return "Decimal";
    }
    return "unknown type";
}

namespace {

// Throws EngineError unless convert_field_bytes takes `bytes` for `column`.
// Refuses `bytes` for `column`, naming the field, its type and `reason`.
[[noreturn]] void refuse_bytes(const ColumnSpec& column, std::string_view bytes,
                               const std::string& reason) {
    throw EngineError("Cannot store " + std::to_string(bytes.size()) + " bytes in field '" +
                      column.name + "' (" + column_type_name(column.type) + "): " + reason);
}

void check_field_bytes(const ColumnSpec& column, std::string_view bytes) {
    // Binary takes up to its size (default 255) and Ole takes any length. Guid, Single, Double and
    // DateTime need exactly their fixed width, and every other type is refused.
    switch (column.type) {
        case ColumnType::Binary: {
            const std::size_t limit = column.size == 0 ? kDefaultVariableSize : column.size;
            if (bytes.size() > limit)
                refuse_bytes(
                    column, bytes,
                    "data longer than the field size of " + std::to_string(limit) + " bytes");
            break;
        }
        case ColumnType::Ole:
            break;
        case ColumnType::Guid:
        case ColumnType::Single:
        case ColumnType::Double:
        case ColumnType::DateTime:
            if (bytes.size() != fixed_width(column.type))
                refuse_bytes(column, bytes,
                             "the field takes exactly " + std::to_string(fixed_width(column.type)) +
                                 " bytes");
            break;
        default:
            refuse_bytes(column, bytes, "the field does not take bytes");
    }
}

}  // namespace

FieldValue convert_field_bytes(const ColumnSpec& column, std::string_view bytes) {
    check_field_bytes(column, bytes);
    FieldValue v;
    v.is_null = false;
    v.bytes.assign(bytes.begin(), bytes.end());
    return v;
}

void convert_field_bytes(const ColumnSpec& column, std::string_view bytes, FieldValue& out) {
    // out is cleared to null before checking, so a refused input leaves it null and empty.
    out.is_null = true;
    out.text.clear();
    out.bytes.clear();
    check_field_bytes(column, bytes);
    out.bytes.assign(bytes.begin(), bytes.end());
    out.is_null = false;
}

FieldValue convert_field_text(const ColumnSpec& column, std::string_view text) {
    // Empty text becomes an empty, non-null string for Text and Memo and null for every other
    // type.
    if (text.empty()) {
        FieldValue v;
        v.is_null = column.type != ColumnType::Text && column.type != ColumnType::Memo;
        return v;
    }
    try {
        switch (column.type) {
            case ColumnType::Boolean:
                return convert_boolean(column, text);
            case ColumnType::Byte:
                return convert_integer(column, text, 1, 0,
                                       std::numeric_limits<std::uint8_t>::max());
            case ColumnType::Int:
                return convert_integer(column, text, 2, std::numeric_limits<std::int16_t>::min(),
                                       std::numeric_limits<std::int16_t>::max());
            case ColumnType::Long:
                return convert_integer(column, text, 4, std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max());
            case ColumnType::Currency:
                return convert_currency(column, text);
            case ColumnType::Single:
                return convert_single(column, text);
            case ColumnType::Double:
                return convert_double(column, text);
            case ColumnType::DateTime:
                return convert_date(column, text);
            case ColumnType::Guid:
                return convert_guid(column, text);
            case ColumnType::Numeric:
                return convert_numeric(column, text);
            case ColumnType::Text:
                return convert_text(column, text, true);
            case ColumnType::Memo:
                return convert_text(column, text, false);
            case ColumnType::Binary:
                return convert_binary(column, text, true);
            case ColumnType::Ole:
                return convert_binary(column, text, false);
        }
    } catch (const EngineError&) {
        // EngineErrors pass through unchanged; only other exceptions are wrapped below.
        throw;
    } catch (const std::exception& e) {
        // Allocation failures and the like still leave as engine errors.
        throw EngineError("Cannot store a value in field '" + column.name + "': " + e.what());
    }
    // This is reached only when the column type matches none of the cases above.
    refuse(column, text, "unsupported field type");
}

void convert_field_text(const ColumnSpec& column, std::string_view text, FieldValue& out) {
    // out is reset first, so any path that throws leaves it null with empty buffers.
    out.is_null = true;
    out.text.clear();
    out.bytes.clear();
    if (text.empty()) {
        out.is_null = column.type != ColumnType::Text && column.type != ColumnType::Memo;
        return;
    }
    try {
        switch (column.type) {
            case ColumnType::Boolean:
                // The texts the reader gives booleans; the rest as below.
                if (text == "0" || text == "1") {
                    put_fixed(out, text == "1" ? 1 : 0, 1);
                    return;
                }
                break;
            case ColumnType::Byte:
                put_fixed(out,
                          static_cast<std::uint64_t>(to_integer(
                              column, text, 0, std::numeric_limits<std::uint8_t>::max())),
                          1);
                return;
            case ColumnType::Int:
                put_fixed(out,
                          static_cast<std::uint64_t>(
                              to_integer(column, text, std::numeric_limits<std::int16_t>::min(),
                                         std::numeric_limits<std::int16_t>::max())),
                          2);
                return;
            case ColumnType::Long:
                put_fixed(out,
                          static_cast<std::uint64_t>(
                              to_integer(column, text, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max())),
                          4);
                return;
            case ColumnType::Currency:
                put_fixed(out, currency_bits(column, text), fixed_width(ColumnType::Currency));
                return;
            case ColumnType::Text:
            case ColumnType::Memo: {
                try {
                    // Decoding writes into out.text, so its existing storage can be reused.
                    utf8_to_utf16(text, out.text);
                } catch (const EngineError& e) {
                    throw EngineError("Cannot store a value in field '" + column.name + "' (" +
                                      column_type_name(column.type) + "): " + e.what());
                }
                if (column.type == ColumnType::Text && out.text.size() > text_limit(column)) {
                    // The decoded text is cleared before refusing, so out does not keep it.
                    out.text.clear();
                    refuse(column, text,
                           ("text longer than the field size of " +
                            std::to_string(text_limit(column)) + " characters")
                               .c_str());
                }
                out.is_null = false;
                return;
            }
            // Other types, and Boolean text other than "0" or "1", fall to the returning form
            // below.
            default:
                break;
        }
    } catch (const EngineError&) {
        out.is_null = true;
        out.text.clear();
        out.bytes.clear();
        throw;
    } catch (const std::exception& e) {
        out.is_null = true;
        out.text.clear();
        out.bytes.clear();
        throw EngineError("Cannot store a value in field '" + column.name + "': " + e.what());
    }
    // If this throws, out still holds the null state set at the top, because the switch left it
    // untouched.
    out = convert_field_text(column, text);
}

bool convert_field_stored(const ColumnSpec& column, ColumnType type, std::string_view bytes,
                          FieldValue& out) {
    // False means the stored form cannot be copied directly: the column type differs, or the type
    // is not one of those listed. The caller then needs another path.
    if (column.type != type) return false;
    switch (type) {
        case ColumnType::Byte:
        case ColumnType::Int:
        case ColumnType::Long:
        case ColumnType::Currency:
        case ColumnType::Text:
        case ColumnType::Memo:
            break;
        default:
            return false;
    }
    out.is_null = true;
    out.text.clear();
    out.bytes.clear();
    if (type != ColumnType::Text && type != ColumnType::Memo) {
        // Fixed types are copied only when the length is exactly the type's width.
        if (bytes.size() != fixed_width(type)) refuse_bytes(column, bytes, "not the type's width");
        out.bytes.assign(bytes.begin(), bytes.end());
        out.is_null = false;
        return true;
    }
    // Text bytes are UTF-16 units, low byte first, so their length must be even; 4 bytes give 2
    // units.
    if (bytes.size() % 2 != 0) refuse_bytes(column, bytes, "not whole UTF-16 units");
    const std::size_t units = bytes.size() / 2;
    // The Text limit is in units, the same as for converted text.
    if (type == ColumnType::Text && units > text_limit(column))
        refuse_bytes(column, bytes,
                     "text longer than the field size of " + std::to_string(text_limit(column)) +
                         " characters");
    out.text.resize(units);
    // On little-endian hosts the bytes already have char16_t's layout. Elsewhere each unit is
    // built from its low and high byte.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out.text.data(), bytes.data(), 2 * units);
    } else {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        for (std::size_t i = 0; i < units; ++i)
            out.text[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    }
    out.is_null = false;
    return true;
}

bool convert_field_compressed_text(const ColumnSpec& column, ColumnType type,
                                   std::string_view bytes, FieldValue& out) {
    // False when the column type differs from the stored type or is not Text or Memo. out is
    // untouched in that case.
    if (column.type != type || (type != ColumnType::Text && type != ColumnType::Memo)) return false;
    out.is_null = true;
    out.text.clear();
    out.bytes.clear();
    // The marker's size, which comes before the one-byte characters.
    constexpr std::size_t kMarker = sizeof format::jet4::kCompressedTextMarker;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // Clears the text and throws; out stays null.
    const auto refuse_form = [&] {
        out.text.clear();
        refuse_bytes(column, bytes, "not compressed text of one-byte characters");
    };
    // A marker with no characters after it is refused as well.
    if (bytes.size() <= kMarker || !format::jet4::has_compressed_marker(p, bytes.size()))
        refuse_form();
    // Each byte after the marker is one character.
    const std::size_t units = bytes.size() - kMarker;
    if (type == ColumnType::Text && units > text_limit(column))
        refuse_bytes(column, bytes,
                     "text longer than the field size of " + std::to_string(text_limit(column)) +
                         " characters");
    out.text.resize(units);
    // A zero byte would be a mode switch: not this form.
    if (!widen_one_byte_text(p + kMarker, units, out.text.data())) refuse_form();
    // The stored bytes are kept only when compresses_one_byte_text says this length compresses. A
    // compressing column can then write them again without encoding the text.
    if (compresses_one_byte_text(units)) out.bytes.assign(p, p + bytes.size());
    out.is_null = false;
    return true;
}

}  // namespace tessaly::jetdb
