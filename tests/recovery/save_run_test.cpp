// The save run's worker: run folder and destination naming, the overwrite
// decisions of both modes, overall progress, stops and the closing flags.
#include "recovery/save_run.h"

#include <gtest/gtest.h>

#include <fstream>

#include "log/activity_log.h"
#include "recovery/recording_dispatch.h"
#include "support/jet_page_builder.h"
#include "support/recording_display.h"
#include "support/temp_env.h"

namespace tessaly::recovery::test {
namespace {

namespace fs = std::filesystem;

// Stands in for the destination files: create refuses when `refuse` is set or when the path exists
// and `replace` is false, and otherwise writes the file and records it. Tests compare `events`
// against exact sequences, so the order and the create/close pairing both matter.
class FakeDestinations : public DestinationFactory {
  public:
    // Each entry is "create NAME", "refused NAME" or "close", in call order.
    std::vector<std::string> events;
    bool refuse = false;
    bool create(RecoveryState&, const fs::path& path, bool replace, std::string& reason) override {
        // An existing file is replaced only when the run passes `replace`, so an overwrite the run
        // has not decided on cannot happen here.
        if (refuse || (fs::exists(path) && !replace)) {
            events.push_back("refused " + path.filename().string());
            reason = "refused";
            return false;
        }
        // The content "db" tells a file this run created apart from one the view planted, which
        // reads "old".
        std::ofstream(path) << "db";
        events.push_back("create " + path.filename().string());
        open_ = true;
        return true;
    }
    bool close(RecoveryState&, std::string&) override {
        // A close with no successful create since the last one records nothing, so a skipped or
        // refused file adds no "close" to `events`.
        if (open_) events.push_back("close");
        open_ = false;
        return true;
    }

