// Saving end to end on the real engine and our writer, into temporary folders:
// Save All and Save Current Database from the preview, the overwrite prompt's
// answers on destinations that appear during the run, two sources with one
// file name, a source that does not open, a destination folder that cannot be
// written (as an unprivileged user), paths longer than 260 characters, Stop and
// the close box during a save, the completion dialog's texts and View Log, and
// whole desktop sessions whose activity log equals the engine's golden logs.
// Every destination written passes our verifier and opens in mdbtools.
#include <unistd.h>
#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fixture_db.h"
#include "paced_engine.h"
#include "support/golden_sources.h"
#include "support/io_fault_script.h"
#include "support/jet_verifier.h"
#include "support/log_compare.h"
#include "support/oracles.h"
#include "ui/app_texts.h"
#include "ui/completion_dialog.h"
#include "ui/file_list_model.h"
#include "ui/file_save_dialog.h"
#include "ui/file_save_run.h"
#include "ui/main_window.h"
#include "ui/overwrite_prompt.h"
#include "ui/preview_window.h"
#include "ui/transparent_static.h"
#include "ui_fakes.h"
#include "ui_test_support.h"

using namespace tessaly;
using namespace tessaly::ui;
using namespace tessaly::ui::test;
namespace fs = std::filesystem;

namespace {

// Runs the save path end to end on the real engine. Each test builds sources in temporary folders
// and points the PacedHarness's fake folder chooser and prompter at them. It arms `when` callbacks
// that answer the overwrite prompt and the completion dialog as they appear, then calls
// run_file_save or clicks a window's button and checks the outcome, folder contents, activity log
// and each written database. Most tests rely on the fixed clock, so destinations land under a
// predictable Repair_14-03-07 folder. init gives each test a fresh output folder, fresh fakes and
// a new engine logging into that folder; kNobody is the account the root-only branch drops to.
constexpr uid_t kNobody = 65534;

// Uses the view's explicit length, so a view with no terminating NUL converts correctly; used to
// compare the engine's message constants with what the fake prompter recorded.
QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The engine's clock, frozen: its hour, minute and second (14, 3, 7) are what run_folder spells as
// "Repair_14-03-07". Because it never advances, two saves in one test fall in the same second,
// which is how the second run folder gets its "_2" suffix.
std::tm clock_14_03_07() {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 13;
    t.tm_hour = 14;
    t.tm_min = 3;
    t.tm_sec = 7;
    return t;
}

// Every entry of `folder`, hidden ones included, sorted.
QStringList entries(const fs::path& folder) {
    // The error_code overload makes a missing or unreadable folder yield an empty list instead of
    // throwing; sorting makes comparisons independent of directory order.
    QStringList out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        out.append(QString::fromStdString(e.path().filename().string()));
    out.sort();
    return out;
}

std::string read_all(const fs::path& file) {
    // Binary mode keeps the engine's "\r\n" line ends intact; a file that cannot be opened reads
    // as an empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The File Saving dialog of the run, shown or hidden.
CFileSave* file_save_dialog() {
    // The dialog can be hidden but still alive at completion time, which is why the completion
    // callback can still read its labels and list.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<CFileSave*>(w)) return d;
    return nullptr;
}

// What the completion dialog showed, and what the File Saving dialog under it
// showed last.
struct Completion {
    // Stays false when the completion callback never ran, so tests can tell "no dialog" from
    // "dialog with empty texts".
    bool seen = false;
    QString text;
    QString not_saved;
    QString destination;
    QStringList lines;
    // Left at -1 when no File Saving dialog was found under the completion dialog.
    int overall = -1;
};

}  // namespace

// QtTest runs each private slot in declaration order, calling init before and cleanup after every
// one, so each test starts with a new output folder and engine.
class SaveEndToEndTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void save_all_from_the_preview();
    void save_current_database_from_the_preview();
    void overwrite_answers_on_destinations_that_appear();
    void no_to_all_keeps_the_rest();
    void a_replaced_destination_survives_a_failed_repair();
    void two_sources_with_one_file_name();
    void a_source_that_does_not_open();
    void stop_answered_no_then_yes();
    void close_box_during_a_save_stops_cleanly();
    void quitting_during_a_save_finishes_the_destination_first();
    void paths_longer_than_260_characters();
    void destination_folder_cannot_be_written();
    void desktop_sessions_log_the_golden_texts();

