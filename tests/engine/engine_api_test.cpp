// The engine API end to end, as a front end drives it: analyse a source, page
// through one of its tables, repair two sources (one with its catalog page
// zeroed) — twice in one process, with identical outcomes, events and log.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "jetdb/database.h"
#include "support/temp_env.h"

namespace tessaly::engine {
namespace {

namespace fs = std::filesystem;

// Passed as the options of both CREATE TABLE statements in make_source.
constexpr int kFailOnError = 128;
// Passed to Recordset::open as its type argument for both tables.
constexpr int kDefaultRecordset = -1;
// Jet 4 page size in bytes. With kCatalogPage it fixes the byte range copy_without_catalog zeroes:
// 2 × 4096 = 8192 up to 12287.
constexpr std::size_t kJet4PageSize = 4096;
constexpr std::size_t kCatalogPage = 2;

// Builds the sound source: Items gets seven rows and Notes gets one. That gives eight records in
// two tables, which TwoRoundsInOneProcessAreIdentical expects in the analysis summary.
void make_source(const fs::path& path) {
    jetdb::Database db;
    db.create(path, ";LANGID=0x0409;CP=1252;COUNTRY=0", 0);
    db.execute("CREATE TABLE [Items]([Id] LONG, [Label] TEXT(30), [Price] CURRENCY);",
               kFailOnError);
    db.execute("CREATE TABLE [Notes]([Line] TEXT(20));", kFailOnError);
    jetdb::Recordset items(db);
    items.open(kDefaultRecordset, "SELECT * FROM [Items]", 0);
    // Each pass adds one Items row with every value given as text. For i = 3 that is Id "3", Label
    // "item 3" and Price "3.5". Seven rows means the preview's first fetch of 3 must report more
    // rows to come.
    for (int i = 1; i <= 7; ++i) {
        items.add_new();
        items.set_field_value("Id", std::to_string(i));
        items.set_field_value("Label", "item " + std::to_string(i));
        items.set_field_value("Price", std::to_string(i) + ".5");
        // update stores the row opened by add_new; the field values set before it belong to that
        // row.
        items.update();
    }
    items.close();
    jetdb::Recordset notes(db);
    notes.open(kDefaultRecordset, "SELECT * FROM [Notes]", 0);
    notes.add_new();
    notes.set_field_value("Line", "first");
    notes.update();
    notes.close();
    // Both recordsets are closed before the database, so the file on disk is complete before
    // copy_without_catalog reads it.
    db.close();
}

// A copy of `from` whose catalog definition page is all zeros.
void copy_without_catalog(const fs::path& from, const fs::path& to) {
    // Reads the whole sound file as bytes so one page can be blanked in memory.
    std::string bytes = test::read_file(from);
    // The file must extend past the end of the catalog page (more than 12288 bytes) so the blanked
    // range lies inside it. On failure ASSERT returns from this function early and `to` is never
    // written.
    ASSERT_GT(bytes.size(), (kCatalogPage + 1) * kJet4PageSize);
    // Overwrites exactly one page, from byte 8192 through 12287, leaving every other page as it
    // was.
    std::fill_n(bytes.begin() + kCatalogPage * kJet4PageSize, kJet4PageSize, '\0');
    // Writes all bytes of the string, including the zeros, to the damaged copy in binary mode.
    std::ofstream(to, std::ios::binary) << bytes;
}

// Every event and question of a run, as one text per call.
class Recorder : public RunEvents, public RunQuestions {
  public:
    // Every callback appends one "kind: text" entry in call order. Comparing two rounds' lists
    // therefore checks both the order and the contents of the events.
    std::vector<std::string> calls;

    void progress_line(std::string_view text) override { add("line", text); }
    void file_count(std::size_t n) override { add("files", std::to_string(n)); }
    // Records the source path as given, not the shown path.
    void file_started(const FileOutcome& f) override { add("file", f.source.string()); }
    void table_started(std::string_view name, std::int64_t) override { add("table", name); }
    void table_finished(const TableOutcome& t) override {
        add("table done",
            t.name + " " + std::to_string(t.rows_read) + " " + std::to_string(t.rows_written));
    }
    void file_finished(const FileOutcome& f) override {
        // Status is written as its integer value, so any change in FileStatus numbering changes
        // the recorded events.
        add("file done", f.shown_path + " " + std::to_string(static_cast<int>(f.status)));
    }
    void overall_progress(int percent) override { add("overall", std::to_string(percent)); }
    // Records the question and always confirms, so any stop request the engine asks about ends the
    // run.
    bool confirm_stop(RunKind, std::string_view question) override {
        add("stop?", question);
        return true;
    }
    // Always answers No and records the destination it was asked about.
    OverwriteAnswer ask_overwrite(const fs::path& destination, bool) override {
        add("overwrite?", destination.string());
        return OverwriteAnswer::No;
    }

