/*
 * Maps a 16-bit locale id to a Windows ANSI code page using two linear table searches. The first
 * search is an exact-id table. The second is keyed by the primary language, which is taken from
 * the id's low bits. The first match wins, and an id found in neither table yields 0.
 */
#include "format/locale_code_page.h"

namespace tessaly::format {
namespace {

// Keeps the primary-language part of a locale id, its low ten bits: 0x0C1A & 0x03FF is 0x1A.
constexpr std::uint16_t kPrimaryLanguageMask = 0x03FF;

// Locale ids whose code page differs from their primary language's.
struct Exact {
    std::uint16_t lcid;
    int code_page;
};
constexpr Exact kExact[] = {
    {0x0404, 950},  {0x0804, 936},  {0x0C04, 950},
    {0x1004, 936},  {0x1404, 950},  // Chinese
    {0x041A, 1250}, {0x081A, 1250}, {0x0C1A, 1251},
    {0x101A, 1250}, {0x141A, 1250},                  // Serbo-Croatian
    {0x201A, 1251}, {0x042C, 1254}, {0x082C, 1251},  // Azeri
    {0x0443, 1254}, {0x0843, 1251},                  // Uzbek
};

// Primary language -> code page.
struct Primary {
    std::uint16_t language;
    int code_page;
};
constexpr Primary kPrimary[] = {
    {0x01, 1256}, {0x02, 1251}, {0x03, 1252}, {0x05, 1250}, {0x06, 1252}, {0x07, 1252},
    {0x08, 1253}, {0x09, 1252}, {0x0A, 1252}, {0x0B, 1252}, {0x0C, 1252}, {0x0D, 1255},
    {0x0E, 1250}, {0x0F, 1252}, {0x10, 1252}, {0x11, 932},  {0x12, 949},  {0x13, 1252},
    {0x14, 1252}, {0x15, 1250}, {0x16, 1252}, {0x18, 1250}, {0x19, 1251}, {0x1B, 1250},
    {0x1C, 1250}, {0x1D, 1252}, {0x1E, 874},  {0x1F, 1254}, {0x20, 1256}, {0x21, 1252},
    {0x22, 1251}, {0x23, 1251}, {0x24, 1250}, {0x25, 1257}, {0x26, 1257}, {0x27, 1257},
    {0x29, 1256}, {0x2A, 1258}, {0x2D, 1252}, {0x2F, 1251}, {0x36, 1252}, {0x38, 1252},
    {0x3E, 1252}, {0x3F, 1251}, {0x41, 1252}, {0x44, 1251}, {0x50, 1251}, {0x56, 1252},
};

}  // namespace

// The exact table is searched first, so an id listed there overrides its language's entry in
// kPrimary.
int code_page_of_locale(std::uint16_t lcid) {
    for (const Exact& e : kExact)
        if (e.lcid == lcid) return e.code_page;
    // For example, 0x0407 is not in kExact, masks to 0x07 and gives 1252; 0x0C1A matches kExact
    // directly and gives 1251.
    const std::uint16_t language = lcid & kPrimaryLanguageMask;
    for (const Primary& p : kPrimary)
        if (p.language == language) return p.code_page;
    // Reached for any language missing from kPrimary, such as 0x0000.
    return 0;
}

}  // namespace tessaly::format