  private:
    // Fixture databases live in a folder written once for the whole test case and shared read-only
    // by every test.
    QString fixture(const QString& name) const { return fixtures_.filePath(name); }
    // A new engine (with these faults) and the services around it.
    void use_engine(IoFaults* faults);
    // Answers the next completion dialog with OK (View Log checked or not) and
    // records what it and the File Saving dialog showed.
    void answer_completion(Completion& seen, bool view_log = false);
    // Blocks until the run ends, so any `when` callback that must answer a dialog has to be armed
    // before calling it; `current` only matters when `all` is false.
    engine::RepairOutcome save(const QStringList& files, bool all, const QString& folder,
                               int current = 0);
    // The destination verifies without a finding and mdbtools lists `tables`.
    void check_database(const fs::path& file, const std::vector<std::string>& tables);
    // The run folder the fixed clock gives for `folder`; a second run in the same second gets a
    // suffixed sibling instead.
    fs::path run_folder(const QString& folder) const {
        return fs::path(folder.toStdString()) / "Repair_14-03-07";
    }

    QTemporaryDir fixtures_;
    // Held by pointer so init can make a fresh temporary folder per test and cleanup can delete
    // it, log included.
    std::unique_ptr<QTemporaryDir> out_;
    // One harness reused by every test; init and cleanup reset its fakes and engine around each
    // test.
    PacedHarness h_;
};

void SaveEndToEndTest::initTestCase() {
    // Done once per test case rather than in init, since no test writes into the fixtures folder.
    write_wizard_fixtures(fixtures_.path());
}

void SaveEndToEndTest::init() {
    // Created before the engine, because use_engine puts the activity log inside this folder.
    out_ = std::make_unique<QTemporaryDir>();
    // Fresh fakes so recorded messages, queued answers, opened URLs and the end count never carry
    // over from the previous test.
    h_.prompter = FakePrompter{};
    h_.desktop = FakeDesktop{};
    h_.ends = 0;
    use_engine(nullptr);
}

void SaveEndToEndTest::use_engine(IoFaults* faults) {
    engine::EngineOptions options;
    // Tests that read h_.engine->log_file() therefore read a file inside the current output
    // folder.
    options.log_file = out_->filePath("Activity Log.txt").toStdString();
    // Null means the engine runs with no injected I/O failure; a test passing a script calls this
    // again to replace init's engine.
    options.io_faults = faults;
    h_.use_engine(options, clock_14_03_07);
}

void SaveEndToEndTest::cleanup() {
    // The harness and its engine go first, before the temporary folder that holds the engine's log
    // is removed.
    h_.reset();
    out_.reset();
}

void SaveEndToEndTest::answer_completion(Completion& seen, bool view_log) {
    // Everything is read before OK is clicked, because OK dismisses the dialog; the File Saving
    // dialog is read here because it is still present under the completion dialog at that moment.
    when(
        this, [] { return visible_window<CViewLog>() != nullptr; },
        [&seen, view_log] {
            CViewLog* view = visible_window<CViewLog>();
            seen.seen = true;
            seen.text = view->outcome_label()->full_text();
            seen.not_saved = view->failed_list()->toPlainText();
            if (CFileSave* d = file_save_dialog()) {
                seen.destination = d->destination_label()->full_text();
                for (int i = 0; i < d->progress_list()->count(); ++i)
                    seen.lines.append(d->progress_list()->item(i)->text());
                seen.overall = d->overall_bar()->value();
            }
            // Set just before OK, so the View Log choice decides whether the fake desktop is asked
            // to open the log.
            view->view_log_box()->setChecked(view_log);
            view->ok_button()->click();
        });
}

engine::RepairOutcome SaveEndToEndTest::save(const QStringList& files, bool all,
                                             const QString& folder, int current) {
    // Passing a null parent means no window owns the dialogs of this run.
    SaveRequest request;
    request.sources = files;
    request.all_files = all;
    request.current_index = current;
    request.folder = folder;
    return run_file_save(nullptr, *h_.services, request);
}

void SaveEndToEndTest::check_database(const fs::path& file,
                                      const std::vector<std::string>& tables) {
    const tessaly::test::VerifyReport report = tessaly::test::verify_jet4(file);
    // The verifier's full report goes into the failure message, so a finding shows which page or
    // rule broke.
    QVERIFY2(report.clean(), (file.string() + ":\n" + report.to_string()).c_str());
    const auto listed = tessaly::test::mdbtools_tables(file);
    // The verifier check above has already run; without mdbtools only the table listing is left
    // unchecked, reported as a skip.
    if (!listed) QSKIP("mdbtools is not installed");
    // Both lists are sorted so the comparison ignores the order in which mdbtools lists tables.
    std::vector<std::string> sorted = *listed, expected = tables;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(sorted, expected);
}

