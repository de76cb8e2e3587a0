// A destination database: a new Jet 4 (.mdb) file built from DDL statements
// and rows. This is the engine behind `destDatabase`.
//
// Life of a database:
//   Database db;
//   db.create(path, ";LANGID=0x0409;CP=1252;COUNTRY=0", 0);
//   db.execute("CREATE TABLE [T]([A] LONG);", 128);
//   Recordset rs(db); rs.open(-1, "SELECT * FROM [T]", 0); ... rs.close();
//   db.close();   // the file appears under `path` only now
//
// Every failure of a public operation throws EngineError; nothing else leaves
// the library. One thread uses a database at a time. Texts are UTF-8; the
// UTF-16 overloads convert and do the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/io_faults.h"
#include "jetdb/engine_error.h"
#include "jetdb/values/column_type.h"

namespace tessaly::jetdb {

class Recordset;
struct DatabaseState;
struct QueryRow;

// Relation attributes (MSysRelationships.grbit).
inline constexpr std::int32_t kRelationOneToOne = 0x1;
inline constexpr std::int32_t kRelationNotEnforced = 0x2;
inline constexpr std::int32_t kRelationCascadeUpdates = 0x100;
inline constexpr std::int32_t kRelationCascadeDeletes = 0x1000;
inline constexpr std::int32_t kRelationCascadeToNull = 0x2000;

// Attributes of a column beyond its DDL type (Database::set_column_attributes).
struct ColumnAttributes {
    bool compressed = true;        // Text, Memo: Unicode compression allowed
    bool hyperlink = false;        // Memo: shown as a hyperlink
    bool guid_autonumber = false;  // Guid: a replication-id AutoNumber
    bool fixed_length = false;     // Text: fixed length (its whole size in every row)
};

// The prefix of a Jet 4 property blob (MSysObjects.LvProp).
inline constexpr std::string_view kPropertyBlobPrefix{"MR2\0", 4};

// Options beyond what create() takes from its caller; tests use them to get
// reproducible files, to reach the size limit quickly and to make I/O fail.
struct DatabaseOptions {
    // The file stays below this size (never above Jet 4's 2 GB).
    std::uint64_t max_file_bytes = std::uint64_t{2} * 1024 * 1024 * 1024;
    // Creation date as an OLE automation date; 0 = the current local time.
    double creation_date = 0;
    // When true, a file already at the path is replaced, at the moment the new
    // database is complete (close), and never before; when false, create
    // refuses a path where something exists and close never replaces anything.
    bool replace_existing = false;
    // Consulted before every write, sync and rename of the file (tests only);
    // must outlive the database. Null: the system is used unchanged.
    IoFaults* io_faults = nullptr;
};

// True when `name` has the form of the hidden temporary file a database is
// written under ("." + final name + "." + PID + "-" + session + ".tmp").
bool is_temporary_name(const std::string& name);

// Removes from `folder` the temporary files whose writer has gone: the PID in
// the name is not a live process of this system and no one holds the file's
// lock (a killed run's leftovers). Answers how many were removed; errors are
// ignored. create() does this for the folder of its path.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder);

class Database {
  public:
    Database();
    explicit Database(DatabaseOptions options);
    // Closes the database when still open (errors are swallowed: call close()
    // to learn about them).
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Starts a new, empty Jet 4 database that will be stored at `path`. It is
    // written under a hidden temporary name beside `path` (temp_file.h);
    // temporary files of that folder left by processes that no longer run are
    // removed first.
    // `locale` must name English (LANGID 0x0409, General sort order) and
    // code page 1252 (";LANGID=0x0409;CP=1252;COUNTRY=0"); `options` must be
    // 0. Throws when a file already exists at `path` (unless
    // replace_existing), when the database is already open, or when the
    // temporary file beside `path` cannot be made.
    void create(const std::filesystem::path& path, std::string_view locale, int options);

    // Runs one DDL statement (UTF-8): CREATE TABLE, ALTER TABLE ... ADD
    // column. `options` is the engine's option mask (128 = fail on error;
    // errors always throw). Throws for statements Jet refuses, leaving the
    // database unchanged.
    void execute(std::string_view statement, int options);
    void execute(std::u16string_view statement, int options);

