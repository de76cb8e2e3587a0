/*
 * Implements the engine's front-end calls. analyse builds a RunState, runs the recovery analysis
 * through an EventDispatch and folds its result and found tables into a FileOutcome, reporting
 * file_started before and file_finished after. list_tables opens the source alone, walks its
 * catalog with TableListing, which records tables without reading them, and counts each table's
 * columns. The logging calls each build a short-lived ActivityLog on options_.log_file.
 */
#include "engine/engine.h"

#include "common/version.h"
#include "engine/run_bridge.h"
#include "log/log_texts.h"
#include "reader/catalog.h"
#include "reader/definition_salvage.h"
#include "reader/table_def.h"
#include "reader/text_decode.h"
#include "recovery/analysis_run.h"
#include "recovery/catalog_walk.h"
#include "recovery/rebuild_forwarder.h"
#include "recovery/run_texts.h"
#include "recovery/source_paths.h"

namespace tessaly::engine {
namespace {

// Collects the user tables the catalog walk (or its raw scan) hands over,
// without reading them.
class TableListing : public recovery::RebuildDispatch {
  public:
    // One table as the walk named it: its stored object type, its definition page and its name.
    struct Entry {
        std::int32_t stored_type = 0;
        std::int64_t definition_page = 0;
        std::string name;
    };
    std::vector<Entry> tables;

    // The definition pages the walked catalog names.
    std::vector<std::int64_t> named_pages;

    int process_table(recovery::RecoveryState& state, const std::shared_ptr<reader::JetFile>&,
                      std::int32_t object_type, std::int64_t definition_page,
                      std::string_view name) override {
        // Taken once, when the first table arrives and a catalog was read; list_tables later
        // passes these pages to the salvage search.
        if (tables.empty() && state.catalog)
            named_pages = reader::catalog_definition_pages(state.catalog->objects);
        tables.push_back({object_type, definition_page, std::string(name)});
        // Every hook answers 1 and reads nothing, so queries and relationships are passed over.
        return 1;
    }
    int rebuild_query(recovery::RecoveryState&, const std::shared_ptr<reader::JetFile>&,
                      std::int32_t, std::int64_t, std::string_view) override {
        return 1;
    }
    int rebuild_relationships(recovery::RecoveryState&,
                              const std::shared_ptr<reader::JetFile>&) override {
        return 1;
    }
};

}  // namespace

Engine::Engine(EngineOptions options) : options_(std::move(options)) {}

Engine::~Engine() = default;

std::string version_text() {
    return tessaly::version_text();
}

bool jet3_code_page_known(int code_page) {
    // A page counts as known when the decoder built for it reports that same page back; zero or a
    // negative page is never known.
    return code_page > 0 && reader::CodePageDecoder(code_page).code_page() == code_page;
}

std::filesystem::path activity_log_path(const EngineOptions& options) {
    return log::ActivityLog(options.log_file).file_path();
}

void Engine::log_run_start(const std::tm& local_time,
                           const std::vector<std::filesystem::path>& files) {
    const log::ActivityLog activity_log(options_.log_file);
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const auto& f : files)
        paths.push_back(f.string());
    log::log_program_start(activity_log, local_time);
    log::log_source_files(activity_log, paths);
}

void Engine::log_completion(bool stopped) {
    log::log_completion(log::ActivityLog(options_.log_file), stopped);
}

// Errors from the removal are ignored, so a missing log is not a failure; the log then restarts
// with a lone CRLF.
void Engine::clear_log() {
    const log::ActivityLog activity_log(options_.log_file);
    std::error_code ignored;
    std::filesystem::remove(activity_log.file_path(), ignored);
    activity_log.append("\r\n");
}