void SaveEndToEndTest::save_all_from_the_preview() {
    const QStringList files{fixture("shop.mdb"), fixture("one.mdb"), fixture("two.mdb")};
    // With the preview skipped, the only action offered is Save All; the skip notice goes through
    // the prompter, so the test waits for it before clicking.
    CPreview p(*h_.services, files, true);  // Skip preview: only Save All
    p.show();
    QTRY_COMPARE(h_.prompter.messages.size(), std::size_t{1});  // the skip notice
    // What the fake folder chooser returns when the preview asks where to save.
    h_.choosers.next_folder = out_->path();
    Completion seen;
    // Armed before the click because the click runs the whole save and the completion dialog
    // appears before it returns; View Log is checked so the desktop fake gets the log.
    answer_completion(seen, true);
    p.save_all_button()->click();
    QVERIFY(seen.seen);
    QCOMPARE(seen.text, QString(texts::saving_completed));
    QVERIFY(seen.not_saved.isEmpty());
    QCOMPARE(seen.overall, 100);
    // The progress list still holds the line for the last of the three sources when the run has
    // ended.
    QVERIFY(seen.lines.contains("Selected File For Repairing: " + files[2]));
    // Save All from the preview ends the program once, unlike Save Current below, where the end
    // count stays 0.
    QCOMPARE(h_.ends, 1);
    // View Log: the engine's log, which ends with the completion lines.
    QCOMPARE(h_.desktop.opened.size(), std::size_t{1});
    QCOMPARE(h_.desktop.opened[0].toLocalFile().toStdString(), h_.engine->log_file().string());
    const std::string log = read_all(h_.engine->log_file());
    QVERIFY(log.ends_with("\r\n\r\nRepairing Completed successfully"));

    const fs::path run = run_folder(out_->path());
    // One destination per source, each keeping its file name, and nothing else left in the run
    // folder.
    QCOMPARE(entries(run), (QStringList{"one.mdb", "shop.mdb", "two.mdb"}));
    check_database(run / "shop.mdb", {"Customers", "Products", "Orders"});
    check_database(run / "one.mdb", {"Only"});
    check_database(run / "two.mdb", {"Empty", "Few"});
    const auto orders = tessaly::test::mdbtools_export(run / "shop.mdb", "Orders");
    QVERIFY(orders);
    // All 1000 rows of the fixture's Orders table survive the save.
    QCOMPARE(orders->rows.size(), std::size_t{1000});
}

void SaveEndToEndTest::save_current_database_from_the_preview() {
    const QStringList files{fixture("shop.mdb"), fixture("one.mdb")};
    CPreview p(*h_.services, files, false);
    p.show();
    // The first database can take long to analyse, hence the 20-second limit; moving to the next
    // database makes Save Current save only one.mdb.
    QTRY_VERIFY_WITH_TIMEOUT(p.analysed(), 20000);
    p.next_database_button()->click();
    QTRY_VERIFY(p.analysed());
    h_.choosers.next_folder = out_->path();
    p.save_current_button()->click();
    // Save Current leaves the preview open and reports through the prompter's closing message
    // instead of a completion dialog.
    QVERIFY(p.isVisible());
    QCOMPARE(h_.prompter.texts(), QStringList{q(engine::kClosingMessageCompleted)});
    QCOMPARE(entries(run_folder(out_->path())), QStringList{"one.mdb"});
    check_database(run_folder(out_->path()) / "one.mdb", {"Only"});
    // A second save in the same second gets a run folder of its own: nothing
    // to overwrite, nothing asked.
    p.save_current_button()->click();
    QCOMPARE(h_.prompter.texts(), QStringList(2, q(engine::kClosingMessageCompleted)));
    // The output folder also holds the engine's log, next to both run folders.
    QCOMPARE(entries(out_->path().toStdString()),
             (QStringList{"Activity Log.txt", "Repair_14-03-07", "Repair_14-03-07_2"}));
    check_database(fs::path(out_->path().toStdString()) / "Repair_14-03-07_2" / "one.mdb",
                   {"Only"});
    QCOMPARE(h_.ends, 0);
    // Clear Log: the engine starts the log anew with one line break.
    h_.prompter.answers = {true};
    p.menu().clear_log->trigger();
    QCOMPARE(read_all(h_.engine->log_file()), std::string("\r\n"));
}

