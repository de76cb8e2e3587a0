/*
 * Builds the name of the table that receives a table's deleted records. For each number from 1 up
 * it forms the suffix and shortens the table name to the UTF-16 units left beside it. It returns
 * the first result that no entry of `taken` matches without regard to ASCII case. Lengths are
 * counted in UTF-16 units from UTF-8 lead bytes alone.
 */
#include "rebuild/deleted_table_name.h"

#include <algorithm>

namespace tessaly::rebuild {
namespace {

constexpr std::string_view kNumberedSuffixStart = " (deleted records ";
constexpr std::string_view kNumberedSuffixEnd = ")";

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// UTF-16 units of the UTF-8 character starting with `lead`.
std::size_t utf16_units(unsigned char lead) {
    // A four-byte UTF-8 sequence (lead 0xF0 and up) is a surrogate pair in UTF-16; every shorter
    // sequence is one unit.
    return lead >= 0xF0 ? 2 : 1;
}

std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char c : text)
        if (!is_continuation(c)) units += utf16_units(c);
    return units;
}

// The longest prefix of `text` of whole characters within `units`, without
// trailing blanks.
std::string_view shortened(std::string_view text, std::size_t units) {
    std::size_t used = 0, end = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (is_continuation(c)) continue;
        // Stops at the first character that would pass the limit, so a character is never split;
        // its continuation bytes are taken in whole.
        if (used + utf16_units(c) > units) break;
        used += utf16_units(c);
        end = i + 1;
        while (end < text.size() && is_continuation(static_cast<unsigned char>(text[end])))
            ++end;
    }
    text = text.substr(0, end);
    // Blanks left at the cut are dropped so none stand before the suffix.
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

bool same_name(std::string_view a, std::string_view b) {
    // Only A-Z are folded; the bytes of other characters must match exactly.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::string deleted_table_name(std::string_view table_name, const std::vector<std::string>& taken) {
    for (int number = 1;; ++number) {
        const std::string suffix = number == 1 ? std::string(kDeletedTableSuffix)
                                               : std::string(kNumberedSuffixStart) +
                                                     std::to_string(number) +
                                                     std::string(kNumberedSuffixEnd);
        // The room is 64 less the suffix length: 46 units beside " (deleted records)" (18 units),
        // 44 beside " (deleted records 2)".
        const std::size_t room = kMaxObjectNameChars - utf16_length(suffix);
        const std::string name = std::string(shortened(table_name, room)) + suffix;
        const bool used = std::any_of(taken.begin(), taken.end(),
                                      [&](const std::string& t) { return same_name(t, name); });
        // The loop ends at the first number whose name no taken name matches.
        if (!used) return name;
    }
}

}  // namespace tessaly::rebuild
