// The destination holds the source whole: every corpus file is repaired the
// way a front end repairs it (Engine::repair), then each destination is
// compared with its source, table by table, through our own reader and
// through the independent readers (mdb-reader and mdbtools' mdb-export).
//
// The comparison is tallied per category; a difference that is not one of
// the explained kinds fails the test, and the explained ones are listed with
// their counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "engine/engine.h"
#include "reader/catalog.h"
#include "reader/row_reader.h"
#include "reader/table_def.h"
#include "reader/value_render.h"
#include "rebuild/property_copy.h"
#include "rebuild/query_rebuild.h"
#include "rebuild/relationship_rebuild.h"
#include "rebuild/schema_rebuild.h"
#include "rebuild/system_tables.h"
#include "repair_harness.h"
#include "support/corpus.h"
#include "support/jet_verifier.h"
#include "support/oracles.h"
#include "support/temp_env.h"

namespace tessaly::engine {
namespace {

namespace fs = std::filesystem;

// Counts per category: what was compared, what differed and was explained
// (by reason), and what differed without an explanation (with examples).
class Tally {
  public:
    // Adds n to the category's compared count. Row and key checks pass a whole count at once.
    void compared(const std::string& category, long n = 1) { categories_[category].compared += n; }
    // A count of zero or less records nothing, not even the category, so callers can pass computed
    // counts that may be 0.
    void explained(const std::string& category, const std::string& reason, long n = 1) {
        if (n > 0) categories_[category].explained[reason] += n;
    }
    // Every unexplained difference is counted; only the first kExamplesKept descriptions are kept
    // for the report.
    void differs(const std::string& category, const std::string& what) {
        Category& c = categories_[category];
        if (c.unexplained.size() < kExamplesKept) c.unexplained.push_back(what);
        ++c.unexplained_count;
    }
    // Sum of unexplained differences over all categories; the corpus test fails when it is not
    // zero.
    long unexplained() const {
        long n = 0;
        for (const auto& [name, c] : categories_)
            n += c.unexplained_count;
        return n;
    }
    // Writes one line per category in name order, with the explained total summed over its
    // reasons, then each reason with its count and each kept unexplained example.
    std::string report() const {
        std::ostringstream out;
        for (const auto& [name, c] : categories_) {
            long explained = 0;
            for (const auto& [reason, n] : c.explained)
                explained += n;
            out << name << ": " << c.compared << " compared, " << explained << " explained, "
                << c.unexplained_count << " unexplained\n";
            for (const auto& [reason, n] : c.explained)
                out << "    explained " << n << "x: " << reason << "\n";
            for (const auto& what : c.unexplained)
                out << "    UNEXPLAINED: " << what << "\n";
        }
        return out.str();
    }

  private:
    // At most 12 examples per category, to keep the report short.
    static constexpr std::size_t kExamplesKept = 12;
    struct Category {
        long compared = 0;
        std::map<std::string, long> explained;
        std::vector<std::string> unexplained;
        long unexplained_count = 0;
    };
    // Ordered by category name, so the report lists categories alphabetically and in the same
    // order on every run.
    std::map<std::string, Category> categories_;
};

// One table as our reader reads it: its catalog flags and properties, its
// columns and its non-empty rows.
struct OwnTable {
    // The catalog's definition page; compare_autonumber uses it to find the table's definition
    // bytes in the destination file.
    std::int64_t definition_page = 0;
    std::uint32_t flags = 0;
    std::string properties;
    std::vector<reader::ColumnDef> columns;
    std::vector<reader::IndexDef> indexes;  // the first index_count entries
    // Only rows with at least one non-empty value; row_is_empty drops the rest.
    std::vector<std::vector<reader::ColumnValue>> rows;

