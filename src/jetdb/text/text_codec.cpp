/*
 * Converts text between UTF-8 and UTF-16, and between UTF-16 and the stored Jet 4 form.
 * encode_jet4_text first works out the compressed size, using a vectorised scan of the leading
 * one-byte units and then a per-unit classification. It then writes either plain UTF-16LE through
 * append_plain or the marker-and-modes form, and decode_jet4_text reads either form back. The
 * UTF-8 decoder fills a buffer sized to the input, copies ASCII runs found by ascii_bytes in bulk,
 * and shrinks the buffer at the end.
 */
#include "jetdb/text/text_codec.h"

#include <bit>
#include <cstring>
#include <exception>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/utf8.h"
#include "format/jet4_layout.h"
#include "jetdb/engine_error.h"

namespace tessaly::jetdb {

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateLast = 0xDFFF;
constexpr char16_t kHighSurrogateFirst = 0xD800;
constexpr char16_t kHighSurrogateLast = 0xDBFF;
constexpr char16_t kLowSurrogateFirst = 0xDC00;
constexpr char16_t kLowSurrogateLast = 0xDFFF;
constexpr char32_t kSupplementaryBase = 0x10000;
constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr char16_t kMaxOneByteChar = 0xFF;

// The offset is that of the lead byte, or of the continuation byte that broke the sequence.
[[noreturn]] void throw_bad_utf8(std::size_t offset) {
    throw EngineError("Malformed UTF-8 text at byte " + std::to_string(offset));
}

bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// How one UTF-16 unit can be stored inside a compressed value.
enum class UnitClass { OneByte, TwoByte, Unstorable };

// A 0x00 byte is a switch in compressed text, so a unit is storable only if no byte it is written
// as is zero. For example, U+4E00 has low byte 0x00 and is unstorable, while U+4E2D is two-byte.
UnitClass classify(char16_t unit) {
    if (unit == 0) return UnitClass::Unstorable;
    if (unit <= kMaxOneByteChar) return UnitClass::OneByte;
    if ((unit & 0xFF) == 0) return UnitClass::Unstorable;  // low byte would read as a switch
    return UnitClass::TwoByte;
}

void append_plain(std::vector<std::uint8_t>& out, std::u16string_view text) {
    const std::size_t from = out.size();
    out.resize(from + 2 * text.size());
    std::uint8_t* w = out.data() + from;
    // A little-endian machine already holds UTF-16LE, so the units copy as one block; memcpy is
    // skipped for an empty view, whose data pointer may be null.
    if constexpr (std::endian::native == std::endian::little) {
        if (!text.empty()) std::memcpy(w, text.data(), 2 * text.size());
        return;
    }
    for (char16_t unit : text) {
        *w++ = static_cast<std::uint8_t>(unit & 0xFF);
        *w++ = static_cast<std::uint8_t>(unit >> 8);
    }
}

// The count of leading units of `text` that are 1..0xFF (one byte each in
// compressed form), four at a time where it can.
std::size_t one_byte_units(std::u16string_view text) {
    constexpr std::uint64_t kOnes = 0x0001000100010001ull;
    constexpr std::uint64_t kHighBytes = 0xFF00FF00FF00FF00ull;
    constexpr std::uint64_t kTopBits = 0x8000800080008000ull;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight at a time: a unit is one byte when subtracting 0xFF (saturated)
    // leaves 0 and it is not 0 itself.
    const __m128i zero = _mm_setzero_si128();
    const __m128i max_one_byte = _mm_set1_epi16(static_cast<short>(kMaxOneByteChar));
    for (; text.size() - i >= 8; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        // Saturating subtraction leaves a lane zero exactly when the unit is at most 0xFF; andnot
        // then drops the lanes that hold zero.
        const __m128i small = _mm_cmpeq_epi16(_mm_subs_epu16(x, max_one_byte), zero);
        const __m128i one_byte = _mm_andnot_si128(_mm_cmpeq_epi16(x, zero), small);
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(one_byte));
        // movemask gives two bits per unit, so half the trailing-one count indexes the first
        // failing unit: mask 0x003F gives i + 3.
        if (mask != 0xFFFF) return i + static_cast<std::size_t>(std::countr_one(mask)) / 2;
    }
#endif
    for (; text.size() - i >= 4; i += 4) {
        std::uint64_t x;
        std::memcpy(&x, text.data() + i, sizeof x);
        // A unit above 0xFF sets a high byte; a zero unit borrows into its top bit.
        if ((x & kHighBytes) != 0 || ((x - kOnes) & ~x & kTopBits) != 0) break;
    }
    // Finishes the tail, and finds the exact stop inside a block the faster loops rejected.
    while (i < text.size() && text[i] != 0 && text[i] <= kMaxOneByteChar)
        ++i;
    return i;
}

// The count of leading bytes of `s` below 0x80, eight at a time where it can.
std::size_t ascii_bytes(const unsigned char* s, std::size_t n) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; n - i >= 8; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, s + i, sizeof x);
        if ((x & kHighBits) != 0) break;
    }
    while (i < n && s[i] < 0x80)
        ++i;
    return i;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view utf8) {
    std::u16string out;
    utf8_to_utf16(utf8, out);
    return out;
}

