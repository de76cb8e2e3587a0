/*
 * Rebuilds the SQL text of a saved query from its rows. format_query_sql makes one pass over the
 * rows and sorts each by attribute into the kind, the options with TOP, parameters, tables,
 * columns, joins, WHERE, GROUP BY, HAVING and ORDER BY. It then builds the statement by kind:
 * pass-through gives no text, data definition returns its stored text, a union joins its two
 * stored parts, and the other kinds assemble UPDATE, DELETE, SELECT, make-table, append or
 * crosstab text. Expressions are copied as stored, names go through sql_name, and format_from
 * writes the FROM list.
 */
#include "jetdb/sql/query_format.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "jetdb/sql/parameter_types.h"
#include "jetdb/sql/query_from.h"
#include "jetdb/sql/query_names.h"
#include "jetdb/sql/query_rows.h"

namespace tessaly::jetdb {
namespace {

namespace q = query;
using q::sql_name;

// Queries of this kind get no text: format_query_sql returns std::nullopt for them.
constexpr std::int16_t kKindPassThrough = 8;

// A parameter name: each part between '!' or '.' quoted on its own.
std::string quoted_path(std::string_view name) {
    // Each part between separators goes through sql_name and the separators are copied, e.g. "a!b"
    // becomes sql_name("a") + "!" + sql_name("b").
    std::string out;
    std::size_t start = 0;
    // The loop runs one step past the end (i == size) so the last part is written too; an empty
    // name still writes sql_name("") once.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '!' && name[i] != '.') continue;
        out += sql_name(name.substr(start, i - start));
        if (i < name.size()) out += name[i];
        start = i + 1;
    }
    return out;
}

std::string parameter_type(const QueryRow& row) {
    // A missing flag, or one parameter_type_name does not map, gives "Value". A positive lv_extra
    // is added as a size, e.g. a type T with lv_extra 50 gives "T(50)".
    const auto type = row.flag ? query::parameter_type_name(*row.flag) : std::nullopt;
    if (!type) return "Value";
    std::string name(*type);
    if (row.lv_extra && *row.lv_extra > 0) name += "(" + std::to_string(*row.lv_extra) + ")";
    return name;
}

// Items are separated by ", ": {"a", "b"} gives "a, b", and an empty list gives "".
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

std::string column(const QueryRow& row) {
    std::string text = row.expression.value_or("");
    if (row.name1) text += " AS " + sql_name(*row.name1);
    return text;
}

}  // namespace

