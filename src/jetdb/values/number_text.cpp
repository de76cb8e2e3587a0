/*
 * Reads number text without locale calls into a DecimalText: sign, up to 40 significant digits,
 * and the decimal point's position. It then converts that form to a rounded fixed-point integer or
 * to the nearest float or double. parse_decimal_text walks the accepted grammar and feeds digits
 * to a DigitSink, which drops leading zeros and tracks where the point falls; the exponent is
 * added at the end. scaled_magnitude rounds half to even in 128-bit arithmetic.
 * decimal_to_floating rebuilds a short digit string for std::from_chars so the standard library
 * does the binary rounding. A value is parsed once and may then be converted by any of these.
 */
#include "jetdb/values/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace tessaly::jetdb {

namespace {

// 10^38 - 1 is the largest run of all nines that fits in 128 bits, whose maximum is about 3.4e38.
constexpr int kMaxScaledDigits = 38;
// Exponents beyond this are saturated; every type overflows or underflows
// long before.
constexpr std::int32_t kExponentLimit = 100000;
constexpr int kRoundingHalf = 5;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// This keeps the stored point within int32 even after a large exponent is added.
std::int32_t clamp_exponent(std::int64_t v) {
    if (v > kExponentLimit) return kExponentLimit;
    if (v < -kExponentLimit) return -kExponentLimit;
    return static_cast<std::int32_t>(v);
}

// Collects significant digits into `out`.
class DigitSink {
  public:
    explicit DigitSink(DecimalText& out) : out_(out) {}

    // Leading zeros before the first significant digit are skipped, so "007" keeps one digit and
    // one integer digit.
    void integer_digit(int d) {
        if (!started_ && d == 0) return;
        started_ = true;
        keep(d);
        ++integer_digits_;
    }
    void fraction_digit(int d) {
        // Zeros between the point and the first significant digit only move the point. For "0.005"
        // that count is 2.
        if (!started_ && d == 0) {
            ++leading_fraction_zeros_;
            return;
        }
        started_ = true;
        keep(d);
    }
    std::int64_t point() const {
        // "12.5" gives point 2 (0.125 x 10^2). "0.005" has no integer digits and two leading
        // fraction zeros, so it gives -2 (0.5 x 10^-2).
        return started_ ? integer_digits_ - (integer_digits_ == 0 ? leading_fraction_zeros_ : 0)
                        : 0;
    }

  private:
    void keep(int d) {
        // Past 40 digits only the fact that a non-zero digit was lost is kept, so rounding can
        // still tell a tie from above half.
        if (out_.count < DecimalText::kKeptDigits)
            out_.digits[out_.count++] = static_cast<std::uint8_t>(d);
        else if (d != 0)
            out_.dropped_nonzero = true;
    }

    DecimalText& out_;
    bool started_ = false;
    std::int64_t integer_digits_ = 0;
    std::int64_t leading_fraction_zeros_ = 0;
};

// Writes "d1d2...dn[1]e<exp>" for from_chars; a trailing 1 stands for dropped
// non-zero digits so that rounding still sees them.
std::size_t format_for_from_chars(const DecimalText& n, char* buf, std::size_t size) {
    // Digits [1,2,5] with point 2 become "125e-1", which is 12.5. The buffer is large enough for
    // 40 digits, the extra '1', 'e' and an int64 exponent.
    std::size_t len = 0;
    for (int i = 0; i < n.count; ++i)
        buf[len++] = static_cast<char>('0' + n.digits[i]);
    std::int64_t exp = static_cast<std::int64_t>(n.point) - n.count;
    if (n.dropped_nonzero) {
        buf[len++] = '1';
        --exp;
    }
    buf[len++] = 'e';
    auto res = std::to_chars(buf + len, buf + size, exp);
    return static_cast<std::size_t>(res.ptr - buf);
}

template <typename Float>
std::optional<Float> decimal_to_floating(const DecimalText& n) {
    // Zero returns +0 even when the text was negative.
    if (n.is_zero()) return Float(0);
    char buf[DecimalText::kKeptDigits + 32];
    const std::size_t len = format_for_from_chars(n, buf, sizeof buf);
    Float value{};
    const auto res = std::from_chars(buf, buf + len, value);
    // from_chars reports both overflow and underflow this way. A positive point means the value is
    // at least 0.1 x 10^1, so it is treated as too large.
    if (res.ec == std::errc::result_out_of_range) {
        if (n.point > 0) return std::nullopt;  // too large
        return Float(0);                       // too small
    }
    // Infinity is refused too, so a finite value never silently becomes inf.
    if (res.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    // The sign is applied last because the buffer never carries one.
    return n.negative ? -value : value;
}

}  // namespace

bool parse_decimal_text(std::string_view text, DecimalText& out) {
    // The result is reset first so that digits from an earlier call cannot linger.
    out = DecimalText{};
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && is_blank(text[i]))
        ++i;

