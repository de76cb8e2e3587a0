/*
 * Connects the recovery layer's run machinery to the front end's callbacks. Stop questions are
 * passed on with the run's kind, and RunState copies the engine options into the recovery state
 * and reports row progress as stops are checked. EventDispatch wraps the inner dispatch's table
 * pass: it announces each table, runs the pass, and then builds a TableOutcome from the state's
 * last pass counts and, in repair, from the run report. The outcomes gather until take_tables
 * hands them over per file. Two helpers turn reader codes into engine values and texts.
 */
#include "engine/run_bridge.h"

#include "reader/table_def.h"

namespace tessaly::engine::detail {

// The Save mode maps to Repair; every other mode maps to Analysis.
bool StopQuestionBridge::ask(recovery::RunMode mode, std::string_view question) {
    const RunKind kind = mode == recovery::RunMode::Save ? RunKind::Repair : RunKind::Analysis;
    return questions_.confirm_stop(kind, question);
}

// stop_question points at this object's own question_ member.
RunState::RunState(const EngineOptions& options, RunEvents& events_in, RunQuestions& questions,
                   StopToken& token)
    : events(events_in), question_(events_in, questions) {
    activity_log = log::ActivityLog(options.log_file);
    stop = &token;
    stop_question = &question_;
    io_faults = options.io_faults;
    jet3_code_page = options.jet3_code_page;
    // Each engine setting maps to the rebuild setting of the same name.
    switch (options.deleted_records) {
        case DeletedRecords::Separate:
            deleted_records = rebuild::DeletedRecords::Separate;
            break;
        case DeletedRecords::Merge:
            deleted_records = rebuild::DeletedRecords::Merge;
            break;
        case DeletedRecords::Skip:
            deleted_records = rebuild::DeletedRecords::Skip;
            break;
    }
}

// Counts each stop check, and every kProgressEveryRows-th check reports the running count before
// the usual stop handling.
int RunState::check_stop() {
    if (++rows_seen_ % kProgressEveryRows == 0) events.table_progress(rows_seen_);
    return RecoveryState::check_stop();
}

int EventDispatch::process_table(recovery::RecoveryState& state,
                                 const std::shared_ptr<reader::JetFile>& file,
                                 std::int32_t object_type, std::int64_t definition_page,
                                 std::string_view name) {
    // The row count the definition stores: often stale on damaged files,
    // so only the progress display uses it.
    std::int64_t expected_rows = -1;
    // Only a positive stored count is passed on; 0 or an unreadable definition leaves -1
    // (unknown).
    if (file) {
        reader::CatalogEntry entry{file, std::string(name), object_type, definition_page};
        if (auto def = reader::read_table_def(entry); def && def->row_count > 0)
            expected_rows = def->row_count;
    }
    state_.events.table_started(name, expected_rows);
    state_.begin_table();
    // The size before the pass, so that growth afterwards shows the pass added a summary.
    const std::size_t summaries = state.found_tables.size();
    TableOutcome table;
    if (file) {
        // The pass reads the definition again; this read only notes the sort order.
        auto def = reader::read_table_def_keeping_damaged_maps(
            {file, std::string(name), object_type, definition_page});
        if (def && reader::read_columns(*def))
            table.source_sort_order = reader::table_sort_order(*def);
    }
    // Cleared so that found_at and layout_inferred describe this pass, not the previous table's.
    state.last_definition = {};
    const int result = inner_.process_table(state, file, object_type, definition_page, name);
    table.definition_page = definition_page;
    table.name = std::string(name);
    table.rows_read = file ? file->table_record_count : 0;
    table.complete = result != STOP_CODE;
    // An analysis pass notes a summary for the tables it read to their end.
    if (!report_) {
        const bool summarised = state.found_tables.size() > summaries;
        table.columns = summarised ? state.found_tables.back().column_count : -1;
        table.complete = summarised;
    }
    table.definition_found_at = state.last_definition.found_at;
    table.layout_inferred = state.last_definition.layout_inferred;
    const rebuild::TablePassCounts& pass = state.last_pass;
    table.deleted_rows = pass.deleted_rows;
    table.deleted_refused = pass.deleted_refused;
    table.deleted_written = pass.deleted_written;
    table.deleted_not_stored = pass.deleted_not_stored;
    table.deleted_table = pass.deleted_table;
    table.partial_long_values = pass.partial_long_values;
    // Repair replaces the counts with the report's and removes the deleted records stored during
    // the same table. For example, 120 written with 20 deleted written gives 100 live rows
    // written.
    if (report_ && !report_->current().tables.empty()) {
        // The report counts every record stored while the table was the
        // current one, its deleted records among them.
        const recovery::TableReport& r = report_->current().tables.back();
        table.columns = r.columns;
        table.rows_read = r.rows_read;
        table.rows_written = r.rows_written - pass.deleted_written;
        table.rows_refused = r.rows_refused - pass.deleted_not_stored;
    }
    tables_.push_back(table);
    state_.events.table_finished(table);
    return result;
}

// Swapping leaves the list empty for the next file.
std::vector<TableOutcome> EventDispatch::take_tables() {
    std::vector<TableOutcome> tables;
    tables.swap(tables_);
    return tables;
}

// A code page of 0 means None whatever the origin. The reader's Context origin is the engine's
// Option.
CodePageOrigin code_page_origin(int code_page, reader::JetFile::CodePageOrigin origin) {
    if (code_page == 0) return CodePageOrigin::None;
    switch (origin) {
        case reader::JetFile::CodePageOrigin::Header:
            return CodePageOrigin::Header;
        case reader::JetFile::CodePageOrigin::SortOrder:
            return CodePageOrigin::SortOrder;
        case reader::JetFile::CodePageOrigin::Context:
            return CodePageOrigin::Option;
        case reader::JetFile::CodePageOrigin::Default:
            break;
    }
    return CodePageOrigin::Default;
}

// None, and any unnamed value, give the general "cannot be read".
std::string open_error_text(reader::OpenError error) {
    switch (error) {
        case reader::OpenError::NotFound:
            return "no such file";
        case reader::OpenError::TooShort:
            return "too short to be a Jet database";
        case reader::OpenError::IsDirectory:
            return "is a directory";
        case reader::OpenError::PermissionDenied:
            return "permission denied";
        case reader::OpenError::CannotOpen:
            return "cannot be opened for reading";
        case reader::OpenError::None:
            break;
    }
    return "cannot be read";
}

}  // namespace tessaly::engine::detail
