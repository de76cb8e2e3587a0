// Re-creating one source table's structure in the destination database, one
// DDL statement at a time:
//
//   - the table is created with its first column that has a destination type,
//     every further column is added by an ALTER TABLE of its own, so a refused
//     column costs only that column;
//   - then every primary key and plain index of the source, in stored order,
//     by one statement with its name, its columns in order with their
//     direction, and its unique / required / ignore-nulls options
//     ("CREATE UNIQUE INDEX [PrimaryKey] ON [T]([A], [B] DESC) WITH PRIMARY;");
//     when the destination refuses it, by the fallback statements instead: a
//     primary key as "ALTER TABLE [T] ADD PRIMARY KEY ([A]);" (one column) or
//     "ALTER TABLE [T] ADD Constraint [PK_T] PRIMARY KEY ([A], [B]);", a plain
//     index as one "CREATE INDEX MyIndex<position> ON [T]([c])" per column;
//     foreign-key indexes come with the relationships (relationship_rebuild.h);
//   - then the columns' attributes beyond their type and the table's catalog
//     flags and properties.
//
// Names are put between square brackets exactly as they are (nothing is
// escaped). Column types by code:
//   1 BIT, 2 BYTE, 3 INT, 4 LONG (COUNTER for an AutoNumber), 5 CURRENCY,
//   6 SINGLE, 7 DOUBLE, 8 DATE, 9 BINARY(n) (n = stored size, 255 when
//   outside 1..255), 10 TEXT(n) (n = stored size, halved for a Jet 4 source),
//   11 OLEOBJECT, 12 MEMO, 15 GUID, 16 DECIMAL(p, s) (DOUBLE when the stored
//   precision is outside 1..28 or the scale above it).
// A column of any other type code is left out: no statement names it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/table_def.h"
#include "rebuild/destination.h"

namespace tessaly::rebuild {

// Lowest definition page whose table gets its keys and indexes rebuilt.
inline constexpr std::int64_t kFirstKeyedDefinitionPage = 8;
// The type text that follows a column's name in a statement, starting with
// the bracket that closes the name ("] LONG"), or nullopt for a type code the
// destination has no type for.
std::optional<std::string> column_type_text(const reader::ColumnDef& column, bool jet4);

// Reads the table's index definitions and keeps the first index_count
// entries in table.indexes, when the definition page is
// kFirstKeyedDefinitionPage or above and the definition declares indexes;
// otherwise leaves table.indexes empty. Moves the file's current page.
void read_table_keys(reader::TableDef& table, std::int64_t definition_page);

// The column statements, in the order they are to run.
std::vector<std::string> column_statements(std::string_view table_name,
                                           const reader::TableDef& table, bool jet4);

// One key or index: its statement (empty when it cannot be written whole: a
// key column that names no column, or no name) and the fallback statements
// that run when the statement is refused or empty.
struct IndexStatements {
    std::string statement;
    std::vector<std::string> fallback;
};
// The statements of table.indexes' primary keys and plain indexes, in stored
// order; an index whose first key names no column has none.
std::vector<IndexStatements> index_statements(std::string_view table_name,
                                              const reader::TableDef& table);

// The attributes `column` has beyond its type: fixed length (text),
// hyperlink (memo), replication-id AutoNumber (GUID), and Unicode
// compression (text and memo: the extended flag in Jet 4; always in Jet 3,
// as Access sets it when it converts a Jet 3 file).
FieldAttributes field_attributes(const reader::ColumnDef& column, bool jet4);

// What the source's catalog says of the table: its flags and its property
// blob in Jet 4 form (property_copy.h).
struct TableAttributes {
    std::uint32_t flags = 0;
    std::string properties;
};

// Runs the column statements, then each index statement or its fallback, one
// by one through `database` with kFailOnError; a refused statement is dropped
// and the next one runs. Then sets the attributes of every column whose
// field_attributes are not the defaults, and the table's flags and
// properties when it has any; a refusal costs only what it concerns. Never
// throws. A null database runs nothing.
void rebuild_schema(DestDatabase* database, std::string_view table_name,
                    const reader::TableDef& table, bool jet4,
                    const TableAttributes& attributes = {});

}  // namespace tessaly::rebuild
