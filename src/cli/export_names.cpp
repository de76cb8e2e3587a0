/*
 * Turns names read from a database into distinct file names and SQL identifiers. `ascii_lower` and
 * `folded` give the case folding that `same_name_ignoring_case` and `unique_names` compare by.
 * `safe_file_stem` walks the name one UTF-8 character at a time with `utf8_length`, replacing
 * invalid or forbidden bytes and stopping at the byte limit. It then patches a dot or blank at
 * either end and prefixes device names. `sql_name` and `quote_sql_identifier` stand alone: the
 * first makes the identifier text, the second quotes it for SQL.
 */
#include "cli/export_names.h"

#include <array>
#include <set>

namespace tessaly::cli {
namespace {

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

// Length of the valid UTF-8 character starting at s[at] (no overlongs,
// surrogates or code points above U+10FFFF), 0 when there is none.
std::size_t utf8_length(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(at);
    if (b0 < 0x80) return 1;
    std::size_t n = 0;
    // `low` and `high` bound the second byte only; they narrow after E0 and F0 to reject overlong
    // forms, after ED to reject surrogates, and after F4 to stay at or below U+10FFFF, so
    // "\xE2\x82\xAC" gives 3 but "\xED\xA0\x80" gives 0.
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 are left out because they could only start overlong two-byte forms.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string counts as invalid, so the caller replaces just
    // its lead byte and goes on.
    if (at + n > s.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return n;
}

bool is_device_name(std::string_view stem) {
    static constexpr std::array<std::string_view, 4> kPlain{"con", "prn", "aux", "nul"};
    // Only the part before the first dot is compared, folded and with trailing blanks dropped, so
    // "Con .txt" reduces to "con" and counts as a device; "com0" does not, since the digit must be
    // 1 to 9.
    std::string base = folded(stem.substr(0, stem.find('.')));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    for (std::string_view d : kPlain)
        if (base == d) return true;
    return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
           base[3] >= '1' && base[3] <= '9';
}

}  // namespace

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

std::vector<std::string> unique_names(const std::vector<std::string>& names,
                                      std::string_view suffix) {
    // `taken` holds every original name with its suffix, so a numbered candidate cannot take a
    // name a later original still needs.
    std::set<std::string> taken;
    for (const std::string& n : names)
        taken.insert(folded(n + std::string(suffix)));
    std::set<std::string> used;
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const std::string& n : names) {
        // For {"A", "a", "A (2)"}: "A" is kept; "a" clashes with the used "A", "a (2)" is refused
        // as another original's name, so it becomes "a (3)"; "A (2)" then keeps its own name.
        std::string candidate = n + std::string(suffix);
        // A later name that another original name already holds is numbered,
        // so that an original "A (2)" keeps its own name.
        for (int k = 2; used.count(folded(candidate)) ||
                        (candidate != n + std::string(suffix) && taken.count(folded(candidate)));
             ++k)
            candidate = n + " (" + std::to_string(k) + ")" + std::string(suffix);
        used.insert(folded(candidate));
        out.push_back(std::move(candidate));
    }
    return out;
}

std::string safe_file_stem(std::string_view name) {
    std::string out;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t n = utf8_length(name, at);
        const unsigned char c = static_cast<unsigned char>(name[at]);
        // An invalid byte becomes one '_' and the walk moves on by one byte, so a broken sequence
        // yields one '_' per byte.
        if (n == 0) {
            out += '_';
            ++at;
            continue;
        }
        const bool forbidden =
            n == 1 && (c < 0x20 || c == 0x7F ||
                       std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos);
        // The limit is checked before appending, so a multibyte character is never split; the stem
        // ends at the first character that does not fit.
        if (out.size() + (forbidden ? 1 : n) > kMaxFileStemBytes) break;
        if (forbidden)
            out += '_';
        else
            out.append(name.substr(at, n));
        at += n;
    }
    // Only an empty input reaches here empty, since every byte yields at least one output byte.
    if (out.empty()) return "table";
    // Just the first and last byte change, so "." becomes "_", ".." becomes "__", and "..."
    // becomes "_._".
    if (out.front() == '.' || out.front() == ' ') out.front() = '_';
    if (out.back() == '.' || out.back() == ' ') out.back() = '_';
    // The device test runs on the finished stem, so "nul.txt" becomes "_nul.txt".
    if (is_device_name(out)) out.insert(0, 1, '_');
    return out;
}

std::string sql_name(std::string_view name, std::string_view empty) {
    std::string out(name);
    for (char& c : out)
        if (c == '\0') c = '_';
    if (out.empty()) return std::string(empty);
    // For a shorter name `substr` returns fewer than 7 bytes and the size check fails; the match
    // ignores case, so "SQLITE_x" becomes "_SQLITE_x".
    if (same_name_ignoring_case(std::string_view(out).substr(0, 7), "sqlite_")) out.insert(0, "_");
    return out;
}

std::string quote_sql_identifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        // Each quote is doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace tessaly::cli
