// The engine API: the only header the front ends (the command line and the
// desktop wizard) include. Three runs are offered:
//
//   Engine::analyse     what the preview shows of one source (tables and their
//                       non-empty rows, the summary lines), logged as the
//                       analysis summary;
//   Engine::open_table  one table's columns and rows for the preview, fetched
//                       in batches of a size the caller picks (a million-row
//                       table neither freezes nor fills memory);
//   Engine::repair      one new database per source in a run folder under the
//                       chosen destination folder, with the activity log.
//
// Every run takes the request, a RunEvents sink, a RunQuestions answerer and a
// StopToken, and returns an outcome per file. Nothing in the engine is
// process-wide: two Engine objects, or two runs of one Engine, behave the same.
//
// Threading. A run executes entirely on the thread that calls it (the front
// end's worker thread). Every RunEvents and RunQuestions callback is made on
// that same thread, synchronously, while the engine holds no lock; a callback
// may block (a desktop front end waits there for its UI thread to answer a
// question), but must not call back into the same run. StopToken::request_stop
// may be called from any thread at any time. An Engine may run one run at a
// time per thread; separate Engine objects share nothing.
//
// Texts are UTF-8. Paths are std::filesystem::path. Nothing here throws for a
// damaged or missing source: the outcome says what happened.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/io_faults.h"
#include "common/stop_code.h"
#include "common/stop_token.h"
#include "recovery/run_texts.h"

