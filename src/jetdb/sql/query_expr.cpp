// Cursor helpers and the expression grammar of the query parser.
//
// Expressions are only checked, not evaluated: the rows keep their text as
// written. Precedence, loosest first: OR/XOR/EQV/IMP, AND, NOT, comparisons
// (= <> < > <= >= LIKE, IS [NOT] NULL, [NOT] IN, [NOT] BETWEEN .. AND ..),
// &, + -, MOD \ * / ^, unary - +, then literals, names, calls and
// parenthesised expressions or subqueries.
#include <array>
#include <string>

#include "jetdb/engine_error.h"
#include "jetdb/sql/query_parser.h"

namespace tessaly::jetdb::query {
namespace {

// Words that cannot stand for a name inside an expression or a FROM clause.
constexpr std::array<std::string_view, 42> kReservedWords{
    "AND",        "OR",     "XOR",     "EQV",    "IMP",      "NOT",         "LIKE",
    "IS",         "IN",     "BETWEEN", "MOD",    "SELECT",   "FROM",        "WHERE",
    "GROUP",      "ORDER",  "HAVING",  "BY",     "AS",       "ON",          "JOIN",
    "INNER",      "LEFT",   "RIGHT",   "OUTER",  "UNION",    "INTO",        "PIVOT",
    "TRANSFORM",  "SET",    "VALUES",  "WITH",   "DISTINCT", "DISTINCTROW", "TOP",
    "PARAMETERS", "EXISTS", "ALL",     "INSERT", "UPDATE",   "DELETE",      "OWNERACCESS",
};

constexpr std::array<std::string_view, 6> kComparisonSymbols{"=", "<>", "<", ">", "<=", ">="};

}  // namespace

// The whole text is tokenised once here; every other method walks tokens_ by the index pos_, and
// slice reads sql_ back by the tokens' begin and end offsets.
Parser::Parser(std::string_view sql) : sql_(sql), tokens_(tokenize(sql)) {}

// A look past the last token clamps to the final token, so callers may look several tokens ahead
// near the end without their own bounds check.
const Token& Parser::peek(std::size_t ahead) const {
    const std::size_t i = pos_ + ahead;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
}

// The comparison is against the whole token text, so "<" never matches a token whose text is "<=".
bool Parser::at_symbol(std::string_view symbol) const {
    return cur().kind == TokenKind::Symbol && cur().text == symbol;
}

// The accept_ methods move pos_ only on a match; on false the cursor is unchanged, so callers can
// try several alternatives in a row.
bool Parser::accept_keyword(std::string_view keyword) {
    if (!at_keyword(keyword)) return false;
    ++pos_;
    return true;
}

bool Parser::accept_symbol(std::string_view symbol) {
    if (!at_symbol(symbol)) return false;
    ++pos_;
    return true;
}

// The message is built from the two parts, e.g. expect_keyword("AND", "in BETWEEN") fails with
// "expected AND in BETWEEN", and fail then adds where.
void Parser::expect_keyword(std::string_view keyword, std::string_view context) {
    if (!accept_keyword(keyword)) {
        fail(std::string("expected ") + std::string(keyword) + " " + std::string(context));
    }
}

void Parser::expect_symbol(std::string_view symbol, std::string_view context) {
    if (!accept_symbol(symbol)) {
        fail(std::string("expected '") + std::string(symbol) + "' " + std::string(context));
    }
}

// Returns the source text from the start of first_token to the end of token end_token-1, with the
// spacing between tokens as written: tokens a, +, b at offsets 0-1, 2-3, 4-5 give substr(0, 5), "a
// + b". An empty range gives "".
std::string Parser::slice(std::size_t first_token, std::size_t end_token) const {
    if (end_token <= first_token) return {};
    const std::size_t begin = tokens_[first_token].begin;
    const std::size_t end = tokens_[end_token - 1].end;
    return std::string(sql_.substr(begin, end - begin));
}

// Always throws. It reports the current token's text, or "the end" when at_end, followed by an
// excerpt of the whole query.
void Parser::fail(std::string_view what) const {
    std::string near = at_end() ? std::string("the end") : "'" + std::string(cur().text) + "'";
    throw EngineError("Syntax error: " + std::string(what) + " near " + near + " in " +
                      quoted_excerpt(sql_));
}

// Each guard adds one to the parser's nesting count and throws as soon as the count passes
// kMaxNesting.
Parser::NestingGuard::NestingGuard(Parser& parser) : parser_(parser) {
    if (++parser_.nesting_ > kMaxNesting) {
        throw EngineError("Query is too complex: more than " + std::to_string(kMaxNesting) +
                          " nested parentheses or subqueries");
    }
}

// Only Word tokens can be reserved. The 42 words are checked one by one through is_keyword.
bool Parser::is_reserved(const Token& token) const {
    if (token.kind != TokenKind::Word) return false;
    for (std::string_view word : kReservedWords) {
        if (is_keyword(token, word)) return true;
    }
    return false;
}

// FROM, INTO, WHERE, HAVING, UNION and PIVOT start a clause on their own. GROUP and ORDER need BY
// next, and WITH needs OWNERACCESS next.
bool Parser::clause_keyword_at(std::size_t i) const {
    const Token& t = tokens_[i];
    if (is_keyword(t, "FROM") || is_keyword(t, "INTO") || is_keyword(t, "WHERE") ||
        is_keyword(t, "HAVING") || is_keyword(t, "UNION") || is_keyword(t, "PIVOT")) {
        return true;
    }
    // An End token never starts a clause, and returning here keeps the next line from reading the
    // token after End.
    if (t.kind == TokenKind::End) return false;
    const Token& next = tokens_[i + 1];
    if ((is_keyword(t, "GROUP") || is_keyword(t, "ORDER")) && is_keyword(next, "BY")) return true;
    return is_keyword(t, "WITH") && is_keyword(next, "OWNERACCESS");
}

bool Parser::at_join_keyword() const {
    return at_keyword("INNER") || at_keyword("LEFT") || at_keyword("RIGHT") || at_keyword("JOIN");
}

// Expressions are only checked, so their text is taken from the source between the first and last
// token consumed.
std::string Parser::expression_text() {
    const std::size_t first = pos_;
    expression();
    return slice(first, pos_);
}

void Parser::expression() {
    // The guard lives for the whole call, so each nested parenthesis, argument or IN list that
    // re-enters expression() counts one more level.
    const NestingGuard guard(*this);
    and_level();
    // All four words share one level and are taken left to right.
    while (accept_keyword("OR") || accept_keyword("XOR") || accept_keyword("EQV") ||
           accept_keyword("IMP")) {
        and_level();
    }
}

void Parser::and_level() {
    not_level();
    while (accept_keyword("AND"))
        not_level();
}

void Parser::not_level() {
    // Any number of NOTs is consumed with an empty loop body, so "NOT NOT a" is accepted.
    while (accept_keyword("NOT")) {
    }
    comparison_level();
}

// The loop allows chains such as "a = b = c" or "a IS NULL = b", each operator taking one more
// concat-level operand.
void Parser::comparison_level() {
    concat_level();
    for (;;) {
        bool matched = false;
        for (std::string_view op : kComparisonSymbols) {
            if (accept_symbol(op)) {
                matched = true;
                break;
            }
        }
        if (matched) {
            concat_level();
            continue;
        }
        // After IS, NOT is optional but NULL is required: "x IS 5" throws.
        if (accept_keyword("IS")) {
            accept_keyword("NOT");
            expect_keyword("NULL", "after IS");
            continue;
        }
        // NOT is consumed here only before LIKE, IN or BETWEEN. In "a NOT b" nothing matches, the
        // loop returns at NOT, and the calling level sees that token.
        const bool negated =
            at_keyword("NOT") && (is_keyword(peek(1), "LIKE") || is_keyword(peek(1), "IN") ||
                                  is_keyword(peek(1), "BETWEEN"));
        if (negated) ++pos_;
        if (accept_keyword("LIKE")) {
            concat_level();
        } else if (accept_keyword("IN")) {
            // IN needs a parenthesised list; "x IN y" throws.
            if (!at_symbol("(")) fail("expected a list after IN");
            // cur() is '(' here, so peek(1) is the first token inside it. subquery_in_parentheses
            // consumes both parentheses itself.
            if (is_keyword(peek(1), "SELECT")) {
                subquery_in_parentheses();
            } else {
                // Steps over '(' and then reads a comma-separated list of expressions.
                ++pos_;
                expression();
                while (accept_symbol(","))
                    expression();
                expect_symbol(")", "to close the IN list");
            }
        } else if (accept_keyword("BETWEEN")) {
            // The bounds are read at concat level so that the AND belongs to BETWEEN. In "x
            // BETWEEN 1 AND 5 AND y" the bounds are 1 and 5, and "AND y" is left to and_level.
            concat_level();
            expect_keyword("AND", "in BETWEEN");
            concat_level();
        } else {
            // No comparison follows: the token is left for the looser levels, or for the clause
            // parser.
            return;
        }
    }
}

void Parser::concat_level() {
    additive_level();
    while (accept_symbol("&"))
        additive_level();
}

void Parser::additive_level() {
    multiplicative_level();
    while (accept_symbol("+") || accept_symbol("-"))
        multiplicative_level();
}

void Parser::multiplicative_level() {
    unary_level();
    while (accept_symbol("*") || accept_symbol("/") || accept_symbol("\\") || accept_symbol("^") ||
           accept_keyword("MOD")) {
        unary_level();
    }
}

void Parser::unary_level() {
    // Any run of unary signs, such as "- - + x", is consumed before the operand.
    while (accept_symbol("-") || accept_symbol("+")) {
    }
    primary();
}

void Parser::subquery_in_parentheses() {
    expect_symbol("(", "before a subquery");
    // Only the syntax of the subquery matters here, so its parts are collected and dropped.
    SelectParts ignored;
    select_chain(ignored);
    expect_symbol(")", "to close the subquery");
}

void Parser::primary() {
    const Token& t = cur();
    switch (t.kind) {
        // Literals are single tokens.
        case TokenKind::Number:
        case TokenKind::String:
        case TokenKind::Date:
            ++pos_;
            return;
        case TokenKind::Bracket:
            name_chain();
            return;
        case TokenKind::Word:
            // EXISTS must be followed by a parenthesised subquery; otherwise
            // subquery_in_parentheses throws "expected '('".
            if (is_keyword(t, "EXISTS")) {
                ++pos_;
                subquery_in_parentheses();
                return;
            }
            // A word followed by '(' is a call unless it is reserved. LEFT and RIGHT are let
            // through, so Left(x, 2) parses as a call although both words are reserved for joins.
            if (peek(1).kind == TokenKind::Symbol && peek(1).text == "(" &&
                (!is_reserved(t) || is_keyword(t, "LEFT") || is_keyword(t, "RIGHT"))) {
                // Skips the function name and its '('.
                pos_ += 2;  // function call
                if (accept_symbol(")")) return;
                if (accept_symbol("*")) {  // Count(*)
                    expect_symbol(")", "after '*'");
                    return;
                }
                // An optional DISTINCT before the arguments allows forms such as Count(DISTINCT
                // x).
                accept_keyword("DISTINCT");
                expression();
                while (accept_symbol(","))
                    expression();
                expect_symbol(")", "to close the argument list");
                return;
            }
            // Any other reserved word where an operand belongs, as in "a = AND", is an error.
            if (is_reserved(t)) fail("missing operand");
            name_chain();
            return;
        case TokenKind::Symbol:
            // "(SELECT" opens a subquery. Any other '(' holds one or more comma-separated
            // expressions, so "(a, b)" is accepted.
            if (t.text == "(") {
                if (is_keyword(peek(1), "SELECT")) {
                    subquery_in_parentheses();
                    return;
                }
                ++pos_;
                expression();
                while (accept_symbol(","))
                    expression();
                expect_symbol(")", "to close the parenthesis");
                return;
            }
            // fail always throws, so control never falls through into the End case.
            fail("missing operand");
        case TokenKind::End:
            fail("missing operand");
    }
}

// name {(. | !) name} with '*' allowed as the last part (Table.*).
void Parser::name_chain() {
    // The caller has already checked that the first token is a Word or Bracket, so it is consumed
    // unchecked.
    ++pos_;
    while (at_symbol(".") || at_symbol("!")) {
        ++pos_;
        // '*' ends the chain at once, as in T.* or Q!T.*.
        if (accept_symbol("*")) return;
        if (cur().kind == TokenKind::Bracket || cur().kind == TokenKind::Word) {
            ++pos_;
            continue;
        }
        fail("expected a name after '.' or '!'");
    }
}

}  // namespace tessaly::jetdb::query
