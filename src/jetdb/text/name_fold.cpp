/*
 * Builds a UTF-16 key in which each code unit is replaced by its upper-case form, so names
 * differing only in letter case give equal keys; names_equal compares two such keys, and fold_unit
 * holds the per-unit mapping.
 */
#include "jetdb/text/name_fold.h"

#include "jetdb/engine_error.h"
#include "jetdb/text/text_codec.h"

namespace tessaly::jetdb {

namespace {

// In each Latin Extended-A range upper and lower case alternate, and the unit of the other parity
// steps back one, e.g. U+0101 to U+0100 and U+013A to U+0139. Units outside the listed ranges,
// such as U+00DF, are returned unchanged.
char16_t fold_unit(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? c - 0x20 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;  // Latin-1 letters
    if (c == 0xFF) return 0x178;                               // y with diaeresis
    if (c == 0x131) return u'I';                               // dotless i
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c & 1) ? c - 1 : c;  // Latin Extended-A, upper case even
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c : c - 1;  // Latin Extended-A, upper case odd
    if (c == 0x3C2) return 0x3A3;    // final sigma
    if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB)) return c - 0x20;  // Greek
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;    // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;    // Cyrillic with marks
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;  // full-width Latin
    return c;
}

}  // namespace

std::u16string fold_name(std::string_view name) {
    std::u16string units;
    try {
        units = utf8_to_utf16(name);
    } catch (const EngineError&) {
        units.clear();
        for (char c : name)
            units.push_back(static_cast<unsigned char>(c));
        return units;
    }
    for (char16_t& u : units)
        u = fold_unit(u);
    return units;
}

bool names_equal(std::string_view a, std::string_view b) {
    // Equal bytes skip both conversions.
    if (a == b) return true;
    return fold_name(a) == fold_name(b);
}

}  // namespace tessaly::jetdb