void utf8_to_utf16(std::string_view utf8, std::u16string& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    // Never more units than bytes (a four-byte sequence makes two units).
    out.resize(n);
    // Left empty when the text is refused.
    struct EmptyOnThrow {
        std::u16string& text;
        // Counts the exceptions in flight on entry, so `out` is cleared only when this call exits
        // by a throw, even during another unwinding.
        int exceptions = std::uncaught_exceptions();
        ~EmptyOnThrow() {
            if (std::uncaught_exceptions() > exceptions) text.clear();
        }
    } guard{out};
    char16_t* w = out.data();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        // ASCII bytes become equal units, copied as a whole run before moving on to the next
        // non-ASCII byte.
        if (lead < 0x80) {
            const std::size_t run = ascii_bytes(s + i, n - i);
            for (std::size_t k = 0; k < run; ++k)
                w[k] = s[i + k];
            w += run;
            i += run;
            continue;
        }
        int extra;
        char32_t cp;
        char32_t min_cp;
        // The lead patterns 110xxxxx, 1110xxxx and 11110xxx take 1, 2 or 3 continuation bytes.
        // min_cp, the smallest code point needing that length, rejects overlong forms. Any other
        // lead, including a stray continuation byte, is refused.
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
            min_cp = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
            min_cp = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
            min_cp = kSupplementaryBase;
        } else {
            throw_bad_utf8(i);
        }
        // Example: a three-byte lead with one byte after it has n - i = 2 <= 2, so it is refused
        // as truncated.
        if (n - i <= static_cast<std::size_t>(extra)) throw_bad_utf8(i);
        for (int k = 1; k <= extra; ++k) {
            const unsigned char b = s[i + k];
            if (!is_continuation(b)) throw_bad_utf8(i + k);
            cp = (cp << 6) | (b & 0x3F);
        }
        // Refuses overlong forms (C0 80 decodes to 0, below 0x80), values a four-byte lead can
        // still push past U+10FFFF, and encoded surrogates.
        if (cp < min_cp || cp > kMaxCodePoint || (cp >= kSurrogateFirst && cp <= kSurrogateLast))
            throw_bad_utf8(i);
        // For U+1F600, v = 0xF600, giving high 0xD800 + 0x3D = 0xD83D and low 0xDC00 + 0x200 =
        // 0xDE00.
        if (cp >= kSupplementaryBase) {
            const char32_t v = cp - kSupplementaryBase;
            *w++ = static_cast<char16_t>(kHighSurrogateFirst + (v >> 10));
            *w++ = static_cast<char16_t>(kLowSurrogateFirst + (v & 0x3FF));
        } else {
            *w++ = static_cast<char16_t>(cp);
        }
        i += extra + 1;
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else if (unit >= kHighSurrogateFirst && unit <= kHighSurrogateLast) {
            // A high surrogate pairs only with a following low surrogate, and ++i consumes that
            // low unit; either half left alone becomes U+FFFD.
            if (i + 1 < text.size() && text[i + 1] >= kLowSurrogateFirst &&
                text[i + 1] <= kLowSurrogateLast) {
                const char32_t cp = kSupplementaryBase +
                                    ((static_cast<char32_t>(unit - kHighSurrogateFirst) << 10) |
                                     (text[i + 1] - kLowSurrogateFirst));
                append_utf8(out, cp);
                ++i;
            } else {
                append_utf8(out, kReplacementCharacter);
            }
        } else if (unit >= kLowSurrogateFirst && unit <= kLowSurrogateLast) {
            append_utf8(out, kReplacementCharacter);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

std::vector<std::uint8_t> encode_jet4_text(std::u16string_view text, bool compressible) {
    std::vector<std::uint8_t> out;
    encode_jet4_text(text, compressible, out);
    return out;
}

void encode_jet4_text(std::u16string_view text, bool compressible, std::vector<std::uint8_t>& out) {
    out.clear();
    if (text.empty()) return;
    const std::size_t plain_size = 2 * text.size();
    // Every unit takes at least a byte in compressed form: a text this long
    // could only be stored compressed for a leading U+FEFF.
    if (!compressible ||
        (text.size() + sizeof format::jet4::kCompressedTextMarker > kMaxCompressedTextBytes &&
         text.front() != kByteOrderMark)) {
        // Plain output comes from a column without compression, or from a text too long even at
        // one byte per unit. For example, 4095 units need at least 4097 bytes. A leading U+FEFF
        // still goes on to the size count.
        append_plain(out, text);
        return;
    }

    // Size of the compressed form: mark, one byte per one-byte char, two per
    // two-byte unit, and two switch bytes around every two-byte run.
    std::size_t compressed_size = sizeof format::jet4::kCompressedTextMarker;
    bool in_two_byte_run = false;
    // Most texts are one-byte characters throughout: counted in one sweep.
    const std::size_t one_byte_prefix = one_byte_units(text);
    compressed_size += one_byte_prefix;
    for (char16_t unit : text.substr(one_byte_prefix)) {
        switch (classify(unit)) {
            // One unstorable unit makes the whole text plain, even when it begins with U+FEFF.
            case UnitClass::Unstorable:
                append_plain(out, text);
                return;
            case UnitClass::OneByte:
                compressed_size += 1;
                in_two_byte_run = false;
                break;
            case UnitClass::TwoByte:
                // Opening a run costs the opening switch, the unit and the closing switch; each
                // further unit in the run costs two. For example, "ab" plus U+4E2D counts 2 + 2 +
                // 4 = 8 bytes against 6 plain, so it stays plain.
                compressed_size += in_two_byte_run ? 2 : 4;
                in_two_byte_run = true;
                break;
        }
    }
    // Example: "abc" counts 2 + 3 = 5, which is less than 6, so it is compressed; "ab" counts 4,
    // equal to its plain size, so it stays plain.
    const bool shorter = compressed_size < plain_size && compressed_size <= kMaxCompressedTextBytes;
    // A U+FEFF-led text is compressed even when no shorter, because its plain bytes would begin
    // with the marker.
    if (!shorter && text.front() != kByteOrderMark) {
        append_plain(out, text);
        return;
    }

    // compressed_size counts a closing switch after every two-byte run, so
    // the writes below stay inside it; the last one is dropped when unused.
    out.resize(compressed_size);
    std::uint8_t* w = out.data();
    *w++ = format::jet4::kCompressedTextMarker[0];
    *w++ = format::jet4::kCompressedTextMarker[1];
    for (std::size_t i = 0; i < one_byte_prefix; ++i)
        w[i] = static_cast<std::uint8_t>(text[i]);
    w += one_byte_prefix;
    in_two_byte_run = false;
    for (char16_t unit : text.substr(one_byte_prefix)) {
        // Units reaching here passed classify, so no written byte is zero; a switch is written
        // only when the mode changes.
        if (unit <= kMaxOneByteChar) {
            if (in_two_byte_run) *w++ = format::jet4::kCompressionModeSwitch;
            in_two_byte_run = false;
            *w++ = static_cast<std::uint8_t>(unit);
        } else {
            if (!in_two_byte_run) *w++ = format::jet4::kCompressionModeSwitch;
            in_two_byte_run = true;
            *w++ = static_cast<std::uint8_t>(unit & 0xFF);
            *w++ = static_cast<std::uint8_t>(unit >> 8);
        }
    }
    if (in_two_byte_run) *w++ = format::jet4::kCompressionModeSwitch;
    out.resize(static_cast<std::size_t>(w - out.data()));
    return;
}

bool compresses_one_byte_text(std::size_t characters) {
    // n one-byte characters compress to n + 2 bytes, shorter than their 2n
    // plain bytes once n > 2.
    constexpr std::size_t kMarker = sizeof format::jet4::kCompressedTextMarker;
    // With the two-byte marker this is true for 3..4094 characters; 3 characters take 5 bytes
    // against 6 plain.
    return characters > kMarker && characters + kMarker <= kMaxCompressedTextBytes;
}

bool widen_one_byte_text(const std::uint8_t* from, std::size_t count, char16_t* to) {
    std::size_t i = 0;
    bool any_zero = false;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Interleaving each 16 bytes with zero bytes yields sixteen little-endian units, which are in
    // order on SSE2 targets. A zero byte is noted but still copied.
    for (; count - i >= 16; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        any_zero = any_zero || _mm_movemask_epi8(_mm_cmpeq_epi8(x, zero)) != 0;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(x, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(x, zero));
    }
#endif
    for (; i < count; ++i) {
        any_zero = any_zero || from[i] == 0;
        to[i] = from[i];
    }
    return !any_zero;
}

std::u16string decode_jet4_text(std::span<const std::uint8_t> stored) {
    std::u16string out;
    const std::size_t n = stored.size();
    const bool compressed = format::jet4::has_compressed_marker(stored.data(), n);
    if (!compressed) {
        out.reserve(n / 2);
        // Plain bytes are read as little-endian pairs; the i + 1 < n test skips an odd trailing
        // byte.
        for (std::size_t i = 0; i + 1 < n; i += 2)
            out.push_back(static_cast<char16_t>(stored[i] | (stored[i + 1] << 8)));
        return out;
    }
    out.reserve(n - 2);
    bool one_byte_mode = true;
    std::size_t i = 2;
    while (i < n) {
        const std::uint8_t b = stored[i];
        // In either mode, a 0x00 byte at a character boundary only toggles the mode and yields no
        // character.
        if (b == format::jet4::kCompressionModeSwitch) {
            one_byte_mode = !one_byte_mode;
            ++i;
        } else if (one_byte_mode) {
            out.push_back(b);
            ++i;
        } else if (i + 1 < n) {
            out.push_back(static_cast<char16_t>(b | (stored[i + 1] << 8)));
            i += 2;
        } else {
            break;  // odd trailing byte of a two-byte unit
        }
    }
    return out;
}

}  // namespace tessaly::jetdb
