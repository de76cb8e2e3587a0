#include "reader/text_decode.h"

#include <iconv.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/utf8.h"
#include "format/jet4_layout.h"
#include "reader/jet_layout.h"

namespace tessaly::reader {

namespace {

bool is_high_surrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Writes UTF-16 units into a buffer the caller sized through `Encoding`,
// pairing surrogates; an unpaired surrogate becomes U+FFFD. Encoding::put
// writes one code point (no surrogate, at most U+10FFFF); Encoding::ascii
// writes one-byte units 1..0x7F met with no surrogate pending.
template <class Encoding>
class CodePointWriter {
  public:
    explicit CodePointWriter(char* at) : at_(at) {}
    char* end() const { return at_; }
    bool pending() const { return pending_high_ != 0; }
    void ascii(const std::uint8_t* from, const std::uint8_t* to) { Encoding::ascii(at_, from, to); }
    void unit(char32_t u) {
        if (pending_high_ != 0) {
            const char32_t high = pending_high_;
            pending_high_ = 0;
            if (is_low_surrogate(u)) {
                Encoding::put(at_, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
                return;
            }
            Encoding::put(at_, kReplacementCharacter);
        }
        if (is_high_surrogate(u))
            pending_high_ = u;
        else if (is_low_surrogate(u))
            Encoding::put(at_, kReplacementCharacter);
        else
            Encoding::put(at_, u);
    }
    void flush() {
        if (pending_high_ != 0) Encoding::put(at_, kReplacementCharacter);
        pending_high_ = 0;
    }

  private:
    char* at_;
    char32_t pending_high_ = 0;  // 0 = none
};

// UTF-8: at most 3 bytes per UTF-16 unit.
struct Utf8Encoding {
    static void ascii(char*& at, const std::uint8_t* from, const std::uint8_t* to) {
        std::memcpy(at, from, static_cast<std::size_t>(to - from));
        at += to - from;
    }
    static void put(char*& at, char32_t c) {
        if (c < 0x80) {
            *at++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *at++ = static_cast<char>(0xC0 | (c >> 6));
            *at++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *at++ = static_cast<char>(0xE0 | (c >> 12));
            *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *at++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *at++ = static_cast<char>(0xF0 | (c >> 18));
            *at++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *at++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
};

// UTF-16LE: 2 bytes per unit, 4 for a pair.
struct Utf16LeEncoding {
    static void ascii(char*& at, const std::uint8_t* from, const std::uint8_t* to) {
#if defined(__SSE2__)
        // Sixteen bytes at a time, each followed by a zero byte.
        const __m128i zero = _mm_setzero_si128();
        for (; to - from >= 16; from += 16, at += 32) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi8(x, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), _mm_unpackhi_epi8(x, zero));
        }
#endif
        // Four bytes at a time, each spread into a unit (bytes stored
        // little-endian).
        if constexpr (std::endian::native == std::endian::little) {
            for (; to - from >= 4; from += 4, at += 8) {
                const std::uint64_t units = std::uint64_t{from[0]} | std::uint64_t{from[1]} << 16 |
                                            std::uint64_t{from[2]} << 32 |
                                            std::uint64_t{from[3]} << 48;
                std::memcpy(at, &units, sizeof units);
            }
        }
        for (; from < to; ++from) {
            *at++ = static_cast<char>(*from);
            *at++ = 0;
        }
    }
    static void put(char*& at, char32_t c) {
        if (c >= 0x10000) {
            put_unit(at, 0xD800 + ((c - 0x10000) >> 10));
            put_unit(at, 0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put_unit(at, c);
        }
    }
    static void put_unit(char*& at, char32_t u) {
        *at++ = static_cast<char>(u & 0xFF);
        *at++ = static_cast<char>((u >> 8) & 0xFF);
    }
};

// The double-byte code pages.
constexpr int kCodePageShiftJis = 932;
constexpr int kCodePageGbk = 936;
constexpr int kCodePageKorean = 949;
constexpr int kCodePageBig5 = 950;

bool has_compressed_marker(ByteView source) {
    return format::jet4::has_compressed_marker(source.data(), source.size());
}

// The end of the run of bytes from `from` that are 1..0x7F, at most `to`.
const std::uint8_t* ascii_run_end(const std::uint8_t* from, const std::uint8_t* to) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: a byte that is 0 or has its top bit set ends
    // the run.
    const __m128i zero = _mm_setzero_si128();
    for (; to - from >= 16; from += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const int stops = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, zero), x));
        if (stops != 0) return from + std::countr_zero(static_cast<unsigned>(stops));
    }
#endif
    // Eight bytes at a time while none is 0 or above 0x7F.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    while (to - from >= 8) {
        std::uint64_t x;
        std::memcpy(&x, from, sizeof x);
        if (((x | ((x - kOnes) & ~x)) & kHighBits) != 0) break;
        from += 8;
    }
    while (from < to && *from != 0 && *from < 0x80)
        ++from;
    return from;
}