FileOutcome Engine::analyse(const AnalysisRequest& request, RunEvents& events,
                            RunQuestions& questions, StopToken& stop) {
    detail::RunState state(options_, events, questions, stop);
    // Analysis of one file: the run state names it as file 1 of 1.
    state.source_files = {request.source.string()};
    state.source_file_count = 1;
    state.display.preview_file_number = 1;

    FileOutcome outcome;
    outcome.index = request.index;
    outcome.source = request.source;
    outcome.shown_path = recovery::normalize_drive_separator(request.source.string());
    recovery::RebuildForwarder forwarder;
    detail::EventDispatch dispatch(forwarder, state, nullptr);

    events.file_started(outcome);

    recovery::AnalysisView view;
    const recovery::AnalysisResult r = recovery::run_analysis(state, dispatch, view);
    outcome.shown_path = r.shown_path;
    // A file that did not open counts as having its engine name, so only an opened file can lack
    // one.
    outcome.engine_name_found = !r.opened || r.engine_name_found;
    outcome.code_page = r.code_page;
    outcome.code_page_origin = detail::code_page_origin(r.code_page, r.code_page_origin);

    const bool stopped = r.result == STOP_CODE;
    // Cases in order: not opened wins, then no signature with no table unless stopped. A stopped
    // file with neither signature nor table is therefore Stopped, not NotOpened.
    if (!r.opened) {
        outcome.status = FileStatus::NotOpened;
        outcome.reason = detail::open_error_text(r.open_error);
    } else if (!r.engine_name_found && state.found_tables.empty() && !stopped) {
        // No Jet signature and no table: not taken for a database.
        outcome.status = FileStatus::NotOpened;
        outcome.reason = std::string(recovery::kNotAJetDatabase);
    } else {
        outcome.status = stopped ? FileStatus::Stopped : FileStatus::Analysed;
    }
    // The analysis shows the tables read to their end.
    const std::vector<TableOutcome> passes = dispatch.take_tables();
    for (const recovery::TableSummary& t : state.found_tables) {
        TableOutcome table;
        table.definition_page = t.definition_page;
        table.name = t.name;
        table.columns = t.column_count;
        table.rows_read = t.record_count;
        // Every found table counts as read to its end; the passes only add sort order, deleted-row
        // figures and partial long values.
        table.complete = true;
        table.definition_found_at = t.definition_found_at;
        table.layout_inferred = t.layout_inferred;
        for (const TableOutcome& pass : passes) {
            // Matched by both definition page and name; if several passes match, the last one's
            // figures stay.
            if (pass.definition_page != t.definition_page || pass.name != t.name) continue;
            table.source_sort_order = pass.source_sort_order;
            table.deleted_rows = pass.deleted_rows;
            table.deleted_refused = pass.deleted_refused;
            table.partial_long_values = pass.partial_long_values;
        }
        outcome.tables.push_back(std::move(table));
    }
    outcome.summary_lines = recovery::analysis_summary_lines(state.found_tables);
    events.file_finished(outcome);
    return outcome;
}

SourceListing Engine::list_tables(const std::filesystem::path& source) {
    recovery::RecoveryState state;
    // A bare RecoveryState with only the log and the Jet 3 code page set; no events, questions or
    // stop token take part.
    state.activity_log = log::ActivityLog(options_.log_file);
    state.jet3_code_page = options_.jet3_code_page;
    SourceListing listing;
    reader::OpenError why = reader::OpenError::None;
    // On failure, why names the open error, which becomes the listing's reason; opened stays
    // false.
    const std::shared_ptr<reader::JetFile> file = reader::jet_open(source, state, &why);
    if (!file) {
        listing.reason = detail::open_error_text(why);
        return listing;
    }
    listing.opened = true;
    listing.jet4 = file->is_jet4();
    TableListing tables;
    recovery::walk_catalog(state, file, tables);
    for (const TableListing::Entry& t : tables.tables) {
        SourceListing::Table table;
        table.definition_page = t.definition_page;
        table.name = t.name;
        reader::CatalogEntry entry{file, t.name, t.stored_type, t.definition_page};
        auto def = reader::read_table_def(entry);
        // A definition whose columns parse to zero also falls through to the salvage search below.
        if (def && reader::read_columns(*def))
            table.columns = static_cast<std::int64_t>(def->columns.size());
        if (table.columns <= 0) {
            // Not where the catalog says: moved, or inferred from the rows.
            if (auto found = reader::read_salvaged_table_def(entry, tables.named_pages))
                table.columns = static_cast<std::int64_t>(found->columns.size());
        }
        listing.tables.push_back(std::move(table));
    }
    return listing;
}

}  // namespace tessaly::engine
