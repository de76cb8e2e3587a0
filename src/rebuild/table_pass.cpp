#include "rebuild/table_pass.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "log/log_texts.h"
#include "reader/definition_salvage.h"
#include "reader/row_reader.h"
#include "reader/table_def.h"
#include "reader/value_render.h"
#include "rebuild/deleted_table_name.h"
#include "rebuild/destination.h"
#include "rebuild/display_lists.h"
#include "rebuild/preview_cells.h"
#include "rebuild/property_copy.h"
#include "rebuild/schema_rebuild.h"

namespace tessaly::rebuild {
namespace {

constexpr std::string_view kSelectAllFrom = "SELECT * FROM [";
constexpr std::string_view kCloseBracket = "]";
constexpr int kRecordsetOptions = 0;

bool row_is_empty(const std::vector<reader::ColumnValue>& values) {
    for (const reader::ColumnValue& v : values)
        if (!v.empty()) return false;
    return true;
}

std::int64_t partial_values(const std::vector<reader::ColumnValue>& values) {
    return std::count_if(values.begin(), values.end(),
                         [](const reader::ColumnValue& v) { return v.partial && !v.null; });
}

// The companion table's structure: the table's columns, AutoNumbers as plain
// numbers (so the deleted records' values are kept), no keys, no indexes.
reader::TableDef companion_shape(const reader::TableDef& table) {
    reader::TableDef shape;
    shape.columns = table.columns;
    for (reader::ColumnDef& c : shape.columns)
        c.flags &=
            static_cast<std::uint8_t>(~(format::kColumnFlagAutoLong | format::kColumnFlagAutoGuid));
    return shape;
}

// Names the companion of `table_name` and remembers the name for the file.
std::string name_companion(PassContext& state, std::string_view table_name) {
    std::vector<std::string> taken = state.deleted_table_names;
    if (state.catalog)
        for (const reader::CatalogObject& o : state.catalog->objects)
            taken.push_back(o.name);
    std::string name = deleted_table_name(table_name, taken);
    state.deleted_table_names.push_back(name);
    return name;
}
// Sets the rows' delivery of a context for the life of the object, and puts
// Values back.
class RowDeliveryScope {
  public:
    RowDeliveryScope(reader::ReadContext& context, reader::ReadContext::RowDelivery delivery)
        : context_(context) {
        context_.row_delivery = delivery;
    }
    ~RowDeliveryScope() { context_.row_delivery = reader::ReadContext::RowDelivery::Values; }
    RowDeliveryScope(const RowDeliveryScope&) = delete;
    RowDeliveryScope& operator=(const RowDeliveryScope&) = delete;

  private:
    reader::ReadContext& context_;
};

// The recordset of a save pass: open from the schema step to the end of the
// pass, or never open when the destination refused it.
class RecordWriter {
  public:
    RecordWriter(DestRecordset* recordset, std::string_view table_name) : recordset_(recordset) {
        if (!recordset_) return;
        try {
            // A recordset left open by an earlier user is closed first.
            if (recordset_->is_open()) recordset_->close();
            recordset_->open(
                kDefaultRecordsetType,
                std::string(kSelectAllFrom) + std::string(table_name) + std::string(kCloseBracket),
                kRecordsetOptions);
        } catch (const jetdb::EngineError&) {
            // The table could not be opened: its rows are only counted.
        }
        open_ = recordset_->is_open();
    }

    // Adds one record; every failure stays inside its field or record. A
    // null value is not set (the field stays null); the byte types travel as
    // their stored bytes, a value in its stored form (compressed text
    // included) as that form where the destination takes it, every other
    // value as its text. Answers whether the record was stored (false also
    // when the recordset is not open).
    bool add(const std::vector<reader::ColumnDef>& columns,
             const std::vector<reader::ColumnValue>& values) {
        if (!open_) return false;
        try {
            recordset_->add_new();
        } catch (const jetdb::EngineError&) {
            return false;  // this row only
        }
        for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i) {
            const reader::ColumnValue& value = values[i];
            if (value.null) continue;
            try {
                if (value.is_bytes())
                    recordset_->set_field_bytes(columns[i].name, value.data);
                else if (!value.stored)
                    recordset_->set_field_value(columns[i].name, value.data);
                else if (!set_stored(i, columns[i].name, value))
                    recordset_->set_field_value(columns[i].name, reader::value_text(value));
            } catch (const jetdb::EngineError&) {
                // The field stays unset.
            }
        }
        try {
            recordset_->update();
        } catch (const jetdb::EngineError&) {
            return false;  // the record is not stored
        }
        return true;
    }

    bool is_open() const { return open_; }