namespace tessaly::engine {

// The result every engine loop passes up after a confirmed stop.
using tessaly::STOP_CODE;

// The texts of the runs' questions and closing messages (trailing blanks
// included); RunQuestions receives the stop questions, the overwrite question
// is the front end's to show.
using recovery::kAnalysisStopQuestion;
using recovery::kClosingMessageAborted;
using recovery::kClosingMessageCompleted;
using recovery::kOverwriteQuestion;
using recovery::kSaveStopQuestion;

enum class RunKind {
    Analysis,  // analyse and open_table/fetch (the Analysis and please-wait dialogs)
    Repair,    // repair (the File Saving dialog)
};

// A stop request, set by the front end from any thread (request_stop is
// lock-free, so a signal handler may call it too). The engine checks it before
// every row; a pending request becomes one stop question
// (RunQuestions::confirm_stop) and is cleared whatever the answer.
using tessaly::StopToken;

enum class OverwriteAnswer {
    Unanswered,  // the prompt was closed without an answer: counts as No
    Yes,
    No,
    YesToAll,
    NoToAll,
};

// The questions a run asks. Called on the run's thread.
class RunQuestions {
  public:
    virtual ~RunQuestions() = default;
    // A stop was requested: ask `question` (the run's stop question, texts as
    // the engine gives them) with Yes and No. True = Yes (stop the run).
    // Without an answerer (the default) every request is a stop.
    virtual bool confirm_stop(RunKind, std::string_view /*question*/) { return true; }
    // A destination file exists already. `four_answers` is true in the
    // all-files mode (Yes, No, Yes To All, No To All), false in the
    // current-database mode (Yes or No). The default keeps the file.
    virtual OverwriteAnswer ask_overwrite(const std::filesystem::path& /*destination*/,
                                          bool /*four_answers*/) {
        return OverwriteAnswer::No;
    }
};

// What a table pass read and wrote.
struct TableOutcome {
    std::int64_t definition_page = 0;  // identifies the table within its source
    std::string name;
    std::int64_t columns = 0;       // -1 when the definition could not be read
    std::int64_t rows_read = 0;     // non-empty rows read
    std::int64_t rows_written = 0;  // records the destination stored (repair only)
    std::int64_t rows_refused = 0;  // records the destination refused (repair only)
    bool complete = false;          // read to its end (not cut by a stop)
    // Records the user deleted whose bytes still form a sound row of the
    // table, read after the live rows unless EngineOptions::deleted_records
    // is Skip (analyse and repair; never counted in rows_read, rows_written
    // or rows_refused, which are the live table's).
    std::int64_t deleted_rows = 0;     // non-empty deleted records recovered
    std::int64_t deleted_refused = 0;  // deleted entries whose bytes were no sound row
    std::int64_t deleted_written = 0;  // repair: deleted records stored
    // Repair: deleted records the destination refused (in Merge, a key that
    // a live row holds already).
    std::int64_t deleted_not_stored = 0;
    // Repair, Separate: the companion table that holds them; empty when none.
    std::string deleted_table;
    // Memo and long binary values of the rows read (live and deleted) whose
    // long-value chain breaks: only their readable part was kept.
    std::int64_t partial_long_values = 0;
    // The locale id of the sort order the source's text columns sort by when
    // it is not General (e.g. 2052, Chinese): the destination sorts them by
    // General. 0 when they sort by General, or the table has no text column.
    std::int32_t source_sort_order = 0;
    // The definition was not where the catalog names it (definition_page):
    // it was read from this page instead (0 when it was not moved) ...
    std::int64_t definition_found_at = 0;
    // ... or no definition could be read anywhere and the columns were
    // inferred from the rows (named "Field1" ..., typed from the bytes). A
    // table without a catalog row is named "Recovered_Table_" + its page.
    bool layout_inferred = false;
};

enum class ObjectStatus {
    Created,   // as read from the source
    Fallback,  // by the fallback (a query without its SQL text, a relation by its stored name)
    Failed,
};

// A saved query or relationship the repair rebuilt (or could not).
struct ObjectOutcome {
    std::string name;
    ObjectStatus status = ObjectStatus::Failed;
    std::string reason;  // the destination engine's reason when not Created
};

enum class FileStatus {
    Analysed,    // analyse: the whole file was read
    Repaired,    // repair: the destination is complete under its final name
    Stopped,     // a confirmed stop ended the run during this file
    Declined,    // repair: an existing destination was kept, nothing written
    NotOpened,   // the source could not be opened (reason says why)
    NotWritten,  // repair: the destination could not be created or completed; no
                 // file is under its name (reason ends with the system's text)
};

// Where a Jet 3 source's code page came from (Jet 3 keeps text in the code
// page of the system that made the file; Jet 4 keeps UTF-16).
enum class CodePageOrigin {
    None,       // a Jet 4 source, or one not opened
    Header,     // the code page field of the file's header
    SortOrder,  // the header leaves it 0: the code page of the sort order's locale
    Default,    // neither says: Windows-1252
    Option,     // EngineOptions::jet3_code_page
};

struct FileOutcome {
    std::size_t index = 0;         // zero-based position in the request's list
    std::filesystem::path source;  // as given
    std::string shown_path;        // the source path as shown and logged
    FileStatus status = FileStatus::NotOpened;
    std::string reason;                 // empty for Analysed/Repaired; else a short clause
    std::filesystem::path destination;  // repair: the destination path (empty when none)
    // In the order they were read; rows_written counts only records of a
    // destination that exists (0 when the file was not written).
    std::vector<TableOutcome> tables;
    std::vector<ObjectOutcome> queries;
    std::vector<ObjectOutcome> relationships;
    // Known once the source is open (file_finished): false when its page 0
    // does not name the Jet engine; such a file is read all the same.
    bool engine_name_found = true;
    // Known once the source is open: the code page a Jet 3 source's text was
    // read in and where it came from (0 and None for Jet 4 sources).
    int code_page = 0;
    CodePageOrigin code_page_origin = CodePageOrigin::None;
    // analyse: the preview's summary lines ("N  records in T tables", "",
    // "TABLES :", one line per table).
    std::vector<std::string> summary_lines;
};

// What a run tells its front end as it goes. All calls on the run's thread;
// the defaults do nothing.
class RunEvents {
  public:
    virtual ~RunEvents() = default;
    // Around a stop question: the dialog's progress refresh pauses, and after
    // a No resumes with the given period.
    virtual void progress_paused() {}
    virtual void progress_resumed(int /*period_millis*/) {}

