/*
 * Collects the run report by decoration. begin_file and current keep one FileReport per
 * destination file, and ReportingDispatch adds a TableReport before each table pass and completes
 * it afterwards. The three nested destination classes forward each call to the wrapped object
 * while noting rows, queries and relationships in the current file. Row counts go to the last
 * TableReport of the current file, the table most recently handed to process_table. A null wrapped
 * object surfaces as jetdb::EngineError, the type the decorations catch.
 */
#include "recovery/run_report.h"

#include <tuple>

#include "reader/table_def.h"

namespace tessaly::recovery {

void RunReport::begin_file() {
    files_.emplace_back();
}

FileReport& RunReport::current() {
    // Created on demand, so notes made before any begin_file still land in a report.
    if (files_.empty()) files_.emplace_back();
    return files_.back();
}

int ReportingDispatch::process_table(RecoveryState& state,
                                     const std::shared_ptr<reader::JetFile>& file,
                                     std::int32_t object_type, std::int64_t definition_page,
                                     std::string_view name) {
    TableReport table;
    table.name = std::string(name);
    {
        // The pass reads the definition again; this read only counts columns.
        reader::CatalogEntry entry{file, table.name, object_type, definition_page};
        // Read keeping damaged maps so a definition with broken maps can still yield a column
        // count; columns is -1 when either read fails.
        auto def = reader::read_table_def_keeping_damaged_maps(entry);
        table.columns =
            def && reader::read_columns(*def) ? static_cast<std::int64_t>(def->columns.size()) : -1;
    }
    // Pushed before the pass runs, so a table whose pass stops midway is still listed with the
    // counts it reached.
    report_.current().tables.push_back(table);
    // Cleared so a definition recorded for the previous table is not credited to this one; columns
    // below 0 after the pass means the pass recorded none.
    state.last_definition = {};
    const int result = inner_.process_table(state, file, object_type, definition_page, name);
    // The pass may have added further tables' entries in the meantime: none
    // do, but look the entry up by position all the same.
    TableReport& done = report_.current().tables.back();
    // table_record_count is read after the pass, so it is the count the pass left on the file; 0
    // without a file.
    done.rows_read = file ? file->table_record_count : 0;
    // A definition the pass found elsewhere, or inferred, has columns after all.
    if (state.last_definition.columns >= 0) done.columns = state.last_definition.columns;
    done.definition_found_at = state.last_definition.found_at;
    done.layout_inferred = state.last_definition.layout_inferred;
    return result;
}

int ReportingDispatch::rebuild_query(RecoveryState& state,
                                     const std::shared_ptr<reader::JetFile>& file,
                                     std::int32_t object_type, std::int64_t key,
                                     std::string_view name) {
    // Passed through unchanged; query and relationship outcomes are noted by the destination
    // decoration instead.
    return inner_.rebuild_query(state, file, object_type, key, name);
}

int ReportingDispatch::rebuild_relationships(RecoveryState& state,
                                             const std::shared_ptr<reader::JetFile>& file) {
    return inner_.rebuild_relationships(state, file);
}

class ReportingDestination::Database : public rebuild::DestDatabase {
  public:
    Database(rebuild::DestDatabase* inner, RunReport& report) : inner_(inner), report_(report) {}
    void execute(std::string_view statement, int options) override {
        need()->execute(statement, options);
    }
    void set_field_attributes(std::string_view table, std::string_view field,
                              const rebuild::FieldAttributes& attributes) override {
        need()->set_field_attributes(table, field, attributes);
    }
    void set_table_attributes(std::string_view table, std::uint32_t flags,
                              std::string_view properties) override {
        need()->set_table_attributes(table, flags, properties);
    }
    // A later attempt for the same tables and fields is a fallback (under
    // the stored name, or not enforced); it upgrades the first attempt's entry.
    void create_relation(std::string_view name, std::string_view table,
                         std::string_view foreign_table, std::int32_t attributes,
                         const std::vector<std::string>& fields,
                         const std::vector<std::string>& foreign_fields,
                         std::string_view properties) override {
        // Example: a first call for tables A and B on fields id/id pushes {R, Failed}; if the
        // inner call throws, last_failed_ stays true. A second call with the same key is a retry:
        // no new entry, and on success the entry becomes {second name, Fallback}. A different key,
        // or a call after a success, pushes a new entry.
        auto key =
            std::make_tuple(std::string(table), std::string(foreign_table), fields, foreign_fields);
        auto& list = report_.current().relationships;
        const bool retry = last_failed_ && key == last_key_ && !list.empty();
        if (!retry) list.push_back({std::string(name), ObjectOutcome::Failed});
        last_key_ = key;
        // Set before the inner call and cleared only after it returns, so an exception leaves it
        // true for the next call to see.
        last_failed_ = true;
        need()->create_relation(name, table, foreign_table, attributes, fields, foreign_fields,
                                properties);
        last_failed_ = false;
        list.back() = {std::string(name), retry ? ObjectOutcome::Fallback : ObjectOutcome::Created};
    }
    // Reports closed rather than throwing when nothing is wrapped.
    bool is_open() const override { return inner_ && inner_->is_open(); }
    void close() override { need()->close(); }