    // Maps an index's key column numbers to column names, in key order. Keys count from 1 while
    // ColumnDef::number counts from 0, so key 3 names the column numbered 2. A key with no
    // matching column adds nothing.
    std::vector<std::string> key_names(const reader::IndexDef& index) const {
        std::vector<std::string> out;
        for (std::int32_t key : index.keys)
            for (const auto& c : columns)
                if (c.number == key - 1) out.push_back(c.name);
        return out;
    }
};

struct OwnFile {
    std::shared_ptr<reader::JetFile> file;
    std::map<std::string, OwnTable> tables;
    std::vector<rebuild::Relationship> relationships;
    std::map<std::string, std::string> relationship_properties;  // by name
    // Saved queries by name: catalog flags, properties and rows in stored order.
    struct Query {
        std::uint32_t flags = 0;
        std::string properties;
        std::vector<jetdb::QueryRow> rows;
    };
    std::map<std::string, Query> queries;
};

// Every row of the system table `name` (found as the rebuild finds it).
std::vector<std::vector<reader::ColumnValue>> system_rows(
    const std::shared_ptr<reader::JetFile>& file, std::string_view name, std::int64_t fallback,
    std::vector<reader::ColumnDef>& columns) {
    // Finds the system table's page as the rebuild does, falling back to `fallback`, and reads all
    // its rows. If the definition or columns cannot be read it returns no rows and leaves
    // `columns` unchanged.
    std::vector<std::vector<reader::ColumnValue>> rows;
    reader::ReadContext context;
    const std::int64_t page = rebuild::system_table_page(nullptr, file, name, fallback);
    auto def = reader::read_table_def({file, std::string(name), 1, page});
    if (!def || !reader::read_columns(*def)) return rows;
    columns = def->columns;
    reader::rewind_rows(*def);
    // Only a return of 1 yields a row; any other value ends the loop. Each row's values are copied
    // out of the shared context.
    while (reader::next_row(*def, context) == 1)
        rows.push_back(context.column_values);
    return rows;
}

// True when every value is empty; a row with no values counts as empty too.
bool row_is_empty(const std::vector<reader::ColumnValue>& row) {
    return std::all_of(row.begin(), row.end(), [](const auto& v) { return v.empty(); });
}

// Every user table of a file, by name.
OwnFile read_own(const fs::path& path) {
    // Reads a file through our own reader: user tables with their definition, indexes and
    // non-empty rows, plus relationships and saved queries taken from the system tables. A file
    // that cannot be opened gives an OwnFile with a null file and nothing else.
    OwnFile own;
    auto& out = own.tables;
    reader::ReadContext context;
    auto file = reader::jet_open(path, context);
    own.file = file;
    if (!file) return own;
    reader::Catalog catalog;
    reader::read_catalog(file, context, catalog);
    for (const auto& o : catalog.objects) {
        // Only user tables are read, and only the first catalog entry of each name; later
        // duplicates are skipped.
        if (!reader::is_user_table(o) || out.count(o.name)) continue;
        // Read with damaged maps kept, so rows behind a damaged usage map are still read.
        auto def =
            reader::read_table_def_keeping_damaged_maps({file, o.name, o.type, o.definition_page});
        // Tables whose definition or columns cannot be read, or that have no columns, are left
        // out, so they are never compared.
        if (!def || !reader::read_columns(*def) || def->columns.empty()) continue;
        OwnTable& t = out[o.name];
        t.definition_page = o.definition_page;
        t.flags = o.flags;
        t.properties = o.properties;
        t.columns = def->columns;
        // Fills def->indexes with the table's keys before they are copied into the result.
        rebuild::read_table_keys(*def, o.definition_page);
        t.indexes = def->indexes;
        // Rewinds to the first row before reading, after the definition and key reads.
        reader::rewind_rows(*def);
        while (reader::next_row(*def, context) == 1)
            if (!row_is_empty(context.column_values)) t.rows.push_back(context.column_values);
    }
    // Properties of each relationship come from its catalog entry, by name; a later entry of the
    // same name overwrites an earlier one.
    for (const auto& o : catalog.objects)
        if (o.type == reader::kObjectTypeRelationship)
            own.relationship_properties[o.name] = o.properties;
    std::vector<reader::ColumnDef> columns;
    // Relationship rows are read from the relationship system table. relationship_slots locates
    // its columns for the file's format, and group_relationships joins the rows into
    // relationships.
    const auto rows = system_rows(file, rebuild::kRelationshipTableName,
                                  rebuild::kRelationshipTablePage, columns);
    const auto slots = rebuild::relationship_slots(columns, file->is_jet4());
    std::vector<rebuild::RelationshipRow> relationship_rows;
    for (const auto& values : rows)
        relationship_rows.push_back(rebuild::relationship_row(values, slots));
    own.relationships = rebuild::group_relationships(relationship_rows);

    // Each saved query's catalog entry gives its key through the definition page field, cast to 32
    // bits. Rows of the saved-query table are matched back to names through this map.
    std::map<std::uint32_t, std::string> query_names;  // by catalog key
    for (const auto& o : catalog.objects) {
        if (o.type != reader::kObjectTypeQuery) continue;
        // Every query gets an entry, even one without stored rows, so a query missing from the
        // destination is still noticed.
        own.queries[o.name] = {o.flags, o.properties, {}};
        query_names[static_cast<std::uint32_t>(o.definition_page)] = o.name;
    }
    std::vector<reader::ColumnDef> query_columns;
    const auto query_rows = system_rows(file, rebuild::kSavedQueryTableName,
                                        rebuild::kSavedQueryTablePage, query_columns);
    const auto query_slots = rebuild::saved_query_slots(query_columns, file->is_jet4());
    for (const auto& values : query_rows) {
        const auto text = rebuild::saved_query_row(values, query_slots);
        // The row's object id is decoded and masked with kQueryKeyMask so it can be compared with
        // the catalog key.
        const auto key = static_cast<std::uint32_t>(reader::decode_catalog_number(text.object_id)) &
                         rebuild::kQueryKeyMask;
        const auto name = query_names.find(key);
        // Rows whose key names no catalog query are dropped.
        if (name != query_names.end())
            own.queries[name->second].rows.push_back(
                rebuild::stored_query_row(values, query_slots));
    }
    return own;
}

// Runs mdb-queries for one query with a 20-second timeout and stderr discarded, returning whatever
// it printed.
std::string mdbtools_query_text(const fs::path& file, const std::string& name) {
    std::string out;
    tessaly::test::run_capture("timeout 20 mdb-queries " +
                                   tessaly::test::shell_quote(file.string()) + " " +
                                   tessaly::test::shell_quote(name) + " 2>/dev/null",
                               out);
    return out;
}

// Saved queries whole: kind (catalog flags and kind row), properties, every
// row in stored order with its values and Order, and the SQL an independent
// reader prints for both.
void compare_queries(Tally& tally, const std::string& file, const OwnFile& source,
                     const fs::path& source_path, const OwnFile& dest, const fs::path& dest_path,
                     bool have_mdbtools) {
    // For each source query: its flags, properties, key uniqueness and stored rows, plus mdbtools'
    // SQL text when that tool is present.
    for (const auto& [name, s] : source.queries) {
        const std::string at = file + " query " + name;
        // Queries with the temporary prefix are counted as explained and not looked for in the
        // destination.
        if (name.starts_with(reader::kTemporaryQueryPrefix)) {
            tally.explained("saved queries",
                            "temporary queries of forms and reports (~s...) are "
                            "not copied");
            continue;
        }
        tally.compared("saved queries");
        const auto d = dest.queries.find(name);
        if (d == dest.queries.end()) {
            tally.differs("saved queries", at + " missing");
            continue;
        }
        if (d->second.flags != s.flags)
            tally.differs("saved queries", at + ": flags " + std::to_string(s.flags) + " became " +
                                               std::to_string(d->second.flags));
        // The destination's properties must equal the source's blob converted to the Jet 4 form.
        if (d->second.properties != rebuild::jet4_property_blob(*source.file, s.properties))
            tally.differs("saved queries", at + ": properties");
        // MSysQueries' key (ObjectId, Attribute, Order): no null, no duplicate.
        tally.compared("saved-query keys", static_cast<long>(d->second.rows.size()));
        std::set<std::pair<int, std::string>> keys;
        for (const auto& row : d->second.rows)
            if (!row.order || !keys.emplace(row.attribute, *row.order).second)
                tally.differs("saved-query keys", at + ": a null or repeated Order");
        tally.compared("saved-query rows", static_cast<long>(s.rows.size()));
        // Rows must match in number, order and content.
        if (d->second.rows != s.rows)
            tally.differs("saved-query rows",
                          at + ": " + std::to_string(s.rows.size()) + " rows became " +
                              std::to_string(d->second.rows.size()) + " different ones");
        if (have_mdbtools) {
            tally.compared("saved-query SQL (mdbtools)");
            const std::string want = mdbtools_query_text(source_path, name);
            const std::string got = mdbtools_query_text(dest_path, name);
            // A source printout beginning "SELECT  FROM " has an empty column and table list; if
            // only that differs, it is explained. Any other mismatch between the printouts is a
            // difference.
            if (want.starts_with("SELECT  FROM ") && got != want)
                tally.explained("saved-query SQL (mdbtools)",
                                "mdbtools prints the source's query without columns or tables "
                                "(its rows are the same)");
            else if (want != got)
                tally.differs("saved-query SQL (mdbtools)", at);
        }
    }
}

// Relationships whole: the same tables, field pairs in order and attributes,
// under the name table + foreign table or the stored name, with the stored
// properties; enforced ones bring their foreign-key indexes.
void compare_relationships(Tally& tally, const std::string& file, const OwnFile& source,
                           const OwnFile& dest) {
    // A destination relationship matches when its tables and both field lists are equal, in order,
    // and its name is either the stored name or table + foreign table. For tables "A" and "B" that
    // is "A" or "AB".
    for (const rebuild::Relationship& s : source.relationships) {
        tally.compared("relationships");
        const std::string at = file + " relationship " + s.name;
        // Both tables must be among the source tables our reader read. If either is not, a
        // relationship missing from the destination is explained instead of counted as a
        // difference.
        const bool copied_tables =
            source.tables.count(s.table) && source.tables.count(s.foreign_table);
        const auto d =
            std::find_if(dest.relationships.begin(), dest.relationships.end(),
                         [&](const rebuild::Relationship& r) {
                             return r.table == s.table && r.foreign_table == s.foreign_table &&
                                    r.fields == s.fields && r.foreign_fields == s.foreign_fields &&
                                    (r.name == s.name || r.name == s.table + s.foreign_table);
                         });
        if (d == dest.relationships.end()) {
            if (!copied_tables)
                tally.explained("relationships",
                                "relationships of tables that are not copied "
                                "(system tables)");
            else
                tally.differs("relationships", at + " missing");
            continue;
        }
        if (d->attributes != s.attributes)
            tally.differs("relationships", at + ": attributes " + std::to_string(s.attributes) +
                                               " became " + std::to_string(d->attributes));
        // A match under the table + foreign table name counts as explained.
        if (d->name != s.name)
            tally.explained("relationships",
                            "named table + foreign table, as the repair names "
                            "relationships first");
        const auto props = source.relationship_properties.find(s.name);
        const auto got = dest.relationship_properties.find(d->name);
        // Properties are looked up by each side's own name. A side without properties counts as an
        // empty blob, so two absent entries are equal.
        const std::string want = props == source.relationship_properties.end()
                                     ? std::string()
                                     : rebuild::jet4_property_blob(*source.file, props->second);
        if ((got == dest.relationship_properties.end() ? std::string() : got->second) != want)
            tally.differs("relationships", at + ": properties");
    }
    // Foreign-key indexes, counted per table.
    for (const auto& [name, table] : source.tables) {
        const auto d = dest.tables.find(name);
        if (d == dest.tables.end()) continue;
        const auto count = [](const OwnTable& t) {
            return std::count_if(t.indexes.begin(), t.indexes.end(), [](const auto& i) {
                return i.type == format::kLogicalIndexKindForeign;
            });
        };
        // Each source foreign-key index counts as one compared item.
        tally.compared("foreign-key indexes", static_cast<long>(count(table)));
        if (count(table) != count(d->second))
            tally.differs("foreign-key indexes", file + " [" + name +
                                                     "]: " + std::to_string(count(table)) +
                                                     " became " + std::to_string(count(d->second)));
    }
}

// Text columns' size in characters.
std::int32_t text_chars(const reader::ColumnDef& c, bool jet4) {
    // Jet 4 sizes are halved and Jet 3 sizes used as stored. A Jet 4 size of 60 and a Jet 3 size
    // of 30 both give 30 characters.
    return jet4 ? c.size / 2 : c.size;
}

// Columns as the source defines them: order, type, size, precision and
// scale, and every attribute the destination keeps.
void compare_columns(Tally& tally, const std::string& where, const OwnTable& source, bool jet4,
                     const OwnTable& dest) {
    // Each source column is found by name, then checked for the same index in the destination's
    // column list and for the same type, size, precision, scale, AutoNumber and attributes.
    for (std::size_t i = 0; i < source.columns.size(); ++i) {
        const reader::ColumnDef& s = source.columns[i];
        const std::string at = where + " column " + s.name;
        tally.compared("columns (our reader)");
        const auto found = std::find_if(dest.columns.begin(), dest.columns.end(),
                                        [&](const auto& d) { return d.name == s.name; });
        if (found == dest.columns.end()) {
            tally.differs("columns (our reader)", at + " missing");
            continue;
        }
        const reader::ColumnDef& d = *found;
        std::vector<std::string> differences;
        const auto check = [&](bool same, const std::string& what) {
            if (!same) differences.push_back(what);
        };
        check(static_cast<std::size_t>(found - dest.columns.begin()) == i, "position");
        check(s.type == d.type, "type " + std::to_string(static_cast<int>(s.type)) + " became " +
                                    std::to_string(static_cast<int>(d.type)));
        // Only Text and Binary sizes are compared. Text sizes are compared in characters, with the
        // destination always read as Jet 4.
        if (s.type == format::ColumnType::Text)
            check(text_chars(s, jet4) == text_chars(d, true), "size");
        if (s.type == format::ColumnType::Binary) check(s.size == d.size, "size");
        check(s.precision == d.precision && s.scale == d.scale, "precision or scale");
        check(s.is_autonumber() == d.is_autonumber(), "AutoNumber");
        // The source's attributes are read in its own format, the destination's always as Jet 4.
        check(rebuild::field_attributes(s, jet4) == rebuild::field_attributes(d, true),
              "attributes (compression, fixed length, hyperlink, replication AutoNumber)");
        for (const auto& what : differences)
            tally.differs("columns (our reader)", at + ": " + what);
    }
}

// Keys and indexes as the source defines them: name, kind, columns in order
// with their direction, and the unique / ignore-nulls / required options.
// Foreign-key indexes are compared with the relationships.
void compare_indexes(Tally& tally, const std::string& where, const OwnTable& source,
                     const OwnTable& dest) {
    // The three index options that must survive the repair; other flag bits are ignored.
    constexpr std::uint8_t kOptions =
        format::kIndexFlagUnique | format::kIndexFlagIgnoreNulls | format::kIndexFlagRequired;
    for (const reader::IndexDef& s : source.indexes) {
        // Foreign-key indexes are counted in compare_relationships instead.
        if (s.type == format::kLogicalIndexKindForeign) continue;
        tally.compared("indexes");
        const std::string at = where + " index " + s.name;
        // Each index is found by name in the destination.
        const auto d = std::find_if(dest.indexes.begin(), dest.indexes.end(),
                                    [&](const auto& i) { return i.name == s.name; });
        if (d == dest.indexes.end()) {
            tally.differs("indexes", at + " missing");
            continue;
        }
        std::vector<std::string> differences;
        if (d->type != s.type) differences.push_back("kind");
        // Key columns are compared by name and order, through each side's own column numbering.
        if (dest.key_names(*d) != source.key_names(s)) differences.push_back("columns");
        if (d->descending != s.descending) differences.push_back("direction");
        // A primary key is unique and required whatever its flags say.
        const std::uint8_t want =
            s.type == format::kLogicalIndexKindPrimary
                ? static_cast<std::uint8_t>(format::kIndexFlagUnique | format::kIndexFlagRequired)
                : static_cast<std::uint8_t>(s.flags & kOptions);
        const std::uint8_t got =
            d->type == format::kLogicalIndexKindPrimary
                ? static_cast<std::uint8_t>(format::kIndexFlagUnique | format::kIndexFlagRequired)
                : static_cast<std::uint8_t>(d->flags & kOptions);
        if (want != got) differences.push_back("options");
        for (const auto& what : differences)
            tally.differs("indexes", at + ": " + what);
    }
}

// The next AutoNumber of a Jet 4 table follows the largest number it holds:
// the definition's last-number field is at least every stored value.
void compare_autonumber(Tally& tally, const std::string& where, const OwnTable& dest,
                        const fs::path& dest_path) {
    // Byte offset of the last-number field within a Jet 4 definition page.
    constexpr std::int64_t kJet4PageSize = 4096;
    constexpr std::int64_t kLastAutonumberOffset = 0x14;
    for (std::size_t c = 0; c < dest.columns.size(); ++c) {
        // Only AutoNumber columns are checked, each counting once.
        if (!dest.columns[c].is_autonumber()) continue;
        tally.compared("next AutoNumber");
        std::int64_t largest = 0;
        for (const auto& row : dest.rows)
            if (!row[c].null) largest = std::max<std::int64_t>(largest, std::stoll(row[c].data));
        // The whole destination file is read again for each AutoNumber column.
        const std::string bytes = tessaly::test::read_file(dest_path);
        const auto at =
            static_cast<std::size_t>(dest.definition_page * kJet4PageSize + kLastAutonumberOffset);
        std::uint32_t last = 0;
        // Reads four bytes with the byte at at + 3 highest, so 07 00 00 00 gives 7. If the file is
        // too short the loop does not run and last stays 0.
        for (int i = 3; i >= 0 && at + 4 <= bytes.size(); --i)
            last = last << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        // A last number equal to or above the largest stored value passes.
        if (static_cast<std::int64_t>(last) < largest)
            tally.differs("next AutoNumber", where + ": last number " + std::to_string(last) +
                                                 " below the largest copied " +
                                                 std::to_string(largest));
    }
}

// The catalog's flags and properties of a table.
void compare_table_attributes(Tally& tally, const std::string& where, const OwnTable& source,
                              reader::JetFile& source_file, const OwnTable& dest) {
    // Catalog flags must be identical.
    tally.compared("table flags");
    if (source.flags != dest.flags)
        tally.differs("table flags", where + ": " + std::to_string(source.flags) + " became " +
                                         std::to_string(dest.flags));
    // Tables with no properties on either side are not counted.
    if (source.properties.empty() && dest.properties.empty()) return;
    tally.compared("table properties");
    // The expected blob is the source's converted to the Jet 4 form. An empty conversion is
    // explained as unparsable.
    const std::string want = rebuild::jet4_property_blob(source_file, source.properties);
    if (want.empty()) {
        tally.explained("table properties", "property blobs that cannot be parsed");
    } else if (dest.properties != want) {
        tally.differs("table properties", where + ": " + std::to_string(want.size()) +
                                              " bytes became " +
                                              std::to_string(dest.properties.size()));
    } else if (!source_file.is_jet4()) {
        // An equal blob from a Jet 3 source still gets a note that it was converted.
        tally.explained("table properties", "Jet 3 property blobs converted to the Jet 4 form");
    }
}

// mdb-reader's description of the source's and the destination's columns.
void compare_oracle_columns(Tally& tally, const std::string& where, bool jet4,
                            const tessaly::test::OracleTable& source,
                            const tessaly::test::OracleTable& dest) {
    // Each source column as mdb-reader describes it is found by name in the destination and
    // compared on type, size, fixed length, nullability, both AutoNumber flags, precision and
    // scale.
    for (const auto& s : source.columns) {
        tally.compared("columns (mdb-reader)");
        const auto d = std::find_if(dest.columns.begin(), dest.columns.end(),
                                    [&](const auto& c) { return c.name == s.name; });
        if (d == dest.columns.end()) {
            tally.differs("columns (mdb-reader)", where + " column " + s.name + " missing");
            continue;
        }
        const auto same = [&](const tessaly::test::OracleColumn& a) {
            return a.type == d->type && a.size == d->size && a.fixed_length == d->fixed_length &&
                   a.nullable == d->nullable && a.auto_long == d->auto_long &&
                   a.auto_uuid == d->auto_uuid && a.precision == d->precision &&
                   a.scale == d->scale;
        };
        if (same(s)) continue;
        // The differences that keep the column what it is.
        tessaly::test::OracleColumn expected = s;
        std::vector<std::string> reasons;
        if (!jet4 && s.type == "text") {
            // Jet 3 text sizes are doubled, so 30 becomes 60.
            expected.size = 2 * s.size;
            reasons.push_back("Jet 3 text sizes are counted in bytes of 8-bit text");
        }
        const bool variable_type =
            s.type == "text" || s.type == "binary" || s.type == "memo" || s.type == "ole";
        // A non-variable type mdb-reader reports as variable length is expected to be fixed length
        // in the destination.
        if (!variable_type && !s.fixed_length) {
            expected.fixed_length = true;
            reasons.push_back(
                "a fixed-width type the source keeps among the variable-length values is "
                "stored in the fixed area");
        }
        if (!jet4 && s.auto_uuid && s.type != "repid") {
            expected.auto_uuid = false;
            reasons.push_back(
                "Jet 3's flag 0x40 on a column that is no replication id is no "
                "AutoNumber (mdb-reader reads it as one)");
        }
        // Each reason that took part is recorded as one explained item.
        if (same(expected)) {
            for (const auto& reason : reasons)
                tally.explained("columns (mdb-reader)", reason);
            continue;
        }
        tally.differs("columns (mdb-reader)",
                      where + " column " + s.name + ": " + s.type + "/" + std::to_string(s.size) +
                          (s.fixed_length ? " fixed" : "") + (s.auto_long ? " auto" : "") +
                          (s.auto_uuid ? " autoUUID" : "") + " became " + d->type + "/" +
                          std::to_string(d->size) + (d->fixed_length ? " fixed" : "") +
                          (d->auto_long ? " auto" : "") + (d->auto_uuid ? " autoUUID" : ""));
    }
}

// Two lowercase hex digits per byte, high nibble first; 0xAB gives "ab".
std::string hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// Shows a value for a difference message: binary values as the hex of their first 24 bytes, text
// in quotes, both cut to 80 characters plus "...".
std::string describe(const reader::ColumnValue& v) {
    if (v.null) return "null";
    std::string shown = v.is_bytes() ? "bytes " + hex(v.data.substr(0, 24)) : "'" + v.data + "'";
    return shown.size() > 80 ? shown.substr(0, 80) + "..." : shown;
}

// Values are equal only with the same null state, the same bytes and the same binary-or-text kind.
bool same_value(const reader::ColumnValue& a, const reader::ColumnValue& b) {
    return a.null == b.null && a.data == b.data && a.is_bytes() == b.is_bytes();
}

// Our reader: every non-empty source row is in the destination, value for
// value, in reading order; rows the destination refused are skipped.
void compare_own_rows(Tally& tally, const std::string& where, const OwnTable& source,
                      const OwnTable& dest, std::int64_t refused) {
    // Destination column index by name, so rows are compared by column name rather than position.
    std::map<std::string, std::size_t> dest_column;
    for (std::size_t c = 0; c < dest.columns.size(); ++c)
        dest_column[dest.columns[c].name] = c;
    // Counts all non-empty source rows at once; only rows paired below have their values compared.
    tally.compared("rows (our reader)", static_cast<long>(source.rows.size()));
    // A whole-row match on every source column, used only when the destination refused rows.
    const auto row_matches = [&](const auto& s, const auto& d) {
        for (std::size_t c = 0; c < source.columns.size(); ++c) {
            const auto at = dest_column.find(source.columns[c].name);
            if (at == dest_column.end() || !same_value(s[c], d[at->second])) return false;
        }
        return true;
    };
    std::size_t d = 0;
    long skipped = 0;
    for (std::size_t s = 0; s < source.rows.size(); ++s) {
        const auto& src = source.rows[s];
        // With nothing refused, rows pair by position without checking. Otherwise a source row
        // pairs only if it matches the next destination row, and is counted as skipped if not. For
        // source A B C and destination A C with one refusal, B is skipped.
        if (d < dest.rows.size() && (refused == 0 || row_matches(src, dest.rows[d]))) {
            const auto& dst = dest.rows[d++];
            for (std::size_t c = 0; c < source.columns.size(); ++c) {
                tally.compared("values (our reader)");
                const auto at = dest_column.find(source.columns[c].name);
                if (at == dest_column.end()) {
                    tally.differs("values (our reader)",
                                  where + " column " + source.columns[c].name + " missing");
                    continue;
                }
                if (!same_value(src[c], dst[at->second]))
                    tally.differs("values (our reader)", where + " row " + std::to_string(s) +
                                                             " column " + source.columns[c].name +
                                                             ": " + describe(src[c]) + " became " +
                                                             describe(dst[at->second]));
            }
        } else {
            ++skipped;
        }
    }
    // Passes only when the skipped rows equal the refused count and every destination row was
    // paired. With nothing refused the explained count is 0 and nothing is recorded.
    if (skipped == refused && d == dest.rows.size())
        tally.explained("rows (our reader)", "records the destination refused (duplicate keys)",
                        skipped);
    else
        tally.differs("rows (our reader)", where + ": " + std::to_string(source.rows.size()) +
                                               " rows read, " + std::to_string(dest.rows.size()) +
                                               " in the destination, " + std::to_string(refused) +
                                               " refused");
}

using OracleRow = std::vector<std::optional<std::string>>;

// Wraps each value in \x01 and \x02 and writes a null as \x03. A null and an empty string then
// give different keys, and so do values split differently across columns. {"a", null} gives
// "\x01a\x02\x03".
std::string row_key(const OracleRow& row) {
    std::string key;
    for (const auto& v : row)
        key += v ? "\x01" + *v + "\x02" : std::string("\x03");
    return key;
}

// Empty means every value is null or zero-length.
bool oracle_row_empty(const OracleRow& row) {
    return std::all_of(row.begin(), row.end(), [](const auto& v) { return !v || v->empty(); });
}

// The length of the UTF-8 sequence starting with byte `c`.
std::size_t utf8_length(unsigned char c) {
    // Length from the lead byte: 0xC3 gives 2 and 0xE2 gives 3.
    return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}

// True when `shown` (an oracle's text of a source value) equals `stored` but
// for characters the oracle shows as a replacement ('?' or U+FFFD) where the
// destination holds some other character: bytes a Jet 3 code page leaves
// undefined, which our reader keeps as the character of the same number.
bool same_but_replacements(const std::string& shown, const std::string& stored) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::size_t i = 0, j = 0;
    bool replaced = false;
    // Walks both strings together. A replacement in `shown` opposite a different character in
    // `stored` consumes one replacement and one whole stored character. Equal bytes advance by
    // one. Anything else fails.
    while (i < shown.size() && j < stored.size()) {
        const std::size_t n = utf8_length(static_cast<unsigned char>(stored[j]));
        const bool question = shown[i] == '?';
        const bool fffd = shown.compare(i, kReplacement.size(), kReplacement) == 0;
        if ((question || fffd) && stored.compare(j, n, shown, i, n) != 0) {
            i += question ? 1 : kReplacement.size();
            j += n;
            replaced = true;
        } else if (shown[i] == stored[j]) {
            ++i;
            ++j;
        } else {
            return false;
        }
    }
    // True only if at least one replacement was consumed and both strings ended together;
    // identical strings give false.
    return replaced && i == shown.size() && j == stored.size();
}

// Rows count as the same only if every differing column differs by replacements alone, with
// neither side null, and at least one column did so.
bool rows_same_but_replacements(const OracleRow& shown, const OracleRow& stored) {
    if (shown.size() != stored.size()) return false;
    bool replaced = false;
    for (std::size_t c = 0; c < shown.size(); ++c) {
        if (shown[c] == stored[c]) continue;
        if (!shown[c] || !stored[c] || !same_but_replacements(*shown[c], *stored[c])) return false;
        replaced = true;
    }
    return replaced;
}

// An independent reader's rows of a source table and of its destination
// table: the destination holds every non-empty source row (as a multiset);
// it may hold more rows than the reader lists in the source, as many as our
// reader recovers beyond them (deleted rows).
void compare_oracle_rows(Tally& tally, const std::string& category, const std::string& where,
                         const std::vector<OracleRow>& source, const std::vector<OracleRow>& dest,
                         long own_rows, long refused) {
    // Destination rows as a multiset of keys; each match removes one, so a repeated source row
    // needs as many equal destination rows.
    std::multimap<std::string, const OracleRow*> remaining;
    for (const auto& r : dest)
        remaining.emplace(row_key(r), &r);
    long missing = 0, empty = 0, listed = 0, replaced = 0;
    std::vector<const OracleRow*> unmatched;
    for (const auto& r : source) {
        // Empty source rows are counted separately and never looked for.
        if (oracle_row_empty(r)) {
            ++empty;
            continue;
        }
        ++listed;
        tally.compared(category);
        // First pass: exact key matches.
        auto at = remaining.find(row_key(r));
        if (at != remaining.end())
            remaining.erase(at);
        else
            unmatched.push_back(&r);
    }
    std::string example;
    // Second pass, for rows without an exact match: the first remaining destination row that
    // differs only by replacement characters is taken. Such rows count as replaced rather than
    // missing.
    for (const OracleRow* r : unmatched) {
        auto at = std::find_if(remaining.begin(), remaining.end(), [&](const auto& entry) {
            return rows_same_but_replacements(*r, *entry.second);
        });
        if (at != remaining.end()) {
            remaining.erase(at);
            ++replaced;
            continue;
        }
        ++missing;
        // The first missing row, each value cut to 40 characters, becomes the example in the
        // message.
        if (example.empty()) {
            for (const auto& v : *r)
                example += (v ? "'" + v->substr(0, 40) + "'" : std::string("null")) + " ";
        }
    }
    tally.explained(category, "empty rows (all null or zero-length) are not copied", empty);
    tally.explained(category,
                    "Jet 3 bytes the code page leaves undefined: the reader shows a replacement "
                    "character, our reader keeps the byte's character",
                    replaced);
    // Destination rows matched by no source row.
    const long extra = static_cast<long>(remaining.size());
    // Passes when no more rows are missing than were refused, and the extra rows equal our
    // reader's rows minus refused minus matched rows. With 10 rows by our reader, 1 refused and 8
    // listed of which 1 is missing, 7 matched, so exactly 10 − 1 − 7 = 2 extra are allowed.
    if (missing <= refused && extra == own_rows - refused - (listed - missing)) {
        tally.explained(category, "records the destination refused (duplicate keys)", missing);
        tally.explained(category, "rows only our reader recovers (deleted rows)", extra);
        return;
    }
    tally.differs(category, where + ": " + std::to_string(missing) + " rows missing, " +
                                std::to_string(extra) + " extra; e.g. " + example);
}

TEST(FidelityCorpus, EveryDestinationHoldsItsSourceWhole) {
    const auto files = tessaly::test::corpus_files();
    // Skipped, not failed, when there is no corpus.
    if (files.empty()) GTEST_SKIP() << "corpus absent";
    tessaly::test::TempEnv env;
    const fs::path out = env.root() / "out";
    // All corpus files go through one repair run, with no faults injected.
    const auto seen = test::repair_seen(files, out, env.root() / "log.txt", nullptr);
    const bool have_mdb_reader = tessaly::test::have_mdb_reader();
    // mdbtools counts as present when mdb-export can be run; its checks are left out otherwise.
    const bool have_mdbtools = tessaly::test::have_program("mdb-export");

    Tally tally;
    for (const FileOutcome& outcome : seen.outcome.files) {
        const std::string file = outcome.source.filename().string();
        SCOPED_TRACE(file);
        tally.compared("files");
        // A file that was not repaired is one difference and none of its tables is compared.
        if (outcome.status != FileStatus::Repaired) {
            tally.differs("files", file + " not repaired: " + outcome.reason);
            continue;
        }
        tally.compared("verified destinations");
        // The destination must pass our Jet 4 verifier; the message keeps the first 300 characters
        // of its report.
        const auto verified = tessaly::test::verify_jet4(outcome.destination);
        if (!verified.clean())
            tally.differs("verified destinations",
                          file + ": " + verified.to_string().substr(0, 300));
        const OwnFile source_file = read_own(outcome.source);
        const OwnFile dest_file = read_own(outcome.destination);
        const auto& source = source_file.tables;
        const auto& dest = dest_file.tables;
        // The format comes from the source; a source our reader cannot open has no tables, so the
        // loop below never reaches source_file.file.
        const bool jet4 = source_file.file && source_file.file->is_jet4();
        // Both reports are nullopt without mdb-reader, which turns off its checks below.
        const auto oracle_source =
            have_mdb_reader ? tessaly::test::mdb_reader_tables_whole(outcome.source) : std::nullopt;
        const auto oracle_dest = have_mdb_reader
                                     ? tessaly::test::mdb_reader_tables_whole(outcome.destination)
                                     : std::nullopt;
        compare_relationships(tally, file, source_file, dest_file);
        compare_queries(tally, file, source_file, outcome.source, dest_file, outcome.destination,
                        have_mdbtools);
        // Table outcomes by name, for each table's refused count and sort-order note.
        std::map<std::string, const TableOutcome*> table_outcomes;
        for (const TableOutcome& t : outcome.tables)
            table_outcomes[t.name] = &t;

        for (const auto& [name, table] : source) {
            const std::string where = file + " [" + name + "]";
            tally.compared("tables");
            const auto found = dest.find(name);
            if (found == dest.end()) {
                tally.differs("tables", where + " missing");
                continue;
            }
            const auto t = table_outcomes.find(name);
            // A table with no outcome counts as having refused nothing.
            const std::int64_t refused = t == table_outcomes.end() ? 0 : t->second->rows_refused;
            compare_own_rows(tally, where, table, found->second, refused);
            compare_columns(tally, where, table, jet4, found->second);
            compare_indexes(tally, where, table, found->second);
            compare_table_attributes(tally, where, table, *source_file.file, found->second);
            compare_autonumber(tally, where, found->second, outcome.destination);
            // A sort order other than General is named in the table's outcome.
            std::uint16_t want_sort = 0;
            for (const auto& c : table.columns) {
                const std::uint16_t lcid = jet4 ? c.sort_order : source_file.file->sort_order;
                const bool text =
                    c.type == format::ColumnType::Text || c.type == format::ColumnType::Memo;
                if (text && lcid != 0 && lcid != format::kGeneralSortOrder && want_sort == 0)
                    want_sort = lcid;
            }
            // Checked when either side has a sort order: the outcome must name exactly the
            // expected one. Reporting one where none was expected is a difference too.
            if (want_sort != 0 ||
                (t != table_outcomes.end() && t->second->source_sort_order != 0)) {
                tally.compared("sort order notes");
                if (t == table_outcomes.end() || t->second->source_sort_order != want_sort)
                    tally.differs(
                        "sort order notes",
                        where + ": sort order " + std::to_string(want_sort) + " not reported");
                else
                    tally.explained("sort order notes",
                                    "text sorted by another sort order than General (Chinese, "
                                    "Turkish ...), written with General, noted in the report");
            }
            const long own_rows = static_cast<long>(table.rows.size());

            // A table mdb-reader does not list in the source must also be absent from its
            // destination list.
            if (oracle_source && oracle_dest && !oracle_source->count(name)) {
                // Tables flagged as system tables are left out of both lists.
                tally.compared("tables (mdb-reader)");
                if (oracle_dest->count(name))
                    tally.differs("tables (mdb-reader)", where + " not listed in the source");
            } else if (oracle_source && oracle_dest && !oracle_dest->count(name)) {
                tally.differs("tables (mdb-reader)", where + " not listed in the destination");
            } else if (oracle_source && oracle_dest) {
                tally.compared("tables (mdb-reader)");
                const auto& s = oracle_source->at(name);
                const auto& d = oracle_dest->at(name);
                // Destination rows in the source's column order.
                std::vector<OracleRow> dest_rows;
                for (const auto& row : d.rows) {
                    OracleRow ordered;
                    for (const auto& n : s.names) {
                        const auto at = std::find(d.names.begin(), d.names.end(), n);
                        ordered.push_back(
                            at == d.names.end()
                                ? std::optional<std::string>("<no column>")
                                : row[static_cast<std::size_t>(at - d.names.begin())]);
                    }
                    dest_rows.push_back(std::move(ordered));
                }
                compare_oracle_rows(tally, "rows (mdb-reader)", where, s.rows, dest_rows, own_rows,
                                    refused);
                compare_oracle_columns(tally, where, jet4, s, d);
            }
            if (have_mdbtools) {
                const auto s = tessaly::test::mdbtools_export(outcome.source, name);
                const auto d = tessaly::test::mdbtools_export(outcome.destination, name);
                // Compared only when both exports succeed; otherwise this table gets no mdbtools
                // row check.
                if (s && d) {
                    std::vector<OracleRow> dest_rows;
                    for (const auto& row : d->rows) {
                        OracleRow ordered;
                        for (const auto& n : s->header) {
                            const auto at = std::find(d->header.begin(), d->header.end(), n);
                            ordered.push_back(
                                at == d->header.end()
                                    ? std::optional<std::string>("<no column>")
                                    : row[static_cast<std::size_t>(at - d->header.begin())]);
                        }
                        dest_rows.push_back(std::move(ordered));
                    }
                    compare_oracle_rows(tally, "rows (mdbtools)", where, s->rows, dest_rows,
                                        own_rows, refused);
                }
            }
        }
    }
    // The report is printed on every run so the explained counts are visible even when the test
    // passes.
    std::cout << tally.report();
    EXPECT_EQ(tally.unexplained(), 0) << tally.report();
}

}  // namespace
}  // namespace tessaly::engine
