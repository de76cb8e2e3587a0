// The main window: collecting files, its questions and notices, its keys, and
// handing the list to the preview.
#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "ui/app_texts.h"
#include "ui/file_list_model.h"
#include "ui/main_window.h"
#include "ui/preview_window.h"
#include "ui_fakes.h"
#include "ui_test_support.h"

using namespace tessaly::ui;
using namespace tessaly::ui::test;

// Each slot gets a fresh temporary folder, harness and main window from init, and cleanup tears
// them down again.
class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void limit_of_850_files_data();
    void limit_of_850_files();
    void skips_missing_empty_and_duplicate_files();
    void clear_selected_renumbers();
    void clear_all_asks_first();
    void skip_preview_box_and_menu_agree();
    void escape_asks_and_enter_does_nothing();
    void close_box_and_exit_ask();
    void repair_without_files();
    void repair_hands_the_list_to_the_preview();
    void clear_log_goes_to_the_engine();
    void handed_over_files_are_added();

  private:
    // Creates `n` empty files named f0.mdb, f1.mdb, ... and returns their paths.
    QStringList make_files(int n, const QString& stem = QStringLiteral("f"));

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Harness> h_;
    std::unique_ptr<CCorvaneDlg> main_;
};

// Each file holds the single byte "x" and is overwritten if the same stem and number come again;
// the paths come back in creation order.
QStringList MainWindowTest::make_files(int n, const QString& stem) {
    QStringList out;
    for (int i = 0; i < n; ++i) {
        const QString path = dir_->filePath(stem + QString::number(i) + QStringLiteral(".mdb"));
        std::ofstream(path.toStdString()) << "x";
        out.append(path);
    }
    return out;
}

void MainWindowTest::init() {
    // A new temporary folder per test, so files from one slot never reach the next.
    dir_ = std::make_unique<QTemporaryDir>();
    h_ =
        std::make_unique<Harness>(dir_->filePath(QStringLiteral("Activity Log.txt")).toStdString());
    main_ = std::make_unique<CCorvaneDlg>(h_->services);
    // The window is shown and waited on until exposed, so key clicks and focus changes in the
    // slots reach it.
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
}

void MainWindowTest::cleanup() {
    // The reverse of the creation order: the window goes before the harness whose services it was
    // built with, and the harness before the folder holding its log.
    main_.reset();
    h_.reset();
    dir_.reset();
}

// The limit counts the chosen files, duplicates included: 800 + 50 gives 850 and passes, 800 + 51
// does not. With 10 duplicates, 41 new files would leave only 841 listed, yet the choice is still
// refused.
void MainWindowTest::limit_of_850_files_data() {
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("duplicates");  // of the chosen, already listed
    QTest::addColumn<bool>("accepted");
    QTest::newRow("800 + 50") << 800 << 50 << 0 << true;
    QTest::newRow("800 + 51") << 800 << 51 << 0 << false;
    QTest::newRow("800 + 51 with duplicates") << 800 << 51 << 10 << false;
    // Refused even when nothing is listed yet, so the check does not depend on a non-empty list.
    QTest::newRow("0 + 851") << 0 << 851 << 0 << false;
}

void MainWindowTest::limit_of_850_files() {
    QFETCH(int, listed);
    QFETCH(int, chosen);
    QFETCH(int, duplicates);
    QFETCH(bool, accepted);
    const QStringList first = make_files(listed, QStringLiteral("a"));
    h_->choosers.next_files = first;
    main_->browse_button()->click();
    QCOMPARE(main_->files().count(), listed);
    // The second choice holds chosen - duplicates new "b" files, then the first `duplicates` "a"
    // files again.
    QStringList second = make_files(chosen - duplicates, QStringLiteral("b"));
    second += first.mid(0, duplicates);
    h_->choosers.next_files = second;
    main_->browse_button()->click();
    // Accepted, e.g. 800 + 50 gives 850 files; refused, the list keeps its first 800 and one
    // notice appears.
    QCOMPARE(main_->files().count(), accepted ? listed + chosen - duplicates : listed);
    QCOMPARE(h_->prompter.texts(), accepted ? QStringList{} : QStringList{texts::too_many_files});
    // The refusal is a notice, not a question with an answer.
    if (!accepted) QVERIFY(!h_->prompter.messages.front().question);
}

