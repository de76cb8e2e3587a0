/*
 * Binds the rebuild steps' destination interfaces to one jetdb::Database by wrapping the writer's
 * database, recordset and query-definition objects in adapters that forward each call. The
 * constructor builds the database first, then the three adapters that refer to it, then the
 * Destination bundle of raw pointers to them. That order comes from the member declaration order
 * in the header, so the bundle never points at an adapter not yet built. create then starts the
 * file on disk.
 */
#include "rebuild/jetdb_destination.h"

#include <string>

namespace tessaly::rebuild {

// Holds a reference to the owner's database_, so it must not outlive the JetdbDestination that
// owns both.
class JetdbDestination::DatabaseAdapter : public DestDatabase {
  public:
    explicit DatabaseAdapter(jetdb::Database& db) : db_(db) {}
    void execute(std::string_view statement, int options) override {
        db_.execute(statement, options);
    }
    void set_field_attributes(std::string_view table, std::string_view field,
                              const FieldAttributes& a) override {
        // Copies the four flags into the writer's column-attribute aggregate by position, so this
        // order must match that type's member order.
        db_.set_column_attributes(table, field,
                                  {a.compressed, a.hyperlink, a.guid_autonumber, a.fixed_length});
    }
    void set_table_attributes(std::string_view table, std::uint32_t flags,
                              std::string_view properties) override {
        db_.set_table_attributes(table, flags, properties);
    }
    void create_relation(std::string_view name, std::string_view table,
                         std::string_view foreign_table, std::int32_t attributes,
                         const std::vector<std::string>& fields,
                         const std::vector<std::string>& foreign_fields,
                         std::string_view properties) override {
        db_.create_relation(name, table, foreign_table, attributes, fields, foreign_fields,
                            properties);
    }
    bool is_open() const override { return db_.is_open(); }
    void close() override { db_.close(); }

  private:
    jetdb::Database& db_;
};

class JetdbDestination::RecordsetAdapter : public DestRecordset {
  public:
    // Unlike the database adapter, owns its own jetdb::Recordset built over the database, so the
    // recordset's open state lives here between calls.
    explicit RecordsetAdapter(jetdb::Database& db) : rs_(db) {}
    void open(int type, std::string_view sql, int options) override {
        rs_.open(type, sql, options);
    }
    bool is_open() const override { return rs_.is_open(); }
    void close() override { rs_.close(); }
    void add_new() override { rs_.add_new(); }
    void set_field_value(std::string_view field, std::string_view text) override {
        rs_.set_field_value(field, text);
    }
    void set_field_bytes(std::string_view field, std::string_view bytes) override {
        rs_.set_field_bytes(field, bytes);
    }
    bool set_field_stored(std::string_view field, format::ColumnType type,
                          std::string_view bytes) override {
        return rs_.set_field_stored(field, type, bytes);
    }
    bool set_field_compressed_text(std::string_view field, format::ColumnType type,
                                   std::string_view bytes) override {
        return rs_.set_field_compressed_text(field, type, bytes);
    }
    int field_number(std::string_view field) override { return rs_.field_number(field); }
    bool set_field_stored_at(int number, format::ColumnType type, std::string_view bytes,
                             bool compressed) override {
        // One entry point for both storage forms: the flag chooses compressed-text or plain
        // storage for field `number`, and the writer's success result is passed back unchanged.
        return compressed ? rs_.set_field_compressed_text_at(number, type, bytes)
                          : rs_.set_field_stored_at(number, type, bytes);
    }
    void update() override { rs_.update(); }

  private:
    jetdb::Recordset rs_;
};

class JetdbDestination::QueryDefAdapter : public DestQueryDef {
  public:
    explicit QueryDefAdapter(jetdb::Database& db) : query_(db) {}
    void create(std::string_view name, std::string_view sql) override { query_.create(name, sql); }
    void create(std::string_view name) override { query_.create(name); }
    void create(std::string_view name, const std::vector<jetdb::QueryRow>& rows,
                std::uint32_t flags, std::string_view properties) override {
        query_.create(name, rows, flags, properties);
    }
    void append() override { query_.append(); }
    bool is_open() const override { return query_.is_open(); }
    void close() override { query_.close(); }

  private:
    jetdb::QueryDef query_;
};

// Members initialise in declaration order, so database_ exists before any adapter binds to it and
// bundle_ comes last; its pointers follow the order destDatabase, destQueryDef, destRecordset.
JetdbDestination::JetdbDestination(jetdb::DatabaseOptions options)
    : database_(options),
      database_adapter_(std::make_unique<DatabaseAdapter>(database_)),
      recordset_adapter_(std::make_unique<RecordsetAdapter>(database_)),
      query_adapter_(std::make_unique<QueryDefAdapter>(database_)),
      bundle_{database_adapter_.get(), query_adapter_.get(), recordset_adapter_.get()} {}

// Defined here, where the adapter classes are complete, because unique_ptr must see the full type
// to delete them.
JetdbDestination::~JetdbDestination() = default;

void JetdbDestination::create(const std::filesystem::path& path) {
    // Every destination gets the same locale and creation options; only the DatabaseOptions given
    // to the constructor differ between instances.
    database_.create(path, kDestinationLocale, kDestinationCreateOptions);
}

}  // namespace tessaly::rebuild
