// Engine::open_table: one table's rows, fetched in batches for the preview or
// as the reader delivers them.
#include "engine/engine.h"
#include "engine/run_bridge.h"
#include "reader/catalog.h"
#include "reader/definition_salvage.h"
#include "reader/row_reader.h"
#include "reader/table_def.h"
#include "reader/value_render.h"
#include "rebuild/preview_cells.h"

namespace tessaly::engine {
namespace {

// Maps a stored column type to the kind reported to callers; Guid and any byte code not listed
// fall to Other.
ValueKind kind_of(format::ColumnType type) {
    using format::ColumnType;
    switch (type) {
        case ColumnType::Boolean:
            return ValueKind::Boolean;
        case ColumnType::Byte:
        case ColumnType::Int:
        case ColumnType::Long:
            return ValueKind::Integer;
        case ColumnType::Currency:
        case ColumnType::Numeric:
            return ValueKind::Decimal;
        case ColumnType::Single:
        case ColumnType::Double:
            return ValueKind::Float;
        case ColumnType::DateTime:
            return ValueKind::DateTime;
        case ColumnType::Text:
        case ColumnType::Memo:
            return ValueKind::Text;
        case ColumnType::Binary:
        case ColumnType::Ole:
            return ValueKind::Binary;
        default:
            return ValueKind::Other;
    }
}

// Also true for a row with no values at all.
bool row_is_empty(const std::vector<reader::ColumnValue>& values) {
    for (const reader::ColumnValue& v : values)
        if (!v.empty()) return false;
    return true;
}

// A cursor over one table that keeps the file and table definition open, so each fetch resumes
// where the previous one stopped.
class OpenTable : public TableCursor {
  public:
    OpenTable(EngineOptions options, const TableRequest& request)
        : options_(std::move(options)),
          texts_(request.texts),
          date_format_(request.date_format),
          binary_bytes_(request.binary_bytes) {
        // On any failure the constructor sets reason_ and leaves table_ null, which makes every
        // fetch return Failed.
        reader::OpenError why = reader::OpenError::None;
        context_.jet3_code_page = options_.jet3_code_page;
        file_ = reader::jet_open(request.source, context_, &why);
        if (!file_) {
            reason_ = detail::open_error_text(why);
            return;
        }
        reader::CatalogEntry entry{file_, request.name, reader::kObjectTypeTable,
                                   request.definition_page};
        // Only the Reader text mode tries the definition page the request names; other modes go
        // straight to the salvage path below.
        if (request.texts == RowTexts::Reader) {
            table_ = reader::read_table_def(entry);
            if (table_ && !reader::read_columns(*table_)) table_.reset();
        }
        // The catalog is read here only to collect every definition page it lists, which the
        // salvage reader is given.
        if (!table_ || table_->columns.empty()) {
            // Not where the catalog says: moved, or inferred from the rows.
            reader::Catalog catalog;
            reader::read_catalog(file_, context_, catalog);
            table_ = reader::read_salvaged_table_def(
                entry, reader::catalog_definition_pages(catalog.objects));
        }
        if (!table_) {
            reason_ = "the definition of table '" + request.name + "' cannot be read";
            return;
        }
        // columns_ and kinds_ stay index-aligned with table_->columns.
        for (const reader::ColumnDef& c : table_->columns) {
            columns_.push_back(c.name);
            kinds_.push_back(kind_of(c.type));
        }
        // Positions the table before its first row, so the first fetch starts from the beginning.
        reader::rewind_rows(*table_);
    }

    const std::vector<std::string>& columns() const override { return columns_; }
    const std::vector<ValueKind>& column_kinds() const override { return kinds_; }
    const std::string& reason() const override { return reason_; }

    FetchStatus fetch(std::size_t max_rows, std::vector<std::vector<std::string>>& rows,
                      RunQuestions& questions, StopToken& stop) override {
        if (!table_) return FetchStatus::Failed;
        if (ended_) return FetchStatus::End;
        // The run's stop check for this batch: the analysis stop question.
        RunEvents events;
        detail::RunState state(options_, events, questions, stop);
        state.run_mode = recovery::RunMode::Analysis;
        // The value buffer lives in context_ between fetches and is lent to the state for this
        // batch; every exit from the loop reaches the swap back below.
        state.column_values.swap(context_.column_values);
        FetchStatus status = FetchStatus::More;
        std::size_t delivered = 0;
        // With max_rows 0 nothing is read and More is returned.
        while (delivered < max_rows) {
            // 1 means a row was read; STOP_CODE means the stop question ended the batch; any other
            // result ends the table for good through ended_.
            const int read = reader::next_row(*table_, state);
            if (read == STOP_CODE) {
                status = FetchStatus::Stopped;
                break;
            }
            if (read != 1) {
                ended_ = true;
                status = FetchStatus::End;
                break;
            }
            const std::vector<reader::ColumnValue>& values = state.column_values;
            if (texts_ == RowTexts::Reader) {
                rows.push_back(typed_texts(values));
            } else {
                // Preview mode drops rows whose values are all empty, and they do not count toward
                // max_rows; Reader mode keeps them.
                if (row_is_empty(values)) continue;
                std::vector<std::string> cells;
                cells.reserve(values.size());
                // Cells stop at the shorter of columns and values: 3 columns and 5 values give 3
                // cells.
                for (std::size_t i = 0; i < table_->columns.size() && i < values.size(); ++i)
                    cells.push_back(
                        rebuild::preview_cell_text(table_->columns[i], values[i], currency_));
                rows.push_back(std::move(cells));
            }
            ++delivered;
        }
        state.column_values.swap(context_.column_values);
        return status;
    }

  private:
    // The texts of the row just read, with the typed forms the request asked
    // for.
    std::vector<std::string> typed_texts(const std::vector<reader::ColumnValue>& values) const {
        std::vector<std::string> texts;
        texts.reserve(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const reader::ColumnValue& v = values[i];
            // Values beyond the known columns are treated as Other.
            const ValueKind kind = i < kinds_.size() ? kinds_[i] : ValueKind::Other;
            const ByteView bytes(reinterpret_cast<const std::uint8_t*>(v.data.data()),
                                 v.data.size());
            // A date is formatted only when a format was asked for, the value is not null and a
            // double can be read from its first bytes; otherwise it falls through to the generic
            // text.
            if (kind == ValueKind::DateTime && !date_format_.empty() && !v.null && bytes.f64(0))
                texts.push_back(reader::format_datetime_as(*bytes.f64(0), date_format_));
            else if (kind == ValueKind::Binary && binary_bytes_)
                texts.push_back(v.data);
            else
                texts.push_back(reader::value_text(v));
        }
        return texts;
    }

    EngineOptions options_;
    RowTexts texts_;
    std::string date_format_;
    bool binary_bytes_ = false;
    // Carries the Jet 3 code page into the open and holds the column value buffer between fetches.
    reader::ReadContext context_;
    std::shared_ptr<reader::JetFile> file_;
    std::unique_ptr<reader::TableDef> table_;
    std::vector<std::string> columns_;
    std::vector<ValueKind> kinds_;
    std::string reason_;
    std::optional<std::string> currency_;
    // Set once the reader reports no further row; later fetches return End without reading.
    bool ended_ = false;
};

}  // namespace

// Always returns a cursor; a source or definition that cannot be read shows up as reason() and a
// Failed fetch.
std::unique_ptr<TableCursor> Engine::open_table(const TableRequest& request) {
    return std::make_unique<OpenTable>(options_, request);
}

}  // namespace tessaly::engine
