/*
 * Builds the column and index layout of each of the four system tables. make_system_table passes
 * literal column and index declarations to build. build turns each into the ColumnSpec, column
 * flags, real index and logical index held by a TableDefinition. Each column list follows the
 * msys_* enum positions, and index declarations name columns by those positions, so the lists and
 * the enums must change together. system_table_name gives the stored name used here and by
 * callers.
 */
#include "jetdb/system/system_tables.h"

#include <string>

namespace tessaly::jetdb {

using namespace layout;

namespace {

// Text and binary columns of the system tables hold up to 255 characters/510 bytes.
constexpr std::uint16_t kSystemTextBytes = 510;

// One declared column. sid marks a column holding account ids, and such a column gets the extra
// system-SID flag on top of the system flag.
struct ColumnDecl {
    const char16_t* name;
    ColumnType type;
    bool sid = false;
};

// columns lists msys_* column numbers, each indexed ascending. flags are the real index's flags,
// and kind is the logical index's kind.
struct IndexDecl {
    const char16_t* name;
    std::initializer_list<std::uint16_t> columns;
    std::uint8_t flags;
    std::uint8_t kind;
};

std::u16string to_u16(const char16_t* s) {
    return std::u16string(s);
}

// Narrows each UTF-16 unit to char by truncation, so it keeps a name only when the name is plain
// ASCII, as every declared name here is.
std::string ascii_of(const char16_t* s) {
    std::string out;
    for (; *s; ++s)
        out.push_back(static_cast<char>(*s));
    return out;
}

// Each declared index becomes one real index and one logical index with the same number, counted
// from 0 in declaration order, so logical index n always points at real index n. The ASCII copy of
// the name goes into ColumnSpec, and the UTF-16 name goes to add_column separately.
TableDefinition build(SystemTable which, std::initializer_list<ColumnDecl> columns,
                      std::initializer_list<IndexDecl> indexes) {
    TableDefinition def(to_u16(system_table_name(which)), true);
    for (const auto& c : columns) {
        ColumnSpec spec;
        spec.name = ascii_of(c.name);
        spec.type = c.type;
        // Only Text and Binary get an explicit size (255 characters or 510 bytes). Other types
        // keep the ColumnSpec default.
        if (c.type == ColumnType::Text || c.type == ColumnType::Binary)
            spec.size = kSystemTextBytes;
        std::uint8_t flags = kColumnFlagSystem;
        if (c.sid) flags |= kColumnFlagSystemSid;
        def.add_column(spec, to_u16(c.name), flags);
    }
    // number both names the logical index and selects its real index. Both vectors grow in step,
    // so the two counts stay equal.
    std::uint32_t number = 0;
    for (const auto& i : indexes) {
        RealIndex ri;
        for (std::uint16_t col : i.columns)
            ri.columns.push_back({col, true});
        ri.flags = i.flags;
        def.real_indexes().push_back(ri);
        LogicalIndex li;
        li.name = to_u16(i.name);
        li.number = number;
        li.real_index = number;
        li.kind = i.kind;
        def.logical_indexes().push_back(li);
        ++number;
    }
    return def;
}

// Every system index carries kIndexFlagAlways plus exactly one more property: unique, required, or
// ignore-nulls.
constexpr std::uint8_t kUniqueIndex = kIndexFlagAlways | kIndexFlagUnique;
constexpr std::uint8_t kRequiredIndex = kIndexFlagAlways | kIndexFlagRequired;
constexpr std::uint8_t kSparseIndex = kIndexFlagAlways | kIndexFlagIgnoreNulls;

}  // namespace

const char16_t* system_table_name(SystemTable table) {
    switch (table) {
        case SystemTable::Objects:
            return u"MSysObjects";
        case SystemTable::Aces:
            return u"MSysACEs";
        case SystemTable::Queries:
            return u"MSysQueries";
        case SystemTable::Relationships:
            return u"MSysRelationships";
    }
    // Reached only for a value outside the enum, and it yields an empty name.
    return u"";
}

TableDefinition make_system_table(SystemTable table) {
    using T = ColumnType;
    switch (table) {
        case SystemTable::Objects: {
            namespace o = msys_objects;
            // ParentIdName is declared first, so it is index 0, and Id is index 1 even though Id
            // is the primary key.
            return build(
                table,
                {{u"Id", T::Long},
                 {u"ParentId", T::Long},
                 {u"Name", T::Text},
                 {u"Type", T::Int},
                 {u"DateCreate", T::DateTime},
                 {u"DateUpdate", T::DateTime},
                 {u"Owner", T::Binary, true},
                 {u"Flags", T::Long},
                 {u"Database", T::Memo},
                 {u"Connect", T::Memo},
                 {u"ForeignName", T::Text},
                 {u"RmtInfoShort", T::Binary},
                 {u"RmtInfoLong", T::Ole},
                 {u"Lv", T::Ole},
                 {u"LvProp", T::Ole},
                 {u"LvModule", T::Ole},
                 {u"LvExtra", T::Ole}},
                {{u"ParentIdName", {o::ParentId, o::Name}, kUniqueIndex, kLogicalIndexKindPlain},
                 {u"Id", {o::Id}, kUniqueIndex, kLogicalIndexKindPrimary}});
        }
        case SystemTable::Aces:
            // The only index is on ObjectId. It is required but not unique, because
            // new_database_aces writes several rows for one object, one per account.
            return build(
                table,
                {{u"ObjectId", T::Long},
                 {u"SID", T::Binary, true},
                 {u"ACM", T::Long},
                 {u"FInheritable", T::Boolean}},
                {{u"ObjectId", {msys_aces::ObjectId}, kRequiredIndex, kLogicalIndexKindPlain}});
        case SystemTable::Queries: {
            namespace q = msys_queries;
            // Order is declared Binary, so build gives it the 510-byte size. The one primary,
            // unique index spans ObjectId, Attribute and Order.
            return build(table,
                         {{u"ObjectId", T::Long},
                          {u"Attribute", T::Byte},
                          {u"Order", T::Binary},
                          {u"Name1", T::Text},
                          {u"Name2", T::Text},
                          {u"Expression", T::Memo},
                          {u"Flag", T::Int},
                          {u"LvExtra", T::Long}},
                         {{u"ObjectIdAttribute",
                           {q::ObjectId, q::Attribute, q::Order},
                           kUniqueIndex,
                           kLogicalIndexKindPrimary}});
        }
        case SystemTable::Relationships: {
            namespace r = msys_relationships;
            // Each of the three indexes covers a single text column and uses kSparseIndex.
            return build(
                table,
                {{u"szRelationship", T::Text},
                 {u"grbit", T::Long},
                 {u"ccolumn", T::Long},
                 {u"icolumn", T::Long},
                 {u"szObject", T::Text},
                 {u"szColumn", T::Text},
                 {u"szReferencedObject", T::Text},
                 {u"szReferencedColumn", T::Text}},
                {{u"szRelationship", {r::szRelationship}, kSparseIndex, kLogicalIndexKindPlain},
                 {u"szObject", {r::szObject}, kSparseIndex, kLogicalIndexKindPlain},
                 {u"szReferencedObject",
                  {r::szReferencedObject},
                  kSparseIndex,
                  kLogicalIndexKindPlain}});
        }
    }
    // Reached only for a value outside the enum. It returns a system table with no name, columns
    // or indexes.
    return TableDefinition(u"", true);
}

}  // namespace tessaly::jetdb