void SaveEndToEndTest::overwrite_answers_on_destinations_that_appear() {
    // Copies of one database under six names; once the first is saved, files
    // appear at the other five destinations.
    QStringList files;
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        const QString path = out_->filePath(QStringLiteral("src/%1.mdb").arg(name));
        // Repeated on each pass, which is harmless: mkpath succeeds on an existing folder.
        QDir().mkpath(out_->filePath("src"));
        QVERIFY(QFile::copy(fixture("one.mdb"), path));
        files.append(path);
    }
    const QString folder = out_->filePath("dest");
    QDir().mkpath(folder);
    const fs::path run = run_folder(folder);
    // The engine calls this after each saved file; only after the first does it plant "old" at the
    // other five destinations, so each of those appears mid-run and raises the overwrite prompt.
    h_.engine->after_saved_file = [&](const engine::FileOutcome& f) {
        if (f.index != 0) return;
        for (const char* name : {"b", "c", "d", "e", "f"})
            std::ofstream(run / (std::string(name) + ".mdb")) << "old";
    };
    // b Yes, c No, d closed without an answer, e Yes To All (f unasked).
    const std::vector<engine::OverwriteAnswer> answers{
        engine::OverwriteAnswer::Yes, engine::OverwriteAnswer::No,
        engine::OverwriteAnswer::Unanswered, engine::OverwriteAnswer::YesToAll};
    QStringList asked;
    std::size_t next = 0;
    // A std::function so the callback can hand itself to `when` again; it re-arms only while
    // answers remain, so each prompt gets the next answer in order.
    std::function<void()> answer = [&] {
        CSaveMsg* prompt = visible_window<CSaveMsg>();
        // Records the prompted file name with the File Saving dialog's file number label, so the
        // expected "b.mdb 2" ties each prompt to the source being saved.
        asked << QFileInfo(prompt->destination_label()->full_text()).fileName() + " " +
                     file_save_dialog()->file_number_label()->full_text();
        // The prompt must name the same destination the File Saving dialog shows at that moment.
        QCOMPARE(prompt->destination_label()->full_text(),
                 file_save_dialog()->destination_label()->full_text());
        const engine::OverwriteAnswer a = answers[next++];
        if (a == engine::OverwriteAnswer::Unanswered)
            QTest::keyClick(prompt, Qt::Key_Escape);
        else
            prompt->button(a)->click();
        if (next < answers.size())
            when(
                this, [] { return visible_window<CSaveMsg>() != nullptr; }, answer);
    };
    when(
        this, [] { return visible_window<CSaveMsg>() != nullptr; }, answer);
    Completion seen;
    answer_completion(seen);
    const engine::RepairOutcome outcome = save(files, true, folder);
    // Four prompts only: Yes To All on e also covers f, which is saved without being asked.
    QCOMPARE(asked, (QStringList{"b.mdb 2", "c.mdb 3", "d.mdb 4", "e.mdb 5"}));
    QCOMPARE(seen.text, QString(texts::saving_completed));
    QCOMPARE(outcome.files.size(), std::size_t{6});
    // Indices 2 and 3 are c and d: both No and a prompt closed without an answer leave the source
    // Declined.
    QCOMPARE(outcome.files[2].status, engine::FileStatus::Declined);
    QCOMPARE(outcome.files[3].status, engine::FileStatus::Declined);
    // Declined destinations keep the planted bytes; replaced ones must be whole databases.
    for (const char* kept : {"c.mdb", "d.mdb"})
        QCOMPARE(read_all(run / kept), std::string("old"));
    for (const char* replaced : {"a.mdb", "b.mdb", "e.mdb", "f.mdb"})
        check_database(run / replaced, {"Only"});
    QCOMPARE(entries(run), (QStringList{"a.mdb", "b.mdb", "c.mdb", "d.mdb", "e.mdb", "f.mdb"}));
}

void SaveEndToEndTest::no_to_all_keeps_the_rest() {
    QStringList files;
    QDir().mkpath(out_->filePath("src"));
    for (const char* name : {"a", "b", "c"}) {
        files.append(out_->filePath(QStringLiteral("src/%1.mdb").arg(name)));
        QVERIFY(QFile::copy(fixture("two.mdb"), files.last()));
    }
    const QString folder = out_->filePath("dest");
    QDir().mkpath(folder);
    const fs::path run = run_folder(folder);
    // As in the previous test, b and c appear only after a has been saved.
    h_.engine->after_saved_file = [&](const engine::FileOutcome& f) {
        if (f.index != 0) return;
        for (const char* name : {"b", "c"})
            std::ofstream(run / (std::string(name) + ".mdb")) << "old";
    };
    int prompts = 0;
    when(
        this, [] { return visible_window<CSaveMsg>() != nullptr; },
        [&] {
            ++prompts;
            visible_window<CSaveMsg>()->button(engine::OverwriteAnswer::NoToAll)->click();
        });
    Completion seen;
    answer_completion(seen);
    save(files, true, folder);
    // No To All at b also declines c, so only one prompt is shown.
    QCOMPARE(prompts, 1);
    QVERIFY(seen.seen);
    QCOMPARE(read_all(run / "b.mdb"), std::string("old"));
    QCOMPARE(read_all(run / "c.mdb"), std::string("old"));
    check_database(run / "a.mdb", {"Empty", "Few"});
}

