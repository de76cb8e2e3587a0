/*
 * Turns the engine's outcomes into the run verbs' reports: JSON documents for repair and analyse,
 * a count of what a repair did, and the human code-page line. Private helpers map each engine enum
 * to the fixed words of the format, and write emits a document as one line. write_repair_json
 * walks the request's sources in order, looks up each one's outcome by index, and adds a summary
 * built by tally_repair over the same outcome. ordered_json keeps keys in the order they are set,
 * so fields appear as written here.
 */
#include "cli/run_report_json.h"

#include <nlohmann/json.hpp>

namespace tessaly::cli {
namespace {

using Json = nlohmann::ordered_json;
// Written as "format_version" at the top of both documents.
constexpr int kFormatVersion = 2;

// A value outside the listed cases gives an empty outcome string.
const char* file_outcome(engine::FileStatus status) {
    switch (status) {
        case engine::FileStatus::Analysed:
            return "analysed";
        case engine::FileStatus::Repaired:
            return "repaired";
        case engine::FileStatus::Stopped:
            return "stopped";
        case engine::FileStatus::Declined:
            return "declined";
        case engine::FileStatus::NotOpened:
            return "not_opened";
        case engine::FileStatus::NotWritten:
            return "not_written";
    }
    return "";
}

// Failed and any unlisted value both end as "failed".
const char* object_outcome(engine::ObjectStatus status) {
    switch (status) {
        case engine::ObjectStatus::Created:
            return "created";
        case engine::ObjectStatus::Fallback:
            return "fallback";
        case engine::ObjectStatus::Failed:
            break;
    }
    return "failed";
}

// Queries and relationships share this shape: name, outcome and reason, one element each, in the
// engine's order.
Json objects(const std::vector<engine::ObjectOutcome>& list) {
    Json array = Json::array();
    for (const auto& o : list)
        array.push_back(
            {{"name", o.name}, {"outcome", object_outcome(o.status)}, {"reason", o.reason}});
    return array;
}

// None and any unlisted value fall through to "none".
const char* code_page_origin(engine::CodePageOrigin origin) {
    switch (origin) {
        case engine::CodePageOrigin::Header:
            return "header";
        case engine::CodePageOrigin::SortOrder:
            return "sort_order";
        case engine::CodePageOrigin::Default:
            return "default";
        case engine::CodePageOrigin::Option:
            return "option";
        case engine::CodePageOrigin::None:
            break;
    }
    return "none";
}

void write(std::ostream& out, const Json& document) {
    out << document.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace

// Counts over the outcomes the engine produced; sources without one are not_reached. With 5
// sources and 3 outcomes, not_reached is 2; more outcomes than sources gives 0 instead of wrapping
// around.
RepairTally tally_repair(std::size_t sources, const engine::RepairOutcome& outcome) {
    RepairTally t;
    t.not_reached = sources > outcome.files.size() ? sources - outcome.files.size() : 0;
    for (const engine::FileOutcome& f : outcome.files) {
        // Analysed and Stopped files are counted in no file tally, though their tables still add
        // to the row totals.
        switch (f.status) {
            case engine::FileStatus::Repaired:
                ++t.repaired;
                break;
            case engine::FileStatus::NotOpened:
                ++t.not_opened;
                break;
            case engine::FileStatus::NotWritten:
                ++t.not_written;
                break;
            case engine::FileStatus::Declined:
                ++t.declined;
                break;
            default:
                break;
        }
        for (const engine::TableOutcome& table : f.tables) {
            t.rows_written += table.rows_written;
            t.rows_refused += table.rows_refused;
            t.deleted_written += table.deleted_written;
            // A negative column count marks a table that was refused.
            if (table.columns < 0) ++t.tables_refused;
        }
        for (const engine::ObjectOutcome& q : f.queries)
            if (q.status == engine::ObjectStatus::Failed) ++t.queries_refused;
        for (const engine::ObjectOutcome& r : f.relationships)
            if (r.status == engine::ObjectStatus::Failed) ++t.relationships_refused;
    }
    return t;
}

void write_repair_json(std::ostream& out, const std::vector<std::string>& sources,
                       const engine::RepairOutcome& outcome) {
    Json files = Json::array();
    // Outcomes are matched by index, not position, so a source the run never reached still gets an
    // entry; when two outcomes share an index, the later one is used.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const engine::FileOutcome* entry = nullptr;
        for (const auto& f : outcome.files)
            if (f.index == i) entry = &f;
        Json file;
        // The engine's shown path takes the place of the request's text when there is an outcome.
        file["source"] = entry ? entry->shown_path : sources[i];
        file["destination"] = entry ? entry->destination.string() : std::string();
        // A source without an outcome reports "not_reached", no destination or reason, code page
        // 0, origin "none", and empty lists.
        file["outcome"] = entry ? file_outcome(entry->status) : "not_reached";
        file["reason"] = entry ? entry->reason : std::string();
        file["code_page"] = entry ? entry->code_page : 0;
        file["code_page_origin"] =
            code_page_origin(entry ? entry->code_page_origin : engine::CodePageOrigin::None);
        Json tables = Json::array();
        if (entry) {
            // Unlike the analyse report, repair tables also carry what was written and refused,
            // and the deleted records stored.
            for (const auto& t : entry->tables)
                tables.push_back({{"name", t.name},
                                  {"columns", t.columns},
                                  {"rows_read", t.rows_read},
                                  {"rows_written", t.rows_written},
                                  {"rows_refused", t.rows_refused},
                                  {"source_sort_order", t.source_sort_order},
                                  {"layout_inferred", t.layout_inferred},
                                  {"definition_found_at", t.definition_found_at},
                                  {"deleted_rows", t.deleted_rows},
                                  {"deleted_refused", t.deleted_refused},
                                  {"deleted_written", t.deleted_written},
                                  {"deleted_not_stored", t.deleted_not_stored},
                                  {"deleted_table", t.deleted_table},
                                  {"partial_long_values", t.partial_long_values}});
        }
        file["tables"] = std::move(tables);
        file["queries"] = entry ? objects(entry->queries) : Json::array();
        file["relationships"] = entry ? objects(entry->relationships) : Json::array();
        files.push_back(std::move(file));
    }
    // Passing the request's source count lets the summary count the sources never reached.
    const RepairTally t = tally_repair(sources.size(), outcome);
    Json document;
    document["format_version"] = kFormatVersion;
    document["files"] = std::move(files);
    document["run_folder"] = outcome.run_folder.string();
    document["stopped"] = outcome.stopped;
    // The tally's deleted_written is reported under the longer name "deleted_rows_written".
    document["summary"] = {{"repaired", t.repaired},
                           {"not_opened", t.not_opened},
                           {"not_written", t.not_written},
                           {"declined", t.declined},
                           {"not_reached", t.not_reached},
                           {"rows_written", t.rows_written},
                           {"rows_refused", t.rows_refused},
                           {"deleted_rows_written", t.deleted_written},
                           {"tables_refused", t.tables_refused},
                           {"queries_refused", t.queries_refused},
                           {"relationships_refused", t.relationships_refused}};
    write(out, document);
}

// Code page 0 or below gives no line at all. Code page 1252 from Header gives "Jet 3 text read in
// code page 1252 (named by the file's header)"; with None the line ends at the number.
std::string code_page_line(const engine::FileOutcome& file) {
    if (file.code_page <= 0) return {};
    std::string line = "Jet 3 text read in code page " + std::to_string(file.code_page);
    switch (file.code_page_origin) {
        case engine::CodePageOrigin::Header:
            return line + " (named by the file's header)";
        case engine::CodePageOrigin::SortOrder:
            return line + " (from the locale of the file's sort order)";
        case engine::CodePageOrigin::Default:
            return line + " (the file names none)";
        case engine::CodePageOrigin::Option:
            return line + " (as --jet3-code-page asks)";
        case engine::CodePageOrigin::None:
            break;
    }
    return line;
}

// Only the files given appear, with no destination, no not_reached entries and no summary;
// `stopped` is passed in rather than taken from an outcome.
void write_analyse_json(std::ostream& out, const std::vector<engine::FileOutcome>& files,
                        bool stopped) {
    Json list = Json::array();
    for (const auto& f : files) {
        Json tables = Json::array();
        for (const auto& t : f.tables)
            tables.push_back({{"name", t.name},
                              {"columns", t.columns},
                              {"rows_read", t.rows_read},
                              {"source_sort_order", t.source_sort_order},
                              {"layout_inferred", t.layout_inferred},
                              {"definition_found_at", t.definition_found_at},
                              {"deleted_rows", t.deleted_rows},
                              {"deleted_refused", t.deleted_refused},
                              {"partial_long_values", t.partial_long_values}});
        list.push_back({{"source", f.shown_path},
                        {"outcome", file_outcome(f.status)},
                        {"reason", f.reason},
                        {"code_page", f.code_page},
                        {"code_page_origin", code_page_origin(f.code_page_origin)},
                        {"tables", std::move(tables)}});
    }
    Json document;
    document["format_version"] = kFormatVersion;
    document["files"] = std::move(list);
    document["stopped"] = stopped;
    write(out, document);
}

}  // namespace tessaly::cli
