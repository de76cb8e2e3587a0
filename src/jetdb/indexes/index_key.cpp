// Index key encoding of Jet 4: one column's part of a key per call.
//
// Numbers are written big-endian so that unsigned byte comparison orders
// them; text follows the General (legacy) sort order through the character
// tables of general_sort_table.h. Descending columns invert the encoded bytes.
#include "jetdb/indexes/index_key.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "jetdb/engine_error.h"
#include "jetdb/text/general_sort_table.h"

namespace tessaly::jetdb {
namespace {

using general_sort::CharKind;

// Text key sections.
constexpr std::uint8_t kEndText = 0x01;         // ends the inline codes and separates sections
constexpr std::uint8_t kEndValue = 0x00;        // ends the text value
constexpr std::uint8_t kAccentFill = 0x02;      // accent slot of a character without accent
constexpr std::uint8_t kUnprintableMid = 0x06;  // between position and code of an unprintable
constexpr unsigned kUnprintableFirst = 7;       // position code of the first character
constexpr unsigned kUnprintableStep = 4;        // position code step per character
constexpr unsigned kUnprintableMark = 0x8000;   // high bit of every position code
// Class codes: two bits per character, three per byte under a 0b10 prefix.
constexpr std::uint8_t kClassByteStart = 0x80;
constexpr std::uint8_t kClassTrailing = 0x03;  // class code dropped at the end
constexpr unsigned kClassesPerByte = 3;
constexpr unsigned kClassBits = 2;
constexpr std::uint8_t kClassSuffix[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};
constexpr std::uint8_t kClassBeforeUnprintable = 0xFF;

// Boolean keys.
constexpr std::uint8_t kBoolTrueAsc = 0x00;
constexpr std::uint8_t kBoolFalseAsc = 0xFF;

// Binary and GUID keys: 8-byte chunks, each followed by a length byte.
constexpr std::size_t kBinaryChunk = 8;
constexpr std::uint8_t kBinaryMoreFollows = 9;

// Numeric keys: sign byte, then the 128-bit magnitude.
constexpr std::size_t kNumericSize = fixed_width(ColumnType::Numeric);
constexpr std::uint8_t kNumericNegativeBit = 0x80;
constexpr std::uint8_t kNumericKeyPositive = 0xFF;
constexpr std::uint8_t kNumericKeyNegative = 0x00;
constexpr std::size_t kNumericWord = 4;

constexpr std::uint8_t kSignBit = 0x80;
constexpr std::size_t kGuidSize = fixed_width(ColumnType::Guid);

void invert(std::vector<std::uint8_t>& bytes, std::size_t from) {
    for (std::size_t i = from; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
}

// Little-endian value bytes of a fixed-width type, checked for width.
const std::vector<std::uint8_t>& fixed_bytes(const ColumnSpec& column, const FieldValue& value,
                                             std::size_t width) {
    if (value.bytes.size() != width)
        throw EngineError("index key: value of column [" + column.name + "] has " +
                          std::to_string(value.bytes.size()) + " bytes, expected " +
                          std::to_string(width));
    return value.bytes;
}

// Appends the little-endian `little` in big-endian order; answers where it starts.
std::size_t append_big_endian(std::vector<std::uint8_t>& key,
                              const std::vector<std::uint8_t>& little) {
    // (Fixed-width values are at most kNumericSize bytes.)
    const std::size_t n = std::min<std::size_t>(little.size(), kNumericSize);
    const std::size_t start = key.size();
    key.resize(start + n);
    std::uint8_t* out = key.data() + start;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = little[n - 1 - i];
    return start;
}

// Two's complement integers: flip the sign bit so negatives sort first.
void append_integer(std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& little,
                    bool ascending) {
    const std::size_t start = append_big_endian(key, little);
    key[start] ^= kSignBit;
    if (!ascending) invert(key, start);
}

// IEEE floats: positives get the sign bit set, negatives are inverted whole.
void append_float(std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& little,
                  bool ascending) {
    const std::size_t start = append_big_endian(key, little);
    const bool negative = (key[start] & kSignBit) != 0;
    if (!negative) key[start] ^= kSignBit;
    if (negative == ascending) invert(key, start);
}

void append_binary(std::vector<std::uint8_t>& key, const std::uint8_t* data, std::size_t size,
                   bool ascending) {
    std::size_t pos = 0;
    while (size - pos > kBinaryChunk) {
        const std::size_t start = key.size();
        key.insert(key.end(), data + pos, data + pos + kBinaryChunk);
        if (!ascending) invert(key, start);  // the 09 marker stays as is
        key.push_back(kBinaryMoreFollows);
        pos += kBinaryChunk;
    }
    if (size - pos > 0) {
        const std::size_t start = key.size();
        const std::size_t rest = size - pos;
        key.insert(key.end(), data + pos, data + size);
        key.insert(key.end(), kBinaryChunk - rest, 0);
        key.push_back(static_cast<std::uint8_t>(rest));
        if (!ascending) invert(key, start);
    }
}

// GUID bytes in textual order: the first three fields are stored little-endian.
std::vector<std::uint8_t> guid_text_order(const std::vector<std::uint8_t>& stored) {
    std::vector<std::uint8_t> out(stored);
    std::reverse(out.begin(), out.begin() + 4);
    std::reverse(out.begin() + 4, out.begin() + 6);
    std::reverse(out.begin() + 6, out.begin() + 8);
    return out;
}

// Numeric keys use the Jet 4 rule: the magnitude is inverted when the value is
// negative XOR the column is descending, then the sign byte is overwritten.
void append_numeric(std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& stored,
                    bool ascending) {
    std::vector<std::uint8_t> be(stored);
    for (std::size_t w = 1; w + kNumericWord <= kNumericSize; w += kNumericWord)
        std::reverse(be.begin() + static_cast<std::ptrdiff_t>(w),
                     be.begin() + static_cast<std::ptrdiff_t>(w + kNumericWord));
    const bool negative = (be[0] & kNumericNegativeBit) != 0;
    if (negative == ascending)
        for (auto& b : be)
            b = static_cast<std::uint8_t>(~b);
    be[0] = negative ? kNumericKeyNegative : kNumericKeyPositive;
    key.insert(key.end(), be.begin(), be.end());
}

// The accent section: one slot per sort element of the inline codes, filled
// with kAccentFill up to the next accented character. Unprintable modifiers add to
// the last accent code written.
struct AccentSection {
    std::vector<std::uint8_t> bytes;
    std::size_t chars = 0;       // character slots written
    std::size_t lead_marks = 0;  // modifier bytes written before any accent code
    bool used = false;

    void fill_to(std::size_t char_pos) {
        if (chars < char_pos) {
            bytes.insert(bytes.end(), char_pos - chars, kAccentFill);
            chars = char_pos;
        }
    }
};

void append_class_codes(std::vector<std::uint8_t>& key, std::vector<std::uint8_t> classes) {
    while (!classes.empty() && classes.back() == kClassTrailing)
        classes.pop_back();
    std::uint8_t cur = kClassByteStart;
    unsigned n = 0;
    for (std::uint8_t c : classes) {
        cur = static_cast<std::uint8_t>(cur | (c << ((kClassesPerByte - 1 - n) * kClassBits)));
        if (++n == kClassesPerByte) {
            key.push_back(cur);
            cur = kClassByteStart;
            n = 0;
        }
    }
    if (n > 0) key.push_back(cur);
    key.insert(key.end(), std::begin(kClassSuffix), std::end(kClassSuffix));
}

// Bytes gathered while a key is built: held in place up to kInline bytes
// (most keys), on the heap beyond.
class SmallBytes {
  public:
    void append(std::span<const std::uint8_t> more) {
        if (heap_.empty() && size_ + more.size() <= kInline) {
            std::copy(more.begin(), more.end(), inline_.begin() + size_);
        } else {
            if (heap_.empty()) heap_.assign(inline_.begin(), inline_.begin() + size_);
            heap_.insert(heap_.end(), more.begin(), more.end());
        }
        size_ += more.size();
    }
    bool empty() const { return size_ == 0; }
    std::span<const std::uint8_t> bytes() const {
        return heap_.empty() ? std::span<const std::uint8_t>(inline_.data(), size_)
                             : std::span<const std::uint8_t>(heap_);
    }

  private:
    static constexpr std::size_t kInline = 64;
    std::array<std::uint8_t, kInline> inline_;
    std::vector<std::uint8_t> heap_;
    std::size_t size_ = 0;
};

// Appends the unprintable section's entry of a character at position
// `where`: its position code, kUnprintableMid, its own code.
void append_unprintable(SmallBytes& unprintables, std::size_t where,
                        const general_sort::CharCodes& codes) {
    const unsigned code =
        static_cast<unsigned>(kUnprintableFirst + kUnprintableStep * where) | kUnprintableMark;
    const std::uint8_t head[] = {static_cast<std::uint8_t>(code >> 8),
                                 static_cast<std::uint8_t>(code), kUnprintableMid};
    unprintables.append(head);
    unprintables.append(codes.unprintable);
}

// The text part of the key of a text whose characters are all in the cached
// U+0000..U+00FF range and Simple, Ignored or Unprintable: inline codes,
// kEndText, and the unprintable section when there is one (no accents, no
// classes), as append_text_sections writes them. Answers false, leaving
// `key` as it was, for any other text, and for one with unprintables and a
// character of several sort elements (whose positions depend on the text's
// spelled-out length).
bool append_plain_text(std::vector<std::uint8_t>& key, std::u16string_view text) {
    // REQUIRES (caller): text.size() <= kMaxIndexedTextChars. Each character's
    // kMaxInlineBytes are copied whole (a fixed-size copy) and its inline
    // size counted, so `used` stays within the buffer.
    std::array<std::uint8_t, kMaxIndexedTextChars * general_sort::kMaxInlineBytes> codes_out;
    std::size_t used = 0;
    std::size_t char_pos = 0;  // positions taken by the inline codes so far
    bool several_elements = false;
    SmallBytes unprintables;
    const auto table = general_sort::cached_char_table();
    for (char16_t c : text) {
        if (c >= table.size()) return false;
        const general_sort::CharCodes& codes = table[c];
        switch (codes.kind) {
            case CharKind::Simple:
            case CharKind::Ignored:
                break;
            case CharKind::Unprintable:
                append_unprintable(unprintables, char_pos, codes);
                break;
            default:
                return false;
        }
        several_elements = several_elements || codes.elements > 1;
        std::memcpy(codes_out.data() + used, codes.inline_bytes.data(), codes.inline_bytes.size());
        used += codes.inline_size;
        if (codes.inline_size > 0) char_pos += codes.elements;
    }
    if (several_elements && !unprintables.empty()) return false;
    key.insert(key.end(), codes_out.data(), codes_out.data() + used);
    key.push_back(kEndText);
    if (!unprintables.empty()) {
        key.push_back(kEndText);
        key.push_back(kEndText);
        key.push_back(kEndText);
        key.insert(key.end(), unprintables.bytes().begin(), unprintables.bytes().end());
    }
    return true;
}

// The text part of the key of any text (trimmed by the caller): inline
// codes, kEndText, then the accent, class and unprintable sections.
void append_text_sections(std::vector<std::uint8_t>& key, std::u16string_view text) {
    // Characters that sort as several letters ("ss" for U+00DF) take one
    // position per letter, unless spelling them out would make the text
    // longer than kMaxIndexedTextChars; then every character takes one.
    const auto table = general_sort::cached_char_table();
    const auto codes_of = [&table](char16_t c) {
        return c < table.size() ? table[c] : general_sort::char_codes(c);
    };
    std::size_t spelled_out = 0;
    for (char16_t c : text)
        spelled_out += std::max<std::size_t>(codes_of(c).elements, 1);
    const bool expand = spelled_out <= kMaxIndexedTextChars;
    auto positions = [expand](const general_sort::CharCodes& codes) -> std::size_t {
        return expand ? codes.elements : std::min<std::size_t>(codes.elements, 1);
    };

    AccentSection accents;
    SmallBytes unprintables;
    std::vector<std::uint8_t> classes;
    std::size_t char_pos = 0;  // positions taken by the inline codes so far

    for (char16_t c : text) {
        const general_sort::CharCodes codes = codes_of(c);
        const std::size_t pos = char_pos;
        const auto inline_codes = codes.inline_codes();
        if (!inline_codes.empty()) {
            key.insert(key.end(), inline_codes.begin(), inline_codes.end());
            char_pos += positions(codes);
        }
        switch (codes.kind) {
            case CharKind::Ignored:
            case CharKind::Simple:
                break;
            case CharKind::International:
            case CharKind::InternationalExt:
                if (!codes.extra.empty()) {
                    accents.used = true;
                    accents.fill_to(pos);
                    accents.bytes.insert(accents.bytes.end(), codes.extra.begin(),
                                         codes.extra.end());
                    accents.chars += std::max<std::size_t>(positions(codes), 1);
                }
                if (codes.kind == CharKind::InternationalExt) classes.push_back(codes.class_flag);
                break;
            case CharKind::UnprintableExt:
                accents.used = true;
                accents.fill_to(pos);
                if (!accents.bytes.empty()) {
                    accents.bytes.back() =
                        static_cast<std::uint8_t>(accents.bytes.back() + codes.modifier);
                } else {
                    accents.bytes.push_back(codes.modifier);
                    accents.lead_marks = 1;
                }
                break;
            case CharKind::Unprintable: {
                // The position counts accent bytes already written, as if every
                // later character had a one-byte accent slot.
                const std::size_t where =
                    accents.used ? accents.bytes.size() + (pos - accents.chars) - accents.lead_marks
                                 : pos;
                append_unprintable(unprintables, where, codes);
                break;
            }
        }
    }

    key.push_back(kEndText);
    while (!accents.bytes.empty() && accents.bytes.back() <= kAccentFill)
        accents.bytes.pop_back();
    const bool has_accents = !accents.bytes.empty();
    const bool has_unprintables = !unprintables.empty();
    const bool has_classes = !classes.empty();
    if (has_accents) key.insert(key.end(), accents.bytes.begin(), accents.bytes.end());
    if (has_classes || has_unprintables) {
        key.push_back(kEndText);
        key.push_back(kEndText);
        if (has_classes) {
            append_class_codes(key, std::move(classes));
            if (has_unprintables) key.push_back(kClassBeforeUnprintable);
        }
        if (has_unprintables) {
            key.push_back(kEndText);
            key.insert(key.end(), unprintables.bytes().begin(), unprintables.bytes().end());
        }
    }
}

// Trims `text` as keys do: characters past kMaxIndexedTextChars and
// trailing spaces take no part.
std::u16string_view indexed_part(std::u16string_view text) {
    if (text.size() > kMaxIndexedTextChars) text = text.substr(0, kMaxIndexedTextChars);
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    return text;
}

// Ends the text key begun at `start`.
void finish_text_key(std::vector<std::uint8_t>& key, std::size_t start, bool ascending) {
    if (!ascending) {
        key.push_back(kEndValue);
        invert(key, start);
    }
    key.push_back(kEndValue);
}

}  // namespace

void append_general_text_key(std::vector<std::uint8_t>& key, std::u16string_view text,
                             bool ascending) {
    text = indexed_part(text);
    const std::size_t start = key.size();
    if (!append_plain_text(key, text)) append_text_sections(key, text);
    finish_text_key(key, start, ascending);
}

void append_general_text_key_in_full(std::vector<std::uint8_t>& key, std::u16string_view text,
                                     bool ascending) {
    text = indexed_part(text);
    const std::size_t start = key.size();
    append_text_sections(key, text);
    finish_text_key(key, start, ascending);
}

void append_index_key(std::vector<std::uint8_t>& key, const ColumnSpec& column,
                      const FieldValue& value, bool ascending) {
    const ColumnType type = column.type;
    if (type == ColumnType::Ole)
        throw EngineError("index key: OLE column [" + column.name + "] cannot be indexed");

    if (type == ColumnType::Boolean) {
        const bool truth = !value.is_null && !value.bytes.empty() && value.bytes[0] != 0;
        key.push_back(ascending ? kKeyAscendingFlag : kKeyDescendingFlag);
        key.push_back(truth == ascending ? kBoolTrueAsc : kBoolFalseAsc);
        return;
    }
    if (value.is_null) {
        key.push_back(ascending ? kKeyAscendingNull : kKeyDescendingNull);
        return;
    }
    key.push_back(ascending ? kKeyAscendingFlag : kKeyDescendingFlag);

    switch (type) {
        case ColumnType::Byte: {
            const std::size_t start = key.size();
            key.push_back(fixed_bytes(column, value, fixed_width(type))[0]);
            if (!ascending) invert(key, start);
            return;
        }
        case ColumnType::Int:
        case ColumnType::Long:
        case ColumnType::Currency:
            append_integer(key, fixed_bytes(column, value, fixed_width(type)), ascending);
            return;
        case ColumnType::Single:
        case ColumnType::Double:
        case ColumnType::DateTime:
            append_float(key, fixed_bytes(column, value, fixed_width(type)), ascending);
            return;
        case ColumnType::Guid: {
            const auto text_order = guid_text_order(fixed_bytes(column, value, kGuidSize));
            append_binary(key, text_order.data(), text_order.size(), ascending);
            return;
        }
        case ColumnType::Binary:
            append_binary(key, value.bytes.data(), value.bytes.size(), ascending);
            return;
        case ColumnType::Numeric:
            append_numeric(key, fixed_bytes(column, value, kNumericSize), ascending);
            return;
        case ColumnType::Text:
        case ColumnType::Memo:
            append_general_text_key(key, value.text, ascending);
            return;
        case ColumnType::Boolean:
        case ColumnType::Ole:
            break;
    }
    throw EngineError("index key: column [" + column.name + "] has a type that cannot be indexed");
}

}  // namespace tessaly::jetdb
