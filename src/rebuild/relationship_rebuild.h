// Recreating the source's relationships in the destination: the rows of the
// relationship table (system_tables.h finds it, usually on page 5) that share
// a stored name form one relationship over all their field pairs (in the
// order of their pair index), created with the first row's tables and
// attributes and the property blob the catalog holds for it:
//   1. under the name table + foreign table with the source's attributes;
//   2. when that is refused, under the stored name with the same attributes
//      (a relationship whose first name another one took keeps its
//      enforcement);
//   3. when that is refused too, under the stored name, not enforced (the
//      join-kind and one-to-one flags kept, the cascades dropped);
// when all are refused, the relationship is passed over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reader/jet_file.h"
#include "reader/table_def.h"
#include "rebuild/pass_context.h"

namespace tessaly::rebuild {

// Usual definition page of the relationship table, when the catalog does not
// name it.
inline constexpr std::int64_t kRelationshipTablePage = 5;

// Where each field the rebuild uses lies in the table's column list.
struct RelationshipSlots {
    std::size_t attributes, foreign_field, foreign_table, field, table, name, pair_index;
};

// The slots of the columns grbit, szColumn, szObject, szReferencedColumn,
// szReferencedObject, szRelationship and icolumn (a name not found has no
// slot). When
// none of the names can be read, the version's usual order (Jet 4: ccolumn, grbit, icolumn,
// szColumn, szObject, szReferencedColumn, szReferencedObject, szRelationship; Jet 3:
// szRelationship, grbit, ccolumn, icolumn, szObject, szColumn,
// szReferencedObject, szReferencedColumn).
RelationshipSlots relationship_slots(const std::vector<reader::ColumnDef>& columns, bool jet4);

// One row of the relationship table: attributes (decimal; 0 when not a
// number), the referencing side (foreign table and field), the referenced
// side (table and field) and the stored name. A field without a slot is empty.
struct RelationshipRow {
    std::int32_t attributes = 0;
    std::int32_t pair_index = 0;  // the row's place among its relationship's field pairs
    std::string foreign_field;
    std::string foreign_table;
    std::string field;
    std::string table;
    std::string name;
};
RelationshipRow relationship_row(const std::vector<reader::ColumnValue>& values,
                                 const RelationshipSlots& slots);

// One relationship: the rows of one stored name, in pair order.
struct Relationship {
    std::string name;
    std::int32_t attributes = 0;
    std::string table, foreign_table;
    std::vector<std::string> fields, foreign_fields;
};
// Groups rows by their stored name (in the order the names first appear);
// each group's pairs sorted by pair index, its tables and attributes from
// its first row.
std::vector<Relationship> group_relationships(const std::vector<RelationshipRow>& rows);

// Recreates every relationship through state.destination's destDatabase.
// Returns STOP_CODE when a stop was confirmed while the table was read
// (nothing is created then), otherwise 1, also when the table cannot be read
// or its stored row count is 0.
int rebuild_relationships(PassContext& state, const std::shared_ptr<reader::JetFile>& file);

}  // namespace tessaly::rebuild
