/*
 * Turns one source table definition into DDL statements and runs them against the destination.
 * column_type_text gives each column's type text, which column_statements places after the
 * bracketed name. read_table_keys has to fill table.indexes before index_statements turns each key
 * into one statement plus fallbacks. rebuild_schema runs the column statements, then the index
 * statements, then field_attributes for each typed column and last the table's flags and
 * properties, catching each EngineError so that later steps still run.
 */
#include "rebuild/schema_rebuild.h"

#include <algorithm>

#include "format/column_type.h"
#include "format/jet4_layout.h"
#include "format/page_layout.h"
#include "reader/index_def.h"

namespace tessaly::rebuild {
namespace {

// BINARY(n) bounds; a stored size outside them asks for the largest.
constexpr std::int32_t kMinBinarySize = 1;
constexpr std::int32_t kMaxBinarySize = 255;
// DECIMAL(p, s) bounds; a damaged precision or scale falls back to DOUBLE.
constexpr std::int32_t kMinDecimalPrecision = 1;
constexpr std::int32_t kMaxDecimalPrecision = 28;
// Jet 4 stores a text column's size in bytes of UTF-16.
constexpr std::int32_t kJet4BytesPerChar = 2;

std::string bracketed(std::string_view name) {
    return "[" + std::string(name) + "]";
}

}  // namespace

std::optional<std::string> column_type_text(const reader::ColumnDef& column, bool jet4) {
    switch (column.type) {
        case format::ColumnType::Boolean:
            // Each text begins with "]" because the caller writes "[" + name before it and no
            // closing bracket.
            return "] BIT";
        case format::ColumnType::Byte:
            return "] BYTE";
        case format::ColumnType::Int:
            return "] INT";
        case format::ColumnType::Long:
            return column.is_autonumber() ? "] COUNTER" : "] LONG";
        case format::ColumnType::Currency:
            return "] CURRENCY";
        case format::ColumnType::Single:
            return "] SINGLE";
        case format::ColumnType::Double:
            return "] DOUBLE";
        case format::ColumnType::DateTime:
            return "] DATE";
        case format::ColumnType::Binary: {
            // E.g. a stored size of 0 or 300 gives BINARY(255); 16 gives BINARY(16).
            const std::int32_t n = column.size >= kMinBinarySize && column.size <= kMaxBinarySize
                                       ? column.size
                                       : kMaxBinarySize;
            return "] BINARY(" + std::to_string(n) + ")";
        }
        case format::ColumnType::Text: {
            // Integer division: a Jet 4 size of 100 gives TEXT(50), and so does 101.
            const std::int32_t n = jet4 ? column.size / kJet4BytesPerChar : column.size;
            return "] TEXT(" + std::to_string(n) + ")";
        }
        case format::ColumnType::Ole:
            return "] OLEOBJECT";
        case format::ColumnType::Memo:
            return "] MEMO";
        case format::ColumnType::Guid:
            return "] GUID";
        case format::ColumnType::Numeric:
            // E.g. precision 18 and scale 4 give "DECIMAL(18, 4)"; precision 0 or 30, or scale 5
            // with precision 4, give DOUBLE.
            if (column.precision < kMinDecimalPrecision ||
                column.precision > kMaxDecimalPrecision || column.scale > column.precision)
                return "] DOUBLE";
            return "] DECIMAL(" + std::to_string(column.precision) + ", " +
                   std::to_string(column.scale) + ")";
        default:
            return std::nullopt;
    }
}

void read_table_keys(reader::TableDef& table, std::int64_t definition_page) {
    // Cleared first, so both early returns leave no index from an earlier read.
    table.indexes.clear();
    if (definition_page < kFirstKeyedDefinitionPage) return;
    if (table.index_count == 0 && table.real_index_count == 0) return;
    reader::read_indexes(table);
    // Of the entries read_indexes leaves, only the first index_count are kept, and none when
    // index_count is negative.
    const std::size_t entries =
        std::min(table.indexes.size(), static_cast<std::size_t>(std::max(table.index_count, 0)));
    table.indexes.resize(entries);
}

std::vector<std::string> column_statements(std::string_view table_name,
                                           const reader::TableDef& table, bool jet4) {
    const std::string t = bracketed(table_name);
    std::vector<std::string> out;
    for (const reader::ColumnDef& column : table.columns) {
        const std::optional<std::string> type_text = column_type_text(column, jet4);
        if (!type_text) continue;
        // The first typed column creates the table, e.g. "CREATE TABLE [T]([ID] COUNTER);", then
        // "ALTER TABLE [T] ADD [Name] TEXT(50);"; with no typed column the list is empty.
        if (out.empty())
            out.push_back("CREATE TABLE " + t + "([" + column.name + *type_text + ");");
        else
            out.push_back("ALTER TABLE " + t + " ADD [" + column.name + *type_text + ";");
    }
    return out;
}

std::vector<IndexStatements> index_statements(std::string_view table_name,
                                              const reader::TableDef& table) {
    const std::string t = bracketed(table_name);
    std::vector<IndexStatements> out;
    for (const reader::IndexDef& index : table.indexes) {
        const bool primary = index.type == format::kLogicalIndexKindPrimary;
        // Index kinds other than primary and plain get no entry.
        if (!primary && index.type != format::kLogicalIndexKindPlain) continue;
        // The key columns, up to the first key that names no column.
        std::vector<std::size_t> positions;
        for (const std::int32_t key : index.keys) {
            auto column =
                std::find_if(table.columns.begin(), table.columns.end(),
                             [&](const reader::ColumnDef& c) { return c.number == key - 1; });
            if (column == table.columns.end()) break;
            positions.push_back(static_cast<std::size_t>(column - table.columns.begin()));
        }
        // With no usable key column the index gets no entry at all, not even fallbacks.
        if (positions.empty()) continue;
        IndexStatements s;
        if (primary && positions.size() == 1) {
            s.fallback.push_back("ALTER TABLE " + t + " ADD PRIMARY KEY (" +
                                 bracketed(table.columns[positions[0]].name) + ");");
        } else if (primary) {
            std::string list;
            for (std::size_t p : positions)
                list += (list.empty() ? "" : ", ") + bracketed(table.columns[p].name);
            // The table name inside the constraint name is written as is: table T gives [PK_T].
            s.fallback.push_back("ALTER TABLE " + t + " ADD Constraint [PK_" +
                                 std::string(table_name) + "] PRIMARY KEY (" + list + ");");
        } else {
            for (std::size_t p : positions)
                s.fallback.push_back("CREATE INDEX MyIndex" + std::to_string(p) + " ON " + t + "(" +
                                     bracketed(table.columns[p].name) + ")");
        }
        // A full statement needs every key resolved and a stored name; otherwise statement stays
        // empty and rebuild_schema runs the fallbacks directly.
        const bool whole = positions.size() == index.keys.size() && !index.name.empty();
        if (whole) {
            const bool unique = primary || (index.flags & format::kIndexFlagUnique);
            std::string list;
            for (std::size_t k = 0; k < positions.size(); ++k) {
                list += (k ? ", " : "") + bracketed(table.columns[positions[k]].name);
                // A key with no descending entry stays ascending.
                if (k < index.descending.size() && index.descending[k]) list += " DESC";
            }
            s.statement = std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " +
                          bracketed(index.name) + " ON " + t + "(" + list + ")";
            std::string options;
            if (primary) {
                options = " PRIMARY";
            } else {
                // Both options may apply, giving " WITH DISALLOW NULL IGNORE NULL"; a primary key
                // gets only " WITH PRIMARY", with UNIQUE written before INDEX.
                if (index.flags & format::kIndexFlagRequired) options += " DISALLOW NULL";
                if (index.flags & format::kIndexFlagIgnoreNulls) options += " IGNORE NULL";
            }
            if (!options.empty()) s.statement += " WITH" + options;
            s.statement += ";";
        }
        out.push_back(std::move(s));
    }
    return out;
}

FieldAttributes field_attributes(const reader::ColumnDef& column, bool jet4) {
    FieldAttributes a;
    switch (column.type) {
        case format::ColumnType::Text:
            a.fixed_length = column.is_fixed;
            // A Jet 3 text or memo column is always marked compressed; a Jet 4 one only when its
            // extended flag is set.
            a.compressed = !jet4 || (column.ext_flags & format::jet4::kColumnExtCompressedUnicode);
            break;
        case format::ColumnType::Memo:
            a.hyperlink = column.is_hyperlink();
            a.compressed = !jet4 || (column.ext_flags & format::jet4::kColumnExtCompressedUnicode);
            break;
        case format::ColumnType::Guid:
            a.guid_autonumber = column.is_guid_autonumber();
            break;
        default:
            break;
    }
    return a;
}

namespace {

// Runs one statement; false when the destination refused it.
bool run(DestDatabase& database, const std::string& statement) {
    try {
        database.execute(statement, kFailOnError);
        return true;
    } catch (const jetdb::EngineError&) {
        return false;  // a refused statement costs only what it would have made
    }
}

}  // namespace

void rebuild_schema(DestDatabase* database, std::string_view table_name,
                    const reader::TableDef& table, bool jet4, const TableAttributes& attributes) {
    if (!database) return;
    for (const std::string& statement : column_statements(table_name, table, jet4))
        run(*database, statement);
    for (const IndexStatements& index : index_statements(table_name, table)) {
        // An index's fallbacks run only when its statement is empty or refused; a statement that
        // succeeds skips them.
        if (!index.statement.empty() && run(*database, index.statement)) continue;
        for (const std::string& statement : index.fallback)
            run(*database, statement);
    }
    for (const reader::ColumnDef& column : table.columns) {
        const FieldAttributes a = field_attributes(column, jet4);
        // Skips columns whose attributes are all defaults, and columns without a destination type,
        // which no statement created.
        if (a == FieldAttributes{} || !column_type_text(column, jet4)) continue;
        try {
            database->set_field_attributes(table_name, column.name, a);
        } catch (const jetdb::EngineError&) {
            // The field keeps the attributes its type gives it.
        }
    }
    // Table attributes are set only when there are flags or properties to set.
    if (attributes.flags == 0 && attributes.properties.empty()) return;
    try {
        database->set_table_attributes(table_name, attributes.flags, attributes.properties);
    } catch (const jetdb::EngineError&) {
        // The table keeps no flags and no properties.
    }
}

}  // namespace tessaly::rebuild