void MainWindowTest::skips_missing_empty_and_duplicate_files() {
    const QStringList files = make_files(2);
    QVERIFY(!main_->clear_all_button()->isEnabled());
    QVERIFY(!main_->clear_selected_button()->isEnabled());
    // Letter case makes a different file here: f0.mdb and F0.mdb are two files.
    const QString upper = dir_->filePath(QStringLiteral("F0.mdb"));
    std::ofstream(upper.toStdString()) << "y";
    // In order: a real file, an empty path, a file that does not exist, the first file again, a
    // name that differs only in case, and f1.mdb spelled through "/./".
    h_->choosers.next_files = QStringList{
        files[0], QString(), dir_->filePath(QStringLiteral("gone.mdb")),
        files[0], upper,     dir_->path() + QStringLiteral("/./") + QStringLiteral("f1.mdb")};
    main_->menu().select_source->trigger();
    // The empty, missing and repeated entries drop out, the "/./" spelling counts as f1.mdb, and
    // the order of choice is kept.
    QCOMPARE(main_->files().paths(), (QStringList{files[0], upper, files[1]}));
    // Skipped files raise no message.
    QVERIFY(h_->prompter.messages.empty());
    QVERIFY(main_->clear_all_button()->isEnabled());
    QVERIFY(main_->clear_selected_button()->isEnabled());
    // The same files again (one through another spelling): nothing added.
    h_->choosers.next_files = QStringList{files[1], dir_->path() + QStringLiteral("//f0.mdb")};
    main_->browse_button()->click();
    // files[1] and f0.mdb spelled with "//" are both recognised as listed, so the count stays 3.
    QCOMPARE(main_->files().count(), 3);
    // A cancelled dialog adds nothing.
    h_->choosers.next_files.reset();
    main_->browse_button()->click();
    QCOMPARE(main_->files().count(), 3);
    // Column 0 numbers from 1, so row 2 shows "3".
    QCOMPARE(main_->files().data(main_->files().index(2, 0), Qt::DisplayRole).toString(),
             QStringLiteral("3"));
}

void MainWindowTest::clear_selected_renumbers() {
    const QStringList files = make_files(5);
    h_->choosers.next_files = files;
    main_->browse_button()->click();
    // Nothing is selected yet, so this click gives only the notice asking for a selection.
    main_->clear_selected_button()->click();
    QCOMPARE(h_->prompter.texts(), QStringList{texts::select_file_to_remove});
    // Row 1 holds files[1]; the first question is answered No and the file stays.
    main_->file_view()->selectRow(1);
    h_->prompter.answers = {false};
    main_->clear_selected_button()->click();
    QCOMPARE(main_->files().count(), 5);
    h_->prompter.answers = {true};
    main_->clear_selected_button()->click();
    // mid(1) skips the opening notice, leaving the two questions.
    QCOMPARE(h_->prompter.texts().mid(1),
             (QStringList{texts::clear_selected_question, texts::clear_selected_question}));
    QCOMPARE(main_->files().paths(), (QStringList{files[0], files[2], files[3], files[4]}));
    // After the removal the numbers close up to 1..4.
    for (int row = 0; row < 4; ++row)
        QCOMPARE(main_->files().index(row, 0).data().toString(), QString::number(row + 1));
    // Removing the last file turns both clear buttons off.
    h_->choosers.next_files = QStringList{};
    // Clearing the model itself, not through a button, still turns the buttons off, so their state
    // follows the list.
    main_->files().clear();
    QVERIFY(!main_->clear_selected_button()->isEnabled());
}