  private:
    // Joins the kind and the text with ": ", which is the form ConfirmedStopEndsTheRepair matches
    // against.
    void add(std::string_view what, std::string_view text) {
        calls.push_back(std::string(what) + ": " + std::string(text));
    }
};

// Renders a file outcome as one header line, one indented line per table and one "  | " line per
// summary line. Table lines use p for definition page, c columns, r rows read, w written and x
// refused, with " cut" for an incomplete table. The tests search this text, for example for "
// Items " and "| 8  records in 2 tables".
std::string describe(const FileOutcome& f) {
    std::ostringstream s;
    s << f.index << " " << f.shown_path << " status " << static_cast<int>(f.status) << " ["
      << f.reason << "] -> " << f.destination.string() << "\n";
    for (const TableOutcome& t : f.tables)
        s << "  " << t.name << " p" << t.definition_page << " c" << t.columns << " r" << t.rows_read
          << " w" << t.rows_written << " x" << t.rows_refused << (t.complete ? "" : " cut") << "\n";
    for (const std::string& line : f.summary_lines)
        s << "  | " << line << "\n";
    return s.str();
}

// Everything one session produces. Two rounds are compared field by field to show that a second
// session in the same process behaves exactly like the first.
struct Round {
    std::string analysis;
    std::vector<std::string> columns;
    // Rows of the first fetch only, at most 3.
    std::vector<std::vector<std::string>> first_rows;
    // First fetch plus all later fetches; 7 for the Items table.
    std::size_t all_rows = 0;
    std::string repair;
    std::vector<std::string> events;
    std::string log;
};

class EngineApi : public ::testing::Test {
  protected:
    test::TempEnv env;
    fs::path sound, damaged, out, log_file;

    // Runs before each test, so every test gets a fresh sound source and a damaged copy in its own
    // temporary root.
    void SetUp() override {
        sound = env.root() / "sound.mdb";
        damaged = env.root() / "damaged.mdb";
        out = env.root() / "out";
        log_file = env.root() / "activity.log";
        make_source(sound);
        copy_without_catalog(sound, damaged);
    }