void SaveEndToEndTest::a_replaced_destination_survives_a_failed_repair() {
    // The second destination exists and the user says Yes; writing its
    // replacement out fails (the move to its final name): the old file stays.
    tessaly::test::IoFaultScript faults;
    // Makes the second rename fail with EIO; the first rename is a's move into place, so the one
    // that fails is b's.
    faults.fail_nth(IoStep::Rename, 2, EIO);
    use_engine(&faults);
    QDir().mkpath(out_->filePath("src"));
    const QStringList files{out_->filePath("src/a.mdb"), out_->filePath("src/b.mdb")};
    for (const QString& f : files)
        QVERIFY(QFile::copy(fixture("one.mdb"), f));
    const fs::path run = run_folder(out_->path());
    h_.engine->after_saved_file = [&](const engine::FileOutcome& f) {
        // Planted after a is saved, so b's destination exists when b is reached and the Yes answer
        // below applies to it.
        if (f.index == 0) std::ofstream(run / "b.mdb") << "old";
    };
    when(
        this, [] { return visible_window<CSaveMsg>() != nullptr; },
        [] { visible_window<CSaveMsg>()->button(engine::OverwriteAnswer::Yes)->click(); });
    Completion seen;
    answer_completion(seen);
    const engine::RepairOutcome outcome = save(files, true, out_->path());
    QVERIFY(faults.fired());
    // Only b fails: its old content stays and a is a whole database.
    QCOMPARE(outcome.files[1].status, engine::FileStatus::NotWritten);
    QCOMPARE(read_all(run / "b.mdb"), std::string("old"));
    QCOMPARE(entries(run), (QStringList{"a.mdb", "b.mdb"}));  // no temporary file left
    QCOMPARE(seen.text, QString(texts::saving_completed_with_failures));
    // Each not-saved line is the destination path, ": ", then the system's text for the error,
    // checked here for EIO.
    QVERIFY2(seen.not_saved.startsWith(QString::fromStdString((run / "b.mdb").string()) + ": "),
             qPrintable(seen.not_saved));
    QVERIFY2(seen.not_saved.contains(QString::fromLocal8Bit(std::strerror(EIO))),
             qPrintable(seen.not_saved));
    check_database(run / "a.mdb", {"Only"});
}

void SaveEndToEndTest::two_sources_with_one_file_name() {
    for (const char* sub : {"x", "y"})
        QDir().mkpath(out_->filePath(QStringLiteral("src/%1").arg(sub)));
    const QStringList files{out_->filePath("src/x/shop.mdb"), out_->filePath("src/y/shop.mdb")};
    QVERIFY(QFile::copy(fixture("one.mdb"), files[0]));
    QVERIFY(QFile::copy(fixture("two.mdb"), files[1]));
    const QString folder = out_->filePath("dest");
    QDir().mkpath(folder);
    Completion seen;
    answer_completion(seen);
    const engine::RepairOutcome outcome = save(files, true, folder);
    const fs::path run = run_folder(folder);
    // The second source with the same name gets " (2)" before its extension rather than an
    // overwrite prompt.
    QCOMPARE(entries(run), (QStringList{"shop (2).mdb", "shop.mdb"}));
    // The dialog showed the engine's real destination.
    QCOMPARE(seen.destination.toStdString(), (run / "shop (2).mdb").string());
    QCOMPARE(outcome.files[1].destination, run / "shop (2).mdb");
    check_database(run / "shop.mdb", {"Only"});
    check_database(run / "shop (2).mdb", {"Empty", "Few"});
    // The prompter stays empty: the first shop.mdb, written by this run, is not treated as an
    // existing destination.
    QVERIFY(h_.prompter.messages.empty());  // nothing this run wrote was offered for overwriting
}

