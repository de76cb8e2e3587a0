#include "jetdb/sql/query_from.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

#include "jetdb/engine_error.h"
#include "jetdb/sql/query_names.h"
#include "jetdb/sql/query_rows.h"

namespace tessaly::jetdb::query {
namespace {

// Beyond this many tables the nesting search (cubic in the number of tables)
// is not tried: the joins are combined in row order.
constexpr std::size_t kMaxOrderedTables = 64;

std::string table_text(const QueryRow& row) {
    const std::string exposed = row.name2 ? *row.name2 : row.name1.value_or("");
    if (row.expression) return "(" + *row.expression + ") AS " + sql_name(exposed);
    std::string text = sql_name(row.name1.value_or(""));
    if (row.name2) text += " AS " + sql_name(*row.name2);
    return text;
}

std::int16_t join_kind(const QueryRow& row) {
    return row.flag.value_or(kJoinInner);
}

// "left KIND JOIN right ON condition": one condition whole, several each in
// parentheses, joined by AND.
std::string join_text(const std::string& left, const std::string& right, std::int16_t kind,
                      const std::vector<const QueryRow*>& conditions) {
    const char* word = kind == kJoinLeft    ? " LEFT JOIN "
                       : kind == kJoinRight ? " RIGHT JOIN "
                                            : " INNER JOIN ";
    std::string on;
    if (conditions.size() == 1) {
        on = conditions.front()->expression.value_or("");
    } else {
        for (const QueryRow* c : conditions)
            on += (on.empty() ? "(" : " AND (") + c->expression.value_or("") + ")";
    }
    return left + word + right + " ON " + on;
}

// ---- Joins combined in row order --------------------------------------------

// One FROM item while the joins are combined: a table, or a join of two items.
struct Source {
    std::string table;               // the table's text
    std::vector<std::string> names;  // lower-case names it exposes
    int left = -1;
    int right = -1;
    std::int16_t kind = 0;
    std::vector<const QueryRow*> conditions;
};

class PairwiseBuilder {
  public:
    void add_table(const QueryRow& row) {
        Source s;
        s.table = table_text(row);
        s.names.push_back(lower_ascii(row.name2 ? *row.name2 : row.name1.value_or("")));
        roots_.push_back(add(std::move(s)));
    }

    void add_join(const QueryRow& row) {
        const std::string n1 = row.name1.value_or("");
        const std::string n2 = row.name2.value_or("");
        const int a = root_of(n1);
        const int b = root_of(n2);
        if (a == b) {
            pool_[static_cast<std::size_t>(find_join(a, n1, n2))].conditions.push_back(&row);
            return;
        }
        Source j;
        j.left = a;
        j.right = b;
        j.kind = join_kind(row);
        j.conditions.push_back(&row);
        j.names = pool_[static_cast<std::size_t>(a)].names;
        const auto& right_names = pool_[static_cast<std::size_t>(b)].names;
        j.names.insert(j.names.end(), right_names.begin(), right_names.end());
        const int joined = add(std::move(j));
        auto pa = std::find(roots_.begin(), roots_.end(), a);
        auto pb = std::find(roots_.begin(), roots_.end(), b);
        if (pb < pa) std::swap(pa, pb);
        *pa = joined;
        roots_.erase(pb);
    }

    std::string text() const {
        std::string out;
        for (int root : roots_) {
            if (!out.empty()) out += ", ";
            out += render(root, false);
        }
        return out;
    }

  private:
    int add(Source s) {
        pool_.push_back(std::move(s));
        return static_cast<int>(pool_.size()) - 1;
    }

    static bool exposes(const Source& s, const std::string& name) {
        return std::find(s.names.begin(), s.names.end(), lower_ascii(name)) != s.names.end();
    }

    // The root holding `name`; a table no input row names becomes a new root.
    int root_of(const std::string& name) {
        for (int r : roots_) {
            if (exposes(pool_[static_cast<std::size_t>(r)], name)) return r;
        }
        Source s;
        s.table = sql_name(name);
        s.names.push_back(lower_ascii(name));
        const int added = add(std::move(s));
        roots_.push_back(added);
        return added;
    }

    // The join inside `node` that connects the two names (the node itself
    // when no deeper join does).
    int find_join(int node, const std::string& n1, const std::string& n2) const {
        const Source& s = pool_[static_cast<std::size_t>(node)];
        if (s.left < 0) return node;
        for (int child : {s.left, s.right}) {
            const Source& c = pool_[static_cast<std::size_t>(child)];
            if (exposes(c, n1) && exposes(c, n2)) return find_join(child, n1, n2);
        }
        return node;
    }

