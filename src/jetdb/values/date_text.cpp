/*
 * Turns US-style date and time text into an automation date, the double that counts days from
 * 1899-12-30 and keeps the time of day as its fraction. A Cursor walks the text by index.
 * read_date recognises month-first M/D/Y or year-first Y-M-D and checks the year range and the day
 * of the month. read_time reads hours, minutes, seconds and AM/PM. parse_date_text chains the two
 * and requires the whole text to be used. It then turns the date into a day count with
 * days_from_epoch and joins days and seconds with automation_date.
 */
#include "jetdb/values/date_text.h"

namespace tessaly::jetdb {

namespace {

// automation_date divides by this to turn seconds into the fraction of a day.
constexpr int kSecondsPerDay = 86400;
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;
// These year bounds are checked in read_date after two-digit years have been expanded.
constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;
// Two-digit years: below the pivot they belong to the 2000s, else the 1900s.
constexpr int kTwoDigitYearPivot = 30;
// A fifth digit in a group makes Cursor::number fail, so no group can exceed 9999 and overflow.
constexpr int kMaxGroupDigits = 4;
constexpr int kHoursPerHalfDay = 12;

// This is day zero of automation dates; days_from_epoch subtracts this date's civil day number.
constexpr int kEpochYear = 1899;
constexpr int kEpochMonth = 12;
constexpr int kEpochDay = 30;

// Only space and tab count as blanks; other whitespace makes the text fail to parse.
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1..12; read_date checks the month before calling here, because the || chain stops
// early.
int days_in_month(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return (m == 2 && is_leap(y)) ? 29 : kDays[m - 1];
}

// Days since 0000-03-01 style civil count (proleptic Gregorian), shifted so
// that March starts the computational year and leap days fall last.
std::int64_t civil_day_number(int y, int m, int d) {
    // January and February count as months 13 and 14 of the previous year. 1900-01-01, for
    // example, is computed with year 1899.
    const int year = m <= 2 ? y - 1 : y;
    const int era = year / 400;  // year >= 99 here, never negative
    const int year_of_era = year - era * 400;
    // March maps to 0 and February to 11, so a leap day is the last day of the computational year.
    const int shifted_month = m > 2 ? m - 3 : m + 9;
    // This gives the days from the shifted March 1 to the first of the month, plus d-1. For
    // December (shifted 9) it is (1377+2)/5 = 275.
    const int day_of_year = (153 * shifted_month + 2) / 5 + d - 1;
    const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // Worked example: 1899-12-30 gives 4*146097 + 109511 = 693899, and 1900-01-01 gives 693901, so
    // days_from_epoch(1900,1,1) = 2.
    return static_cast<std::int64_t>(era) * 146097 + day_of_era;
}

// peek returns '\0' past the end, so tests such as peek() == sep fail without a bounds check.
// reset lets read_date undo a partial read.
class Cursor {
  public:
    explicit Cursor(std::string_view s) : s_(s) {}
    bool done() const { return i_ >= s_.size(); }
    char peek() const { return done() ? '\0' : s_[i_]; }
    void advance() { ++i_; }
    std::size_t pos() const { return i_; }
    void reset(std::size_t pos) { i_ = pos; }
    void skip_blanks() {
        while (!done() && is_blank(s_[i_]))
            ++i_;
    }
    // Reads 1..kMaxGroupDigits digits; false when there is none or too many.
    bool number(int& value, int& digits) {
        // When there are too many digits, the cursor is left partway through the group. Callers
        // then either reset it or fail the whole parse.
        value = 0;
        digits = 0;
        while (!done() && is_digit(s_[i_])) {
            if (++digits > kMaxGroupDigits) return false;
            value = value * 10 + (s_[i_] - '0');
            ++i_;
        }
        return digits > 0;
    }