void SaveEndToEndTest::a_source_that_does_not_open() {
    // short.mdb does not open; one.mdb still has to be saved after it.
    const QStringList files{fixture("short.mdb"), fixture("one.mdb")};
    Completion seen;
    answer_completion(seen);
    const engine::RepairOutcome outcome = save(files, true, out_->path());
    QCOMPARE(seen.text, QString(texts::saving_completed_with_failures));
    QVERIFY2(seen.not_saved.startsWith(files[0] + ": "), qPrintable(seen.not_saved));
    // The not-saved line carries a reason after the path, not just the path and separator.
    QVERIFY(seen.not_saved.size() > files[0].size() + 2);
    QVERIFY(!seen.not_saved.contains("one.mdb"));
    QCOMPARE(outcome.files[0].status, engine::FileStatus::NotOpened);
    QCOMPARE(entries(run_folder(out_->path())), QStringList{"one.mdb"});
    check_database(run_folder(out_->path()) / "one.mdb", {"Only"});
    // The log claims no success.
    QVERIFY(!read_all(h_.engine->log_file()).ends_with("Repairing Completed successfully"));

    // The current-database mode's closing message names the file too.
    h_.prompter = FakePrompter{};
    // Current-database mode on index 0, the unopenable source; its outcome is a closing message
    // through the prompter, starting with the not-completed text and the path on the next line.
    save(files, false, out_->path(), 0);
    QCOMPARE(h_.prompter.messages.size(), std::size_t{1});
    QVERIFY(h_.prompter.messages[0].text.startsWith(QString(texts::repairing_not_completed) + "\n" +
                                                    files[0] + ": "));
}

void SaveEndToEndTest::stop_answered_no_then_yes() {
    const QStringList files{fixture("shop.mdb"), fixture("one.mdb")};
    // Runs twice on the same engine, each into its own folder, answering the stop question No and
    // then Yes.
    for (bool yes : {false, true}) {
        const QString folder = out_->filePath(yes ? "yes" : "no");
        QDir().mkpath(folder);
        h_.prompter = FakePrompter{};
        h_.prompter.answers = {yes};
        bool timer_stopped = false;
        // Records, when the question appears over the File Saving dialog, whether that dialog's
        // timer is already stopped.
        h_.prompter.on_message = [&](const FakePrompter::Message& m) {
            auto* d = qobject_cast<CFileSave*>(m.parent);
            timer_stopped = d && !d->timer_running();
        };
        // Makes the engine ask to stop at the first save progress, while the first source is being
        // written.
        h_.engine->stop_at_save_progress = true;
        Completion seen;
        answer_completion(seen);
        const engine::RepairOutcome outcome = save(files, true, folder);
        QCOMPARE(h_.prompter.texts(), QStringList{q(engine::kSaveStopQuestion)});
        QVERIFY(timer_stopped);
        const fs::path run = run_folder(folder);
        if (yes) {
            QVERIFY(outcome.stopped);
            QCOMPARE(seen.text, QString(texts::repairing_aborted));
            // The stopped file is a whole database with what was read; the
            // next file was not started; no temporary file is left.
            QCOMPARE(entries(run), QStringList{"shop.mdb"});
            check_database(run / "shop.mdb", {"Customers", "Products", "Orders"});
        } else {
            // Answering No continues the run, so both sources are saved.
            QVERIFY(!outcome.stopped);
            QCOMPARE(seen.text, QString(texts::saving_completed));
            QCOMPARE(entries(run), (QStringList{"one.mdb", "shop.mdb"}));
            check_database(run / "shop.mdb", {"Customers", "Products", "Orders"});
        }
    }
}

void SaveEndToEndTest::close_box_during_a_save_stops_cleanly() {
    const QStringList files{fixture("shop.mdb"), fixture("one.mdb")};
    // At the first rows of the save, the user closes the window (the worker
    // waits meanwhile, so the request lands mid-table).
    bool closed = true;
    // Runs on the worker; the blocking queued call performs close() on the GUI thread and holds
    // the worker until it returns.
    h_.engine->at_save_progress = [&] {
        QMetaObject::invokeMethod(
            qApp, [&] { closed = file_save_dialog()->close(); }, Qt::BlockingQueuedConnection);
    };
    // The close turns into the stop question, answered Yes.
    h_.prompter.answers = {true};
    Completion seen;
    answer_completion(seen);
    const engine::RepairOutcome outcome = save(files, true, out_->path());
    // Starts true, so this also fails if the hook never ran; false means the dialog refused to
    // close.
    QVERIFY(!closed);  // the close was a stop request
    QCOMPARE(h_.prompter.texts(), QStringList{q(engine::kSaveStopQuestion)});
    QVERIFY(outcome.stopped);
    QCOMPARE(seen.text, QString(texts::repairing_aborted));
    const fs::path run = run_folder(out_->path());
    QCOMPARE(entries(run), QStringList{"shop.mdb"});
    check_database(run / "shop.mdb", {"Customers", "Products", "Orders"});
}