    std::string render(int node, bool nested) const {
        const Source& s = pool_[static_cast<std::size_t>(node)];
        if (s.left < 0) return s.table;
        const std::string text =
            join_text(render(s.left, true), render(s.right, true), s.kind, s.conditions);
        return nested ? "(" + text + ")" : text;
    }

    std::vector<Source> pool_;
    std::vector<int> roots_;
};

// ---- Joins nested to keep the order of the tables ---------------------------

// How well a run of tables can be written as one join tree (or, at the top,
// as a list of them): not at all, naming the tables in row order, or naming
// the tables and giving the join rows in row order.
enum Fit : std::uint8_t { kNoFit = 0, kTableOrder = 1, kTableAndJoinOrder = 2 };

// A join row as positions in the table list: `first` holds Name1, `second`
// Name2.
struct Link {
    std::size_t first;
    std::size_t second;
    std::int16_t kind;
    std::size_t low() const { return std::min(first, second); }
    std::size_t high() const { return std::max(first, second); }
};

// Every run of tables [i, j] is laid out as one join tree when some split
// into [i, m] and [m+1, j] is: both halves trees, at least one join row
// between them, all of one kind, and for an outer join Name1 on the left
// (its preserved side). Within a tree the parser meets the join rows of the
// left half, then of the right half, then those between the halves.
class OrderedLayout {
  public:
    OrderedLayout(const std::vector<const QueryRow*>& tables,
                  const std::vector<const QueryRow*>& joins, std::vector<Link> links)
        : tables_(tables),
          joins_(joins),
          links_(std::move(links)),
          n_(tables.size()),
          fit_(n_ * n_, kNoFit),
          split_(n_ * n_, 0) {}

    // The FROM text, or nothing when no nesting names the tables in order.
    std::optional<std::string> text() {
        for (std::size_t i = 0; i < n_; ++i)
            fit(i, i) = kTableAndJoinOrder;
        for (std::size_t length = 2; length <= n_; ++length) {
            for (std::size_t i = 0; i + length <= n_; ++i) {
                const std::size_t j = i + length - 1;
                for (std::size_t m = i; m < j; ++m) {
                    const Fit f = split_fit(i, m, j);
                    if (f > fit(i, j)) {
                        fit(i, j) = f;
                        split(i, j) = m;
                    }
                }
            }
        }
        // The top level: consecutive runs, each one tree no join row leaves.
        std::vector<Fit> reach(n_ + 1, kNoFit);
        std::vector<std::size_t> run_start(n_ + 1, 0);
        reach[0] = kTableAndJoinOrder;
        for (std::size_t end = 1; end <= n_; ++end) {
            for (std::size_t start = 0; start < end; ++start) {
                const Fit f = run_fit(start, end - 1, reach[start]);
                if (f > reach[end]) {
                    reach[end] = f;
                    run_start[end] = start;
                }
            }
        }
        if (reach[n_] == kNoFit) return std::nullopt;
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        for (std::size_t end = n_; end > 0; end = run_start[end])
            runs.emplace_back(run_start[end], end - 1);
        std::string out;
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            if (!out.empty()) out += ", ";
            out += render(run->first, run->second, false);
        }
        return out;
    }

  private:
    Fit& fit(std::size_t i, std::size_t j) { return fit_[i * n_ + j]; }
    std::size_t& split(std::size_t i, std::size_t j) { return split_[i * n_ + j]; }

    Fit split_fit(std::size_t i, std::size_t m, std::size_t j) {
        const Fit halves = std::min(fit(i, m), fit(m + 1, j));
        if (halves == kNoFit) return kNoFit;
        bool joined = false;
        bool in_order = true;
        int last_part = 0;  // 0 left half, 1 right half, 2 between the halves
        std::int16_t kind = kJoinInner;
        for (const Link& link : links_) {
            if (link.low() < i || link.high() > j) continue;
            const int part = link.high() <= m ? 0 : link.low() > m ? 1 : 2;
            if (part < last_part) in_order = false;
            last_part = std::max(last_part, part);
            if (part != 2) continue;
            if (link.kind != kJoinInner && link.first > m) return kNoFit;
            if (joined && link.kind != kind) return kNoFit;
            kind = link.kind;
            joined = true;
        }
        if (!joined) return kNoFit;
        return in_order && halves == kTableAndJoinOrder ? kTableAndJoinOrder : kTableOrder;
    }

