// The preview and its run dialogs with a scripted engine: button states, the
// summary, stop questions, keys, records in batches, and saving's folder
// checks.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <fstream>

#include "preview_texts.h"
#include "ui/analysis_dialog.h"
#include "ui/app_texts.h"
#include "ui/completion_dialog.h"
#include "ui/database_tree.h"
#include "ui/preview_buttons.h"
#include "ui/preview_window.h"
#include "ui/record_list_model.h"
#include "ui/transparent_static.h"
#include "ui_fakes.h"
#include "ui_test_support.h"

using namespace tessaly;
using namespace tessaly::ui;
using namespace tessaly::ui::test;

// Lets PreviewButtonState serve as a QTest data column and a QFETCH type.
Q_DECLARE_METATYPE(tessaly::ui::PreviewButtonState)

namespace {

// The question text comes from the engine's own constant, so the comparisons follow the engine.
const QString kStopQuestion =
    QString::fromUtf8(engine::kAnalysisStopQuestion.data(), engine::kAnalysisStopQuestion.size());

// Buttons written as a string of five letters: Back database, Next database,
// bacK, save Current, save All; '-' for a disabled one.
PreviewButtonState state_of(const char* s) {
    // Each letter other than '-' turns its button on, e.g. "-N---" gives only next_database.
    // focus_save_all keeps its default.
    PreviewButtonState b;
    b.back_database = s[0] != '-';
    b.next_database = s[1] != '-';
    b.back = s[2] != '-';
    b.save_current = s[3] != '-';
    b.save_all = s[4] != '-';
    return b;
}

PreviewButtonState without_focus(PreviewButtonState s) {
    // Comparisons against state_of ignore the focus flag, which state_of never sets; button_states
    // checks that flag on its own.
    s.focus_save_all = false;
    return s;
}

engine::FileOutcome two_tables() {
    engine::FileOutcome o;
    o.status = engine::FileStatus::Analysed;
    // The first number of each table is the key that rows are scripted under (as in s.tables[52])
    // and the definition page of its table requests.
    o.tables = {table(40, "Customers", 3, 10), table(52, "Orders", 6, 24)};
    // 10 + 24 records give the 34 in the first line.
    o.summary_lines = {"34  records in 2 tables", "",
                       "TABLES :", "Customers :   3 columns,  10  records",
                       "Orders :   6 columns,  24  records"};
    return o;
}

}  // namespace

class PreviewTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void button_states_data();
    void button_states();
    void one_file();
    void three_files_back_and_next();
    void skip_preview();
    void summary_rows();
    void unreadable_file_is_not_an_empty_database();
    void stop_answered_no_then_yes();
    void analysis_dialog_keys_are_stop_requests();
    void worker_failure_ends_the_dialog();
    void records_in_batches();
    void table_found_by_definition_page();
    void unreadable_table();
    void preview_keys_and_mouse();
    void back_empties_the_files_to_save();
    void saving_checks_the_folder();

  private:
    // Paths of `n` sources under the temporary folder (they need not exist:
    // the scripted engine reads none of them).
    QStringList sources(int n);
    std::unique_ptr<CPreview> open(const QStringList& files, bool skip = false);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Harness> h_;
};

void PreviewTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    h_ =
        std::make_unique<Harness>(dir_->filePath(QStringLiteral("Activity Log.txt")).toStdString());
    // Records come in batches of 30, which records_in_batches counts on: 30, then 60, then the
    // last 15 of 75.
    h_->services.batches = {30, 30};
}

void PreviewTest::cleanup() {
    // The harness goes before its log's folder.
    h_.reset();
    dir_.reset();
}

QStringList PreviewTest::sources(int n) {
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out.append(dir_->filePath(QStringLiteral("db%1.mdb").arg(i)));
    return out;
}

std::unique_ptr<CPreview> PreviewTest::open(const QStringList& files, bool skip) {
    // show(), not exec(), so the call returns at once and the analysis runs while the test waits
    // with QTRY.
    auto p = std::make_unique<CPreview>(h_->services, files, skip);
    p->show();
    return p;
}

