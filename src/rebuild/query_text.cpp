/*
 * Turns the rows of one saved query into SQL text. build_query_text feeds the rows, in the order
 * given, to apply_row, which sorts each one by its attribute text into the pieces of an Assembly.
 * Join rows go to apply_join, which can nest each new join around the previous join text. The
 * pieces are then joined in a fixed order (PARAMETERS, columns, FROM, joins, WHERE, GROUP BY,
 * HAVING, ORDER BY), whatever order the rows came in. row_belongs_to_query selects a query's rows
 * by masked object id, and parameter_type_name gives a parameter's declared type.
 */
#include "rebuild/query_text.h"

#include <charconv>
#include <cstddef>

#include "format/column_type.h"
#include "jetdb/sql/parameter_types.h"

namespace tessaly::rebuild {
namespace {

// Attribute texts of the rows that contribute to the SQL text.
constexpr std::string_view kAttrParameter = "2";
constexpr std::string_view kAttrOptions = "3";
constexpr std::string_view kAttrTable = "5";
constexpr std::string_view kAttrColumn = "6";
constexpr std::string_view kAttrJoin = "7";
constexpr std::string_view kAttrWhere = "8";
constexpr std::string_view kAttrGroupBy = "9";
constexpr std::string_view kAttrHaving = "10";
constexpr std::string_view kAttrOrderBy = "11";

// Flag texts: the DISTINCT option, and the left and right join kinds.
constexpr std::string_view kFlagDistinct = "2";
// kFlagDistinct and kFlagLeftJoin share the text "2"; which meaning applies depends on the row's
// attribute (options or join).
constexpr std::string_view kFlagLeftJoin = "2";
constexpr std::string_view kFlagRightJoin = "3";

// Option bits of the options row (attribute 3).
constexpr long kOptionTop = 0x10;
constexpr long kOptionPercent = 0x20;

constexpr std::string_view kDefaultParameterType = "DateTime";

// Join level from which a further join starts a new chain instead of nesting
// (levels above it behave the same, so the level stays there).
constexpr int kJoinChainRestartLevel = 5;

// Reads the leading decimal integer of `text` (optional '-'); false when the
// text does not start with a number.
bool leading_number(std::string_view text, long& value) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // from_chars takes no leading '+' or space, so "+5" and " 5" give false; "12abc" gives 12; a
    // number out of range also gives false.
    return ec == std::errc{} && ptr != first;
}

// Number of characters (not bytes) of a UTF-8 text.
std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        // Counts every byte that is not a continuation byte (10xxxxxx), so "é" (bytes C3 A9)
        // counts as 1.
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

// The state of one reconstruction: the working texts and counters.
struct Assembly {
    // Written before the first column only and then cleared, so later columns follow a bare ", ".
    std::string select_head = "SELECT ";
    std::string top;  // "TOP n " or "TOP n PERCENT ", from the options row
    std::string parameters;
    int parameter_count = 0;
    std::string columns;
    std::string from;
    std::string joins;
    // 0 before any join; levels 1 to 4 each wrap the earlier join text in one more set of
    // parentheses and raise it by one.
    int join_level = 0;
    int from_join_count = 0;
    std::string where;
    std::string group;
    int group_count = 0;
    std::string having;
    std::string order;
    int order_count = 0;
};

void apply_join(Assembly& a, const SavedQueryRow& row) {
    const std::string& x = row.expression;
    const std::string& n1 = row.name1;
    const std::string& n2 = row.name2;
    const std::string kind = row.flag == kFlagLeftJoin ? " LEFT JOIN " : " INNER JOIN ";
    // E.g. at level 1 with joins " INNER JOIN [B] ON A.id=B.id", a row with name2 C and expression
    // y gives " INNER JOIN (C INNER JOIN [B] ON A.id=B.id) ON y" and level 2.
    switch (a.join_level) {
        case 4:
            a.joins = kind + "((((" + n2 + a.joins + " )))) ON " + x;
            a.join_level = 5;
            return;
        case 3:
            a.joins = kind + "(((" + n2 + a.joins + " ))) ON " + x;
            a.join_level = 4;
            return;
        case 2:
            a.joins = kind + "(( " + n2 + a.joins + " )) ON " + x;
            a.join_level = 3;
            return;
        case 1:
            a.joins =
                kind + "(" + (a.from_join_count == 1 ? std::string() : n2) + a.joins + ") ON " + x;
            a.join_level = 2;
            return;
        default:
            break;
    }
    // A right join at level 0 replaces any earlier join text and leaves the level as it is.
    if (row.flag == kFlagRightJoin) {
        a.joins = " RIGHT JOIN [" + n2 + "] ON " + x;
        return;
    }
    std::string joined = kind + "[" + n2 + "] ON " + x;
    if (a.from_join_count == 1) joined = n1 + joined;
    // With no table row before it, the join itself becomes the FROM clause, e.g. " FROM (A INNER
    // JOIN [B] ON x)".
    if (a.from.empty()) {
        a.from = " FROM (" + n1 + joined + ")";
        ++a.from_join_count;
    } else {
        // Replaces, not appends, the earlier join text; the level rises by one but never above
        // kJoinChainRestartLevel.
        a.joins = joined;
        if (a.join_level < kJoinChainRestartLevel) ++a.join_level;
    }
}

void apply_row(Assembly& a, const SavedQueryRow& row) {
    const std::string_view attr = row.attribute;
    // Any parameter row, named or not, switches the head to DISTINCTROW.
    if (attr == kAttrParameter) a.select_head = "SELECT DISTINCTROW ";
    if (attr == kAttrOptions) {
        long bits = 0;
        // The flag is read as bits and name1 as the count: "48" (0x30) with name1 "10" gives "TOP
        // 10 PERCENT ", "16" gives "TOP 10 ".
        if (leading_number(row.flag, bits) && (bits & kOptionTop) != 0 && !row.name1.empty()) {
            a.top = "TOP " + row.name1 + ((bits & kOptionPercent) != 0 ? " PERCENT " : " ");
        }
        // Compared as text, so only a flag of exactly "2" gives DISTINCT.
        if (row.flag == kFlagDistinct) a.select_head = "SELECT DISTINCT ";
        return;
    }
    if (attr == kAttrParameter) {
        if (row.name1.empty()) return;
        // E.g. name1 "[Start]" with a flag that is not a number adds "[Start] DateTime, ".
        a.parameters += row.name1 + " " + parameter_type_name(row.flag, row.lv_extra) + ", ";
        if (a.parameter_count == 0) a.select_head = "SELECT DISTINCTROW ";
        ++a.parameter_count;
        return;
    }
    if (attr == kAttrTable) {
        if (row.name1.empty()) return;
        // An aliased table replaces any FROM already set, even one built from a join, and writes
        // name1 without brackets; an unaliased one applies only while FROM is empty.
        if (!row.name2.empty()) {
            a.from = " FROM " + row.name1 + " AS [" + row.name2 + "]";
        } else if (a.from.empty()) {
            a.from = " FROM [" + row.name1 + "]";
        }
        return;
    }
    if (row.expression.empty()) return;
    if (attr == kAttrColumn) {
        std::string column = a.select_head;
        if (!a.select_head.empty()) column += a.top;
        column += row.expression;
        // A one-character name1 adds no alias: "X" adds nothing, "Qty" adds " AS Qty".
        if (char_count(row.name1) > 1) column += " AS " + row.name1;
        a.columns += column + ", ";
        a.select_head.clear();
    } else if (attr == kAttrJoin) {
        apply_join(a, row);
    } else if (attr == kAttrWhere) {
        // WHERE and HAVING keep only the last such row; GROUP BY and ORDER BY collect every row in
        // order.
        a.where = " WHERE " + row.expression;
    } else if (attr == kAttrGroupBy) {
        a.group += (a.group_count == 0 ? " GROUP BY " : ", ") + row.expression;
        ++a.group_count;
    } else if (attr == kAttrHaving) {
        a.having = " HAVING " + row.expression;
    } else if (attr == kAttrOrderBy) {
        a.order += (a.order_count == 0 ? " ORDER BY " : ", ") + row.expression;
        ++a.order_count;
        // Any non-empty name1 makes this ORDER BY term descending.
        if (!row.name1.empty()) a.order += " DESC";
    }
}

}  // namespace