void MainWindowTest::clear_all_asks_first() {
    // Enabled by hand so clear_all can be called on an empty list, which must not ask.
    main_->clear_all_button()->setEnabled(true);
    main_->clear_all();  // an empty list: no question
    QVERIFY(h_->prompter.messages.empty());
    h_->choosers.next_files = make_files(3);
    main_->browse_button()->click();
    // The first question is answered No and the list keeps 3; the second is answered Yes and the
    // list empties.
    h_->prompter.answers = {false, true};
    main_->clear_all_button()->click();
    QCOMPARE(main_->files().count(), 3);
    main_->clear_all_button()->click();
    QCOMPARE(main_->files().count(), 0);
    QCOMPARE(h_->prompter.texts(),
             (QStringList{texts::clear_all_question, texts::clear_all_question}));
    // An emptied list turns both clear buttons off.
    QVERIFY(!main_->clear_all_button()->isEnabled());
    QVERIFY(!main_->clear_selected_button()->isEnabled());
}

void MainWindowTest::skip_preview_box_and_menu_agree() {
    QVERIFY(!main_->skip_preview());
    // The box and the menu item follow each other in both directions.
    main_->skip_preview_box()->click();
    QVERIFY(main_->menu().skip_preview->isChecked());
    main_->menu().skip_preview->trigger();
    QVERIFY(!main_->menu().skip_preview->isChecked());
    QVERIFY(!main_->skip_preview_box()->isChecked());
    main_->menu().skip_preview->trigger();
    QVERIFY(main_->skip_preview());
    // With skip on, the main window's save actions stay off.
    QVERIFY(!main_->menu().save_current->isEnabled());
    QVERIFY(!main_->menu().save_all->isEnabled());
}

void MainWindowTest::escape_asks_and_enter_does_nothing() {
    h_->choosers.next_files = make_files(1);
    main_->browse_button()->click();
    // Return and Enter go first to the file view, then to the browse button.
    for (QWidget* focus : {static_cast<QWidget*>(main_->file_view()),
                           static_cast<QWidget*>(main_->browse_button())}) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Return);
        QTest::keyClick(focus, Qt::Key_Enter);
    }
    // None of those keys asks, closes the window or changes the list.
    QVERIFY(h_->prompter.messages.empty());
    QVERIFY(main_->isVisible());
    QCOMPARE(main_->files().count(), 1);
    h_->prompter.answers = {false};
    QTest::keyClick(main_->file_view(), Qt::Key_Escape);
    QVERIFY(main_->isVisible());
    // The harness counts the ending of the process in process_ends instead of ending it.
    QCOMPARE(h_->process_ends, 0);
    h_->prompter.answers = {true};
    // This Escape goes to the window itself, not the view; answered Yes, it ends the process once.
    QTest::keyClick(main_.get(), Qt::Key_Escape);
    QCOMPARE(h_->process_ends, 1);
    QCOMPARE(h_->prompter.texts(),
             (QStringList{texts::exit_question_escape, texts::exit_question_escape}));
    // The exit question has no parent widget.
    QCOMPARE(h_->prompter.messages[0].parent, nullptr);  // asked without an owner
}

void MainWindowTest::close_box_and_exit_ask() {
    bool repair_enabled_while_asked = true;
    // Runs while each question is shown, recording whether Repair is enabled at that moment.
    h_->prompter.on_message = [&](const FakePrompter::Message&) {
        repair_enabled_while_asked = main_->repair_button()->isEnabled();
    };
    h_->prompter.answers = {false};
    // close() returns false when the question is answered No.
    QVERIFY(!main_->close());
    QVERIFY(main_->isVisible());
    // Repair is off while the question is open and on again after it.
    QVERIFY(!repair_enabled_while_asked);
    QVERIFY(main_->repair_button()->isEnabled());
    h_->prompter.answers = {false, true};
    main_->menu().exit->trigger();
    QVERIFY(main_->isVisible());
    main_->menu().exit->trigger();
    // The second Exit, answered Yes, hides the window.
    QVERIFY(!main_->isVisible());
    QCOMPARE(h_->prompter.texts(),
             (QStringList{texts::exit_question_close, texts::exit_question_menu,
                          texts::exit_question_menu}));
    QCOMPARE(h_->process_ends, 0);  // an ordinary end, not the immediate one
    // Shown again to check that the close box, answered Yes, does close it.
    main_->show();
    h_->prompter.answers = {true};
    QVERIFY(main_->close());
    QVERIFY(!main_->isVisible());
}