    // repair: one line of the progress list (texts exactly as the engine
    // gives them, trailing blanks included).
    virtual void progress_line(std::string_view) {}
    // repair: the number of files of the run and the file being worked on.
    virtual void file_count(std::size_t) {}
    // repair: a file's turn begins, before its source is opened and its
    // destination named (`index` is zero-based in the request's list).
    virtual void file_opening(std::size_t /*index*/, std::string_view /*shown_path*/) {}
    // A file's work begins. For repair, `outcome.destination` is set once
    // known; `outcome.status` is not yet meaningful.
    virtual void file_started(const FileOutcome&) {}
    // A table pass begins; `expected_rows` is the row count its definition
    // stores (for a progress bar only: stale on damaged files, so the rows
    // read may pass it), -1 when unknown.
    virtual void table_started(std::string_view /*name*/, std::int64_t /*expected_rows*/) {}
    // Rows read so far in the current table; called every few hundred rows.
    virtual void table_progress(std::int64_t /*rows_read*/) {}
    virtual void table_finished(const TableOutcome&) {}
    virtual void file_finished(const FileOutcome&) {}
    // repair: the File Saving dialog's bars (percent) and timer requests.
    virtual void overall_progress(int /*percent*/) {}
    virtual void current_progress(int /*percent*/) {}
    virtual void stop_timer() {}
    virtual void restart_timer(int /*period_millis*/) {}
    // The pause that lets the user read the final state of a current-mode run.
    virtual void closing_pause(int /*millis*/) {}
};

// What analyse and repair do with the records the user deleted from a table
// whose bytes are still sound rows (the table's preview and its cursor show
// live rows only).
enum class DeletedRecords {
    Separate,  // repair: into a companion table per table, named after it with
               // " (deleted records)" appended: the same columns (AutoNumbers
               // as plain Long), no keys, no indexes
    Merge,     // repair: into the table after its live rows; a key clash costs
               // the deleted record, never the live one
    Skip,      // not read
};

// Settings of one Engine; nothing else configures it.
struct EngineOptions {
    // The activity log file; empty = the usual place (the LogPath setting,
    // else the user's data folder).
    std::filesystem::path log_file;
    // Tests only: consulted before every source read and every destination
    // write, sync and rename of this Engine's runs (common/io_faults.h); must
    // outlive the Engine. Null: the system is used unchanged.
    IoFaults* io_faults = nullptr;
    // The code page of Jet 3 sources' text, for files made on a system whose
    // code page differs from what their header says; 0 = as each file says
    // (its header's code page, else its sort order's locale).
    int jet3_code_page = 0;
    // Deleted records: counted by analyse, written by repair as this says.
    DeletedRecords deleted_records = DeletedRecords::Separate;
};

// --- analyse -----------------------------------------------------------------

struct AnalysisRequest {
    std::filesystem::path source;
    std::size_t index = 0;  // zero-based position in the user's list (for the log)
};

// --- open_table --------------------------------------------------------------

// How a TableCursor renders rows.
enum class RowTexts {
    Preview,  // as the preview's record list shows them: non-empty rows only,
              // money with the user's currency symbol in front
    Reader,   // every row the reader delivers, each value as the reader renders it
};

struct TableRequest {
    std::filesystem::path source;
    std::int64_t definition_page = 0;  // from the analysis outcome or list_tables
    std::string name;                  // as the analysis reported it
    RowTexts texts = RowTexts::Preview;
    // RowTexts::Reader only, for front ends that write the values out in a
    // typed form (CSV with chosen formats, JSON, another database):
    // date/time values formatted by this strftime(3) format (C locale names,
    // seconds rounded as the reader rounds them) instead of the reader's
    // text; empty = the reader's text.
    std::string date_format{};
    // Binary and long binary values as their stored bytes (any byte, NUL
    // included) instead of the reader's text ("(binary, N bytes)", "OLE DATA").
    bool binary_bytes = false;
};

// What a column's values are, for front ends that write typed data. In every
// kind an empty text stands for a null value (the reader renders a null and
// an empty value alike), except Boolean, which is never empty.
enum class ValueKind {
    Boolean,   // "1" or "0"
    Integer,   // byte, 16- and 32-bit integers: a decimal integer ("-12")
    Decimal,   // money and numeric: an exact decimal ("-1.5000", "-0012.34")
    Float,     // single and double: a decimal in fixed notation ("3.25")
    DateTime,  // the reader's date text, or as TableRequest::date_format asks
    Text,      // text and memo: UTF-8
    Binary,    // binary and long binary: the reader's text, or the stored bytes
    Other,     // replication ids and types the reader does not know: empty
};

// A source's tables as its catalog (or, when the catalog cannot be read, the
// raw scan) lists them, without reading their rows.
struct SourceListing {
    bool opened = false;
    std::string reason;  // why the source could not be opened
    bool jet4 = false;   // the version the reader decided
    struct Table {
        std::int64_t definition_page = 0;
        std::string name;
        std::int64_t columns = -1;  // -1 when the definition cannot be read
    };
    std::vector<Table> tables;  // user tables, in catalog order
};

enum class FetchStatus {
    More,     // rows were delivered and more may follow
    End,      // the table has no further row
    Stopped,  // a confirmed stop ended the load
    Failed,   // the source or the table could not be read (see TableCursor::reason)
};

// One table opened for the preview. Keeps its source open until destroyed;
// fetch continues where the previous fetch stopped. Used by one thread at a
// time (any one, not necessarily the one that opened it).
class TableCursor {
  public:
    virtual ~TableCursor() = default;
    // The column headings, in the table's order.
    virtual const std::vector<std::string>& columns() const = 0;
    // What each column's values are (same order and size as columns()).
    virtual const std::vector<ValueKind>& column_kinds() const = 0;
    // Appends up to `max_rows` non-empty rows (one text per column, as the
    // preview shows them) to `rows`.
    virtual FetchStatus fetch(std::size_t max_rows, std::vector<std::vector<std::string>>& rows,
                              RunQuestions& questions, StopToken& stop) = 0;
    // Why the table could not be read, when fetch answered Failed or open
    // failed.
    virtual const std::string& reason() const = 0;
};

// --- repair ------------------------------------------------------------------

enum class RepairMode {
    AllFiles,     // every source of the request (the completion dialog follows)
    CurrentFile,  // only sources[current_index] (the closing message follows)
};

struct RepairRequest {
    std::vector<std::filesystem::path> sources;
    std::filesystem::path destination_folder;  // the run folder is made inside it
    RepairMode mode = RepairMode::AllFiles;
    std::size_t current_index = 0;  // CurrentFile: which source
    // Names the run folder; the caller's local time at the start of the run.
    std::tm local_time{};
};

enum class RepairClosing {
    CompletionDialog,  // all-files mode: the completion dialog (with View Log)
    ClosingMessage,    // current-file mode: closing_message in a message box
    Nothing,           // nothing follows (every destination declined)
};

struct RepairOutcome {
    std::filesystem::path run_folder;  // empty when none was made
    std::vector<FileOutcome> files;    // one per source attempted, in order
    bool stopped = false;              // a confirmed stop ended the run
    RepairClosing closing = RepairClosing::Nothing;
    std::string closing_message;  // ClosingMessage: the text to show
};

// --- the engine --------------------------------------------------------------

class Engine {
  public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Writes the run's opening lines to the activity log (date, time and the
    // listed files), as the front end does once when the user starts.
    void log_run_start(const std::tm& local_time, const std::vector<std::filesystem::path>& files);
    // Writes the completion lines after a repair whose closing is the
    // completion dialog.
    void log_completion(bool stopped);
    // Deletes the activity log file and starts a new one holding one line
    // break (the Clear Log command).
    void clear_log();

    // Counts every table's non-empty rows; logs the analysis summary.
    FileOutcome analyse(const AnalysisRequest& request, RunEvents& events, RunQuestions& questions,
                        StopToken& stop);

    // Lists the user tables of a source (no log lines, no rows read).
    SourceListing list_tables(const std::filesystem::path& source);

    // Opens one table for the preview; never null. When the source or the
    // table cannot be read, the cursor's first fetch answers Failed.
    std::unique_ptr<TableCursor> open_table(const TableRequest& request);

    RepairOutcome repair(const RepairRequest& request, RunEvents& events, RunQuestions& questions,
                         StopToken& stop);

    const EngineOptions& options() const { return options_; }

  private:
    EngineOptions options_;
};

// The program's version, as --version and the About box show it.
std::string version_text();

// True when Jet 3 text can be read in the Windows code page `code_page`
// (what EngineOptions::jet3_code_page accepts).
bool jet3_code_page_known(int code_page);

// The activity log file an Engine with these options writes.
std::filesystem::path activity_log_path(const EngineOptions& options);

}  // namespace tessaly::engine