    // Tables [i, j] as one top-level item after the items before i, which
    // reach `before`.
    Fit run_fit(std::size_t i, std::size_t j, Fit before) {
        Fit f = std::min(before, fit(i, j));
        if (f == kNoFit) return kNoFit;
        std::optional<std::size_t> last_before;
        std::optional<std::size_t> first_inside;
        for (std::size_t k = 0; k < links_.size(); ++k) {
            const Link& link = links_[k];
            const bool low_in = link.low() >= i && link.low() <= j;
            const bool high_in = link.high() >= i && link.high() <= j;
            if (low_in != high_in) return kNoFit;  // a join row would leave the item
            if (low_in && !first_inside) first_inside = k;
            if (link.high() < i) last_before = k;
        }
        if (f == kTableAndJoinOrder && last_before && first_inside && *first_inside < *last_before)
            f = kTableOrder;
        return f;
    }

    std::string render(std::size_t i, std::size_t j, bool nested) {
        if (i == j) return table_text(*tables_[i]);
        const std::size_t m = split(i, j);
        std::vector<const QueryRow*> conditions;
        for (std::size_t k = 0; k < links_.size(); ++k) {
            const Link& link = links_[k];
            if (link.low() >= i && link.low() <= m && link.high() > m && link.high() <= j)
                conditions.push_back(joins_[k]);
        }
        const std::string text = join_text(render(i, m, true), render(m + 1, j, true),
                                           join_kind(*conditions.front()), conditions);
        return nested ? "(" + text + ")" : text;
    }

    const std::vector<const QueryRow*>& tables_;
    const std::vector<const QueryRow*>& joins_;
    std::vector<Link> links_;
    std::size_t n_;
    std::vector<Fit> fit_;
    std::vector<std::size_t> split_;
};

// The join rows as table positions; nothing when a row names a table no
// input row exposes, names one table twice, or two tables expose one name.
std::optional<std::vector<Link>> links_of(const std::vector<const QueryRow*>& tables,
                                          const std::vector<const QueryRow*>& joins) {
    std::vector<std::string> exposed;
    for (const QueryRow* t : tables) {
        std::string name = lower_ascii(t->name2 ? *t->name2 : t->name1.value_or(""));
        if (std::find(exposed.begin(), exposed.end(), name) != exposed.end()) return std::nullopt;
        exposed.push_back(std::move(name));
    }
    auto position = [&exposed](const std::optional<std::string>& name) {
        return static_cast<std::size_t>(
            std::find(exposed.begin(), exposed.end(), lower_ascii(name.value_or(""))) -
            exposed.begin());
    };
    std::vector<Link> links;
    for (const QueryRow* j : joins) {
        const Link link{position(j->name1), position(j->name2), join_kind(*j)};
        if (link.first == exposed.size() || link.second == exposed.size() ||
            link.first == link.second) {
            return std::nullopt;
        }
        links.push_back(link);
    }
    return links;
}

// Whether `from` parses back into the given table rows, in order, and join
// rows (names compared as Jet compares them).
bool parses_back(const std::string& from, const std::vector<const QueryRow*>& tables,
                 const std::vector<const QueryRow*>& joins) {
    std::vector<QueryRow> rows;
    try {
        rows = parse_query_sql("SELECT * FROM " + from);
    } catch (const EngineError&) {
        return false;
    }
    using Key = std::tuple<std::string, std::string, std::optional<std::string>, std::int16_t>;
    auto key = [](const QueryRow& r, std::int16_t kind) {
        return Key{lower_ascii(r.name1.value_or("")), lower_ascii(r.name2.value_or("")),
                   r.expression, kind};
    };
    std::vector<Key> want_tables, got_tables, want_joins, got_joins;
    for (const QueryRow* t : tables)
        want_tables.push_back(key(*t, 0));
    for (const QueryRow* j : joins)
        want_joins.push_back(key(*j, join_kind(*j)));
    for (const QueryRow& r : rows) {
        if (r.attribute == kAttrTable) got_tables.push_back(key(r, 0));
        if (r.attribute == kAttrJoin) got_joins.push_back(key(r, join_kind(r)));
    }
    std::sort(want_joins.begin(), want_joins.end());
    std::sort(got_joins.begin(), got_joins.end());
    return want_tables == got_tables && want_joins == got_joins;
}

}  // namespace

std::string format_from(const std::vector<const QueryRow*>& tables,
                        const std::vector<const QueryRow*>& joins) {
    if (!tables.empty() && tables.size() <= kMaxOrderedTables) {
        if (auto links = links_of(tables, joins)) {
            OrderedLayout layout(tables, joins, std::move(*links));
            if (auto text = layout.text(); text && parses_back(*text, tables, joins)) return *text;
        }
    }
    PairwiseBuilder pairwise;
    for (const QueryRow* t : tables)
        pairwise.add_table(*t);
    for (const QueryRow* j : joins)
        pairwise.add_join(*j);
    return pairwise.text();
}

}  // namespace tessaly::jetdb::query
