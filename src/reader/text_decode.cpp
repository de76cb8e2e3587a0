#include "reader/text_decode.h"

#include <iconv.h>

#include <cerrno>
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

// Collects UTF-16 units and writes them as UTF-8, pairing surrogates.
class Utf16Sink {
  public:
    explicit Utf16Sink(std::string& out) : out_(out) {}
    ~Utf16Sink() { flush(); }
    void unit(char32_t u) {
        if (pending_high_ != 0) {
            char32_t high = pending_high_;
            pending_high_ = 0;
            if (is_low_surrogate(u)) {
                append_utf8(out_, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
                return;
            }
            append_utf8(out_, kReplacementCharacter);
        }
        if (is_high_surrogate(u)) {
            pending_high_ = u;
        } else if (is_low_surrogate(u)) {
            append_utf8(out_, kReplacementCharacter);
        } else {
            append_utf8(out_, u);
        }
    }
    void flush() {
        if (pending_high_ != 0) append_utf8(out_, kReplacementCharacter);
        pending_high_ = 0;
    }

  private:
    std::string& out_;
    char32_t pending_high_ = 0;  // 0 = none
};

// The double-byte code pages.
constexpr int kCodePageShiftJis = 932;
constexpr int kCodePageGbk = 936;
constexpr int kCodePageKorean = 949;
constexpr int kCodePageBig5 = 950;

bool has_compressed_marker(ByteView source) {
    return source.size() >= 2 && source.data()[0] == format::jet4::kCompressedTextMarker[0] &&
           source.data()[1] == format::jet4::kCompressedTextMarker[1];
}

}  // namespace

void decode_text(ByteView source, std::string& out) {
    out.clear();
    Utf16Sink sink(out);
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
                sink.unit(p[i]);
                ++i;
            } else if (i + 1 < n) {
                sink.unit(static_cast<char32_t>(p[i] | (p[i + 1] << 8)));
                i += 2;
            } else {
                break;
            }
        }
        return;
    }
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        char32_t u = static_cast<char32_t>(p[i] | (p[i + 1] << 8));
        if (u == 0) break;
        sink.unit(u);
    }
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
