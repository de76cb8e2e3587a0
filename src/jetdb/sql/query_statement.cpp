// Clauses and statements of the query parser: SELECT and its clauses, the
// FROM clause with its joins, PARAMETERS, and the statement kinds.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string>
#include <utility>

#include "jetdb/engine_error.h"
#include "jetdb/sql/parameter_types.h"
#include "jetdb/sql/query_parser.h"
#include "jetdb/sql/query_rows.h"

namespace tessaly::jetdb::query {
namespace {

// Removes every bracket character from a name sliced from several tokens: "[Forms]![Sales]"
// becomes "Forms!Sales".
std::string strip_brackets(std::string text) {
    std::erase(text, '[');
    std::erase(text, ']');
    return text;
}

// Case-folds names so exposed table names and join qualifiers compare without regard to ASCII
// case.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A row of the given attribute with every other field left empty.
QueryRow row(std::uint8_t attribute) {
    QueryRow r;
    r.attribute = attribute;
    return r;
}

}  // namespace

// ---- SELECT ---------------------------------------------------------------

void Parser::select(SelectParts& parts) {
    // The parts are read in a fixed order (quantifier, TOP, items, INTO, FROM, tail clauses).
    // DISTINCT and DISTINCTROW exclude each other, and ALL sets no bit.
    expect_keyword("SELECT", "at the start of the query");
    if (accept_keyword("DISTINCT")) {
        parts.options |= kOptionDistinct;
    } else if (accept_keyword("DISTINCTROW")) {
        parts.options |= kOptionDistinctRow;
    } else {
        accept_keyword("ALL");
    }
    if (accept_keyword("TOP")) {
        // TOP takes a Number token, and its text is kept as written for the options row's Name1.
        if (cur().kind != TokenKind::Number) fail("expected a number after TOP");
        parts.top = std::string(cur().text);
        ++pos_;
        parts.options |= kOptionTop;
        if (accept_keyword("PERCENT")) parts.options |= kOptionPercent;
    }
    select_items(parts, true);
    // INTO follows the items, so "SELECT * INTO T FROM S" fills parts.into, and select_statement
    // then makes it a make-table query.
    if (accept_keyword("INTO")) parts.into = target_table();
    if (accept_keyword("FROM")) {
        parts.has_from = true;
        sources(parts);
    }
    // '*' needs a FROM clause, while a select of expressions only, such as "SELECT 1", passes.
    if ((parts.options & kOptionStar) != 0 && !parts.has_from) {
        throw EngineError("Query input must contain at least one table or query: " +
                          quoted_excerpt(sql_));
    }
    tail_clauses(parts);
}

// Each later SELECT is parsed into a throwaway SelectParts only to check it and move the cursor;
// only the first select's parts reach the caller.
void Parser::select_chain(SelectParts& parts) {
    select(parts);
    while (accept_keyword("UNION")) {
        accept_keyword("ALL");
        SelectParts other;
        select(other);
    }
}

void Parser::select_items(SelectParts& parts, bool allow_star) {
    do {
        // In a do-while, continue still evaluates accept_symbol(","), so "*, x" reads both items.
        if (at_symbol("*")) {
            if (!allow_star) fail("'*' is not allowed here");
            ++pos_;
            parts.options |= kOptionStar;
            continue;
        }
        QueryRow column = row(kAttrColumn);
        column.expression = expression_text();
        column.flag = 0;
        column.name1 = column_alias();
        parts.columns.push_back(std::move(column));
    } while (accept_symbol(","));
}

// An alias after AS. Access writes some aliases unbracketed although they
// hold blanks or operators ("AS Sum-Amount", "AS Total amount"): without
// brackets the alias runs to the next top-level ',' or clause keyword.
std::optional<std::string> Parser::column_alias() {
    // Without AS there is no alias, and the column's Name1 stays empty.
    if (!accept_keyword("AS")) return std::nullopt;
    // An alias ends at End, ',', ';', ')', a clause keyword, or SELECT, which follows the value
    // alias of a TRANSFORM.
    auto ends_alias = [this](std::size_t i) {
        const Token& t = tokens_[i];
        if (t.kind == TokenKind::End) return true;
        if (t.kind == TokenKind::Symbol) return t.text == "," || t.text == ";" || t.text == ")";
        return clause_keyword_at(i) || is_keyword(t, "SELECT");
    };
    const Token& t = cur();
    const bool single_name =
        t.kind == TokenKind::Bracket || (t.kind == TokenKind::Word && !is_reserved(t));
    // Fast path: one name token followed directly by a terminator, such as "AS Total,".
    if (single_name && ends_alias(pos_ + 1)) {
        ++pos_;
        return std::string(unbracketed(t));
    }
    const std::size_t first = pos_;
    int depth = 0;
    // A multi-token alias runs to the next terminator outside parentheses, so a ',' inside "(a,
    // b)" does not end it.
    while (!at_end() && (depth > 0 || !ends_alias(pos_))) {
        if (at_symbol("(")) ++depth;
        if (at_symbol(")")) --depth;
        ++pos_;
    }
    // "AS FROM" leaves nothing to take and fails.
    if (pos_ == first) fail("expected a name after AS");
    // "AS Sum-Amount" yields the alias "Sum-Amount".
    return strip_brackets(slice(first, pos_));
}

void Parser::tail_clauses(SelectParts& parts) {
    // Clauses are only tried in this order; one out of order, such as HAVING before GROUP BY,
    // stays unread, and finish_statement refuses it.
    if (accept_keyword("WHERE")) parts.where = expression_text();
    if (at_keyword("GROUP") && is_keyword(peek(1), "BY")) {
        pos_ += 2;
        do {
            QueryRow group = row(kAttrGroupBy);
            group.expression = expression_text();
            group.flag = 0;
            parts.group_by.push_back(std::move(group));
        } while (accept_symbol(","));
    }
    if (accept_keyword("HAVING")) parts.having = expression_text();
    if (at_keyword("ORDER") && is_keyword(peek(1), "BY")) {
        // The ORDER token's index lets union_statement end its second part before ORDER BY.
        parts.order_by_token = pos_;
        pos_ += 2;
        do {
            QueryRow order = row(kAttrOrderBy);
            order.expression = expression_text();
            // DESC sets Name1 to "D"; ASC and no keyword both leave Name1 empty.
            if (accept_keyword("DESC")) {
                order.name1 = std::string(kDescending);
            } else {
                accept_keyword("ASC");
            }
            parts.order_by.push_back(std::move(order));
        } while (accept_symbol(","));
    }
    if (accept_keyword("WITH")) {
        expect_keyword("OWNERACCESS", "after WITH");
        expect_keyword("OPTION", "after OWNERACCESS");
        parts.options |= kOptionOwnerAccess;
    }
}

// ---- FROM -----------------------------------------------------------------

void Parser::sources(SelectParts& parts) {
    // Comma-separated sources add table rows only; only an explicit JOIN produces join rows.
    do {
        join_expression(parts);
    } while (accept_symbol(","));
}

// source [INNER|LEFT|RIGHT [OUTER] JOIN source ON condition]. Like Jet, a
// second join at the same level needs parentheses around the first.
std::vector<std::string> Parser::join_expression(SelectParts& parts) {
    // Returns the exposed names of every table in the expression, left side first; add_join_rows
    // matches qualifiers against these.
    std::vector<std::string> left = source_primary(parts);
    if (!at_join_keyword()) return left;
    std::int16_t kind = kJoinInner;
    if (accept_keyword("LEFT")) {
        kind = kJoinLeft;
        accept_keyword("OUTER");
    } else if (accept_keyword("RIGHT")) {
        kind = kJoinRight;
        accept_keyword("OUTER");
    } else if (!accept_keyword("INNER")) {
        fail("a join needs INNER, LEFT or RIGHT");
    }
    expect_keyword("JOIN", "in the FROM clause");
    std::vector<std::string> right = source_primary(parts);
    expect_keyword("ON", "after the joined table");
    const std::size_t first = pos_;
    // expression() is used only to find where the ON condition ends; add_join_rows then splits
    // tokens [first, pos_).
    expression();
    add_join_rows(parts, first, pos_, left, right, kind);
    // "A INNER JOIN B ON c INNER JOIN C ON d" fails here, while "(A INNER JOIN B ON c) INNER JOIN
    // C ON d" passes, because the parenthesized join is one source_primary.
    if (at_join_keyword()) fail("missing operator: join the first tables in parentheses");
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

std::vector<std::string> Parser::source_primary(SelectParts& parts) {
    const NestingGuard guard(*this);
    if (!at_symbol("(")) return table_reference(parts);
    // A '(' not followed by SELECT opens a parenthesized join, whose names are passed up
    // unchanged.
    if (!is_keyword(peek(1), "SELECT")) {
        ++pos_;
        std::vector<std::string> names = join_expression(parts);
        expect_symbol(")", "to close the join");
        return names;
    }
    // A subquery used as a table: (SELECT ...) [AS] alias.
    ++pos_;
    const std::size_t first = pos_;
    // A subquery's own rows are discarded; the table row keeps only its text.
    SelectParts ignored;
    select_chain(ignored);
    const std::size_t end = pos_;
    expect_symbol(")", "to close the subquery");
    accept_keyword("AS");
    // The alias is required and AS is optional: "(SELECT ...) q" and "(SELECT ...) AS q" both
    // pass.
    if (cur().kind != TokenKind::Bracket && (cur().kind != TokenKind::Word || is_reserved(cur()))) {
        fail("a subquery in FROM needs an alias");
    }
    QueryRow table = row(kAttrTable);
    // Expression holds the subquery text without its parentheses, and Name2 holds the alias; Name1
    // stays empty.
    table.expression = slice(first, end);
    table.name2 = std::string(unbracketed(cur()));
    ++pos_;
    const std::string exposed = *table.name2;
    parts.tables.push_back(std::move(table));
    parts.exposed_names.push_back(exposed);
    return {exposed};
}

// table [[AS] alias]. Access writes the table of an aliased input unbracketed
// ("FROM Order Details AS [x]"): before AS every word belongs to the name, and
// so do three or more words in a row, or two beginning with ORDER or GROUP;
// other pairs of words are a table and its alias.
std::vector<std::string> Parser::table_reference(SelectParts& parts) {
    const std::size_t first = pos_;
    // ORDER and GROUP begin a name unless BY follows ("Order Details").
    auto name_word = [this, first]() {
        // ORDER and GROUP begin a name only in first place, so "Order Details" reads as a name and
        // "ORDER BY" does not.
        if (cur().kind == TokenKind::Bracket) return true;
        if (cur().kind != TokenKind::Word) return false;
        if (pos_ == first && (at_keyword("ORDER") || at_keyword("GROUP")) &&
            !is_keyword(peek(1), "BY")) {
            return true;
        }
        return !is_reserved(cur());
    };
    // Collects consecutive name tokens; a reserved word, symbol or literal ends the run.
    while (name_word())
        ++pos_;
    const std::size_t count = pos_ - first;
    if (count == 0) fail("expected a table or query name");
    // One token is stored without its brackets; several tokens are sliced from the text with
    // brackets removed.
    auto name_of = [this](std::size_t from, std::size_t to) {
        return to - from == 1 ? std::string(unbracketed(tokens_[from]))
                              : strip_brackets(slice(from, to));
    };
    QueryRow table = row(kAttrTable);
    // With AS, every collected word belongs to the table: "Order Details AS [x]" gives Name1
    // "Order Details" and Name2 "x".
    if (accept_keyword("AS")) {
        table.name1 = name_of(first, first + count);
        if (cur().kind != TokenKind::Bracket &&
            (cur().kind != TokenKind::Word || is_reserved(cur()))) {
            fail("expected an alias after AS");
        }
        table.name2 = std::string(unbracketed(cur()));
        ++pos_;
    } else if (count == 2 && !is_reserved(tokens_[first])) {
        table.name1 = std::string(unbracketed(tokens_[first]));
        table.name2 = std::string(unbracketed(tokens_[first + 1]));
    } else {
        table.name1 = name_of(first, pos_);
    }
    // The alias, when present, is the exposed name. Comparison ignores case, so "FROM A, a" fails
    // while "FROM A, A AS B" passes.
    const std::string exposed = table.name2 ? *table.name2 : *table.name1;
    const std::string key = lower_ascii(exposed);
    for (const std::string& seen : parts.exposed_names) {
        if (lower_ascii(seen) == key) {
            throw EngineError("Can't repeat table name '" + exposed +
                              "' in FROM clause: " + quoted_excerpt(sql_));
        }
    }
    parts.exposed_names.push_back(exposed);
    parts.tables.push_back(std::move(table));
    return {exposed};
}

// One join row per top-level AND term of the ON condition (a single term keeps
// its text whole; several lose one pair of enclosing parentheses each). Name1
// and Name2 are the first table of each side the term refers to, else the
// first table of that side: left side first for an outer join, whose sides
// are not interchangeable. An inner join has no preserved side: when its term
// refers to both sides, the pair is named in the order the term names them
// ("B INNER JOIN A ON A.k = B.k" pairs A with B), so that the pair and the
// order of the tables in the text are independent of each other.
void Parser::add_join_rows(SelectParts& parts, std::size_t first, std::size_t end,
                           const std::vector<std::string>& left,
                           const std::vector<std::string>& right, std::int16_t kind) {
    // Splits the condition at top-level AND; a BETWEEN consumes the next AND, so "x BETWEEN 1 AND
    // 5 AND A.k = B.k" yields two terms.
    std::vector<std::pair<std::size_t, std::size_t>> terms;
    std::size_t start = first;
    int depth = 0;
    int open_betweens = 0;
    for (std::size_t i = first; i < end; ++i) {
        const Token& t = tokens_[i];
        if (t.kind == TokenKind::Symbol && t.text == "(") ++depth;
        if (t.kind == TokenKind::Symbol && t.text == ")") --depth;
        // Tokens inside parentheses never split a term.
        if (depth != 0) continue;
        if (is_keyword(t, "BETWEEN")) {
            ++open_betweens;
        } else if (is_keyword(t, "AND")) {
            if (open_betweens > 0) {
                --open_betweens;
            } else {
                terms.emplace_back(start, i);
                start = i + 1;
            }
        }
    }
    // The last term is always added, so there is at least one join row.
    terms.emplace_back(start, end);

    // True only when the first '(' closes at the last token: "(a) AND (b)" taken whole is not
    // enclosed, because depth returns to zero at the first ')'.
    auto enclosed = [this](std::size_t a, std::size_t b) {
        if (b - a < 2 || tokens_[a].text != "(" || tokens_[b - 1].text != ")") return false;
        int d = 0;
        for (std::size_t i = a; i < b; ++i) {
            if (tokens_[i].kind != TokenKind::Symbol) continue;
            if (tokens_[i].text == "(") ++d;
            if (tokens_[i].text == ")" && --d == 0 && i != b - 1) return false;
        }
        return true;
    };
    // The first table of `side` the term refers to, and the token where it
    // does (`b` when the term names none of them: the side's first table).
    struct SideRef {
        std::string name;
        std::size_t at;
    };
    auto side_ref = [this](std::size_t a, std::size_t b,
                           const std::vector<std::string>& side) -> SideRef {
        // Only the first name of a qualified chain counts: in "A.B.c" only A is tested, because B
        // is preceded by '.'.
        for (std::size_t i = a; i + 1 < b; ++i) {
            const Token& t = tokens_[i];
            const Token& next = tokens_[i + 1];
            const bool name = t.kind == TokenKind::Word || t.kind == TokenKind::Bracket;
            const bool qualifies =
                next.kind == TokenKind::Symbol && (next.text == "." || next.text == "!");
            const bool chained = i > a && tokens_[i - 1].kind == TokenKind::Symbol &&
                                 (tokens_[i - 1].text == "." || tokens_[i - 1].text == "!");
            if (!name || !qualifies || chained) continue;
            const std::string key = lower_ascii(unbracketed(t));
            for (const std::string& candidate : side) {
                if (lower_ascii(candidate) == key) return {candidate, i};
            }
        }
        // With no qualifier from this side, the side's first table is used, and the position b
        // marks it as not found.
        return {side.front(), b};
    };

    for (auto [a, b] : terms) {
        // The parentheses come off only when there are several terms; a single "(A.k = B.k)" keeps
        // them.
        if (terms.size() > 1 && enclosed(a, b)) {
            ++a;
            --b;
        }
        // A term reduced to nothing, such as "()" among several terms, is refused.
        if (a >= b) fail("empty join condition");
        QueryRow join = row(kAttrJoin);
        join.expression = slice(a, b);
        join.flag = kind;
        SideRef first = side_ref(a, b, left);
        SideRef second = side_ref(a, b, right);
        // For "B INNER JOIN A ON A.k = B.k", left is [B] and right is [A]; A is found before B,
        // and B is found, so the pair swaps to Name1 A, Name2 B. Outer joins never swap.
        if (kind == kJoinInner && second.at < first.at && first.at < b) std::swap(first, second);
        join.name1 = std::move(first.name);
        join.name2 = std::move(second.name);
        parts.joins.push_back(std::move(join));
    }
}

// A target is exactly one token, so a name with blanks must be bracketed here.
std::string Parser::target_table() {
    if (cur().kind != TokenKind::Bracket && (cur().kind != TokenKind::Word || is_reserved(cur()))) {
        fail("expected a table name");
    }
    std::string name(unbracketed(cur()));
    ++pos_;
    return name;
}

// ---- PARAMETERS -------------------------------------------------------------

// PARAMETERS name type [, name type] ; where type may carry a size, Text(50).
// Access writes some names unbracketed though they hold blanks or '!'
// ("Forms!Sales Dialog!From"): a name is everything before the type word.
std::vector<QueryRow> Parser::parameters() {
    std::vector<QueryRow> rows;
    if (!accept_keyword("PARAMETERS")) return rows;
    do {
        const std::size_t first = pos_;
        int depth = 0;
        // Each declaration runs to a ',' or ';' outside parentheses, so the ',' in a sized type
        // does not end it.
        while (!at_end() && !(depth == 0 && (at_symbol(",") || at_symbol(";")))) {
            if (at_symbol("(")) ++depth;
            if (at_symbol(")")) --depth;
            ++pos_;
        }
        const std::size_t end = pos_;
        // The type word is the last token, or the token before '(' when a size follows.
        std::size_t type_at = end - 1;
        std::optional<std::int32_t> size;
        if (end > first && tokens_[end - 1].text == ")") {
            std::size_t open = end - 1;
            while (open > first && tokens_[open].text != "(")
                --open;
            // Finding no '(' after the name start, or a '(' at the very first token, leaves no
            // room for a name.
            if (open == first || tokens_[open].text != "(") fail("bad parameter type");
            // A size is taken only when exactly one Number token sits inside the parentheses and
            // parses whole as an int32: "Text(50)" gives 50, while "Text(50.5)" or an overflowing
            // value gives none.
            if (open + 2 == end - 1 && tokens_[open + 1].kind == TokenKind::Number) {
                const std::string_view digits = tokens_[open + 1].text;
                std::int32_t n = 0;
                const auto [ptr, ec] =
                    std::from_chars(digits.data(), digits.data() + digits.size(), n);
                if (ec == std::errc{} && ptr == digits.data() + digits.size()) size = n;
            }
            type_at = open - 1;
        }
        // "PARAMETERS Text;" fails: nothing precedes the type word.
        if (end == first || type_at <= first || tokens_[type_at].kind != TokenKind::Word) {
            fail("expected a name and a type in the PARAMETERS clause");
        }
        const ParameterTypeName* type = nullptr;
        // The scan has no break, so the last entry whose name matches wins.
        for (const ParameterTypeName& candidate : kParameterTypeNames) {
            if (is_keyword(tokens_[type_at], candidate.name)) type = &candidate;
        }
        if (type == nullptr) fail("unknown parameter type");
        QueryRow parameter = row(kAttrParameter);
        // The name is everything before the type word, brackets removed: "[Forms]![Sales
        // Dialog]![From] DateTime" gives "Forms!Sales Dialog!From".
        parameter.name1 = strip_brackets(slice(first, type_at));
        parameter.flag = type->code;
        // LvExtra is set only for a Text parameter with a positive size.
        if (type->code == parameter_code(format::ColumnType::Text) && size && *size > 0)
            parameter.lv_extra = size;
        rows.push_back(std::move(parameter));
    } while (accept_symbol(","));
    expect_symbol(";", "after the PARAMETERS clause");
    return rows;
}

// ---- Statements ---------------------------------------------------------

void Parser::finish_statement() {
    // At most one ';' is accepted, so "SELECT 1;;" fails.
    accept_symbol(";");
    if (!at_end()) fail("characters found after the end of the statement");
}

std::vector<QueryRow> Parser::parse_statement() {
    // Text of only whitespace also tokenizes to just the End token and is refused here.
    if (at_end()) throw EngineError("Invalid SQL statement: the text is empty");
    // Data-definition text is not parsed; everything from the first token to the end, a trailing
    // ';' included, becomes the kind row's Expression.
    if (at_keyword("CREATE") || at_keyword("ALTER") || at_keyword("DROP")) {
        StatementRows s;
        s.kind = kKindDataDefinition;
        const std::size_t first = pos_;
        while (!at_end())
            ++pos_;
        s.text = slice(first, pos_);
        return emit_rows(std::move(s));
    }
    std::vector<QueryRow> params = parameters();
    if (at_keyword("SELECT")) {
        // A UNION anywhere ahead outside parentheses selects the union path; a UNION inside a
        // parenthesized subquery does not.
        int depth = 0;
        for (std::size_t i = pos_; tokens_[i].kind != TokenKind::End; ++i) {
            if (tokens_[i].text == "(") ++depth;
            if (tokens_[i].text == ")") --depth;
            if (depth == 0 && is_keyword(tokens_[i], "UNION")) {
                return union_statement(std::move(params));
            }
        }
        return select_statement(std::move(params));
    }
    if (at_keyword("TRANSFORM")) return crosstab_statement(std::move(params));
    if (at_keyword("INSERT")) return insert_statement(std::move(params));
    if (at_keyword("UPDATE")) return update_statement(std::move(params));
    if (at_keyword("DELETE")) return delete_statement(std::move(params));
    fail("expected SELECT, TRANSFORM, INSERT, UPDATE or DELETE");
}

std::vector<QueryRow> Parser::select_statement(std::vector<QueryRow> params) {
    StatementRows s;
    select(s.parts);
    finish_statement();
    // A select with INTO becomes a make-table query with the INTO table as its target.
    s.kind = s.parts.into ? kKindMakeTable : kKindSelect;
    s.target = s.parts.into;
    s.parameters = std::move(params);
    // A select always gets an options row, even when no bit is set.
    s.options = s.parts.options;
    s.top = s.parts.top;
    return emit_rows(std::move(s));
}

// part1 UNION [ALL] part2 [ORDER BY ...]: the text before the last UNION
// (trailing blanks and line breaks kept) and the text after it (up to ORDER BY
// or the end) become the two input rows; ORDER BY applies to the whole.
std::vector<QueryRow> Parser::union_statement(std::vector<QueryRow> params) {
    const std::size_t start = pos_;
    SelectParts first;
    select(first);
    std::size_t last_union = pos_;
    std::size_t second_start = pos_;
    bool all = false;
    SelectParts last;
    // Only the last UNION splits the text: "A UNION B UNION C" gives part 1 "A UNION B " and part
    // 2 "C".
    while (at_keyword("UNION")) {
        last_union = pos_;
        ++pos_;
        all = accept_keyword("ALL");
        second_start = pos_;
        last = SelectParts{};
        select(last);
    }
    // An ORDER BY after the last select is cut out of part 2 and stored as the union's own ORDER
    // BY rows.
    const std::size_t second_end = last.order_by.empty() ? pos_ : last.order_by_token;
    finish_statement();

    StatementRows s;
    s.kind = kKindUnion;
    s.parameters = std::move(params);
    // Only the last UNION's ALL counts: plain UNION gives 0x03, UNION ALL gives 0x01.
    s.options = static_cast<std::int16_t>(kUnionBase | (all ? 0 : kUnionDistinct));
    const std::size_t begin1 = tokens_[start].begin;
    QueryRow part1 = row(kAttrTable);
    // Part 1 is a raw substring from the first SELECT up to the last UNION, so trailing blanks and
    // line breaks stay, and a PARAMETERS clause before it is not included.
    part1.expression = std::string(sql_.substr(begin1, tokens_[last_union].begin - begin1));
    part1.name2 = std::string(kUnionPart1);
    QueryRow part2 = row(kAttrTable);
    part2.expression = slice(second_start, second_end);
    part2.name2 = std::string(kUnionPart2);
    s.parts.tables = {std::move(part1), std::move(part2)};
    s.parts.order_by = std::move(last.order_by);
    return emit_rows(std::move(s));
}

// TRANSFORM value [AS alias] SELECT ... PIVOT heading [IN (list)].
std::vector<QueryRow> Parser::crosstab_statement(std::vector<QueryRow> params) {
    expect_keyword("TRANSFORM", "");
    QueryRow value = row(kAttrColumn);
    value.expression = expression_text();
    value.flag = kCrosstabValue;
    value.name1 = column_alias();
    StatementRows s;
    SelectParts& parts = s.parts;
    select(parts);
    expect_keyword("PIVOT", "at the end of a TRANSFORM query");
    const std::size_t pivot_first = pos_;
    // The heading is parsed at the concatenation level, and that text alone becomes the pivot
    // GROUP BY row.
    concat_level();
    const std::string heading = slice(pivot_first, pos_);
    if (accept_keyword("IN")) {
        expect_symbol("(", "after IN");
        expression();
        while (accept_symbol(","))
            expression();
        expect_symbol(")", "to close the IN list");
    }
    QueryRow pivot_column = row(kAttrColumn);
    // The pivot column row also holds any IN list: "PIVOT Region IN ('N','S')" gives the column
    // "Region IN ('N','S')" and the group row "Region".
    pivot_column.expression = slice(pivot_first, pos_);
    pivot_column.flag = kCrosstabColumnHeading;
    finish_statement();

    // The select's columns and groups become row headings; the value column goes first and the
    // pivot column last.
    for (QueryRow& c : parts.columns)
        c.flag = kCrosstabRowHeading;
    for (QueryRow& g : parts.group_by)
        g.flag = kCrosstabRowHeading;
    parts.columns.insert(parts.columns.begin(), std::move(value));
    parts.columns.push_back(std::move(pivot_column));
    QueryRow pivot_group = row(kAttrGroupBy);
    pivot_group.expression = heading;
    pivot_group.flag = kCrosstabColumnHeading;
    parts.group_by.push_back(std::move(pivot_group));

    s.kind = kKindCrosstab;
    s.parameters = std::move(params);
    s.options = parts.options;
    s.top = parts.top;
    return emit_rows(std::move(s));
}

// INSERT INTO target [(columns)] SELECT ... | VALUES (...). Like Access, an
// append query without options has no options row.
std::vector<QueryRow> Parser::insert_statement(std::vector<QueryRow> params) {
    expect_keyword("INSERT", "");
    expect_keyword("INTO", "after INSERT");
    StatementRows s;
    s.kind = kKindAppend;
    s.target = target_table();
    s.parameters = std::move(params);
    std::vector<std::string> targets;
    if (accept_symbol("(")) {
        do {
            const std::size_t first = pos_;
            // Each target is a name chain such as [T].[c], stored as written.
            if (cur().kind != TokenKind::Bracket && cur().kind != TokenKind::Word) {
                fail("expected a column name");
            }
            name_chain();
            targets.push_back(slice(first, pos_));
        } while (accept_symbol(","));
        expect_symbol(")", "to close the column list");
    }
    SelectParts& parts = s.parts;
    if (accept_keyword("VALUES")) {
        expect_symbol("(", "after VALUES");
        do {
            QueryRow value = row(kAttrColumn);
            value.expression = expression_text();
            value.flag = kAppendValue;
            parts.columns.push_back(std::move(value));
        } while (accept_symbol(","));
        expect_symbol(")", "to close the VALUES list");
    } else {
        select(parts);
        // A column list cannot pair with '*', since the values must be counted.
        if (!targets.empty() && (parts.options & kOptionStar) != 0) {
            fail("a column list needs the values named");
        }
    }
    finish_statement();
    // Targets pair with the values by position into Name2; their counts must match.
    if (!targets.empty()) {
        if (targets.size() != parts.columns.size()) {
            throw EngineError("Number of query values and destination fields are not the same: " +
                              quoted_excerpt(sql_));
        }
        for (std::size_t i = 0; i < targets.size(); ++i)
            parts.columns[i].name2 = targets[i];
    }
    // Unlike select, an append query writes an options row only when a bit is set.
    if (parts.options != 0) s.options = parts.options;
    s.top = parts.top;
    return emit_rows(std::move(s));
}

// UPDATE sources SET target = value [, ...] [WHERE condition].
std::vector<QueryRow> Parser::update_statement(std::vector<QueryRow> params) {
    expect_keyword("UPDATE", "");
    StatementRows s;
    SelectParts& parts = s.parts;
    // The sources come straight after UPDATE and may include joins.
    parts.has_from = true;
    sources(parts);
    expect_keyword("SET", "in UPDATE");
    do {
        const std::size_t first = pos_;
        if (cur().kind != TokenKind::Bracket && cur().kind != TokenKind::Word) {
            fail("expected the column to set");
        }
        name_chain();
        const std::string target = slice(first, pos_);
        expect_symbol("=", "after the column to set");
        QueryRow value = row(kAttrColumn);
        value.expression = expression_text();
        value.flag = 0;
        // The column being set goes in Name2, and the value expression in Expression.
        value.name2 = target;
        parts.columns.push_back(std::move(value));
    } while (accept_symbol(","));
    if (accept_keyword("WHERE")) parts.where = expression_text();
    finish_statement();
    s.kind = kKindUpdate;
    s.parameters = std::move(params);
    s.options = parts.options;
    return emit_rows(std::move(s));
}

// DELETE [* | columns] FROM sources [WHERE condition].
std::vector<QueryRow> Parser::delete_statement(std::vector<QueryRow> params) {
    expect_keyword("DELETE", "");
    StatementRows s;
    SelectParts& parts = s.parts;
    // Items before FROM are optional; "DELETE * FROM T" sets the star bit.
    if (!at_keyword("FROM")) select_items(parts, true);
    expect_keyword("FROM", "in DELETE");
    parts.has_from = true;
    sources(parts);
    if (accept_keyword("WHERE")) parts.where = expression_text();
    finish_statement();
    s.kind = kKindDelete;
    s.parameters = std::move(params);
    s.options = parts.options;
    return emit_rows(std::move(s));
}

// ---- Rows ---------------------------------------------------------------

std::vector<QueryRow> emit_rows(StatementRows s) {
    // The end marker is emitted second, right after the start marker, and the rest follow in a
    // fixed order. Order stays unset, so the writer numbers the rows.
    std::vector<QueryRow> rows;
    QueryRow start = row(kAttrStart);
    start.flag = 0;
    rows.push_back(std::move(start));
    rows.push_back(row(kAttrEnd));
    QueryRow kind = row(kAttrKind);
    kind.flag = s.kind;
    kind.name1 = s.target;
    kind.expression = s.text;
    rows.push_back(std::move(kind));
    for (QueryRow& p : s.parameters)
        rows.push_back(std::move(p));
    if (s.options) {
        QueryRow options = row(kAttrOptions);
        options.flag = *s.options;
        // Name1 carries the n of TOP n only when the TOP bit is set.
        if ((*s.options & kOptionTop) != 0) options.name1 = s.top;
        rows.push_back(std::move(options));
    }
    SelectParts& p = s.parts;
    for (QueryRow& r : p.tables)
        rows.push_back(std::move(r));
    for (QueryRow& r : p.columns)
        rows.push_back(std::move(r));
    for (QueryRow& r : p.joins)
        rows.push_back(std::move(r));
    if (p.where) {
        QueryRow where = row(kAttrWhere);
        where.expression = p.where;
        rows.push_back(std::move(where));
    }
    for (QueryRow& r : p.group_by)
        rows.push_back(std::move(r));
    if (p.having) {
        QueryRow having = row(kAttrHaving);
        having.expression = p.having;
        rows.push_back(std::move(having));
    }
    for (QueryRow& r : p.order_by)
        rows.push_back(std::move(r));
    return rows;
}

}  // namespace tessaly::jetdb::query