    void close() {
        if (!recordset_) return;
        try {
            if (recordset_->is_open()) recordset_->close();
        } catch (const jetdb::EngineError&) {
        }
        open_ = false;
    }

  private:
    static constexpr int kNotAsked = -2;

    // Sets the field of source column `i` from `value`'s stored form, through
    // the field's number where the destination gives one (asked once per
    // column), else by name. Answers whether the destination took it.
    bool set_stored(std::size_t i, const std::string& name, const reader::ColumnValue& value) {
        if (numbers_.size() <= i) numbers_.resize(i + 1, kNotAsked);
        if (numbers_[i] == kNotAsked) {
            try {
                numbers_[i] = recordset_->field_number(name);
            } catch (const jetdb::EngineError&) {
                numbers_[i] = -1;
            }
        }
        if (numbers_[i] >= 0)
            return recordset_->set_field_stored_at(numbers_[i], value.type, value.data,
                                                   value.compressed);
        return value.compressed
                   ? recordset_->set_field_compressed_text(name, value.type, value.data)
                   : recordset_->set_field_stored(name, value.type, value.data);
    }

    DestRecordset* recordset_;
    bool open_ = false;
    // The destination's number for each source column's field, or
    // kNotAsked, or -1 (none).
    std::vector<int> numbers_;
};

// The table's flags and properties from the catalog the walk read (none
// when the pass runs outside a walk or on a raw-scanned catalog).
TableAttributes catalog_attributes(const PassContext& state, reader::JetFile& file,
                                   std::int64_t definition_page, std::string_view table_name) {
    if (!state.catalog || state.catalog->source != reader::CatalogSource::Definition) return {};
    for (const reader::CatalogObject& o : state.catalog->objects) {
        if (o.type != reader::kObjectTypeTable || o.definition_page != definition_page ||
            o.name != table_name)
            continue;
        return {o.flags, jet4_property_blob(file, o.properties)};
    }
    return {};
}

void write_save_summary(PassContext& state, std::string_view table_name, std::int64_t columns,
                        std::int64_t records) {
    if (state.last_definition.found_at != 0)
        log::log_definition_found_at(state.activity_log, table_name,
                                     state.last_definition.found_at);
    if (state.last_definition.layout_inferred)
        log::log_layout_inferred(state.activity_log, table_name);
    DisplaySurfaces& display = state.display;
    append_save_line(display, std::string(kListTableLabel) + std::string(table_name));
    append_save_line(display, std::string(kListFieldsLabel) + std::to_string(columns));
    append_save_line(display, std::string(kListRecordsLabel) + std::to_string(records));
    append_save_line(display, "");
    log::log_table_rebuilt(state.activity_log, table_name, columns, records);
}

}  // namespace

std::vector<std::int64_t> catalog_pages(const PassContext& state) {
    if (!state.catalog) return {};
    return reader::catalog_definition_pages(state.catalog->objects);
}

PassMode pass_mode(const PassContext& state) {
    if (state.save_active) return PassMode::Save;
    if (state.close_source_on_release) return PassMode::PreviewTable;
    return PassMode::Analysis;
}

