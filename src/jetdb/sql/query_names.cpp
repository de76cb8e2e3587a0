/*
 * Decides how a name is written into SQL text so that the parser reads it back as one name.
 * sql_name leaves a name bare only when it is non-empty, does not start with a digit, holds only
 * ASCII letters and digits, '_' or bytes from 0x80 up, and is no word of kSqlWords in any letter
 * case; otherwise it puts brackets around it. The case helpers fold each byte with std::toupper or
 * std::tolower, and sql_name uses the upper one to compare against the word list.
 */
#include "jetdb/sql/query_names.h"

#include <cctype>

namespace tessaly::jetdb::query {
namespace {

// Words a bare name may not be (they would read as SQL).
constexpr std::string_view kSqlWords[] = {
    "AND",      "OR",          "NOT",       "SELECT",     "FROM",   "WHERE", "GROUP", "ORDER",
    "HAVING",   "BY",          "AS",        "ON",         "JOIN",   "INNER", "LEFT",  "RIGHT",
    "UNION",    "INTO",        "PIVOT",     "SET",        "VALUES", "IN",    "IS",    "LIKE",
    "TOP",      "WITH",        "ALL",       "MOD",        "XOR",    "EQV",   "IMP",   "BETWEEN",
    "DISTINCT", "DISTINCTROW", "TRANSFORM", "PARAMETERS", "OUTER",
};

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string sql_name(std::string_view name) {
    // A leading digit forces brackets: "12" would be read as a Number token; an empty name becomes
    // "[]".
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Blanks, '-', '!' and '.' force brackets: "Order Details" becomes "[Order Details]".
        if (!(std::isalnum(u) || c == '_' || u >= 0x80)) plain = false;
    }
    const std::string upper = upper_ascii(name);
    for (std::string_view word : kSqlWords) {
        // The match ignores case, so "select" is written "[select]".
        if (upper == word) plain = false;
    }
    return plain ? std::string(name) : "[" + std::string(name) + "]";
}

}  // namespace tessaly::jetdb::query