    // Adds a relationship (UTF-8 names): `foreign_table`.`foreign_fields[i]`
    // refers to `table`.`fields[i]`, for 1 to 10 field pairs, and
    // `properties` is its property blob (a Jet 4 blob, or empty for none).
    // `attributes` are the engine's relation flags: kRelationNotEnforced,
    // the cascade flags, and the one-to-one and join-kind flags, all kept as
    // given. An enforced relationship needs fields of the same types on both
    // sides, a unique index over the referenced fields and stored rows that
    // keep it; it adds the indexes Access adds on both tables, and later rows
    // of `foreign_table` must keep it too; one that is not enforced only
    // needs its fields to exist and not to be memo or OLE fields. Throws
    // EngineError, changing nothing, for a duplicate or invalid name, a
    // missing table or field, unequal field counts, and the rules above.
    void create_relation(std::string_view name, std::string_view table,
                         std::string_view foreign_table, std::int32_t attributes,
                         const std::vector<std::string>& fields,
                         const std::vector<std::string>& foreign_fields,
                         std::string_view properties = {});
    // The same for one field pair.
    void create_relation(std::string_view name, std::string_view table,
                         std::string_view foreign_table, std::int32_t attributes,
                         std::string_view field, std::string_view foreign_field);

    // Sets the attributes of column `column` of user table `table` that DDL
    // does not express. Throws EngineError, changing nothing, for a missing
    // table or column, a table that holds records already, or an attribute
    // the column's type does not have (compression: Text and Memo;
    // hyperlink: Memo; GUID AutoNumber: Guid; fixed length: Text).
    void set_column_attributes(std::string_view table, std::string_view column,
                               const ColumnAttributes& attributes);
    // Sets the catalog flags (MSysObjects.Flags: hidden, system, ...) and the
    // property blob (MSysObjects.LvProp: captions, formats, defaults,
    // validation, input masks, lookups ...) of user table `table`, both
    // written as given when the database is completed. `properties` is a
    // Jet 4 property blob (it begins with kPropertyBlobPrefix) or empty for
    // none. Throws EngineError for a missing table, a blob of another form,
    // or a file without room for it.
    void set_table_attributes(std::string_view table, std::uint32_t flags,
                              std::string_view properties);

    bool is_open() const;

    // Writes everything out, syncs the file, moves it from its temporary
    // name to its final one and syncs the folder. Open recordsets are closed.
    // Throws EngineError, whose text ends with the system's reason, when any
    // write, sync or the move failed; then the temporary file is removed,
    // nothing is left under the final name (a file that was there before is
    // as it was), and the database is closed all the same.
    void close();

  private:
    friend class Recordset;
    friend class QueryDef;
    DatabaseOptions options_;
    std::unique_ptr<DatabaseState> state_;
};

// A table opened for adding rows ("SELECT * FROM [t]"); the engine behind
// `destRecordset`.
class Recordset {
  public:
    explicit Recordset(Database& database);
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // `type` -1 (default, dynaset) or 2 (dynaset); `sql` is
    // "SELECT * FROM [table]" (the brackets optional, a final ';' allowed);
    // `options` 0. Throws when the database is closed, the table does not
    // exist or is one of the engine's own tables.
    void open(int type, std::string_view sql, int options);
    void open(int type, std::u16string_view sql, int options);
    bool is_open() const;
    void close();