std::optional<std::string> format_query_sql(const std::vector<QueryRow>& rows) {
    std::int16_t kind = q::kKindSelect;
    const QueryRow* kind_row = nullptr;
    std::int16_t options = 0;
    std::optional<std::string> top;
    std::vector<std::string> params;
    std::vector<const QueryRow*> tables;
    std::vector<const QueryRow*> columns;
    std::vector<const QueryRow*> joins;
    std::vector<const QueryRow*> groups;
    std::vector<const QueryRow*> orders;
    std::optional<std::string> where;
    std::optional<std::string> having;
    // Rows may come in any order. Tables, columns, joins, groups and orders keep their row order;
    // for kind, options, WHERE and HAVING the last such row wins.
    for (const QueryRow& r : rows) {
        switch (r.attribute) {
            case q::kAttrKind:
                kind_row = &r;
                // A kind row without a flag, like no kind row at all, means a select query.
                kind = r.flag.value_or(q::kKindSelect);
                break;
            case q::kAttrParameter:
                params.push_back(quoted_path(r.name1.value_or("")) + " " + parameter_type(r));
                break;
            case q::kAttrOptions:
                options = r.flag.value_or(0);
                // The TOP value is taken from the options row's name1 and is used only if the TOP
                // bit is set.
                top = r.name1;
                break;
            case q::kAttrTable:
                tables.push_back(&r);
                break;
            case q::kAttrColumn:
                columns.push_back(&r);
                break;
            case q::kAttrJoin:
                joins.push_back(&r);
                break;
            case q::kAttrWhere:
                where = r.expression;
                break;
            case q::kAttrGroupBy:
                groups.push_back(&r);
                break;
            case q::kAttrHaving:
                having = r.expression;
                break;
            case q::kAttrOrderBy:
                orders.push_back(&r);
                break;
            default:
                break;
        }
    }
    if (kind == kKindPassThrough) return std::nullopt;
    if (kind == q::kKindDataDefinition) {
        // Data-definition text is returned as stored, without the parameter prefix; with no kind
        // row or no expression it is "".
        return kind_row && kind_row->expression ? *kind_row->expression : std::string();
    }

    std::string sql;
    // Declarations come first, e.g. "PARAMETERS [p] Value; SELECT ...".
    if (!params.empty()) sql = "PARAMETERS " + joined(params) + "; ";

    std::vector<std::string> order_terms;
    for (const QueryRow* r : orders) {
        order_terms.push_back(r->expression.value_or("") +
                              (r->name1 && !r->name1->empty() ? " DESC" : ""));
    }
    // Built before the kinds branch, because both the union text and the select text end with it.
    const std::string order_by = order_terms.empty() ? "" : " ORDER BY " + joined(order_terms);

    if (kind == q::kKindUnion) {
        std::string part1;
        std::string part2;
        for (const QueryRow* t : tables) {
            // The two parts are found by name2 markers on table rows; if a marker repeats, the
            // later row wins.
            if (t->name2 == q::kUnionPart1) part1 = t->expression.value_or("");
            if (t->name2 == q::kUnionPart2) part2 = t->expression.value_or("");
        }
        // UNION ALL is written unless the distinct bit is set.
        const bool all = (options & q::kUnionDistinct) == 0;
        // A space is added only if part1 does not already end in whitespace, e.g. "SELECT a FROM
        // t" becomes "SELECT a FROM t UNION ALL " + part2.
        if (part1.empty() || !std::isspace(static_cast<unsigned char>(part1.back()))) part1 += " ";
        return sql + part1 + (all ? "UNION ALL " : "UNION ") + part2 + order_by + ";";
    }

    const std::string from_text = q::format_from(tables, joins);
    const std::string where_text = where ? " WHERE " + *where : "";

    std::vector<std::string> select_list;
    std::string transform;
    std::string pivot;
    std::vector<std::string> values;
    std::vector<std::string> targets;
    std::vector<std::string> assignments;
    for (const QueryRow* c : columns) {
        // A crosstab's value column becomes the TRANSFORM prefix and its column heading the PIVOT
        // suffix; neither goes into the select list.
        if (kind == q::kKindCrosstab && c->flag == q::kCrosstabValue) {
            transform = "TRANSFORM " + column(*c) + " ";
        } else if (kind == q::kKindCrosstab && c->flag == q::kCrosstabColumnHeading) {
            pivot = " PIVOT " + c->expression.value_or("");
        } else if (kind == q::kKindUpdate) {
            // For an update, name2 names the field being set and expression holds its new value.
            assignments.push_back(c->name2.value_or("") + " = " + c->expression.value_or(""));
        } else if (kind == q::kKindAppend && c->flag == q::kAppendValue) {
            values.push_back(c->expression.value_or(""));
            if (c->name2) targets.push_back(*c->name2);
        } else {
            select_list.push_back(column(*c));
            if (kind == q::kKindAppend && c->name2) targets.push_back(*c->name2);
        }
    }
    // "*" comes after any listed columns.
    if ((options & q::kOptionStar) != 0) select_list.push_back("*");

    if (kind == q::kKindUpdate) {
        // The tables and joins are the UPDATE target, so here from_text comes right after UPDATE.
        return sql + "UPDATE " + from_text + " SET " + joined(assignments) + where_text + ";";
    }
    if (kind == q::kKindDelete) {
        // A DELETE names its columns only when there are some.
        const std::string what = select_list.empty() ? "" : joined(select_list) + " ";
        return sql + "DELETE " + what + "FROM " + from_text + where_text + ";";
    }

    std::string head = "SELECT ";
    if ((options & q::kOptionDistinct) != 0) head += "DISTINCT ";
    if ((options & q::kOptionDistinctRow) != 0) head += "DISTINCTROW ";
    // TOP needs both the bit and a value; the PERCENT bit adds " PERCENT".
    if ((options & q::kOptionTop) != 0 && top) {
        head += "TOP " + *top + ((options & q::kOptionPercent) != 0 ? " PERCENT " : " ");
    }
    std::string select = head + joined(select_list);
    // The kind row's name1 is the target table, used both by SELECT ... INTO and by INSERT INTO.
    const std::string target = kind_row && kind_row->name1 ? sql_name(*kind_row->name1) : "";
    if (kind == q::kKindMakeTable) select += " INTO " + target;
    // FROM is left out when format_from gives no text.
    if (!from_text.empty()) select += " FROM " + from_text;
    select += where_text;
    std::vector<std::string> group_terms;
    for (const QueryRow* g : groups) {
        // PIVOT already names the crosstab's column heading, so its group row is not repeated in
        // GROUP BY.
        if (kind == q::kKindCrosstab && g->flag == q::kCrosstabColumnHeading) continue;
        group_terms.push_back(g->expression.value_or(""));
    }
    if (!group_terms.empty()) select += " GROUP BY " + joined(group_terms);
    if (having) select += " HAVING " + *having;
    select += order_by;
    if ((options & q::kOptionOwnerAccess) != 0) select += " WITH OWNERACCESS OPTION";

    if (kind == q::kKindAppend) {
        std::string insert = "INSERT INTO " + target;
        if (!targets.empty()) insert += " (" + joined(targets) + ")";
        // Value columns give INSERT ... VALUES; otherwise the built SELECT becomes the row source
        // of the INSERT.
        if (!values.empty()) return sql + insert + " VALUES (" + joined(values) + ");";
        return sql + insert + " " + select + ";";
    }
    // transform and pivot are empty except for a crosstab; PIVOT comes after ORDER BY and the
    // OWNERACCESS option.
    return sql + transform + select + pivot + ";";
}

}  // namespace tessaly::jetdb