void SaveEndToEndTest::quitting_during_a_save_finishes_the_destination_first() {
    const QStringList files{fixture("shop.mdb"), fixture("one.mdb")};
    // A quit signal arrives at the first rows of the save.
    h_.engine->at_save_progress = [&] {
        // Blocking, as in the close-box test, so the quit request lands while the first source is
        // still being written.
        QMetaObject::invokeMethod(
            qApp, [] { file_save_dialog()->request_quit(); }, Qt::BlockingQueuedConnection);
    };
    // Watches for a completion dialog while this function runs.
    QObject scope;
    bool completion = false;
    when(
        &scope, [] { return visible_window<CViewLog>() != nullptr; },
        [&] {
            completion = true;
            // Clicked only if a completion dialog does appear, so the run cannot hang on it and
            // the failure shows through the flag.
            visible_window<CViewLog>()->ok_button()->click();
        });
    const engine::RepairOutcome outcome = save(files, true, out_->path());
    QVERIFY(h_.prompter.messages.empty());  // no question: the program is ending
    QVERIFY(!completion);                   // and no completion dialog
    // The quit ends the program once, and the first destination is still a whole database.
    QCOMPARE(h_.ends, 1);
    QVERIFY(outcome.stopped);
    const fs::path run = run_folder(out_->path());
    QCOMPARE(entries(run), QStringList{"shop.mdb"});
    check_database(run / "shop.mdb", {"Customers", "Products", "Orders"});
}

void SaveEndToEndTest::paths_longer_than_260_characters() {
    QString folder = out_->path();
    // Three nested folder names of 100 letters each ('a', 'b', 'c') push the source path past 300
    // characters.
    for (int i = 0; i < 3; ++i)
        folder += QLatin1Char('/') + QString(100, QChar('a' + i));
    QVERIFY(QDir().mkpath(folder));
    const QString source = folder + QStringLiteral("/one.mdb");
    QVERIFY(QFile::copy(fixture("one.mdb"), source));
    QVERIFY(source.size() > 300);
    Completion seen;
    answer_completion(seen);
    // Saves into the long folder itself, so the destination is even longer than the source.
    save({source}, true, folder);
    const fs::path destination = run_folder(folder) / "one.mdb";
    QCOMPARE(seen.text, QString(texts::saving_completed));
    QCOMPARE(seen.destination.toStdString(), destination.string());
    QVERIFY(seen.lines.contains("Selected File For Repairing: " + source));
    check_database(destination, {"Only"});
    // The log carries the full long destination path, not a shortened form.
    QVERIFY(read_all(h_.engine->log_file()).find(destination.string()) != std::string::npos);
}

void SaveEndToEndTest::destination_folder_cannot_be_written() {
    // Root can write into a read-only folder, so the check below would skip; this branch reruns
    // just this test function as the unprivileged account instead.
    if (geteuid() == 0) {
        // Root writes anywhere: run this test function again as nobody.
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty()) QSKIP("setpriv is not installed");
        QTemporaryDir runtime;
        // Handed to the child as XDG_RUNTIME_DIR and HOME, so the unprivileged account has a
        // folder it owns for both.
        QVERIFY(::chown(QFile::encodeName(runtime.path()).constData(), kNobody, kNobody) == 0);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("HOME"), runtime.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(setpriv,
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                     QStringLiteral("destination_folder_cannot_be_written")});
        // The child runs this whole function again in its own process, so it gets up to two
        // minutes.
        QVERIFY(child.waitForFinished(120000));
        const QString printed = QString::fromLocal8Bit(child.readAll());
        // 126 and 127 are the conventional exit codes for a command that could not be run;
        // "Permission denied" without QtTest's "Totals" line means the test program never got to
        // run its test.
        if (child.exitCode() == 126 || child.exitCode() == 127 ||
            (printed.contains(QStringLiteral("Permission denied")) && !printed.contains("Totals")))
            QSKIP("the unprivileged user cannot run the test program here");
        QVERIFY2(child.exitCode() == 0, qPrintable(printed));
        // A zero exit code alone would also accept a skip in the child; the PASS line proves the
        // function really ran and passed.
        QVERIFY2(printed.contains(QStringLiteral("PASS   : SaveEndToEndTest::destination_folder_"
                                                 "cannot_be_written()")),
                 qPrintable(printed));
        return;
    }
    const QString locked = out_->filePath("locked");
    QVERIFY(QDir().mkpath(locked));
    // Read and search permission for all, write permission for none.
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther |
                                              QFile::ExeOther));
    // Skips when the folder is still writable, by Qt's view or by access(); the checks below need
    // a user the permissions actually stop.
    if (QFileInfo(locked).isWritable() || access(QFile::encodeName(locked).constData(), W_OK) == 0)
        QSKIP("this user can write into a read-only folder");
    // The preview refuses the folder.
    {
        // Scoped so this preview is gone before the direct save below.
        CPreview p(*h_.services, {fixture("one.mdb")}, true);
        p.show();
        QTRY_COMPARE(h_.prompter.messages.size(), std::size_t{1});
        h_.choosers.next_folder = locked;
        p.save_all_button()->click();
        // The preview's own check refuses the folder before any save starts.
        QCOMPARE(h_.prompter.texts().last(), QString(texts::saving_path_missing_all));
    }
    // Reached anyway (the folder changed after the check), the engine writes
    // nothing and the completion dialog names the file with the system's reason.
    Completion seen;
    answer_completion(seen);
    // Calling run_file_save directly skips the preview's folder check, so the engine meets the
    // locked folder itself.
    const engine::RepairOutcome outcome = save({fixture("one.mdb")}, true, locked);
    QCOMPARE(seen.text, QString(texts::saving_completed_with_failures));
    QVERIFY2(seen.not_saved.contains(QStringLiteral("Permission denied")),
             qPrintable(seen.not_saved));
    QCOMPARE(outcome.files.size(), std::size_t{1});
    QCOMPARE(outcome.files[0].status, engine::FileStatus::NotWritten);
    // Not even a run folder is created inside the locked folder.
    QVERIFY(entries(locked.toStdString()).isEmpty());
}