// Walks Jet 4 text (UTF-16LE or compressed) and hands its UTF-16 units to
// `sink`: unit(u) for each, ascii(from, to) for runs of one-byte units
// 1..0x7F met with no surrogate pending. Stops at a U+0000 unit of
// uncompressed text; an odd trailing byte is ignored.
template <class Sink>
void walk_jet4_text(ByteView source, Sink& sink) {
    const std::uint8_t* p = source.data();
    const std::size_t n = source.size();
    if (has_compressed_marker(source)) {
        bool one_byte = true;
        std::size_t i = sizeof format::jet4::kCompressedTextMarker;
        while (i < n) {
            if (p[i] == format::jet4::kCompressionModeSwitch) {
                one_byte = !one_byte;
                ++i;
            } else if (one_byte) {
                if (!sink.pending()) {
                    const std::uint8_t* run_end = ascii_run_end(p + i, p + n);
                    if (run_end != p + i) {
                        sink.ascii(p + i, run_end);
                        i = static_cast<std::size_t>(run_end - p);
                        continue;
                    }
                }
                sink.unit(p[i]);
                ++i;
            } else if (i + 1 < n) {
                sink.unit(static_cast<char32_t>(p[i] | (p[i + 1] << 8)));
                i += 2;
            } else {
                break;
            }
        }
    } else {
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            const char32_t u = static_cast<char32_t>(p[i] | (p[i + 1] << 8));
            if (u == 0) break;
            sink.unit(u);
        }
    }
    sink.flush();
}

// True when none of the `units` UTF-16LE units at `p` is U+0000 or a
// surrogate: such text decodes to itself, unit for unit.
bool plain_units_decode_unchanged(const std::uint8_t* p, std::size_t units) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i surrogate_bits = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
    for (; units - i >= 8; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
        const __m128i bad = _mm_or_si128(
            _mm_cmpeq_epi16(x, zero), _mm_cmpeq_epi16(_mm_and_si128(x, surrogate_bits), surrogate));
        if (_mm_movemask_epi8(bad) != 0) return false;
    }
#endif
    for (; i < units; ++i) {
        const unsigned u = p[2 * i] | (p[2 * i + 1] << 8);
        if (u == 0 || (u & 0xF800) == 0xD800) return false;
    }
    return true;
}

}  // namespace

void decode_text(ByteView source, std::string& out) {
    // Every stored byte yields at most two UTF-8 bytes (a one-byte unit up to
    // 0xFF: two; a two-byte unit: at most three; a surrogate pair's four
    // bytes: four), plus three for a surrogate left pending at the end.
    out.resize(2 * source.size() + 3);
    CodePointWriter<Utf8Encoding> sink(out.data());
    walk_jet4_text(source, sink);
    out.resize(static_cast<std::size_t>(sink.end() - out.data()));
}

void decode_text_utf16(ByteView source, std::string& out) {
    if (!has_compressed_marker(source) &&
        plain_units_decode_unchanged(source.data(), source.size() / 2)) {
        out.assign(reinterpret_cast<const char*>(source.data()), source.size() / 2 * 2);
        return;
    }
    // Every stored byte yields at most two bytes of UTF-16LE (a one-byte
    // unit: two), plus two for a surrogate left pending at the end.
    out.resize(2 * source.size() + 2);
    CodePointWriter<Utf16LeEncoding> sink(out.data());
    walk_jet4_text(source, sink);
    out.resize(static_cast<std::size_t>(sink.end() - out.data()));
}

bool decode_text_stored(ByteView source, std::string& out) {
    if (format::jet4::is_one_byte_compressed_text(source.data(), source.size())) {
        out.assign(reinterpret_cast<const char*>(source.data()), source.size());
        return true;
    }
    decode_text_utf16(source, out);
    return false;
}