void PreviewTest::button_states_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("skip");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<PreviewButtonState>("before");
    QTest::addColumn<PreviewButtonState>("after");
    // Rows read as: count, current, skip, opened, before and after analysis. After analysis bacK
    // is always on, save Current only for an opened file without skip, and save All with more than
    // one file or with skip. Skipping also turns the database moves off.
    QTest::newRow("one file") << 1 << 1 << false << true << state_of("-----") << state_of("--KC-");
    QTest::newRow("first of three")
        << 3 << 1 << false << true << state_of("-N---") << state_of("-NKCA");
    QTest::newRow("middle of three")
        << 3 << 2 << false << true << state_of("BN---") << state_of("BNKCA");
    QTest::newRow("last of three")
        << 3 << 3 << false << true << state_of("B--CA") << state_of("B-KCA");
    QTest::newRow("skip, one file")
        << 1 << 1 << true << true << state_of("-----") << state_of("--K-A");
    QTest::newRow("skip, three files")
        << 3 << 1 << true << true << state_of("-N---") << state_of("--K-A");
    // An unreadable file keeps the moves and save All but not save Current.
    QTest::newRow("unreadable middle file")
        << 3 << 2 << false << false << state_of("BN---") << state_of("BNK-A");
}

void PreviewTest::button_states() {
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(bool, skip);
    QFETCH(bool, opened);
    QFETCH(PreviewButtonState, before);
    QFETCH(PreviewButtonState, after);
    const PreviewButtonState b = buttons_before_analysis(count, current);
    QCOMPARE(without_focus(b), before);
    // Save All gets the focus only at the last of several files.
    QCOMPARE(b.focus_save_all, count > 1 && current == count);
    QCOMPARE(without_focus(buttons_after_analysis(b, count, skip, opened)), after);
}

void PreviewTest::one_file() {
    const QStringList files = sources(1);
    h_->engine.script(files[0], {two_tables()});
    auto p = open(files);
    // The analysis ends on the worker; QTRY waits until the preview reports it.
    QTRY_VERIFY(p->analysed());
    QCOMPARE(p->button_state(), state_of("--KC-"));
    QVERIFY(!p->menu().save_all->isEnabled());
    QVERIFY(p->menu().save_current->isEnabled());
    QVERIFY(!p->menu().select_source->isEnabled());
    QVERIFY(!p->menu().skip_preview->isEnabled());
    QCOMPARE(p->file_number_label()->full_text(), QStringLiteral("1"));
    QCOMPARE(p->file_count_label()->full_text(), QStringLiteral("1"));
    QCOMPARE(p->path_label()->full_text(), files[0]);
    // The tree root is the file's path, with one child per table in outcome order.
    QCOMPARE(tree_texts(*p), (QStringList{files[0], "Customers", "Orders"}));
    QVERIFY(p->tree()->isExpanded(p->tree_model().index(0, 0)));
    QVERIFY(h_->prompter.messages.empty());
}

void PreviewTest::three_files_back_and_next() {
    const QStringList files = sources(3);
    // No outcome is scripted here; the default answer is enough for the moves.
    auto p = open(files);
    QTRY_VERIFY(p->analysed());
    QCOMPARE(p->button_state(), state_of("-NKCA"));
    QVERIFY(p->menu().save_all->isEnabled());
    p->next_database_button()->click();
    QCOMPARE(p->button_state(), state_of("BNKCA"));
    p->next_database_button()->click();
    QCOMPARE(p->file_number_label()->full_text(), QStringLiteral("3"));
    QCOMPARE(p->file_count_label()->full_text(), QStringLiteral("3"));
    QCOMPARE(p->path_label()->full_text(), files[2]);
    QCOMPARE(p->button_state(), state_of("B-KCA"));
    p->back_database_button()->click();
    QCOMPARE(p->current_file(), 2);
    // The clicked button keeps the focus after the move.
    QCOMPARE(p->focusWidget(), p->back_database_button());
    // Each visit analyses again: moving back to the second file adds it a second time.
    QCOMPARE(h_->engine.analysed,
             (std::vector<std::string>{files[0].toStdString(), files[1].toStdString(),
                                       files[2].toStdString(), files[1].toStdString()}));
    // Each database replaces the tree of the one before.
    QCOMPARE(p->tree_model().rowCount(), 1);
    QCOMPARE(tree_texts(*p), QStringList{files[1]});
}

