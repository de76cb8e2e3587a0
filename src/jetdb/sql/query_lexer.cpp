/*
 * Splits saved-query SQL text into a flat vector of tokens, each holding byte offsets and a view
 * into the caller's text, so the text must outlive the tokens. tokenize scans left to right and
 * picks a token's kind from its first character: brackets, quotes and date literals run to their
 * closing delimiter, digits followed by letters become one word, and anything else is a
 * one-character symbol, except the pairs <=, >= and <>. A second pass checks that parentheses pair
 * up, and an End token is appended last. Every refusal goes through refuse, which reports a
 * 1-based position and a quoted_excerpt of the text.
 */
#include "jetdb/sql/query_lexer.h"

#include <string>

#include "jetdb/engine_error.h"

namespace tessaly::jetdb::query {
namespace {

// The six ASCII whitespace bytes, tested directly so the result never depends on the current
// locale.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_word_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up count as word characters, so every byte of a UTF-8 multibyte name stays
    // inside one Word token.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || u >= 0x80;
}

// Folds ASCII letters only; is_keyword uses it so that "select" matches SELECT.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// End of a literal that starts at `pos` with `quote` and doubles the quote
// inside; npos when it never closes.
std::size_t quoted_end(std::string_view sql, std::size_t pos, char quote) {
    // Scanning starts after the opening quote. For 'it''s' at position 0, i reaches the pair at 3,
    // jumps to 5, and the lone quote at 6 returns 7.
    std::size_t i = pos + 1;
    while (i < sql.size()) {
        if (sql[i] != quote) {
            ++i;
            continue;
        }
        if (i + 1 < sql.size() && sql[i + 1] == quote) {
            i += 2;
            continue;
        }
        // One past the closing quote, exclusive like Token::end.
        return i + 1;
    }
    return std::string_view::npos;
}

std::size_t number_end(std::string_view sql, std::size_t i) {
    while (i < sql.size() && is_digit(sql[i]))
        ++i;
    // A '.' is taken even with no digits after it, so "12." is one Number token.
    if (i < sql.size() && sql[i] == '.') {
        ++i;
        while (i < sql.size() && is_digit(sql[i]))
            ++i;
    }
    // The exponent is taken only when a digit follows the optional sign: "1E3" ends at 3, while
    // "1Ex" ends at 1, and tokenize then turns the run into a Word.
    if (i < sql.size() && (sql[i] == 'e' || sql[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < sql.size() && (sql[j] == '+' || sql[j] == '-')) ++j;
        if (j < sql.size() && is_digit(sql[j])) {
            i = j;
            while (i < sql.size() && is_digit(sql[i]))
                ++i;
        }
    }
    return i;
}

// The position is reported 1-based: a failure at byte 0 reads "at position 1".
[[noreturn]] void refuse(const std::string& what, std::string_view sql, std::size_t pos) {
    throw EngineError(what + " at position " + std::to_string(pos + 1) + " of " +
                      quoted_excerpt(sql));
}

}  // namespace

std::vector<Token> tokenize(std::string_view sql) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (is_space(c)) {
            ++i;
            continue;
        }
        Token t;
        t.begin = i;
        std::size_t end = i + 1;
        // A bracketed name runs to the first ']'; there is no escape for ']' inside it.
        if (c == '[') {
            t.kind = TokenKind::Bracket;
            end = sql.find(']', i + 1);
            if (end == std::string_view::npos) refuse("Unclosed bracket", sql, i);
            // A '[' inside the brackets is refused, so "[a[b]" fails instead of yielding a name.
            if (sql.substr(i + 1, end - i - 1).find('[') != std::string_view::npos) {
                refuse("Invalid bracketing of name", sql, i);
            }
            ++end;
        } else if (c == ']') {
            refuse("Invalid bracketing of name", sql, i);
        } else if (c == '"' || c == '\'') {
            t.kind = TokenKind::String;
            end = quoted_end(sql, i, c);
            if (end == std::string_view::npos) refuse("Unclosed quote", sql, i);
        } else if (c == '#') {
            t.kind = TokenKind::Date;
            end = sql.find('#', i + 1);
            if (end == std::string_view::npos) refuse("Unclosed date literal", sql, i);
            ++end;
        } else if (is_digit(c) || (c == '.' && i + 1 < sql.size() && is_digit(sql[i + 1]))) {
            t.kind = TokenKind::Number;
            end = number_end(sql, i);
            // A name may begin with digits ("2ndQuarter"): letters right after
            // the digits make the whole run a word.
            if (end < sql.size() && is_word_char(sql[end]) && sql[end] != '.') {
                t.kind = TokenKind::Word;
                while (end < sql.size() && is_word_char(sql[end]))
                    ++end;
            }
        } else if (is_word_char(c)) {
            t.kind = TokenKind::Word;
            while (end < sql.size() && is_word_char(sql[end]))
                ++end;
        } else {
            // Symbols are one byte, except that '<' followed by '=' or '>', and '>' followed by
            // '=', take two: "<>" is one token, "=<" is two.
            t.kind = TokenKind::Symbol;
            if (end < sql.size()) {
                const char n = sql[end];
                if ((c == '<' && (n == '=' || n == '>')) || (c == '>' && n == '=')) ++end;
            }
        }
        t.end = end;
        t.text = sql.substr(t.begin, t.end - t.begin);
        tokens.push_back(t);
        i = end;
    }
    // Only Symbol tokens count, so parentheses inside brackets, strings or dates are ignored; a
    // ')' seen before its '(' fails at that token.
    int depth = 0;
    for (const Token& t : tokens) {
        if (t.kind != TokenKind::Symbol) continue;
        if (t.text == "(") ++depth;
        if (t.text == ")" && --depth < 0) refuse("Unbalanced parenthesis", sql, t.begin);
    }
    // An unclosed '(' is reported at the last byte; the text cannot be empty here, since depth is
    // nonzero only after a '('.
    if (depth != 0) refuse("Unclosed parenthesis", sql, sql.size() - 1);
    // The End token sits at sql.size() with empty text, so the parser can read the current token
    // at the end without a bounds check.
    Token last;
    last.begin = last.end = sql.size();
    tokens.push_back(last);
    return tokens;
}

std::string quoted_excerpt(std::string_view sql) {
    constexpr std::size_t kLongest = 200;
    // Text of at most 200 bytes is quoted whole; longer text keeps its first 200 bytes, followed
    // by "...".
    if (sql.size() <= kLongest) return "'" + std::string(sql) + "'";
    return "'" + std::string(sql.substr(0, kLongest)) + "...'";
}

std::string_view unbracketed(const Token& token) {
    // A Bracket token always has at least its two brackets, so "[]" yields an empty name.
    if (token.kind == TokenKind::Bracket && token.text.size() >= 2) {
        return token.text.substr(1, token.text.size() - 2);
    }
    return token.text;
}

bool is_keyword(const Token& token, std::string_view keyword) {
    // Only Word tokens can be keywords, so a bracketed [Select] is read as a name.
    if (token.kind != TokenKind::Word || token.text.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        if (lower(token.text[i]) != lower(keyword[i])) return false;
    }
    return true;
}

}  // namespace tessaly::jetdb::query
