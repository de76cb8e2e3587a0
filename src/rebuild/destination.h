// The three destination engine objects the rebuild steps write through:
// the database (DDL statements and relations), a recordset (new records, one
// field at a time, each value as text or as its stored bytes) and a
// saved-query definition.
//
// Contract shared by every operation: a failure throws jetdb::EngineError and
// nothing else; the callers catch it around the single statement, field,
// record, query or relation it concerns, drop it, and go on. The state/query
// operations (is_open) never throw. Texts are UTF-8. One thread uses the
// objects at a time (the save run's worker).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/column_type.h"
#include "jetdb/engine_error.h"
#include "jetdb/sql/query_sql.h"

namespace tessaly::rebuild {

// Option of DestDatabase::execute: a refused statement raises (it always does).
inline constexpr int kFailOnError = 128;
// DestRecordset::open type: the object's default type (dynaset).
inline constexpr int kDefaultRecordsetType = -1;
// Relation attribute: the relation is not enforced.
inline constexpr std::int32_t kRelationNotEnforced = 2;

// Attributes of a field beyond its DDL type.
struct FieldAttributes {
    bool compressed = true;        // Text, Memo: Unicode compression
    bool hyperlink = false;        // Memo: a hyperlink
    bool guid_autonumber = false;  // Replication ID: an AutoNumber
    bool fixed_length = false;     // Text: fixed length
    bool operator==(const FieldAttributes&) const = default;
};

// destDatabase: the destination database being written.
class DestDatabase {
  public:
    virtual ~DestDatabase() = default;
    // Runs one DDL statement.
    virtual void execute(std::string_view statement, int options) = 0;
    // Sets the attributes of `field` of `table` that DDL does not express,
    // before the table holds records.
    virtual void set_field_attributes(std::string_view table, std::string_view field,
                                      const FieldAttributes& attributes) = 0;
    // Sets `table`'s catalog flags (hidden, system ...) and its property blob
    // (Jet 4 form, property_copy.h; empty for none).
    virtual void set_table_attributes(std::string_view table, std::uint32_t flags,
                                      std::string_view properties) = 0;
    // Creates a relation `name` from `table`.`fields[i]` (the referenced
    // side) to `foreign_table`.`foreign_fields[i]`, for each field pair, with
    // `properties` as its property blob (Jet 4 form; empty for none).
    virtual void create_relation(std::string_view name, std::string_view table,
                                 std::string_view foreign_table, std::int32_t attributes,
                                 const std::vector<std::string>& fields,
                                 const std::vector<std::string>& foreign_fields,
                                 std::string_view properties) = 0;
    virtual bool is_open() const = 0;
    virtual void close() = 0;
};

// destRecordset: one table of the destination opened for adding records.
class DestRecordset {
  public:
    virtual ~DestRecordset() = default;
    // `sql` is "SELECT * FROM [table]".
    virtual void open(int type, std::string_view sql, int options) = 0;
    virtual bool is_open() const = 0;
    virtual void close() = 0;
    // Starts a new record.
    virtual void add_new() = 0;
    // Sets one field of the new record from text; the engine converts it to
    // the field's type (an empty text is a zero-length text for text and
    // memo fields, null for the others). On failure the field stays unset.
    // A field never set stays null.
    virtual void set_field_value(std::string_view field, std::string_view text) = 0;
    // Sets one field of the new record from a value's stored bytes, taken as
    // they are: binary and long binary data, a GUID's 16 bytes in stored
    // order, the little-endian IEEE bytes of a single (4), a double or a
    // date/time (8). Refused (the field stays unset) when the field's type
    // does not take bytes of that kind and length.
    virtual void set_field_bytes(std::string_view field, std::string_view bytes) = 0;
    // Sets one field of the new record from a value in the stored form of a
    // column of `type` (reader/column_value.h: Byte, Int, Long, Currency as
    // little-endian bytes, Text and Memo as UTF-16LE), giving the value
    // set_field_value would give for its text. False, the field left as it
    // was, when the destination does not take the value in this form (then
    // the caller sets its text); this default takes none. Throws as
    // set_field_value does.
    virtual bool set_field_stored(std::string_view field, format::ColumnType type,
                                  std::string_view bytes) {
        (void)field;
        (void)type;
        (void)bytes;
        return false;
    }
    // Sets a Text or Memo field of the new record from compressed text of
    // one-byte characters only, as a Jet 4 column of `type` stores it
    // (reader/column_value.h), giving the value set_field_value would give
    // for its text. False, the field left as it was, when the destination
    // does not take the value in this form; this default takes none. Throws
    // as set_field_value does.
    virtual bool set_field_compressed_text(std::string_view field, format::ColumnType type,
                                           std::string_view bytes) {
        (void)field;
        (void)type;
        (void)bytes;
        return false;
    }
    // A number standing for `field` in set_field_stored_at, for a caller
    // that sets the same fields record after record; valid while the
    // recordset stays open on its table. -1 when the destination has none
    // for it (the caller then names the field); this default has none.
    virtual int field_number(std::string_view field) {
        (void)field;
        return -1;
    }
    // set_field_compressed_text (`compressed`) or set_field_stored for the
    // field field_number answered `number` for. REQUIRES: such a number.
    virtual bool set_field_stored_at(int number, format::ColumnType type, std::string_view bytes,
                                     bool compressed) {
        (void)number;
        (void)type;
        (void)bytes;
        (void)compressed;
        return false;
    }
    // Stores the new record; on failure nothing is stored.
    virtual void update() = 0;
};

// destQueryDef: one saved query being created.
class DestQueryDef {
  public:
    virtual ~DestQueryDef() = default;
    // Starts a saved query `name` with the SQL text `sql`; the object is open
    // afterwards.
    virtual void create(std::string_view name, std::string_view sql) = 0;
    // The same without SQL text (an empty saved query).
    virtual void create(std::string_view name) = 0;
    // Starts a saved query `name` from its saved-query rows as the source
    // stores them, with its catalog flags (the query kind) and its property
    // blob (Jet 4 form; empty for none).
    virtual void create(std::string_view name, const std::vector<jetdb::QueryRow>& rows,
                        std::uint32_t flags, std::string_view properties) = 0;
    // Stores the query created last in the database.
    virtual void append() = 0;
    virtual bool is_open() const = 0;
    virtual void close() = 0;
};

// The bundle a save run hands to the rebuild steps (RecoveryState::destination).
// A null member makes every operation on that object count as failed.
struct Destination {
    DestDatabase* destDatabase = nullptr;
    DestQueryDef* destQueryDef = nullptr;
    DestRecordset* destRecordset = nullptr;
};

}  // namespace tessaly::rebuild