void PreviewTest::skip_preview() {
    const QStringList files = sources(1);
    auto p = open(files, true);
    // The notice appears once the preview runs.
    QTRY_COMPARE(h_->prompter.messages.size(), std::size_t{1});
    QCOMPARE(h_->prompter.texts(), QStringList{texts::skip_preview_notice});
    QVERIFY(!h_->prompter.messages[0].question);
    QTRY_COMPARE(p->button_state(), state_of("--K-A"));
    // With skip, nothing is analysed and the tree, list and path label stay empty.
    QVERIFY(h_->engine.analysed.empty());
    QCOMPARE(p->tree_model().rowCount(), 0);
    QCOMPARE(p->list_model().rowCount(), 0);
    QCOMPARE(p->file_number_label()->full_text(), QStringLiteral("1"));
    QCOMPARE(p->file_count_label()->full_text(), QStringLiteral("1"));
    QCOMPARE(p->path_label()->full_text(), QString());
    QVERIFY(!p->menu().save_current->isEnabled());
    QVERIFY(p->menu().save_all->isEnabled());
    // Save All gets the focus.
    QCOMPARE(p->focusWidget(), p->save_all_button());
}

void PreviewTest::summary_rows() {
    const QStringList files = sources(2);
    h_->engine.script(files[0], {two_tables()});
    engine::FileOutcome empty;
    empty.status = engine::FileStatus::Analysed;
    // A database with no tables: the count line and the heading only.
    empty.summary_lines = {"0  records in 0 tables", "", "TABLES :"};
    h_->engine.script(files[1], {empty});
    auto p = open(files);
    QTRY_VERIFY(p->analysed());
    // As the analysis leaves it: the engine's lines.
    QCOMPARE(list_rows(*p), (QStringList{"34  records in 2 tables", "",
                                         "TABLES :", "Customers :   3 columns,  10  records",
                                         "Orders :   6 columns,  24  records"}));
    QCOMPARE(p->list_model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Summery"));
    // The database item selected again (after a table): the preview's own form.
    p->tree()->setCurrentIndex(table_item(*p, 0));
    p->tree()->setCurrentIndex(p->tree_model().index(0, 0));
    // The preview's own form drops the space before each colon.
    QCOMPARE(list_rows(*p), (QStringList{"34  records in 2 tables", "",
                                         "TABLES:", "Customers:   3 columns,  10  records",
                                         "Orders:   6 columns,  24  records"}));
    // Moving on, then selecting the database item, shows the second file's summary in the same
    // form.
    p->next_database_button()->click();
    p->tree()->setCurrentIndex(p->tree_model().index(0, 0));
    QCOMPARE(list_rows(*p), (QStringList{"0  records in 0 tables", "", "TABLES:"}));
}

void PreviewTest::unreadable_file_is_not_an_empty_database() {
    const QStringList files = sources(3);
    engine::FileOutcome gone;
    gone.status = engine::FileStatus::NotOpened;
    gone.reason = "no such file";
    h_->engine.script(files[0], {gone});
    auto p = open(files);
    QTRY_VERIFY(p->analysed());
    // A NotOpened file shows one row, the text followed by the engine's reason, not an empty
    // summary.
    const QStringList expected{texts::file_not_read + QStringLiteral("no such file")};
    QCOMPARE(list_rows(*p), expected);
    QCOMPARE(tree_texts(*p), QStringList{files[0]});
    // Unlike an opened file, save Current stays off while save All stays on.
    QCOMPARE(p->button_state(), state_of("-NK-A"));
    QVERIFY(!p->menu().save_current->isEnabled());
    p->tree()->setCurrentIndex(p->tree_model().index(0, 0));
    // Selecting the database item again shows the same row.
    QCOMPARE(list_rows(*p), expected);
}

void PreviewTest::stop_answered_no_then_yes() {
    const QStringList files = sources(1);
    ScriptedSource s{two_tables()};
    // hold keeps the scripted analysis running until a stop or a release.
    s.hold = true;
    h_->engine.script(files[0], s);
    std::vector<bool> bar_moving_when_asked;
    std::vector<bool> asked_from_dialog;
    h_->prompter.on_message = [&](const FakePrompter::Message& m) {
        // A question asked from the progress dialog has the dialog as its parent.
        auto* dialog = qobject_cast<CProgressBar*>(m.parent);
        asked_from_dialog.push_back(dialog != nullptr);
        bar_moving_when_asked.push_back(dialog && dialog->bar_moving());
    };
    // The first stop question is answered No, the second Yes.
    h_->prompter.answers = {false, true};
    when(
        this, [] { return visible_window<CProgressBar>() != nullptr; },
        [&] {
            auto* dialog = visible_window<CProgressBar>();
            dialog->stop_button()->click();
            when(
                this, [this] { return h_->engine.stop_questions == 1; },
                [&, dialog] {
                    // After No the bar moves again before Escape asks a second time.
                    QTRY_VERIFY(dialog->bar_moving());  // resumed after No
                    QTest::keyClick(dialog, Qt::Key_Escape);
                });
        });
    auto p = open(files);
    // Up to 10000 ms, since the run waits on two questions.
    QTRY_VERIFY_WITH_TIMEOUT(p->analysed(), 10000);
    QCOMPARE(h_->prompter.texts(), (QStringList{kStopQuestion, kStopQuestion}));
    QCOMPARE(asked_from_dialog, (std::vector<bool>{true, true}));
    // The bar stands still while either question is open.
    QCOMPARE(bar_moving_when_asked, (std::vector<bool>{false, false}));
    QCOMPARE(p->outcome().status, engine::FileStatus::Stopped);
    QCOMPARE(list_rows(*p).first(), QString(texts::analysis_stopped));
    QVERIFY(visible_window<CProgressBar>() == nullptr);
}

void PreviewTest::analysis_dialog_keys_are_stop_requests() {
    const QStringList files = sources(1);
    ScriptedSource s{two_tables()};
    s.hold = true;
    h_->engine.script(files[0], s);
    bool stayed_open = false;
    when(
        this, [] { return visible_window<CProgressBar>() != nullptr; },
        [&] {
            auto* dialog = visible_window<CProgressBar>();
            // Return, Enter on the Stop button, done(Accepted) and reject() each must neither end
            // the dialog nor ask.
            QTest::keyClick(dialog, Qt::Key_Return);
            QTest::keyClick(dialog->stop_button(), Qt::Key_Enter);
            dialog->done(QDialog::Accepted);
            dialog->reject();
            // Lets queued events run before the dialog's state is read.
            QTest::qWait(50);
            stayed_open = dialog->isVisible() && h_->engine.stop_questions == 0;
            // The close box asks once; answered by default with No, close() returns false.
            QVERIFY(!dialog->close());  // the close box: a stop request, answered No
            when(
                this, [this] { return h_->engine.stop_questions == 1; },
                [this] { h_->engine.release(); });
        });
    auto p = open(files);
    QTRY_VERIFY_WITH_TIMEOUT(p->analysed(), 10000);
    QVERIFY(stayed_open);
    QCOMPARE(h_->prompter.texts(), QStringList{kStopQuestion});
    // Answered No, the run ends as Analysed, not Stopped.
    QCOMPARE(p->outcome().status, engine::FileStatus::Analysed);
}

void PreviewTest::worker_failure_ends_the_dialog() {
    const QStringList files = sources(1);
    ScriptedSource s;
    // The scripted engine throws during the analysis.
    s.throws = true;
    h_->engine.script(files[0], s);
    auto p = open(files);
    QTRY_VERIFY(p->analysed());
    // A thrown failure ends the run as NotOpened, with the message as its reason.
    QCOMPARE(p->outcome().status, engine::FileStatus::NotOpened);
    QCOMPARE(list_rows(*p), QStringList{texts::file_not_read + QStringLiteral("scripted failure")});
    QVERIFY(!p->save_current_button()->isEnabled());
}

void PreviewTest::records_in_batches() {
    const QStringList files = sources(1);
    ScriptedSource s{two_tables()};
    // 75 rows for the Orders table, filed under its key 52.
    for (int i = 0; i < 75; ++i)
        s.tables[52].push_back(
            {std::to_string(i), "<b>x</b>", QStringLiteral("n%1").arg(i).toStdString()});
    h_->engine.script(files[0], s);
    auto p = open(files);
    QTRY_VERIFY(p->analysed());
    const QModelIndex orders = table_item(*p, 1);
    p->tree()->setCurrentIndex(orders);
    RecordListModel& m = p->list_model();
    QCOMPARE(m.shows(), RecordListModel::Shows::Records);
    QCOMPARE(m.columnCount(), 3);
    QCOMPARE(m.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("B"));
    QCOMPARE(m.rowCount(), 30);
    QCOMPARE(m.index(29, 2).data().toString(), QStringLiteral("n29"));
    // Markup in a value is shown as plain text.
    QCOMPARE(m.index(0, 1).data().toString(), QStringLiteral("<b>x</b>"));  // as text
    // 30 of 75 rows are loaded, so more can be fetched.
    QVERIFY(m.canFetchMore({}));
    // Scrolling to the end asks for more.
    p->list()->scrollToBottom();
    // The second batch brings 60, the third the last 15.
    QTRY_COMPARE(m.rowCount(), 60);
    p->list()->scrollToBottom();
    QTRY_COMPARE(m.rowCount(), 75);
    QVERIFY(!m.canFetchMore({}));
    // All batches come from the one table request.
    QCOMPARE(h_->engine.table_requests.size(), std::size_t{1});  // one cursor for all batches
    QCOMPARE(h_->engine.table_requests[0].source.string(), files[0].toStdString());
    QCOMPARE(h_->engine.table_requests[0].name, std::string("Orders"));
}

void PreviewTest::table_found_by_definition_page() {
    const QStringList files = sources(1);
    ScriptedSource s;
    s.outcome.status = engine::FileStatus::Analysed;
    // Two tables with the same name, told apart only by the definition page.
    s.outcome.tables = {table(5, "Same", 2, 1), table(9, "Same", 2, 1)};
    s.tables[5] = {{"first", "1"}};
    s.tables[9] = {{"second", "2"}};
    h_->engine.script(files[0], s);
    auto p = open(files);
    QTRY_VERIFY(p->analysed());
    p->tree()->setCurrentIndex(table_item(*p, 1));
    // The second item's request carries page 9, and its row is shown.
    QCOMPARE(h_->engine.table_requests.back().definition_page, std::int64_t{9});
    QCOMPARE(p->list_model().index(0, 0).data().toString(), QStringLiteral("second"));
}

void PreviewTest::unreadable_table() {
    const QStringList files = sources(1);
    h_->engine.script(files[0], {two_tables()});  // no rows scripted: every table fails
    auto p = open(files);
    QTRY_VERIFY(p->analysed());
    p->tree()->setCurrentIndex(table_item(*p, 0));
    // A table with no scripted rows fails to open; the row is the text plus the cursor's reason.
    QCOMPARE(list_rows(*p), QStringList{texts::table_not_read + QStringLiteral("no such table")});
}

void PreviewTest::preview_keys_and_mouse() {
    const QStringList files = sources(2);
    h_->engine.script(files[0], {two_tables()});
    auto p = open(files);
    QTRY_VERIFY(p->analysed());
    // Return and Enter go to the list, the tree and Back in turn; none of them closes or asks.
    for (QWidget* w : {static_cast<QWidget*>(p->list()), static_cast<QWidget*>(p->tree()),
                       static_cast<QWidget*>(p->back_button())}) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_Enter);
    }
    QVERIFY(p->isVisible());
    QVERIFY(h_->prompter.messages.empty());
    // The right button neither selects nor opens a menu.
    const QRect item = p->tree()->visualRect(table_item(*p, 0));
    // A right click on a table item.
    QTest::mouseClick(p->tree()->viewport(), Qt::RightButton, {}, item.center());
    QVERIFY(p->tree()->selectionModel()->selectedIndexes().isEmpty());
    // Escape, the close box and Exit ask before ending the process.
    h_->prompter.answers = {false, false, false, true};
    QTest::keyClick(p->list(), Qt::Key_Escape);
    QVERIFY(!p->close());
    p->menu().exit->trigger();
    QCOMPARE(h_->process_ends, 0);
    QVERIFY(p->isVisible());
    QTest::keyClick(p.get(), Qt::Key_Escape);
    QCOMPARE(h_->process_ends, 1);
    QCOMPARE(h_->prompter.texts(),
             (QStringList{texts::exit_question_escape, texts::preview_exit_question_close,
                          texts::preview_exit_question_menu, texts::exit_question_escape}));
    h_->prompter.answers = {false};
    p->menu().clear_log->trigger();
    // The preview asks its own clear-log question.
    QCOMPARE(h_->prompter.texts().last(), QString(texts::preview_clear_log_question));
}