    bool parenthesised = false;
    bool sign_seen = false;
    bool currency_seen = false;
    if (i < n && text[i] == '(') {
        parenthesised = true;
        ++i;
    }
    // A sign and a '$' are each accepted once, in either order ("-$5" or "$-5"). A sign is not
    // taken after '('. Text that ends here is not a number.
    for (;;) {
        if (i >= n) return false;
        const char c = text[i];
        if ((c == '+' || c == '-') && !sign_seen && !parenthesised) {
            sign_seen = true;
            out.negative = c == '-';
            ++i;
        } else if (c == '$' && !currency_seen) {
            currency_seen = true;
            ++i;
        } else {
            break;
        }
    }

    DigitSink sink(out);
    bool any_digit = false;
    while (i < n) {
        const char c = text[i];
        if (is_digit(c)) {
            sink.integer_digit(c - '0');
            any_digit = true;
        } else if (c == ',' && any_digit) {
            // thousands separator
        } else {
            break;
        }
        ++i;
    }
    // Either side of the point may be empty, so ".5" and "5." are both numbers.
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && is_digit(text[i])) {
            sink.fraction_digit(text[i] - '0');
            any_digit = true;
            ++i;
        }
    }
    // Text such as "$", "." or "()" has no digit and is refused.
    if (!any_digit) return false;

    std::int64_t exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            exp_negative = text[i] == '-';
            ++i;
        }
        if (i >= n || !is_digit(text[i])) return false;
        while (i < n && is_digit(text[i])) {
            // Accumulation stops past the limit so the exponent cannot overflow; the final value
            // is clamped later.
            if (exponent <= kExponentLimit) exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (exp_negative) exponent = -exponent;
    }

    // A trailing sign, as in "5-", is allowed only when no leading sign or parenthesis was used.
    if (i < n && (text[i] == '+' || text[i] == '-') && !sign_seen && !parenthesised) {
        out.negative = text[i] == '-';
        ++i;
    }
    if (parenthesised) {
        if (i >= n || text[i] != ')') return false;
        // Parentheses force a negative value: "(5)" is -5.
        out.negative = true;
        ++i;
    }
    while (i < n && is_blank(text[i]))
        ++i;
    if (i != n) return false;

    // Zero gets point 0 whatever its exponent, so "0e999" is plain zero.
    if (out.is_zero()) {
        out.point = 0;
    } else {
        // "1.5e3" gives sink point 1 + 3 = 4 with digits 15, which is 0.15 x 10^4 = 1500.
        out.point = clamp_exponent(sink.point() + exponent);
    }
    return true;
}

// Repeated multiplication is exact; 10^38 still fits in 128 bits.
UInt128 power_of_ten(int exponent) {
    UInt128 v = 1;
    for (int i = 0; i < exponent; ++i)
        v *= 10;
    return v;
}

UInt128 max_scaled_magnitude() {
    // The bound is computed once, on first call.
    static const UInt128 max = power_of_ten(kMaxScaledDigits) - 1;
    return max;
}

std::optional<UInt128> scaled_magnitude(const DecimalText& number, int scale) {
    if (number.is_zero()) return UInt128{0};
    // whole_digits counts the digits left of the point after scaling. 0.00015 (digits [1,5], point
    // -3) at scale 4 gives 1.
    const std::int64_t whole_digits = static_cast<std::int64_t>(number.point) + scale;
    if (whole_digits > kMaxScaledDigits) return std::nullopt;
    // A negative count means the scaled value is below 0.1, which rounds to 0.
    if (whole_digits < 0) return UInt128{0};  // below 0.1 units: rounds to zero

    UInt128 v = 0;
    for (std::int64_t k = 0; k < whole_digits; ++k)
        v = v * 10 + (k < number.count ? number.digits[k] : 0);

    const int round_digit = whole_digits < number.count ? number.digits[whole_digits] : 0;
    // Digits dropped beyond 40 count as a non-zero remainder, so an apparent tie rounds up.
    bool rest_nonzero = number.dropped_nonzero;
    for (std::int64_t k = whole_digits + 1; k < number.count && !rest_nonzero; ++k)
        rest_nonzero = number.digits[k] != 0;
    // Half to even: 0.00015 at scale 4 has v = 1, which is odd, with a 5 and nothing after it, so
    // it becomes 2. For 0.00005, v = 0 stays 0.
    if (round_digit > kRoundingHalf ||
        (round_digit == kRoundingHalf && (rest_nonzero || (v & 1) != 0)))
        ++v;
    // Rounding up 38 nines gives 10^38, which is refused here.
    if (v > max_scaled_magnitude()) return std::nullopt;
    return v;
}

std::optional<double> decimal_to_double(const DecimalText& number) {
    return decimal_to_floating<double>(number);
}

std::optional<float> decimal_to_float(const DecimalText& number) {
    return decimal_to_floating<float>(number);
}

}  // namespace tessaly::jetdb