void SaveEndToEndTest::desktop_sessions_log_the_golden_texts() {
    struct Session {
        const char* golden;
        std::optional<int> stop_analysed, stop_saved;
    };
    // The first session runs to the end; the second gives the engine table counts at which to stop
    // during analysis and during saving.
    for (const Session& s :
         {Session{"two_file_session.txt", {}, {}}, Session{"stopped_session.txt", 6, 1}}) {
        const std::optional<std::string> golden = tessaly::test::golden_text(s.golden);
        if (!golden) QFAIL("golden log missing");
        // Each session has its own folder and harness, independent of h_, so the log holds only
        // that session.
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        tessaly::test::make_shop(root / "shop.mdb");
        tessaly::test::make_staff(root / "staff.mdb");
        fs::create_directory(root / "out");
        engine::EngineOptions options;
        options.log_file = root / "Activity Log.txt";
        PacedHarness h;
        h.use_engine(options, clock_14_03_07);
        h.engine->stop_before_analysed_table = s.stop_analysed;
        h.engine->stop_before_saved_table = s.stop_saved;
        h.prompter.answers = {true, true, true, true};  // stop questions, then Back
        h.choosers.next_folder = dir.filePath("out");

        CCorvaneDlg main(*h.services);
        main.show();
        main.add_sources({dir.filePath("shop.mdb"), dir.filePath("staff.mdb")});
        Completion seen;
        // Once the preview reports analysis done with current_file at 1, the callback moves to the
        // next database, arms the completion answer, saves all and goes back, all in one step.
        when(
            this,
            [] {
                auto* p = visible_window<CPreview>();
                return p && p->analysed() && p->current_file() == 1;
            },
            [&] {
                CPreview* p = visible_window<CPreview>();
                p->next_database_button()->click();
                answer_completion(seen);
                p->save_all_button()->click();
                p->back_button()->click();
            });
        // The Repair click drives the whole session; it has returned once the completion dialog
        // has been answered.
        main.repair_button()->click();
        QVERIFY(seen.seen);
        QCOMPARE(h.ends, 1);
        // The log names the files by full path: without the folder the session
        // ran in, it is the golden session's.
        std::string log = read_all(options.log_file);
        const std::string prefix = root.string() + "/";
        // Removes every occurrence of the session folder's path, so files appear by bare name as
        // in the golden log.
        for (std::size_t at; (at = log.find(prefix)) != std::string::npos;)
            log.erase(at, prefix.size());
        // Clock lines are masked on both sides so timestamps do not count as differences.
        const std::string difference = tessaly::test::describe_difference(
            tessaly::test::mask_clock_lines(*golden), tessaly::test::mask_clock_lines(log));
        QVERIFY2(difference.empty(), (std::string(s.golden) + ": " + difference).c_str());
        for (const char* name : {"shop.mdb", "staff.mdb"}) {
            const fs::path saved = root / "out" / "Repair_14-03-07" / name;
            // Checked only when present, since the stopped session may not save every file.
            if (fs::exists(saved)) QVERIFY(tessaly::test::verify_jet4(saved).clean());
        }
    }
}

// QTEST_MAIN also accepts a test function name on the command line, which is what the root branch
// relies on to rerun a single test.
QTEST_MAIN(SaveEndToEndTest)
#include "save_e2e_test.moc"