  private:
    bool open_ = false;
};

// Records the file name for every question of either kind, so `asked.size()` counts the prompts.
// confirm_overwrite always gives the fixed `confirm`, and ask_overwrite hands out `answers` front
// first.
class ScriptedPrompt : public OverwritePrompt {
  public:
    std::vector<std::int32_t> answers;  // all-files mode, in order
    bool confirm = false;               // current mode
    std::vector<std::string> asked;     // file names asked about
    bool confirm_overwrite(std::string_view path) override {
        asked.push_back(fs::path(path).filename().string());
        return confirm;
    }
    std::int32_t ask_overwrite(std::string_view path) override {
        asked.push_back(fs::path(path).filename().string());
        // Once the script is used up, every further question comes back unanswered, so a case with
        // too few answers still ends.
        if (answers.empty()) return kOverwriteUnanswered;
        const std::int32_t a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

// Records the view's calls. A run folder is new to each run, so a file that
// exists at a destination is one that appeared there during the run: the view
// puts one there for every name in `planted` when the destination is shown.
class RecordingView : public SaveRunView {
  public:
    // Every overall percentage in order; three finished files give 33, 66, 100.
    std::vector<int> overall;
    // One outcome per file processed, failures included; tests read status, reason and open_error.
    std::vector<SaveFileOutcome> finished;
    std::vector<std::string> planted;
    void set_overall_progress(int percent) override { overall.push_back(percent); }
    void file_finished(const SaveFileOutcome& o) override { finished.push_back(o); }
    void show_destination(const fs::path& path) override {
        // The file is planted only if it is not already there, so a file the run has already
        // written is never turned into "old".
        for (const std::string& name : planted)
            if (path.filename() == name && !fs::exists(path)) std::ofstream(path) << "old";
    }
};

// Gives each test a temporary root, an activity log there, an output folder `out` and a clock
// fixed at 14:03:07, so the first run's folder is always run_folder().
class SaveRun : public ::testing::Test {
  protected:
    tessaly::test::TempEnv env;
    tessaly::test::RecordingDisplay display;
    // Held through a pointer so that the table-driven tests can swap in a fresh state for each
    // case; run() always uses the current one.
    std::unique_ptr<RecoveryState> state = std::make_unique<RecoveryState>();
    RecordingDispatch dispatch;
    FakeDestinations destinations;
    ScriptedPrompt prompt;
    RecordingView view;
    std::tm clock{};
    fs::path out;

    // A test that rebuilds `state` must attach the activity log and the display surfaces again
    // itself, as the case loops do.
    void SetUp() override {
        state->activity_log = log::ActivityLog(env.root() / "activity.log");
        out = env.root() / "out";
        fs::create_directories(out);
        clock.tm_hour = 14;
        clock.tm_min = 3;
        clock.tm_sec = 7;
        state->display = display.surfaces;
    }

    // `count` must be at most 3, the size of `names`. Each source is a full sample database, so it
    // opens, and both destination folders point at `out`.
    void list_sources(int count) {
        const char* names[] = {"a.mdb", "b.mdb", "c.mdb"};
        for (int i = 0; i < count; ++i) {
            const fs::path p = env.root() / names[i];
            std::ofstream f(p, std::ios::binary);
            const auto bytes = tessaly::test::sample_database(true);
            f.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
            state->source_files.push_back(p.string());
        }
        state->source_file_count = count;
        state->destination_folder_all = out.string();
        state->destination_folder_current = out.string();
    }
    // Matches the 14:03:07 clock: "Repair_" plus hour, minute and second.
    fs::path run_folder() const { return out / "Repair_14-03-07"; }
    // Creates nothing now: the run folder does not exist until the run makes it, so the view
    // plants these files when the run shows each destination.
    void pre_existing(std::initializer_list<const char*> names) {
        view.planted.assign(names.begin(), names.end());
    }
    SaveRunResult run() { return run_save(*state, {dispatch, destinations, prompt, view}, clock); }
    std::string log_text() const { return tessaly::test::read_file(env.root() / "activity.log"); }
};

// Each field is zero-padded to two digits, so 7:05:09 gives "Repair_07-05-09". destination_path
// keeps only the final name whether the source uses backslashes or forward slashes.
TEST(SaveRunNames, RunFolderAndDestinationName) {
    std::tm t{};
    t.tm_hour = 7;
    t.tm_min = 5;
    t.tm_sec = 9;
    EXPECT_EQ(run_folder_name(t), "Repair_07-05-09");
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 0;
    EXPECT_EQ(run_folder_name(t), "Repair_23-59-00");
    const fs::path folder = "/out/Repair_01-02-03";
    EXPECT_EQ(destination_path(folder, "C:\\data\\x.mdb"), folder / "x.mdb");
    EXPECT_EQ(destination_path(folder, "/home/u/y.mdb"), folder / "y.mdb");
    EXPECT_EQ(destination_path(folder, "plain.mdb"), folder / "plain.mdb");
}

TEST_F(SaveRun, AllFilesOverwriteDecisions) {
    struct Case {
        const char* what;
        bool existing;
        std::vector<std::int32_t> answers;
        std::int32_t stored_answer;
        std::vector<std::string> created;
        std::size_t prompts;
        bool completion_follows;
    };
    // The answer codes pair with the case names: 1 Yes, 2 No, 3 Yes To All, 4 No To All, 0
    // unanswered. A single "To All" answer settles all three files after one prompt.
    // save_all_requested stays set afterwards except when every file was declined one by one or
    // every question was left unanswered. The last case stores kOverwriteYes beforehand and still
    // creates nothing.
    const Case cases[] = {
        {"nothing exists", false, {}, 0, {"a.mdb", "b.mdb", "c.mdb"}, 0, true},
        {"No for every file", true, {2, 2, 2}, 0, {}, 3, false},
        {"No To All first", true, {4}, 0, {}, 1, true},
        {"Yes To All first", true, {3}, 0, {"a.mdb", "b.mdb", "c.mdb"}, 1, true},
        {"Yes, No, Yes", true, {1, 2, 1}, 0, {"a.mdb", "c.mdb"}, 3, true},
        {"closed unanswered", true, {0, 0, 0}, kOverwriteYes, {}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A leftover Repair_14-03-07 would make this case's run take a suffixed folder, so the
        // planted files would land somewhere else.
        fs::remove_all(run_folder());
        view.planted.clear();
        state = std::make_unique<RecoveryState>();
        state->activity_log = log::ActivityLog(env.root() / "activity.log");
        state->display = display.surfaces;
        list_sources(3);
        state->save_all_requested = true;
        state->overwrite_answer = c.stored_answer;
        if (c.existing) pre_existing({"a.mdb", "b.mdb", "c.mdb"});
        destinations.events.clear();
        // A fresh prompt starts `asked` empty, so the prompt count is per case.
        prompt = ScriptedPrompt{};
        prompt.answers = c.answers;

        run();
        std::vector<std::string> created;
        for (const auto& e : destinations.events)
            if (e.starts_with("create ")) created.push_back(e.substr(7));
        EXPECT_EQ(created, c.created);
        EXPECT_EQ(prompt.asked.size(), c.prompts);
        EXPECT_EQ(state->save_all_requested, c.completion_follows);
        EXPECT_FALSE(state->save_current_requested);
        EXPECT_FALSE(state->save_active);
        for (const auto& name : {"a.mdb", "b.mdb", "c.mdb"}) {
            const bool replaced =
                std::find(c.created.begin(), c.created.end(), name) != c.created.end();
            // Every planted file that was not replaced must still read "old", which shows that
            // declining leaves the file untouched.
            if (c.existing && !replaced) {
                EXPECT_EQ(tessaly::test::read_file(run_folder() / name), "old") << name;
            }
        }
    }
}

TEST_F(SaveRun, AllFilesProgressStopAndLog) {
    list_sources(3);
    state->save_all_requested = true;
    const SaveRunResult first = run();
    EXPECT_EQ(first.run_folder, run_folder());
    // The percentages 1*100/3 = 33, 2*100/3 = 66 and 3*100/3 = 100 are consistent with truncating
    // division over the file count.
    EXPECT_EQ(view.overall, (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(first.last_result, 1);
    EXPECT_EQ(display.progress.lines.at(0),
              "Selected File For Repairing: " + state->source_files[0]);
    EXPECT_EQ(display.progress.lines.at(1), "Scanning file for Table[s] ");
    // The last file's log entry ends with its destination path followed by two CRLF pairs.
    EXPECT_NE(log_text().find("Destination File Path:     " + (run_folder() / "c.mdb").string() +
                              "\r\n\r\n"),
              std::string::npos);

    // A second run in the same second gets a run folder of its own: nothing
    // of the first run is asked about or touched.
    view = RecordingView{};
    dispatch.calls.clear();
    dispatch.stop_at_call = 1;  // the second table of the first file
    const SaveRunResult second = run();
    // Its own folder is why the first run's a.mdb still reads "db" and nothing needs asking.
    EXPECT_EQ(second.run_folder, out / "Repair_14-03-07_2");
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(tessaly::test::read_file(run_folder() / "a.mdb"), "db");
    EXPECT_TRUE(state->run_aborted);
    // A stop ends the run on the current file, and no overall progress is reported for it.
    EXPECT_EQ(view.finished.size(), 1u) << "the files after a stop are not processed";
    EXPECT_EQ(view.finished.at(0).status, SaveFileStatus::Stopped);
    EXPECT_TRUE(view.overall.empty());
    EXPECT_NE(log_text().find("\r\n\r\n******************* Repairing aborted*****"),
              std::string::npos);
    // After an aborted all-files run, STOP_CODE still leads to the completion dialog.
    const SaveClosingStep closing = save_closing_step(*state, STOP_CODE);
    EXPECT_EQ(closing.action, SaveClosing::CompletionDialog);
}

// The missing b.mdb gets no create/close pair and is reported as not found, yet it still counts
// toward the overall progress.
TEST_F(SaveRun, SourceThatCannotBeOpenedGetsNoDestination) {
    list_sources(3);
    fs::remove(state->source_files[1]);
    state->save_all_requested = true;
    run();
    EXPECT_EQ(destinations.events,
              (std::vector<std::string>{"create a.mdb", "close", "create c.mdb", "close"}));
    ASSERT_EQ(view.finished.size(), 3u);
    EXPECT_EQ(view.finished[1].status, SaveFileStatus::SourceNotOpened);
    EXPECT_EQ(view.finished[1].open_error, reader::OpenError::NotFound);
    EXPECT_EQ(view.overall, (std::vector<int>{33, 66, 100})) << "the run goes on";
}

// Two sources that share a file name get "data.mdb" and then "data (2).mdb" instead of a prompt.
// Two failed sources come first, and the run still uses the plain run folder name.
TEST_F(SaveRun, SameFileNamesGetDistinctDestinationsAndNoFolderIsMadeForNothing) {
    // Two sources named alike, one missing, one that is not a database.
    const auto bytes = tessaly::test::sample_database(true);
    for (const char* folder : {"d1", "d2"}) {
        fs::create_directories(env.root() / folder);
        std::ofstream(env.root() / folder / "data.mdb", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // 8192 bytes of 'x', which the run reports as "not a Jet database".
    std::ofstream(env.root() / "noise.mdb") << std::string(8192, 'x');
    state->source_files = {
        (env.root() / "missing.mdb").string(), (env.root() / "noise.mdb").string(),
        (env.root() / "d1" / "data.mdb").string(), (env.root() / "d2" / "data.mdb").string()};
    state->source_file_count = 4;
    state->destination_folder_all = out.string();
    state->save_all_requested = true;

    const SaveRunResult r = run();
    EXPECT_EQ(r.run_folder, run_folder());
    EXPECT_EQ(destinations.events, (std::vector<std::string>{"create data.mdb", "close",
                                                             "create data (2).mdb", "close"}));
    ASSERT_EQ(view.finished.size(), 4u);
    EXPECT_EQ(view.finished[0].status, SaveFileStatus::SourceNotOpened);
    EXPECT_EQ(view.finished[1].status, SaveFileStatus::SourceNotOpened);
    EXPECT_EQ(view.finished[1].reason, "not a Jet database");
    EXPECT_TRUE(prompt.asked.empty()) << "a file this run wrote is never offered for overwriting";

    // A run whose sources all fail makes no run folder.
    fs::remove_all(out);
    state = std::make_unique<RecoveryState>();
    state->source_files = {(env.root() / "missing.mdb").string()};
    state->source_file_count = 1;
    state->destination_folder_all = out.string();
    state->save_all_requested = true;
    // With no source opened, the result carries an empty run folder and no folder exists on disk.
    EXPECT_TRUE(run().run_folder.empty());
    EXPECT_FALSE(fs::exists(run_folder()));
}

// The view hard-links the source in as the destination at the moment it is shown. Even with Yes
// scripted, the file is NotCreated and the destination factory is never called, so the identity
// check comes before create.
TEST_F(SaveRun, DestinationThatIsTheSourceIsRefused) {
    list_sources(1);
    state->save_all_requested = true;
    // The destination turns out to be the source itself (a link made while
    // the run was naming it); even told to replace it, the run refuses.
    class LinkingView : public RecordingView {
      public:
        fs::path source;
        void show_destination(const fs::path& path) override { fs::create_hard_link(source, path); }
    } linking;
    linking.source = state->source_files[0];
    prompt.answers = {kOverwriteYes};
    run_save(*state, {dispatch, destinations, prompt, linking}, clock);
    ASSERT_EQ(linking.finished.size(), 1u);
    EXPECT_EQ(linking.finished[0].status, SaveFileStatus::NotCreated);
    EXPECT_EQ(linking.finished[0].reason, "the destination is the source file itself");
    EXPECT_TRUE(destinations.events.empty());
}

TEST_F(SaveRun, DestinationThatCannotBeCreatedIsSkipped) {
    list_sources(2);
    state->save_all_requested = true;
    destinations.refuse = true;
    run();
    // A refused destination means its source is never read, and the run goes on to the second
    // file.
    EXPECT_TRUE(dispatch.calls.empty()) << "nothing is read for a destination that is not there";
    ASSERT_EQ(view.finished.size(), 2u);
    EXPECT_EQ(view.finished[0].status, SaveFileStatus::NotCreated);
}

// The all-files flag is left unset, so confirm_overwrite's single answer decides.
// preview_file_number picks the listed file: 2 (b.mdb) when two are listed, 1 otherwise, and the
// planted name follows the same choice. Cases that stop use stop_at_call 0, the first dispatch
// call. A stop with two files listed gives the aborted closing message with run_aborted false. A
// stop with one file listed gives the completion dialog with run_aborted true. A declined
// overwrite gives no closing action at all.
TEST_F(SaveRun, CurrentDatabaseModeClosingStep) {
    struct Case {
        const char* what;
        int listed;
        bool existing;
        bool confirm;
        int stop_at_call;
        SaveClosing closing;
        std::string_view message;
        bool aborted;
    };
    const Case cases[] = {
        {"one file listed", 1, false, false, -1, SaveClosing::CompletionDialog, {}, false},
        {"two files listed", 2, false, false, -1, SaveClosing::ClosingMessage,
         kClosingMessageCompleted, false},
        {"stopped, two listed", 2, false, false, 0, SaveClosing::ClosingMessage,
         kClosingMessageAborted, false},
        {"stopped, one listed", 1, false, false, 0, SaveClosing::CompletionDialog, {}, true},
        {"existing, declined", 2, true, false, -1, SaveClosing::Nothing, {}, false},
        {"existing, replaced", 2, true, true, -1, SaveClosing::ClosingMessage,
         kClosingMessageCompleted, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(run_folder());
        view.planted.clear();
        // Removing the log keeps the later find checks to this case's entries only.
        fs::remove(env.root() / "activity.log");
        state = std::make_unique<RecoveryState>();
        state->activity_log = log::ActivityLog(env.root() / "activity.log");
        display.surfaces.preview_file_number = 2 <= c.listed ? 2 : 1;
        state->display = display.surfaces;
        list_sources(c.listed);
        if (c.existing) pre_existing({c.listed == 2 ? "b.mdb" : "a.mdb"});
        prompt = ScriptedPrompt{};
        prompt.confirm = c.confirm;
        dispatch.calls.clear();
        dispatch.stop_at_call = c.stop_at_call;
        destinations.events.clear();

        const SaveRunResult r = run();
        const SaveClosingStep step = save_closing_step(*state, r.last_result);
        EXPECT_EQ(step.action, c.closing);
        EXPECT_EQ(step.message, c.message);
        EXPECT_EQ(state->run_aborted, c.aborted);
        EXPECT_FALSE(state->save_all_requested || state->save_current_requested)
            << "the closing step clears the flag it acted on";
        if (c.existing && c.confirm) {
            EXPECT_NE(
                log_text().find("Destination File Path:  " + (run_folder() / "b.mdb").string()),
                std::string::npos);
        }
        // A declined file leads to no create and no destination line in the log.
        if (c.existing && !c.confirm) {
            EXPECT_TRUE(destinations.events.empty());
            EXPECT_EQ(log_text().find("Destination File Path"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace tessaly::recovery::test
