/*
 * Reads column values off the current page of a JetFile and turns them into the texts the header's
 * table lists. read_value first resets the ColumnValue flags. It then either renders text through
 * render_value, render_numeric, render_text or the long-value readers, or copies fixed-width bytes
 * as they are. value_text later turns either kind back into text: values marked stored go through
 * stored_value_text, and byte slots go through format_float and format_datetime. The format_*
 * helpers work on plain numbers only, so both paths give the same text for the same value.
 */
#include "reader/value_render.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "reader/long_value.h"
#include "reader/text_decode.h"

namespace tessaly::reader {

namespace {

// Significant digits format_float keeps; the decimals count is this less the decimal exponent
// rounded up.
constexpr int kSingleDigits = 6;
constexpr int kDoubleDigits = 15;
constexpr int kDefaultDecimals = 6;  // used when the digit rule gives no decimals count
constexpr int kMoneyDecimals = 4;
constexpr std::uint8_t kNumericNegative = 0x80;
constexpr std::int32_t kMaxNumericDigits = 40;  // bound for damaged precision/scale

// Date range Access stores: 01/01/100 .. 12/31/9999, as day numbers.
constexpr double kFirstDay = -657434;
constexpr double kLastDay = 2958465;
constexpr std::int64_t kSecondsPerDay = 86400;
// Stored day 0 is 1899-12-30, 25569 days before 1970-01-01; adding this turns a stored day into a
// day from 1970-01-01.
constexpr std::int64_t kDaysFrom1970To1899_12_30 = -25569;
constexpr int kWeekdayOf1970_01_01 = 4;  // Thursday (Sunday = 0)

// Civil date of a day count from 1970-01-01 (proleptic Gregorian).
void civil_from_days(std::int64_t z, std::int64_t& year, int& month, int& day) {
    // Shifts the epoch to 0000-03-01 so each computed year starts in March and the leap day falls
    // last; eras are 400-year cycles of 146097 days, and the negative branch makes the division
    // floor for days before that epoch.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Shifted months 0..9 are March..December, 10..11 are January and February of the next civil
    // year, hence the +1 on the year.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// Day count from 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
    // January and February count with the previous year, mirroring civil_from_days, so the leap
    // day ends the shifted year.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yoe = year - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Takes a second of the day, 0..86399: 0 gives "12:00:00 AM", 45900 gives "12:45:00 PM", 46800
// gives "01:00:00 PM".
std::string time_text(std::int64_t seconds) {
    const int h = static_cast<int>(seconds / 3600);
    const int m = static_cast<int>(seconds / 60 % 60);
    const int s = static_cast<int>(seconds % 60);
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d %s", h12, m, s, h < 12 ? "AM" : "PM");
    return buf;
}

std::string u128_to_decimal(unsigned __int128 v) {
    std::string digits;
    // The do-while gives "0" for a zero magnitude; digits come out least significant first and are
    // reversed after.
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

void render_text(JetFile& file, ByteView value, std::string& out) {
    // Jet 4 text is UTF-16LE or compressed and needs no code page; other files go through the
    // file's 8-bit decoder.
    if (file.is_jet4())
        decode_text(value, out);
    else
        file.decode_8bit_text(value, out);
}

}  // namespace

std::string format_money(std::int64_t ten_thousandths) {
    const bool negative = ten_thousandths < 0;
    // Negating through uint64 keeps the magnitude of the most negative int64.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(ten_thousandths)
                                       : static_cast<std::uint64_t>(ten_thousandths);
    std::string digits = std::to_string(magnitude);
    // Padding to at least five digits keeps one integer digit: 5 becomes "00005" then "0.0005";
    // -15000 stays "15000", then "-1.5000".
    if (digits.size() < kMoneyDecimals + 1)
        digits.insert(0, kMoneyDecimals + 1 - digits.size(), '0');
    digits.insert(digits.size() - kMoneyDecimals, 1, '.');
    return negative ? "-" + digits : digits;
}

// Non-finite values give empty text. For a Double 1234.5678, e is about 3.09, p = 15 - 4 = 11,
// to_chars writes "1234.56780000000" and the trim leaves "1234.5678". A value with more integer
// digits than the budget makes p negative; six decimals are written and trimmed away when zero.
std::string format_float(double x, bool single) {
    if (!std::isfinite(x)) return {};
    if (x == 0) return "0";
    double e = std::log10(std::fabs(x));
    if (single) e = static_cast<float>(e);
    const int p = (single ? kSingleDigits : kDoubleDigits) - static_cast<int>(std::ceil(e));
    std::array<char, 1024> buf;
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed,
                           p < 0 ? kDefaultDecimals : p);
    // A failed conversion gives empty text, since the end pointer falls back to the buffer start.
    std::string text(buf.data(), r.ec == std::errc() ? r.ptr : buf.data());
    // Trimming runs only after a '.', so the zeros of an integer part such as "1000" are kept.
    if (p != 0 && text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return text;
}

namespace {

// Day number and second of the day of a date/time value, seconds rounded to
// the nearest; false outside the years 100..9999 or for a value that is not
// finite.
bool split_datetime(double x, std::int64_t& day, std::int64_t& seconds) {
    if (!std::isfinite(x)) return false;
    double whole = std::trunc(x);
    if (whole < kFirstDay || whole > kLastDay) return false;
    day = static_cast<std::int64_t>(whole);
    // The time is the absolute fraction, so -1.25 is day -1 at 21600 seconds (06:00), not 18:00.
    seconds = std::llround(std::fabs(x - whole) * kSecondsPerDay);
    // Rounding can reach 86400, as for 0.999999999: that becomes the next day at 00:00, except on
    // the last allowed day, where it is held at 23:59:59 so the date stays in range.
    if (seconds >= kSecondsPerDay) {
        if (day < static_cast<std::int64_t>(kLastDay)) {
            ++day;
            seconds = 0;
        } else {
            seconds = kSecondsPerDay - 1;
        }
    }
    return true;
}

}  // namespace

std::string format_datetime(double x) {
    std::int64_t day = 0, seconds = 0;
    if (!split_datetime(x, day, seconds)) return {};
    // Day 0 shows as a time alone: 0.5 gives "12:00:00 PM". Other days print the date with a
    // trailing blank and add the time only when it is not midnight, so 1.0 gives "12/31/1899 ".
    if (day == 0) return time_text(seconds);
    std::int64_t year;
    int month, dom;
    civil_from_days(day + kDaysFrom1970To1899_12_30, year, month, dom);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d ", month, dom, static_cast<int>(year));
    std::string text = buf;
    if (seconds != 0) text += time_text(seconds);
    return text;
}

bool datetime_fields(double x, std::tm& out) {
    std::int64_t day = 0, seconds = 0;
    if (!split_datetime(x, day, seconds)) return false;
    std::int64_t year;
    int month, dom;
    const std::int64_t unix_day = day + kDaysFrom1970To1899_12_30;
    civil_from_days(unix_day, year, month, dom);
    // Zeroing first leaves tm_isdst and every field not set below at 0.
    out = std::tm{};
    out.tm_year = static_cast<int>(year - 1900);
    out.tm_mon = month - 1;
    out.tm_mday = dom;
    out.tm_hour = static_cast<int>(seconds / 3600);
    out.tm_min = static_cast<int>(seconds / 60 % 60);
    out.tm_sec = static_cast<int>(seconds % 60);
    // Day of the year from January 1 of the same year, found by converting that date back to a day
    // count.
    out.tm_yday = static_cast<int>(unix_day - days_from_civil(year, 1, 1));
    // The % of a negative count is negative, so 7 is added before the weekday offset: for
    // 1969-12-31 (unix_day -1), (-1 + 7 + 4) % 7 = 3, Wednesday.
    out.tm_wday = static_cast<int>(((unix_day % 7) + 7 + kWeekdayOf1970_01_01) % 7);
    return true;
}

std::string format_datetime_as(double x, const std::string& format) {
    std::tm fields{};
    if (format.empty() || !datetime_fields(x, fields)) return {};
    // strftime answers 0 both for a too small buffer and for an empty text:
    // the buffer grows a few times, then the text is taken as empty.
    std::string buf(format.size() * 4 + 64, '\0');
    // Buffer sizes tried are the start size, then 4, 16 and 64 times it; a text still not produced
    // after the fourth attempt gives empty text.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::size_t n = std::strftime(buf.data(), buf.size(), format.c_str(), &fields);
        if (n > 0) {
            buf.resize(n);
            return buf;
        }
        buf.resize(buf.size() * 4);
    }
    return {};
}

std::string format_numeric(bool negative, unsigned __int128 magnitude, std::int32_t precision,
                           std::int32_t scale) {
    // Damaged precision and scale are clamped to 0..40 so the padding width stays bounded.
    precision = std::clamp(precision, 0, kMaxNumericDigits);
    scale = std::clamp(scale, 0, kMaxNumericDigits);
    std::string digits = u128_to_decimal(magnitude);
    std::string text;
    // With scale 0 no padding is done: precision matters only when a point is placed.
    if (scale == 0) {
        text = digits;
    } else {
        // The width covers precision, every digit and the scale, so the integer part can be empty:
        // precision 5, scale 2, magnitude 123 pads to "00123" and gives "001.23"; precision 0,
        // scale 2, magnitude 5 gives ".05".
        std::size_t width = std::max(
            {static_cast<std::size_t>(precision), digits.size(), static_cast<std::size_t>(scale)});
        std::string padded(width - digits.size(), '0');
        padded += digits;
        text = padded.substr(0, width - scale) + "." + padded.substr(width - scale);
    }
    // A zero magnitude gets no minus sign, even with the sign bit set.
    return negative && magnitude != 0 ? "-" + text : text;
}

namespace {

// The text of a Byte, Int, Long or Currency value whose stored bytes begin
// `bytes`; empty when they are cut short or the type is another.
std::string fixed_number_text(format::ColumnType type, ByteView bytes) {
    switch (type) {
        case format::ColumnType::Byte:
            if (auto v = bytes.u8(0)) return std::to_string(*v);
            break;
        case format::ColumnType::Int:
            // Int and Long reinterpret the unsigned read as signed, so 0xFFFF gives "-1".
            if (auto v = bytes.u16(0)) return std::to_string(static_cast<std::int16_t>(*v));
            break;
        case format::ColumnType::Long:
            if (auto v = bytes.u32(0)) return std::to_string(static_cast<std::int32_t>(*v));
            break;
        case format::ColumnType::Currency:
            if (auto v = bytes.u64(0)) return format_money(static_cast<std::int64_t>(*v));
            break;
        default:
            break;
    }
    return {};
}

// The view of the page from `position` on (empty when outside it).
ByteView page_from(const JetFile& file, std::int64_t position) {
    const ByteView page = file.page_view();
    const auto size = static_cast<std::int64_t>(page.size());
    // A position equal to the page size gives an empty view, from which every number read fails,
    // giving empty text.
    return position < 0 || position > size ? ByteView() : page.sub(position, size - position);
}

}  // namespace

void render_money(JetFile& file, std::int64_t position, std::string& out) {
    out = fixed_number_text(format::ColumnType::Currency, page_from(file, position));
}

void render_datetime(JetFile& file, std::int64_t position, std::string& out) {
    // Empty when eight bytes cannot be read at position or the value lies outside the date range.
    auto v = file.page_view().f64(position);
    out = v ? format_datetime(*v) : std::string();
}

void render_numeric(JetFile& file, std::int64_t position, std::int32_t precision,
                    std::int32_t scale, std::string& out) {
    ByteView v = file.page_view().sub(position, format::fixed_width(format::ColumnType::Numeric));
    // Empty text here is what read_value treats as an absent value.
    if (v.size() == 0) {
        out.clear();
        return;
    }
    // Sign byte, then four u32 words, most significant first.
    unsigned __int128 magnitude = 0;
    for (int word = 0; word < 4; ++word)
        magnitude = (magnitude << 32) | *v.u32(1 + 4 * word);
    // Only bit 0x80 of the sign byte counts.
    out = format_numeric((*v.u8(0) & kNumericNegative) != 0, magnitude, precision, scale);
}

void render_value(format::ColumnType type, JetFile& file, std::int64_t position,
                  std::int64_t length, std::string& out) {
    // Cleared first so each early return leaves empty text.
    out.clear();
    if (position < 0) return;
    ByteView page = file.page_view();
    switch (type) {
        case format::ColumnType::Byte:
        case format::ColumnType::Int:
        case format::ColumnType::Long:
        case format::ColumnType::Currency:
            out = fixed_number_text(type, page_from(file, position));
            break;
        case format::ColumnType::Text: {
            ByteView value = page.sub(position, length);
            // Zero length and a value outside the page both give empty text; render_value cannot
            // tell them apart.
            if (length > 0 && value.size() > 0) render_text(file, value, out);
            break;
        }
        case format::ColumnType::Memo:
            // The whole length must lie in the page before render_memo follows it.
            if (length > 0 && page.contains(position, length))
                render_memo(file, position, length, out);
            break;
        default:  // the byte types and unknown types
            break;
    }
}

void read_value(const ColumnDef& column, JetFile& file, std::int64_t position, std::int64_t length,
                bool is_null, ColumnValue& out, ValueForm form) {
    const format::ColumnType type = column.type;
    // Every flag is reset because `out` is reused from value to value and each path sets only the
    // flags it needs.
    out.type = type;
    out.null = false;
    out.partial = false;
    out.stored = false;
    out.compressed = false;
    // Boolean comes before the null test: its null-mask bit is the value itself, so it is never
    // null, and is_null gives "0".
    if (type == format::ColumnType::Boolean) {
        out.data.assign(1, is_null ? '0' : '1');
        return;
    }
    if (is_null || position < 0) {
        out.set_null(type);
        return;
    }
    ByteView page = file.page_view();
    // The stored text form is used only for Jet 4 files; other files give decoded text even when
    // Stored is asked for.
    const bool stored_text = form == ValueForm::Stored && file.is_jet4();
    bool present = true;
    switch (type) {
        case format::ColumnType::Numeric:
            render_numeric(file, position, column.precision, column.scale, out.data);
            // Numeric is text in both forms; empty text means its bytes lay outside the page.
            present = !out.data.empty();
            break;
        case format::ColumnType::Byte:
        case format::ColumnType::Int:
        case format::ColumnType::Long:
        case format::ColumnType::Currency:
            // In the Text form these four become text; in Stored they fall through and keep their
            // bytes with the stored flag set.
            if (form == ValueForm::Text) {
                render_value(type, file, position, length, out.data);
                present = !out.data.empty();
                break;
            }
            // Stored: their bytes, as the byte types below.
            out.stored = true;
            [[fallthrough]];
        case format::ColumnType::Single:
        case format::ColumnType::Double:
        case format::ColumnType::DateTime:
        case format::ColumnType::Guid: {
            ByteView v = page.sub(position, format::fixed_width(type));
            // Present only when the whole fixed width lies in the page; a partial read is null.
            present = v.size() == format::fixed_width(type);
            if (present) out.data.assign(reinterpret_cast<const char*>(v.data()), v.size());
            break;
        }
        case format::ColumnType::Binary: {
            ByteView v = page.sub(position, length);
            // Zero length is a present empty value; a non-zero length whose bytes lie outside the
            // page is null.
            present = length == 0 || v.size() > 0;
            out.data.assign(reinterpret_cast<const char*>(v.data()), v.size());
            break;
        }
        case format::ColumnType::Text: {
            ByteView v = page.sub(position, length);
            present = length == 0 || v.size() > 0;
            out.data.clear();
            if (stored_text) {
                // The compressed flag records which stored form the bytes are in; value_text reads
                // it to pick the decoder.
                if (v.size() > 0) out.compressed = decode_text_stored(v, out.data);
                out.stored = true;
            } else if (v.size() > 0) {
                render_text(file, v, out.data);
            }
            break;
        }
        case format::ColumnType::Memo:
            out.data.clear();
            // Present when the length is zero or render_memo answers true; a partial read is
            // reported through out.partial.
            present = length == 0 || (page.contains(position, length) &&
                                      render_memo(file, position, length, out.data, &out.partial,
                                                  stored_text ? TextForm::Stored : TextForm::Utf8,
                                                  &out.compressed));
            // Marked stored exactly when render_memo was asked for TextForm::Stored.
            out.stored = stored_text;
            break;
        case format::ColumnType::Ole:
            out.data.clear();
            present =
                length == 0 || (page.contains(position, length) &&
                                read_long_binary(file, position, length, out.data, &out.partial));
            break;
        default:
            present = false;
            break;
    }
    // Every absent value goes to set_null with the column's type.
    if (!present) out.set_null(type);
}

bool value_surely_present(const ColumnDef& column, const JetFile& file, std::int64_t position,
                          bool is_null) {
    using format::ColumnType;
    // Only fixed-width types can be judged without reading; every other type answers false,
    // meaning unknown.
    switch (column.type) {
        case ColumnType::Boolean:
            return true;
        case ColumnType::Byte:
        case ColumnType::Int:
        case ColumnType::Long:
        case ColumnType::Currency:
        case ColumnType::Numeric:
        case ColumnType::Single:
        case ColumnType::Double:
        case ColumnType::DateTime:
        case ColumnType::Guid:
            return !is_null && position >= 0 &&
                   file.page_view().contains(position, format::fixed_width(column.type));
        default:
            return false;
    }
}

std::vector<std::string> value_texts(const std::vector<ColumnValue>& values) {
    std::vector<std::string> texts;
    texts.reserve(values.size());
    for (const ColumnValue& v : values)
        texts.push_back(value_text(v));
    return texts;
}

namespace {

// The text of a value in its stored form: what read_value gives in the text
// form for the same bytes.
std::string stored_value_text(const ColumnValue& value) {
    const ByteView bytes(reinterpret_cast<const std::uint8_t*>(value.data.data()),
                         value.data.size());
    switch (value.type) {
        case format::ColumnType::Byte:
        case format::ColumnType::Int:
        case format::ColumnType::Long:
        case format::ColumnType::Currency:
            return fixed_number_text(value.type, bytes);
        case format::ColumnType::Text:
        case format::ColumnType::Memo: {
            std::string text;
            // The compressed flag set by read_value tells compressed text from plain UTF-16LE
            // units.
            if (value.compressed)
                decode_text(bytes, text);
            else
                decode_utf16le(bytes, text);
            return text;
        }
        default:
            return {};
    }
}

}  // namespace

std::string value_text(const ColumnValue& value) {
    // Null first, then the stored form; when is_bytes answers false, data already holds the text,
    // so only byte slots reach the switch.
    if (value.null) return {};
    if (value.stored) return stored_value_text(value);
    if (!value.is_bytes()) return value.data;
    const ByteView bytes(reinterpret_cast<const std::uint8_t*>(value.data.data()),
                         value.data.size());
    switch (value.type) {
        case format::ColumnType::Single:
            if (auto v = bytes.f32(0)) return format_float(*v, true);
            return {};
        case format::ColumnType::Double:
            if (auto v = bytes.f64(0)) return format_float(*v, false);
            return {};
        case format::ColumnType::DateTime:
            if (auto v = bytes.f64(0)) return format_datetime(*v);
            return {};
        case format::ColumnType::Binary: {
            // Zero bytes shows as empty; 3 bytes shows as "(binary, 3 bytes)".
            if (value.data.empty()) return {};
            std::string text = "(binary, ";
            text += std::to_string(value.data.size());
            text += " bytes)";
            return text;
        }
        case format::ColumnType::Ole:
            return value.data.empty() ? std::string() : std::string(kLongBinaryText);
        default:  // replication ids, as the preview has always shown them
            return {};
    }
}

}  // namespace tessaly::reader