    // Starts a new record; a record begun before and not stored is dropped.
    void add_new();
    // Sets one field of the new record from text (UTF-8), converted as the
    // engine converts text for the field's type. The field is found by name
    // without regard to case. On failure the field is left unset and the
    // call throws.
    void set_field_value(std::string_view field, std::string_view text);
    void set_field_value(std::u16string_view field, std::u16string_view text);
    // Sets one field of the new record from a value's stored bytes, taken as
    // they are (value_convert.h, convert_field_bytes). On failure the field
    // is left unset and the call throws.
    void set_field_bytes(std::string_view field, std::string_view bytes);
    // Sets one field of the new record from a value as a column of `type`
    // stores it (value_convert.h, convert_field_stored) when the field is of
    // that type; false, the field left as it was, when it is not. On failure
    // the field is left unset and the call throws.
    bool set_field_stored(std::string_view field, ColumnType type, std::string_view bytes);
    // Sets a Text or Memo field of the new record from compressed text of
    // one-byte characters only (value_convert.h,
    // convert_field_compressed_text) when the field is of `type`; false, the
    // field left as it was, when it is not. On failure the field is left
    // unset and the call throws.
    bool set_field_compressed_text(std::string_view field, ColumnType type, std::string_view bytes);
    // The number of `field` in the open table, for the setters below: for a
    // caller that sets the same fields record after record without their
    // names being looked up each time. Valid while the recordset stays open
    // on that table; -1 when the table has no such field. Throws when the
    // recordset is not open.
    int field_number(std::string_view field);
    // set_field_stored and set_field_compressed_text for the field numbered
    // `number` by field_number; a number the open table does not have
    // throws as an unknown name does.
    bool set_field_stored_at(int number, ColumnType type, std::string_view bytes);
    bool set_field_compressed_text_at(int number, ColumnType type, std::string_view bytes);
    // Stores the new record. On failure nothing is stored and it throws.
    // Either way the record is finished; the next one starts with add_new().
    void update();

  private:
    struct Pending;
    template <class Convert>
    void set_field(std::string_view field, Convert&& convert);
    // The same for the field numbered `number` by field_number.
    template <class Convert>
    void set_field_at(int number, Convert&& convert);
    // Converts into column `column` of the record begun.
    // REQUIRES: the recordset open, a record begun, `column` a column of it.
    template <class Convert>
    void convert_into(int column, Convert&& convert);
    // The column `field` names in the open table, or -1; names asked before
    // are answered from resolved_, in the order they were first asked.
    int column_of(std::string_view field);
    Database& database_;
    std::uint64_t session_ = 0;  // the database session the recordset was opened in
    std::size_t table_ = 0;      // index of the table in the database
    std::unique_ptr<Pending> pending_;
    std::unique_ptr<Pending> spare_;  // a stored record, kept for its storage
    bool open_ = false;
    std::vector<std::pair<std::string, int>> resolved_;  // field names asked, their columns
    std::size_t next_resolved_ = 0;                      // where the next name is looked for first
};

// A saved query on its way into a database; the engine behind
// `destQueryDef`. create() checks the name and the SQL text; append()
// stores the query (its catalog row, permissions and MSysQueries rows).
class QueryDef {
  public:
    explicit QueryDef(Database& database);
    ~QueryDef();
    QueryDef(const QueryDef&) = delete;
    QueryDef& operator=(const QueryDef&) = delete;

    // Starts a saved query called `name` (UTF-8) from SQL text. Throws when
    // the database is closed, the name is invalid or already names a table or
    // saved query, or Jet would refuse the text.
    void create(std::string_view name, std::string_view sql);
    // Starts an empty saved query (a plain select without source).
    void create(std::string_view name);
    void create(std::u16string_view name, std::u16string_view sql);
    void create(std::u16string_view name);
    // Starts a saved query called `name` from its MSysQueries rows as another
    // database stored them (their object id is replaced by the new query's),
    // with its catalog flags (the query kind ...) and its property blob (a
    // Jet 4 blob, or empty for none). Throws when the database is closed,
    // the name is invalid or taken, a name in the rows is longer than 255
    // characters or the blob is of another form.
    void create(std::string_view name, std::vector<QueryRow> rows, std::uint32_t flags,
                std::string_view properties);
    // Stores the query begun by create(). Throws when there is none, the
    // name has been taken meanwhile, or the file is full.
    void append();
    bool is_open() const;
    // Ends the query definition; one not appended is dropped.
    void close();

  private:
    struct Pending;
    Database& database_;
    std::uint64_t session_ = 0;
    std::unique_ptr<Pending> pending_;
};

}  // namespace tessaly::jetdb
