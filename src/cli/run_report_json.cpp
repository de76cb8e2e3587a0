#include "cli/run_report_json.h"

#include "cli/json_writer.h"

namespace tessaly::cli {
namespace {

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
            return "destination_not_created";
    }
    return "";
}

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

void write_objects(JsonWriter& json, const char* name,
                   const std::vector<engine::ObjectOutcome>& objects) {
    json.key(name);
    json.begin_array();
    for (const auto& o : objects) {
        json.begin_object();
        json.key("name");
        json.value(o.name);
        json.key("outcome");
        json.value(object_outcome(o.status));
        json.end_object();
    }
    json.end_array();
}

}  // namespace

void write_repair_json(std::ostream& out, const std::vector<std::string>& sources,
                       const engine::RepairOutcome& outcome) {
    JsonWriter json(out);
    json.begin_object();
    json.key("files");
    json.begin_array();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const engine::FileOutcome* entry = nullptr;
        for (const auto& f : outcome.files)
            if (f.index == i) entry = &f;
        json.begin_object();
        json.key("source");
        json.value(entry ? entry->shown_path : sources[i]);
        json.key("destination");
        json.value(entry ? entry->destination.string() : std::string());
        json.key("outcome");
        json.value(entry ? file_outcome(entry->status) : "not_reached");
        const engine::FileOutcome empty;
        const engine::FileOutcome& r = entry ? *entry : empty;
        json.key("tables");
        json.begin_array();
        for (const auto& t : r.tables) {
            json.begin_object();
            json.key("name");
            json.value(t.name);
            json.key("columns");
            json.value(t.columns);
            json.key("rows_read");
            json.value(t.rows_read);
            json.key("rows_written");
            json.value(t.rows_written);
            json.key("rows_refused");
            json.value(t.rows_refused);
            json.end_object();
        }
        json.end_array();
        write_objects(json, "queries", r.queries);
        write_objects(json, "relationships", r.relationships);
        json.end_object();
    }
    json.end_array();
    json.key("stopped");
    json.value(outcome.stopped);
    json.end_object();
    out << '\n';
}

void write_analyse_json(std::ostream& out, const std::vector<engine::FileOutcome>& files,
                        bool stopped) {
    JsonWriter json(out);
    json.begin_object();
    json.key("files");
    json.begin_array();
    for (const auto& f : files) {
        json.begin_object();
        json.key("source");
        json.value(f.shown_path);
        json.key("outcome");
        json.value(file_outcome(f.status));
        json.key("tables");
        json.begin_array();
        for (const auto& t : f.tables) {
            json.begin_object();
            json.key("name");
            json.value(t.name);
            json.key("columns");
            json.value(t.columns);
            json.key("rows_read");
            json.value(t.rows_read);
            json.end_object();
        }
        json.end_array();
        json.end_object();
    }
    json.end_array();
    json.key("stopped");
    json.value(stopped);
    json.end_object();
    out << '\n';
}

}  // namespace tessaly::cli