  private:
    rebuild::DestDatabase* need() {
        if (!inner_) throw jetdb::EngineError("no destination database");
        return inner_;
    }
    rebuild::DestDatabase* inner_;
    RunReport& report_;
    std::tuple<std::string, std::string, std::vector<std::string>, std::vector<std::string>>
        last_key_;
    bool last_failed_ = false;
};

class ReportingDestination::Recordset : public rebuild::DestRecordset {
  public:
    Recordset(rebuild::DestRecordset* inner, RunReport& report) : inner_(inner), report_(report) {}
    void open(int type, std::string_view sql, int options) override {
        need()->open(type, sql, options);
    }
    bool is_open() const override { return inner_ && inner_->is_open(); }
    void close() override { need()->close(); }
    void add_new() override {
        // A refused add_new or update counts one refused row on the current table entry and
        // rethrows, so the caller still sees the writer's error.
        try {
            need()->add_new();
        } catch (const jetdb::EngineError&) {
            refused();
            throw;
        }
    }
    void set_field_value(std::string_view field, std::string_view text) override {
        need()->set_field_value(field, text);
    }
    void set_field_bytes(std::string_view field, std::string_view bytes) override {
        need()->set_field_bytes(field, bytes);
    }
    bool set_field_stored(std::string_view field, format::ColumnType type,
                          std::string_view bytes) override {
        return need()->set_field_stored(field, type, bytes);
    }
    bool set_field_compressed_text(std::string_view field, format::ColumnType type,
                                   std::string_view bytes) override {
        return need()->set_field_compressed_text(field, type, bytes);
    }
    int field_number(std::string_view field) override { return need()->field_number(field); }
    bool set_field_stored_at(int number, format::ColumnType type, std::string_view bytes,
                             bool compressed) override {
        return need()->set_field_stored_at(number, type, bytes, compressed);
    }
    void update() override {
        try {
            need()->update();
        } catch (const jetdb::EngineError&) {
            refused();
            throw;
        }
        // Counted only when update returned without throwing.
        if (auto* t = table()) ++t->rows_written;
    }

  private:
    TableReport* table() {
        auto& tables = report_.current().tables;
        // Null when the current file has no table entry yet; rows stored or refused then go
        // uncounted.
        return tables.empty() ? nullptr : &tables.back();
    }
    void refused() {
        if (auto* t = table()) ++t->rows_refused;
    }
    rebuild::DestRecordset* need() {
        if (!inner_) throw jetdb::EngineError("no destination recordset");
        return inner_;
    }
    rebuild::DestRecordset* inner_;
    RunReport& report_;
};

class ReportingDestination::QueryDef : public rebuild::DestQueryDef {
  public:
    QueryDef(rebuild::DestQueryDef* inner, RunReport& report) : inner_(inner), report_(report) {}
    void create(std::string_view name, std::string_view sql) override {
        note(name, false);
        need()->create(name, sql);
    }
    void create(std::string_view name) override {
        note(name, false);
        need()->create(name);
    }
    void create(std::string_view name, const std::vector<jetdb::QueryRow>& rows,
                std::uint32_t flags, std::string_view properties) override {
        note(name, true);
        need()->create(name, rows, flags, properties);
    }
    void append() override {
        need()->append();
        auto& list = report_.current().queries;
        // Example: create(q, rows, ...) throws, leaving {q, Failed}; create(q, sql) then reuses
        // that entry with as_read_ false, and a successful append marks it Fallback. If append
        // throws, the entry stays Failed.
        if (!list.empty())
            list.back().outcome = as_read_ ? ObjectOutcome::Created : ObjectOutcome::Fallback;
    }
    bool is_open() const override { return inner_ && inner_->is_open(); }
    void close() override { need()->close(); }

  private:
    // A query stored from its own rows is created as read; one stored from
    // rebuilt text or empty (after a refusal, under the same name) is a
    // fallback.
    void note(std::string_view name, bool as_read) {
        // A new Failed entry is pushed unless the last entry has the same name and is still
        // Failed; that case is a later attempt after a refusal and reuses the entry.
        auto& list = report_.current().queries;
        if (list.empty() || list.back().name != name ||
            list.back().outcome != ObjectOutcome::Failed)
            list.push_back({std::string(name), ObjectOutcome::Failed});
        // Kept for append: the most recent create decides whether success counts as Created or
        // Fallback.
        as_read_ = as_read;
    }
    rebuild::DestQueryDef* need() {
        if (!inner_) throw jetdb::EngineError("no destination query");
        return inner_;
    }
    rebuild::DestQueryDef* inner_;
    RunReport& report_;
    bool as_read_ = false;
};

// Members are initialised in declaration order (database_, recordset_, query_, bundle_), so the
// three wrappers exist before bundle_ takes their addresses.
ReportingDestination::ReportingDestination(const rebuild::Destination& inner, RunReport& report)
    : database_(std::make_unique<Database>(inner.destDatabase, report)),
      recordset_(std::make_unique<Recordset>(inner.destRecordset, report)),
      query_(std::make_unique<QueryDef>(inner.destQueryDef, report)),
      bundle_{database_.get(), query_.get(), recordset_.get()} {}

// Defined here, where the nested classes are complete, as std::unique_ptr needs for deleting them.
ReportingDestination::~ReportingDestination() = default;

}  // namespace tessaly::recovery