void decode_utf16le(ByteView source, std::string& out) {
    // At most three UTF-8 bytes per unit, as for decode_text.
    out.resize(3 * (source.size() / 2) + 3);
    CodePointWriter<Utf8Encoding> sink(out.data());
    const std::uint8_t* p = source.data();
    for (std::size_t i = 0; i + 1 < source.size(); i += 2)
        sink.unit(static_cast<char32_t>(p[i] | (p[i + 1] << 8)));
    sink.flush();
    out.resize(static_cast<std::size_t>(sink.end() - out.data()));
}

std::size_t jet4_text_boundary(ByteView source) {
    const std::uint8_t* p = source.data();
    const std::size_t n = source.size();
    std::size_t boundary = 0;
    auto unit_at = [&](std::size_t i) { return static_cast<char32_t>(p[i] | (p[i + 1] << 8)); };
    if (has_compressed_marker(source)) {
        bool one_byte = true;
        std::size_t i = sizeof format::jet4::kCompressedTextMarker;
        boundary = i;
        while (i < n) {
            if (p[i] == format::jet4::kCompressionModeSwitch) {
                one_byte = !one_byte;
                ++i;
            } else if (one_byte) {
                ++i;
            } else if (i + 1 < n) {
                const bool high = is_high_surrogate(unit_at(i));
                i += 2;
                if (high) continue;
            } else {
                break;
            }
            boundary = i;
        }
        return boundary;
    }
    for (std::size_t i = 0; i + 1 < n; i += 2)
        if (!is_high_surrogate(unit_at(i))) boundary = i + 2;
    return boundary;
}

std::size_t code_page_text_boundary(ByteView source, int code_page) {
    auto is_lead = [code_page](std::uint8_t b) {
        switch (code_page) {
            case kCodePageShiftJis:
                return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
            case kCodePageGbk:
            case kCodePageKorean:
            case kCodePageBig5:
                return b >= 0x81 && b <= 0xFE;
            default:
                return false;
        }
    };
    std::size_t i = 0;
    while (i < source.size()) {
        const std::size_t width = is_lead(source.data()[i]) ? 2 : 1;
        if (i + width > source.size()) break;
        i += width;
    }
    return i;
}

std::string decode_text(ByteView source) {
    std::string out;
    decode_text(source, out);
    return out;
}

struct CodePageDecoder::Converter {
    iconv_t handle = reinterpret_cast<iconv_t>(-1);
    ~Converter() {
        if (handle != reinterpret_cast<iconv_t>(-1)) iconv_close(handle);
    }
};

CodePageDecoder::CodePageDecoder(int code_page)
    : code_page_(code_page), converter_(std::make_unique<Converter>()) {
    if (code_page_ > 0) {
        std::string name = "CP" + std::to_string(code_page_);
        converter_->handle = iconv_open("UTF-8", name.c_str());
    }
    if (converter_->handle == reinterpret_cast<iconv_t>(-1)) {
        code_page_ = kDefaultCodePage;
        converter_->handle = iconv_open("UTF-8", "CP1252");
    }
}

CodePageDecoder::~CodePageDecoder() = default;

void CodePageDecoder::decode(ByteView source, std::string& out) {
    out.clear();
    std::size_t length = 0;
    bool ascii = true;
    while (length < source.size() && source.data()[length] != 0) {
        ascii = ascii && source.data()[length] < 0x80;
        ++length;
    }
    if (ascii || converter_->handle == reinterpret_cast<iconv_t>(-1)) {
        for (std::size_t i = 0; i < length; ++i)
            append_utf8(out, source.data()[i]);
        return;
    }
    iconv(converter_->handle, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(source.data()));
    std::size_t in_left = length;
    char buffer[256];
    while (in_left > 0) {
        char* o = buffer;
        std::size_t o_left = sizeof buffer;
        std::size_t r = iconv(converter_->handle, &in, &in_left, &o, &o_left);
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // A byte the code page does not define (or a cut double-byte
        // sequence): keep it as the character with that number.
        append_utf8(out, static_cast<std::uint8_t>(*in));
        ++in;
        --in_left;
        iconv(converter_->handle, nullptr, nullptr, nullptr, nullptr);
    }
}

}  // namespace tessaly::reader