int process_table(PassContext& state, const std::shared_ptr<reader::JetFile>& file,
                  std::int32_t object_type, std::int64_t definition_page,
                  std::string_view table_name) {
    state.last_pass = TablePassCounts{};
    if (!file) return 1;
    const PassMode mode = pass_mode(state);
    file->table_record_count = 0;

    reader::CatalogEntry entry{file, std::string(table_name), object_type, definition_page};
    state.last_definition = {};
    std::unique_ptr<reader::TableDef> table =
        reader::read_salvaged_table_def(entry, catalog_pages(state));
    if (!table) {
        reader::jet_close(*file, state);
        return 1;
    }
    const std::vector<reader::ColumnDef>& columns = table->columns;
    state.last_definition = {static_cast<std::int64_t>(columns.size()), table->definition_found_at,
                             table->layout_inferred};

    if (mode == PassMode::Save) read_table_keys(*table, definition_page);
    reader::rewind_rows(*table);

    if (mode == PassMode::PreviewTable) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            add_preview_column(state.display, columns[i].name, static_cast<int>(i));
    }

    const Destination* destination = state.destination;
    std::optional<RecordWriter> writer;
    if (mode == PassMode::Save) {
        rebuild_schema(destination ? destination->destDatabase : nullptr, table_name, *table,
                       file->is_jet4(),
                       catalog_attributes(state, *file, definition_page, table_name));
        writer.emplace(destination ? destination->destRecordset : nullptr, table_name);
    }

    std::optional<std::string> currency;  // looked up at the first money cell
    TablePassCounts& counts = state.last_pass;
    int result = 1;
    bool completed = false;
    // An analysis only counts the non-empty rows: most rows show theirs
    // without their values being read.
    // A save copies the values in their stored form where it can.
    const RowDeliveryScope delivery(
        state, mode == PassMode::Analysis ? reader::ReadContext::RowDelivery::Emptiness
               : mode == PassMode::Save   ? reader::ReadContext::RowDelivery::Stored
                                          : reader::ReadContext::RowDelivery::Values);
    // An analysis counts the deleted records in the same walk as the live
    // rows; a save writes them after the live rows (a second walk below).
    const bool count_deleted_alongside =
        mode == PassMode::Analysis && state.deleted_records != DeletedRecords::Skip;
    if (count_deleted_alongside) table->row_selection = reader::RowSelection::LiveAndDeleted;
    while (true) {
        const int read = reader::next_row(*table, state);
        if (read == STOP_CODE) {
            result = STOP_CODE;
            break;
        }
        if (read != 1) {
            completed = true;
            break;
        }
        const std::vector<reader::ColumnValue>& values = state.column_values;
        if (!state.row_has_value && row_is_empty(values)) continue;
        counts.partial_long_values +=
            state.row_has_value ? state.row_partial_long_values : partial_values(values);
        if (table->last_row_deleted) {
            ++counts.deleted_rows;
            continue;
        }

        if (mode == PassMode::PreviewTable) {
            const auto line = static_cast<std::size_t>(file->table_record_count);
            for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i)
                set_preview_cell(state.display, static_cast<int>(i), line,
                                 preview_cell_text(columns[i], values[i], currency));
        } else if (mode == PassMode::Save) {
            writer->add(columns, values);
        }
        ++file->table_record_count;
    }

    // The deleted records, after the live rows, when the live pass met any.
    if (count_deleted_alongside) counts.deleted_refused = table->deleted_entries_refused;
    const bool deleted_pass = completed && mode == PassMode::Save &&
                              state.deleted_records != DeletedRecords::Skip &&
                              table->deleted_entries_seen > 0;
    std::optional<RecordWriter> companion;
    std::optional<reader::TableDef> shape;
    if (deleted_pass) {
        // Only the pages on which the live walk met deleted entries hold
        // deleted records.
        table->row_selection = reader::RowSelection::Deleted;
        table->walk_only = std::move(table->deleted_entry_pages);
        reader::rewind_rows(*table);
        const bool separate = state.deleted_records == DeletedRecords::Separate;
        if (mode == PassMode::Save && separate) writer->close();
        while (true) {
            const int read = reader::next_row(*table, state);
            if (read == STOP_CODE) {
                result = STOP_CODE;
                completed = false;
                break;
            }
            if (read != 1) break;
            const std::vector<reader::ColumnValue>& values = state.column_values;
            if (!state.row_has_value && row_is_empty(values)) continue;
            counts.partial_long_values +=
                state.row_has_value ? state.row_partial_long_values : partial_values(values);
            ++counts.deleted_rows;
            if (mode != PassMode::Save) continue;
            RecordWriter* target = &*writer;
            if (separate) {
                if (!companion) {
                    counts.deleted_table = name_companion(state, table_name);
                    shape = companion_shape(*table);
                    rebuild_schema(destination ? destination->destDatabase : nullptr,
                                   counts.deleted_table, *shape, file->is_jet4());
                    companion.emplace(destination ? destination->destRecordset : nullptr,
                                      counts.deleted_table);
                }
                target = &*companion;
            }
            if (!target->is_open()) continue;
            if (target->add(columns, values))
                ++counts.deleted_written;
            else
                ++counts.deleted_not_stored;
        }
        counts.deleted_refused = table->deleted_entries_refused;
    }

    const std::int64_t column_count = static_cast<std::int64_t>(columns.size());
    const std::int64_t record_count = file->table_record_count;
    if (mode == PassMode::Analysis && completed) {
        state.found_tables.push_back({definition_page, std::string(table_name), column_count,
                                      record_count, table->definition_found_at,
                                      table->layout_inferred});
    }
    reader::free_table_def(std::move(table), state);
    if (writer) writer->close();
    if (companion) companion->close();
    if (mode == PassMode::Save) {
        const bool merged = state.deleted_records == DeletedRecords::Merge;
        write_save_summary(state, table_name, column_count,
                           record_count + (merged ? counts.deleted_rows : 0));
        if (companion)
            write_save_summary(state, counts.deleted_table, column_count, counts.deleted_rows);
    }
    return result;
}

}  // namespace tessaly::rebuild