bool row_belongs_to_query(const SavedQueryRow& row, std::uint32_t key) {
    long long id = 0;
    const char* first = row.object_id.data();
    // A text that is not a number leaves id 0; a negative id is masked through its
    // two's-complement bits.
    std::from_chars(first, first + row.object_id.size(), id);
    return (static_cast<std::uint64_t>(id) & kQueryKeyMask) == key;
}

std::string parameter_type_name(std::string_view flag, std::string_view lv_extra) {
    long code = 0;
    if (!leading_number(flag, code)) return std::string(kDefaultParameterType);
    const auto type = jetdb::query::parameter_type_name(code);
    if (!type) return std::string(kDefaultParameterType);
    std::string name(*type);
    long size = 0;
    // Only a text parameter gets a size, and only a positive one: lv_extra "50" appends "(50)".
    if (code == jetdb::query::parameter_code(format::ColumnType::Text) &&
        leading_number(lv_extra, size) && size > 0) {
        name += "(" + std::to_string(size) + ")";
    }
    return name;
}

std::string build_query_text(const std::vector<SavedQueryRow>& rows) {
    Assembly a;
    for (const SavedQueryRow& row : rows)
        apply_row(a, row);

    std::string text;
    if (a.parameter_count > 0) {
        // Every parameter entry ends in ", ", so with a count above 0 those two characters are
        // present to cut.
        a.parameters.resize(a.parameters.size() - 2);  // the final ", "
        text = "PARAMETERS " + a.parameters + ";  ";
    }
    if (!a.columns.empty()) a.columns.resize(a.columns.size() - 2);
    text += a.columns;
    // Reached only with no parameters and no column rows: "SELECT*", or "SELECT TOP 10 *" with a
    // TOP option.
    if (text.empty()) text = a.top.empty() ? "SELECT*" : "SELECT " + a.top + "*";
    text += a.from;
    text += a.joins;
    text += a.where;
    text += a.group;
    text += a.having;
    text += a.order;
    text += ";";
    return text;
}

}  // namespace tessaly::rebuild
