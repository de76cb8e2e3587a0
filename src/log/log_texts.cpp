/*
 * Builds each activity-log text from many small pieces, each one a separate ActivityLog::append.
 * Line breaks are always CR LF, and numbers are written in decimal with no padding. The functions
 * follow a run's steps in order: start banner, source files, analysis summary, saving, per-table
 * results, and completion. Each step heading is written at the end of the previous step's
 * function. Because each piece is a separate append, pieces from two runs writing at the same time
 * can interleave between pieces, though never within one piece.
 */
#include "log/log_texts.h"

#include "log/activity_log.h"

namespace tessaly::log {
namespace {

// The file is opened in binary mode, so these bytes are written without any platform newline
// translation.
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kCrLf2 = "\r\n\r\n";
constexpr std::string_view kCrLf3 = "\r\n\r\n\r\n";

// The result of append is discarded: a failed piece is lost silently, and the following pieces are
// still tried.
void put(const ActivityLog& log, std::string_view text) {
    log.append(text);
}
// Written in decimal, with a leading '-' when negative.
void put(const ActivityLog& log, std::int64_t n) {
    log.append(std::to_string(n));
}

}  // namespace

void log_program_start(const ActivityLog& log, const std::tm& now) {
    // Four line breaks set this run apart from text left in the same file by earlier runs.
    for (int i = 0; i < 4; ++i)
        put(log, kCrLf);
    put(log, "********************************* Start Log File ********************************");
    put(log, kCrLf);
    put(log, kCrLf);
    put(log, "*************************Tessaly For Microsoft Access************************");
    put(log, kCrLf);
    put(log, kCrLf);
    put(log, "Version 1.0");
    put(log, kCrLf);
    put(log, "Date");
    put(log, "    ");
    // tm_mon counts from 0 and tm_year counts years since 1900, so both are adjusted; the
    // separator is a single backslash.
    put(log, std::to_string(now.tm_mday) + "\\" + std::to_string(now.tm_mon + 1) + "\\" +
                 std::to_string(now.tm_year + 1900));
    put(log, kCrLf);
    put(log, "Time");
    put(log, "    ");
    // Fields are not zero-padded: 9 hours, 5 minutes and 7 seconds is written as "9:5:7".
    put(log, std::to_string(now.tm_hour) + ":" + std::to_string(now.tm_min) + ":" +
                 std::to_string(now.tm_sec));
    put(log, kCrLf);
    put(log, kCrLf);
    put(log, "************************* Step 1 :- Source Files Selection ***********************");
    put(log, kCrLf);
    put(log, kCrLf);
    put(log, kCrLf3);
}

void log_source_files(const ActivityLog& log, const std::vector<std::string>& paths) {
    put(log, "Source Files :");
    put(log, kCrLf);
    put(log, "______________");
    put(log, kCrLf);
    put(log, kCrLf);
    // Each entry reads as the number, "-", three spaces, then the path; for example "1-   path".
    std::int64_t number = 1;
    for (const auto& path : paths) {
        put(log, number++);
        put(log, "-");
        put(log, "   ");
        put(log, path);
        put(log, kCrLf);
    }
    put(log, kCrLf3);
    put(log, "************************* Step 2 :- Analysis of Files ***********************");
    put(log, kCrLf2);
}

void log_analysis_summary(const ActivityLog& log, std::string_view source_path,
                          const std::vector<TableCounts>& tables) {
    // The total is summed first because the totals line is written before the per-table blocks.
    std::int64_t total_records = 0;
    for (const auto& t : tables)
        total_records += t.records;
    put(log, kCrLf2);
    put(log, "Selected File For Repairing :   ");
    put(log, source_path);
    put(log, kCrLf);
    put(log, "Total Tables :                   ");
    put(log, static_cast<std::int64_t>(tables.size()));
    put(log, kCrLf);
    put(log, "Total Records :                  ");
    put(log, total_records);
    put(log, kCrLf2);
    for (const auto& t : tables) {
        put(log, "Table Name : ");
        put(log, t.name);
        put(log, kCrLf);
        put(log, t.columns);
        put(log, " Columns, ");
        put(log, t.records);
        put(log, " Records");
        put(log, kCrLf2);
    }
    put(log, kCrLf);
}

void log_save_start(const ActivityLog& log) {
    put(log, "************************* Step 3 :- File Saving ***********************");
    put(log, kCrLf2);
}

void log_destination(const ActivityLog& log, std::string_view destination_path,
                     bool after_overwrite_confirmed) {
    // The two labels differ only in their number of trailing spaces.
    put(log,
        after_overwrite_confirmed ? "Destination File Path:  " : "Destination File Path:     ");
    put(log, destination_path);
    put(log, kCrLf2);
}

void log_repair_aborted(const ActivityLog& log) {
    put(log, kCrLf);
    put(log, kCrLf);
    put(log, "******************* Repairing aborted***********************************");
}

void log_repair_not_completed(const ActivityLog& log, std::string_view reason) {
    // The label and the reason are joined into one piece, so they go out in a single append.
    put(log, "Repairing not completed, file not written :   " + std::string(reason));
    put(log, kCrLf2);
}

void log_table_rebuilt(const ActivityLog& log, std::string_view table_name, std::int64_t columns,
                       std::int64_t rows) {
    // Each label is joined with its value into one string, so every line's text is a single
    // append.
    put(log, "Repairing Table :           " + std::string(table_name));
    put(log, kCrLf);
    put(log, "Total Fields Recovered :    " + std::to_string(columns));
    put(log, kCrLf);
    put(log, "Total Records Recovered :   " + std::to_string(rows));
    put(log, kCrLf2);
}

void log_definition_found_at(const ActivityLog& log, std::string_view table_name,
                             std::int64_t found_at) {
    put(log, "Definition of table " + std::string(table_name) + " found at page " +
                 std::to_string(found_at));
    put(log, kCrLf);
}

void log_layout_inferred(const ActivityLog& log, std::string_view table_name) {
    put(log, "Layout of table " + std::string(table_name) + " inferred from its rows");
    put(log, kCrLf);
}

void log_completion(const ActivityLog& log, bool aborted) {
    put(log, kCrLf);
    put(log, kCrLf);
    // An aborted run still gets the two line breaks, but not the success line.
    if (!aborted) put(log, "Repairing Completed successfully");
}

}  // namespace tessaly::log