    // One user session: analysis, a preview page, a repair of both sources.
    Round round() {
        // Output folder and log are removed first so both rounds start from the same empty state;
        // the equality checks between rounds rely on this.
        fs::remove_all(out);
        fs::remove(log_file);
        Round r;
        // Each round builds its own Engine, Recorder and StopToken. Any difference between rounds
        // must therefore come from state kept elsewhere in the process.
        Engine engine(EngineOptions{log_file});
        Recorder recorder;
        StopToken stop;
        // Zero-initialised time with fixed fields, so the run folder name and the log text are the
        // same every round. Hour 9, minute 4 and second 0 appear as "Repair_09-04-00" in the first
        // test.
        std::tm clock{};
        clock.tm_year = 126;
        clock.tm_mday = 13;
        clock.tm_hour = 9;
        clock.tm_min = 4;
        // The log gets its run-start entry with the fixed clock and both sources before any work,
        // so the log read at the end begins the same way each round.
        engine.log_run_start(clock, {sound, damaged});

        // The recorder serves as both event sink and question answerer; its calls from analysis
        // come first in the events list.
        r.analysis = describe(engine.analyse({sound, 0}, recorder, recorder, stop));

        const SourceListing listing = engine.list_tables(sound);
        EXPECT_TRUE(listing.opened);
        EXPECT_TRUE(listing.jet4);
        // Picks the Items entry from the listing; with several entries of that name the last one
        // wins.
        const SourceListing::Table* items = nullptr;
        for (const auto& t : listing.tables)
            if (t.name == "Items") items = &t;
        // Without Items the preview cannot run, so the round ends early with only the analysis
        // filled in, and the test fails.
        if (!items) {
            ADD_FAILURE() << "no Items table listed";
            return r;
        }
        // The cursor is opened by source, definition page and name exactly as the listing reported
        // them.
        auto cursor = engine.open_table({sound, items->definition_page, items->name});
        r.columns = cursor->columns();
        // Three of seven rows are fetched, so the cursor must report More.
        EXPECT_EQ(cursor->fetch(3, r.first_rows, recorder, stop), FetchStatus::More);
        std::vector<std::vector<std::string>> rest;
        FetchStatus status = FetchStatus::More;
        // Fetches the remaining rows in batches of 3, appending to rest. The cap of 100 batches
        // stops a cursor that never reports End from looping forever. For 7 rows, 3 come first and
        // 4 come through this loop.
        for (int batches = 0; status == FetchStatus::More && batches < 100; ++batches)
            status = cursor->fetch(3, rest, recorder, stop);
        EXPECT_EQ(status, FetchStatus::End);
        // Counts what both phases fetched; the test expects 7.
        r.all_rows = r.first_rows.size() + rest.size();

        RepairRequest request;
        request.sources = {sound, damaged};
        request.destination_folder = out;
        // The same fixed clock used for the log names the run folder.
        request.local_time = clock;
        const RepairOutcome repaired = engine.repair(request, recorder, recorder, stop);
        for (const FileOutcome& f : repaired.files)
            r.repair += describe(f);
        // Adds a closing line to the repair text: run folder, closing kind as an integer and "
        // stopped" when the run was stopped. The second round's folder must be identical too.
        r.repair += "folder " + repaired.run_folder.string() + " closing " +
                    std::to_string(static_cast<int>(repaired.closing)) +
                    (repaired.stopped ? " stopped" : "");
        // The completion entry is logged only when the outcome calls for the completion dialog, as
        // a front end would after showing it.
        if (repaired.closing == RepairClosing::CompletionDialog)
            engine.log_completion(repaired.stopped);
        r.events = recorder.calls;
        // The log is read after the completion entry, so it covers the whole session.
        r.log = test::read_file(log_file);
        return r;
    }
};

TEST_F(EngineApi, TwoRoundsInOneProcessAreIdentical) {
    const Round first = round();
    const Round second = round();

    // What the first round did.
    EXPECT_NE(first.analysis.find("| 8  records in 2 tables"), std::string::npos) << first.analysis;
    EXPECT_EQ(first.columns, (std::vector<std::string>{"Id", "Label", "Price"}));
    // Checked with ASSERT because the next line indexes row 0.
    ASSERT_EQ(first.first_rows.size(), 3u);
    // Column 1 is Label, and rows come back in insertion order.
    EXPECT_EQ(first.first_rows[0][1], "item 1");
    EXPECT_EQ(first.all_rows, 7u);
    // Both sources repaired; the one without a catalog by the raw scan.
    for (const fs::path& source : {sound, damaged}) {
        // The run folder name comes from the fixed clock in round(); each source keeps its file
        // name inside it.
        const fs::path destination = out / "Repair_09-04-00" / source.filename();
        EXPECT_TRUE(fs::is_regular_file(destination)) << destination;
        // The header line that describe writes must pair each full source path with the Repaired
        // status. This also requires shown_path to equal the source path.
        EXPECT_NE(first.repair.find(source.string() + " status " +
                                    std::to_string(static_cast<int>(FileStatus::Repaired))),
                  std::string::npos)
            << first.repair;
    }
    // Counts table lines for Items across both files; at is moved one past each hit so the same
    // occurrence is not found again.
    std::size_t items_tables = 0;
    for (std::size_t at = 0; (at = first.repair.find("  Items ", at)) != std::string::npos; ++at)
        ++items_tables;
    // Two Items lines mean the damaged copy's Items table was found despite its zeroed catalog
    // page.
    EXPECT_EQ(items_tables, 2u) << first.repair;
    EXPECT_NE(first.log.find("Repairing Completed successfully"), std::string::npos);

    // The second round repeats it exactly.
    EXPECT_EQ(second.analysis, first.analysis);
    EXPECT_EQ(second.first_rows, first.first_rows);
    EXPECT_EQ(second.all_rows, first.all_rows);
    EXPECT_EQ(second.repair, first.repair);
    EXPECT_EQ(second.events, first.events);
    EXPECT_EQ(second.log, first.log);
}

// A stop requested while a table is read is asked about once, with the save
// question, and ends the run: the file is Stopped, the rest not reached.
TEST_F(EngineApi, ConfirmedStopEndsTheRepair) {
    // A recorder that requests a stop as soon as the first table starts, after recording that
    // call, so the stop arrives while a table is being read.
    class StopAtFirstTable : public Recorder {
      public:
        StopToken* stop = nullptr;
        void table_started(std::string_view name, std::int64_t rows) override {
            Recorder::table_started(name, rows);
            // Guarded so the class also works without a token.
            if (stop) stop->request_stop();
        }
    };
    Engine engine(EngineOptions{log_file});
    StopAtFirstTable recorder;
    StopToken stop;
    recorder.stop = &stop;
    RepairRequest request;
    request.sources = {sound, damaged};
    request.destination_folder = out;
    // No local_time is set here; the test checks only the stop, not folder names.
    const RepairOutcome outcome = engine.repair(request, recorder, recorder, stop);
    EXPECT_TRUE(outcome.stopped);
    // Only the first source appears in the outcome; the second is never started.
    ASSERT_EQ(outcome.files.size(), 1u);
    EXPECT_EQ(outcome.files[0].status, FileStatus::Stopped);
    std::size_t questions = 0;
    // Counts questions with exactly the save-stop text; the engine must ask once even though the
    // stop stays requested.
    for (const std::string& call : recorder.calls)
        if (call == "stop?: " + std::string(kSaveStopQuestion)) ++questions;
    EXPECT_EQ(questions, 1u);
}

// Sources that cannot be read answer with a reason, never an exception.
TEST_F(EngineApi, UnreadableSourcesAreReportedNotThrown) {
    Engine engine(EngineOptions{log_file});
    Recorder recorder;
    StopToken stop;
    const fs::path missing = env.root() / "missing.mdb";
    // A missing source is reported through the outcome's status and reason rather than by
    // throwing.
    const FileOutcome analysed = engine.analyse({missing, 0}, recorder, recorder, stop);
    EXPECT_EQ(analysed.status, FileStatus::NotOpened);
    EXPECT_EQ(analysed.reason, "no such file");
    EXPECT_FALSE(engine.list_tables(missing).opened);

    std::vector<std::vector<std::string>> rows;
    // open_table returns a cursor even for a missing file; the failure shows up at the first
    // fetch, with the reason on the cursor.
    auto no_file = engine.open_table({missing, 3, "T"});
    EXPECT_EQ(no_file->fetch(10, rows, recorder, stop), FetchStatus::Failed);
    EXPECT_EQ(no_file->reason(), "no such file");
    // A definition page far beyond the end of the small sound file, under a name the file does not
    // have.
    auto no_table = engine.open_table({sound, 1'000'000, "Ghost"});
    EXPECT_EQ(no_table->fetch(10, rows, recorder, stop), FetchStatus::Failed);
    EXPECT_EQ(no_table->reason(), "the definition of table 'Ghost' cannot be read");
    // Neither failed fetch may add rows to the shared output vector.
    EXPECT_TRUE(rows.empty());
}

}  // namespace
}  // namespace tessaly::engine