void PreviewTest::back_empties_the_files_to_save() {
    const QStringList files = sources(2);
    auto p = open(files);
    QTRY_VERIFY(p->analysed());
    // The first back question is answered No: the preview stays with its sources.
    h_->prompter.answers = {false, true};
    p->back_button()->click();
    QVERIFY(p->isVisible());
    QCOMPARE(p->sources(), files);
    p->back_button()->click();
    // Answered Yes, the preview hides as rejected and its source list is emptied.
    QVERIFY(!p->isVisible());
    QCOMPARE(p->result(), int(QDialog::Rejected));
    QVERIFY(p->sources().isEmpty());
    QCOMPARE(h_->prompter.texts(), (QStringList{texts::back_question, texts::back_question}));
}

void PreviewTest::saving_checks_the_folder() {
    const QStringList files = sources(2);
    auto p = open(files);
    QTRY_VERIFY(p->analysed());
    QSignalSpy saves(p.get(), &CPreview::save_requested);
    // An empty folder stands for a cancelled chooser, which raises no message.
    h_->choosers.next_folder = QString();  // cancelled
    p->save_all_button()->click();
    QVERIFY(h_->prompter.messages.empty());
    h_->choosers.next_folder = dir_->filePath(QStringLiteral("missing"));
    p->save_all_button()->click();
    // A path that is a file, not a folder, fails like a missing folder, and even save Current gets
    // the save-all text.
    h_->choosers.next_folder = dir_->filePath(QStringLiteral("db1.mdb"));
    std::ofstream(dir_->filePath(QStringLiteral("db1.mdb")).toStdString()) << "x";  // not a folder
    p->save_current_button()->click();
    QCOMPARE(h_->prompter.texts(),
             (QStringList{texts::saving_path_missing_all, texts::saving_path_missing_all}));
    // A failed folder check emits no save request.
    QCOMPARE(saves.count(), 0);
    // A usable folder: the probe leaves an existing "Access.txt" alone.
    const QString probe = dir_->filePath(QStringLiteral("Access.txt"));
    // The probe file already exists with content, which must survive the check.
    std::ofstream(probe.toStdString()) << "keep";
    h_->choosers.next_folder = dir_->path();
    p->save_current_button()->click();
    when(
        this, [] { return visible_window<CViewLog>() != nullptr; },
        [] { visible_window<CViewLog>()->ok_button()->click(); });
    p->menu().save_all->trigger();
    QCOMPARE(saves.count(), 2);
    QCOMPARE(h_->engine.repair_requests.size(), std::size_t{2});
    // The first argument of each request tells save Current (false) from save All (true); the
    // second is the folder.
    QCOMPARE(saves[0], (QVariantList{false, dir_->path()}));
    QCOMPARE(saves[1], (QVariantList{true, dir_->path()}));
    // The folder holds only the kept probe and the file-named entry, so the check leaves no file
    // behind.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), (QStringList{"Access.txt", "db1.mdb"}));
}

QTEST_MAIN(PreviewTest)
#include "preview_test.moc"