void MainWindowTest::repair_without_files() {
    main_->repair_button()->click();
    QCOMPARE(h_->prompter.texts(), QStringList{texts::no_files_selected});
    QVERIFY(!h_->prompter.messages[0].question);
    // Even with no files the engine logs a run start, with an empty file list.
    QCOMPARE(h_->engine.run_starts.size(), std::size_t{1});
    QVERIFY(h_->engine.run_starts[0].empty());
    QVERIFY(main_->isVisible());
}

void MainWindowTest::repair_hands_the_list_to_the_preview() {
    const QStringList files = make_files(2);
    h_->choosers.next_files = files;
    main_->browse_button()->click();
    bool main_hidden = false;
    QStringList handed;
    // The watcher is armed before the click, because the checks after the click expect the preview
    // to have analysed, been read and gone back.
    when(
        this,
        [] {
            auto* p = visible_window<CPreview>();
            // Waits until a visible preview has finished its analysis.
            return p && p->analysed();
        },
        [&] {
            auto* preview = visible_window<CPreview>();
            main_hidden = !main_->isVisible();
            handed = preview->sources();
            // Answers Yes to the back question before Back is clicked.
            h_->prompter.answers = {true};
            preview->back_button()->click();
        });
    main_->repair_button()->click();
    QVERIFY(main_hidden);
    QCOMPARE(handed, files);
    QVERIFY(main_->isVisible());
    // Going back leaves the main window's list as it was.
    QCOMPARE(main_->files().paths(), files);  // unchanged by the preview
    QCOMPARE(h_->engine.run_starts.size(), std::size_t{1});
    QCOMPARE(h_->engine.run_starts[0].size(), std::size_t{2});
    // The run start lists the files in list order, as paths equal to the chosen ones.
    QCOMPARE(h_->engine.run_starts[0][1].string(), files[1].toStdString());
    QCOMPARE(h_->prompter.texts(), QStringList{texts::back_question});
}

void MainWindowTest::clear_log_goes_to_the_engine() {
    const std::filesystem::path log = h_->engine.log_file();
    // Gives the log some content, so its survival after No can be checked.
    std::ofstream(log) << "lines";
    h_->prompter.answers = {false};
    main_->menu().clear_log->trigger();
    // Answered No, the log is left on disk and the engine is not asked to clear it.
    QVERIFY(std::filesystem::exists(log));
    QCOMPARE(h_->engine.log_clears, 0);
    h_->prompter.answers = {true};
    main_->menu().clear_log->trigger();
    // Answered Yes, the clearing goes to the engine once.
    QCOMPARE(h_->engine.log_clears, 1);
    QCOMPARE(h_->prompter.texts(),
             (QStringList{texts::clear_log_question, texts::clear_log_question}));
    main_->menu().view_log->trigger();
    QCOMPARE(h_->desktop.opened.size(), std::size_t{1});
    // View Log opens the engine's log file through the desktop as a local-file URL.
    QCOMPARE(h_->desktop.opened[0].toLocalFile().toStdString(), log.string());
}

void MainWindowTest::handed_over_files_are_added() {
    const QStringList files = make_files(2);
    // Handovers follow the file dialog's rules: the second repeats files[0], which is not added
    // again, and the empty one adds nothing.
    main_->receive_handover(files.mid(0, 1));
    main_->receive_handover(files);
    main_->receive_handover({});
    QCOMPARE(main_->files().paths(), files);
    // Duplicates in a handover are dropped without a message.
    QVERIFY(h_->prompter.messages.empty());
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