#include "support/catalog_fixture.h"

namespace tessaly::engine {
namespace {

// A Jet 3 source whose header leaves the code page 0 and names Turkish by
// its sort order; its one table is called "Tablo" + the byte 0xFD.
std::filesystem::path turkish_jet3_source(const std::filesystem::path& folder) {
    // Builds the file image in memory; the argument false selects the Jet 3 form this function
    // describes.
    tessaly::test::JetFileBuilder b(false);
    b.set_code_page(0);
    // With code page 0 the header gives no code page, so the engine can only infer one from this
    // sort order or take it from the options.
    b.set_sort_order(0x041F);
    // Adds one user table and returns its definition page, which the catalog entry below points
    // at.
    const int page = tessaly::test::add_user_table(b, 2);
    // Two catalog entries: MSysObjects at page 2, and the user table whose name is given only as
    // raw bytes, ending in 0xFD. That last byte decodes differently under each code page.
    add_system_catalog(b,
                       {{2, "MSysObjects", 1, {}},
                        {page, "", 1, std::vector<std::uint8_t>{'T', 'a', 'b', 'l', 'o', 0xFD}}});
    const auto path = folder / "turkish.mdb";
    // Writes the builder's bytes unchanged in binary mode and returns the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.bytes().data()),
               static_cast<std::streamsize>(b.bytes().size()));
    return path;
}

TEST(EngineCodePage, AnalysisNamesTheCodePageOfJet3TextAndTheUserMayChooseAnother) {
    test::TempEnv env;
    const auto source = turkish_jet3_source(env.root());
    struct Case {
        int option;
        int code_page;
        CodePageOrigin origin;
        const char* table;
    };
    // Option 0 leaves the choice to the engine, which derives 1254 from the sort order. Option
    // 1251 is used as given. The same byte 0xFD decodes to a different UTF-8 sequence under each
    // code page, which is why the expected table names differ.
    const Case cases[] = {{0, 1254, CodePageOrigin::SortOrder, "Tablo\xC4\xB1"},
                          {1251, 1251, CodePageOrigin::Option, "Tablo\xD1\x8D"}};
    for (const Case& c : cases) {
        // A fresh Engine per case, so the first case's code page cannot carry over into the
        // second.
        EngineOptions options{env.root() / "log.txt"};
        options.jet3_code_page = c.option;
        Engine engine(options);
        // Plain RunEvents and RunQuestions objects serve as event sink and question answerer;
        // nothing is recorded.
        RunEvents events;
        RunQuestions questions;
        StopToken stop;
        const FileOutcome outcome = engine.analyse({source, 0}, events, questions, stop);
        EXPECT_EQ(outcome.code_page, c.code_page);
        EXPECT_EQ(outcome.code_page_origin, c.origin);
        ASSERT_EQ(outcome.tables.size(), 1u);
        EXPECT_EQ(outcome.tables[0].name, c.table);
        // Its text column sorts the Turkish way; the destination will sort by General.
        EXPECT_EQ(outcome.tables[0].source_sort_order, 0x041F);
    }
}

}  // namespace
}  // namespace tessaly::engine