  private:
    std::string_view s_;
    std::size_t i_ = 0;
};

// iso_order marks a year-first date; only then may a 'T' join the time.
struct DateParts {
    int year = 0, month = 0, day = 0;
    bool iso_order = false;
};

// Three- or four-digit years stay as written. Shorter ones use the pivot: "29" gives 2029, "30"
// gives 1930 and "5" gives 2005.
int expand_year(int value, int digits) {
    if (digits > 2) return value;
    return value < kTwoDigitYearPivot ? 2000 + value : 1900 + value;
}

// Reads a date if the text starts with one. Returns false (cursor unchanged
// meaning "no date here") only when the first group is not followed by a
// date separator; sets `bad` when it starts like a date but is not one.
bool read_date(Cursor& c, DateParts& out, bool& bad) {
    // The start is saved so that when the text is only a time, such as "10:30", the cursor goes
    // back to its first digit for read_time.
    const std::size_t start = c.pos();
    int a, a_digits;
    if (!c.number(a, a_digits)) {
        c.reset(start);
        return false;
    }
    const char sep = c.peek();
    // A first group followed by anything but '/' or '-' is not a date. For example, "10:30" stops
    // at ':'.
    if (sep != '/' && sep != '-') {
        c.reset(start);
        return false;
    }
    c.advance();
    int b, b_digits, d, d_digits;
    // The middle group must have one or two digits and be followed by the same separator as the
    // first. "1/2-2020" is bad.
    if (!c.number(b, b_digits) || b_digits > 2 || c.peek() != sep) {
        bad = true;
        return false;
    }
    c.advance();
    if (!c.number(d, d_digits)) {
        bad = true;
        return false;
    }
    // A first group of three or four digits means year-first order, and the last group (the day)
    // may have at most two digits.
    if (a_digits >= 3) {
        if (d_digits > 2) {
            bad = true;
            return false;
        }
        out = {a, b, d, true};
    } else {
        if (d_digits == 3 && d < kMinYear) {
            bad = true;
            return false;
        }
        // In month-first order the groups are month, day, year.
        out = {expand_year(d, d_digits), a, b, false};
    }
    // Day-of-month is checked against leap years, so "2/29/1900" is refused and "2/29/2000" is
    // accepted.
    if (out.year < kMinYear || out.year > kMaxYear || out.month < 1 || out.month > 12 ||
        out.day < 1 || out.day > days_in_month(out.year, out.month)) {
        bad = true;
        return false;
    }
    return true;
}

// Reads a time; the cursor must be at its first digit.
bool read_time(Cursor& c, int& seconds) {
    // Minutes and seconds default to 0 when absent.
    int h, h_digits, m = 0, s = 0, digits;
    if (!c.number(h, h_digits) || h_digits > 2) return false;
    bool has_minutes = false;
    if (c.peek() == ':') {
        c.advance();
        if (!c.number(m, digits) || digits > 2) return false;
        has_minutes = true;
        if (c.peek() == ':') {
            c.advance();
            if (!c.number(s, digits) || digits > 2) return false;
        }
    }
    // Blanks may come before AM/PM, as in "9 PM" or "9:15 am".
    c.skip_blanks();
    const char first = upper(c.peek());
    bool has_meridiem = false;
    bool pm = false;
    if (first == 'A' || first == 'P') {
        c.advance();
        // An 'A' or 'P' must be followed directly by 'M'; "9 P" fails.
        if (upper(c.peek()) != 'M') return false;
        c.advance();
        has_meridiem = true;
        pm = first == 'P';
    }
    // A bare hour such as "9" is not a time; it needs minutes or AM/PM.
    if (!has_minutes && !has_meridiem) return false;
    if (m > 59 || s > 59) return false;
    // With AM/PM, hours above 12 are refused. 12 AM gives 0, 12 PM stays 12 and 1 PM becomes 13,
    // so "12:30 AM" is 1800 seconds.
    if (has_meridiem) {
        if (h > kHoursPerHalfDay) return false;
        h %= kHoursPerHalfDay;
        if (pm) h += kHoursPerHalfDay;
    } else if (h > 23) {
        return false;
    }
    // The largest result is 23:59:59, which gives 86399.
    seconds = h * kSecondsPerHour + m * kSecondsPerMinute + s;
    return true;
}

}  // namespace

std::int64_t days_from_epoch(int year, int month, int day) {
    // The epoch's civil day number is computed once, on first call.
    static const std::int64_t epoch = civil_day_number(kEpochYear, kEpochMonth, kEpochDay);
    return civil_day_number(year, month, day) - epoch;
}

double automation_date(std::int64_t days, int seconds) {
    // One rounding only: the numerator is an exact integer well below 2^53.
    if (days >= 0) return static_cast<double>(days * kSecondsPerDay + seconds) / kSecondsPerDay;
    // Before the epoch the magnitude is built first and then negated, so the time adds away from
    // zero. days -2 at 0 seconds gives -2.0.
    return -static_cast<double>(-days * kSecondsPerDay + seconds) / kSecondsPerDay;
}

std::optional<double> parse_date_text(std::string_view text) {
    Cursor c(text);
    c.skip_blanks();
    DateParts date;
    bool bad = false;
    // bad separates text that starts like a date but is malformed (refused at once) from text with
    // no date at all (which may still be a time).
    const bool has_date = read_date(c, date, bad);
    if (bad) return std::nullopt;

    int seconds = 0;
    bool has_time = false;
    if (has_date) {
        const std::size_t after_date = c.pos();
        // 'T' is allowed only after a year-first date and must be followed directly by a digit, as
        // in "2020-01-02T10:00".
        if (date.iso_order && upper(c.peek()) == 'T') {
            c.advance();
            if (!is_digit(c.peek()) || !read_time(c, seconds)) return std::nullopt;
            has_time = true;
        } else {
            c.skip_blanks();
            if (!c.done()) {
                // Any trailing text must be separated from the date by a blank. "1/2/2020x" fails
                // because pos() has not moved past after_date.
                if (c.pos() == after_date || !read_time(c, seconds)) return std::nullopt;
                has_time = true;
            }
        }
    } else {
        // Without a date, the text must start with a digit and be a valid time, such as "10:30
        // PM".
        if (!is_digit(c.peek()) || !read_time(c, seconds)) return std::nullopt;
        has_time = true;
    }
    c.skip_blanks();
    // Anything left after the final blanks makes the whole text invalid.
    if (!c.done()) return std::nullopt;

    // A time alone uses day 0, so its value lies in [0, 1).
    const std::int64_t days = has_date ? days_from_epoch(date.year, date.month, date.day) : 0;
    return automation_date(days, has_time ? seconds : 0);
}

}  // namespace tessaly::jetdb
