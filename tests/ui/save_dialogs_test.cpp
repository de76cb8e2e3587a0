// The save run's dialogs with a scripted engine: the File Saving dialog's
// labels, bars, keys and stop questions, the overwrite prompt's answers, the
// completion dialog and the closing message, and the preview handing over to
// the save run and coming back.
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/app_texts.h"
#include "ui/completion_dialog.h"
#include "ui/file_save_dialog.h"
#include "ui/file_save_run.h"
#include "ui/overwrite_prompt.h"
#include "ui/preview_window.h"
#include "ui/transparent_static.h"
#include "ui_fakes.h"
#include "ui_test_support.h"

using namespace tessaly;
using namespace tessaly::ui;
using namespace tessaly::ui::test;

// Registers the engine's answer type with Qt's meta-type system so QTest::addColumn and QFETCH can
// carry it in data rows.
Q_DECLARE_METATYPE(tessaly::engine::OverwriteAnswer)

namespace {

// Builds the QString from the pointer and an explicit length, since a string_view need not end in
// a null; tests use it to compare engine text constants with what the prompter recorded.
QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// How a test closes the overwrite prompt: a button, or a way without an answer.
enum class Close { Yes, No, YesToAll, NoToAll, Escape, CloseRequest, ReturnWithoutFocus };

// Closes the prompt with one of its four answer buttons, or in one of three ways that press no
// answer button: Escape, a close request, or Return with nothing focused.
void close_prompt(CSaveMsg& prompt, Close how) {
    switch (how) {
        case Close::Yes:
            prompt.button(engine::OverwriteAnswer::Yes)->click();
            return;
        case Close::No:
            prompt.button(engine::OverwriteAnswer::No)->click();
            return;
        case Close::YesToAll:
            prompt.button(engine::OverwriteAnswer::YesToAll)->click();
            return;
        case Close::NoToAll:
            prompt.button(engine::OverwriteAnswer::NoToAll)->click();
            return;
        case Close::Escape:
            QTest::keyClick(&prompt, Qt::Key_Escape);
            return;
        case Close::CloseRequest:
            prompt.close();
            return;
        case Close::ReturnWithoutFocus:
            // Clearing focus first means Return cannot activate whichever button held focus, so
            // the key reaches the prompt itself.
            if (QWidget* focused = prompt.focusWidget()) focused->clearFocus();
            QTest::keyClick(&prompt, Qt::Key_Return);
            return;
    }
}

}  // namespace

// Placed at global scope, after the anonymous namespace closes, because the macro specializes a
// template in the global namespace.
Q_DECLARE_METATYPE(Close)

class SaveDialogsTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void overwrite_prompt_answers_data();
    void overwrite_prompt_answers();
    void save_all_asks_about_each_existing_destination();
    void current_database_asks_yes_or_no();
    void closings_name_the_files_not_saved();
    void stop_requests_data();
    void stop_requests();
    void completion_dialog_ways_out();
    void bars_follow_real_progress();
    void preview_hands_over_and_comes_back();

  private:
    QStringList sources(int n) const;
    engine::RepairOutcome save(const QStringList& files, bool all, int current = 0);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Harness> h_;
};

// Each test function gets a fresh temporary folder and a harness whose activity log path lies
// inside that folder.
void SaveDialogsTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    h_ =
        std::make_unique<Harness>(dir_->filePath(QStringLiteral("Activity Log.txt")).toStdString());
}

// The harness is destroyed before the temporary folder that its log path points into.
void SaveDialogsTest::cleanup() {
    h_.reset();
    dir_.reset();
}

QStringList SaveDialogsTest::sources(int n) const {
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out.append(dir_->filePath(QStringLiteral("db%1.mdb").arg(i)));
    return out;
}

// Runs the save with no parent widget through the harness services, writing into the temporary
// folder; `all` chooses all-files mode, otherwise `current` picks the file.
engine::RepairOutcome SaveDialogsTest::save(const QStringList& files, bool all, int current) {
    SaveRequest request;
    request.sources = files;
    request.all_files = all;
    request.current_index = current;
    request.folder = dir_->path();
    return run_file_save(nullptr, h_->services, request);
}

// Each way of closing is paired with the answer the prompt must report; every way that presses no
// answer button expects Unanswered.
void SaveDialogsTest::overwrite_prompt_answers_data() {
    QTest::addColumn<Close>("how");
    QTest::addColumn<engine::OverwriteAnswer>("answer");
    QTest::newRow("Yes") << Close::Yes << engine::OverwriteAnswer::Yes;
    QTest::newRow("No") << Close::No << engine::OverwriteAnswer::No;
    QTest::newRow("Yes To All") << Close::YesToAll << engine::OverwriteAnswer::YesToAll;
    QTest::newRow("No To All") << Close::NoToAll << engine::OverwriteAnswer::NoToAll;
    QTest::newRow("Escape") << Close::Escape << engine::OverwriteAnswer::Unanswered;
    QTest::newRow("close request") << Close::CloseRequest << engine::OverwriteAnswer::Unanswered;
    QTest::newRow("Return, no button focused")
        << Close::ReturnWithoutFocus << engine::OverwriteAnswer::Unanswered;
}

void SaveDialogsTest::overwrite_prompt_answers() {
    QFETCH(Close, how);
    QFETCH(engine::OverwriteAnswer, answer);
    // A destination path longer than 260 characters is kept whole.
    const QString destination = QStringLiteral("/tmp/") + QString(300, QLatin1Char('d')) +
                                QStringLiteral("/Repair_10-00-00/shop.mdb");
    engine::OverwriteAnswer got = engine::OverwriteAnswer::Yes;
    QString title, question;
    // Starts true so the final check fails unless the handler actually saw the prompt and found
    // neither close-box hint set.
    bool close_box = true;
    // The handler is registered before the call because the prompt is answered while
    // ask_overwrite_all is still running.
    when(
        this, [] { return visible_window<CSaveMsg>() != nullptr; },
        [&] {
            CSaveMsg* prompt = visible_window<CSaveMsg>();
            title = prompt->windowTitle();
            close_box = prompt->windowFlags().testFlag(Qt::WindowCloseButtonHint) ||
                        prompt->windowFlags().testFlag(Qt::WindowSystemMenuHint);
            // The question is taken only from a label whose text matches exactly, so it stays
            // empty if no label shows it.
            for (QLabel* l : prompt->findChildren<QLabel*>())
                if (l->text() == texts::overwrite_prompt) question = l->text();
            // The destination is over 300 characters long, so an equal full_text shows the label
            // keeps the whole path.
            QCOMPARE(prompt->destination_label()->full_text(), destination);
            close_prompt(*prompt, how);
        });
    got = ask_overwrite_all(destination, nullptr);
    QCOMPARE(got, answer);
    QCOMPARE(title, QString(texts::app_title));
    QCOMPARE(question, QString(texts::overwrite_prompt));
    QVERIFY(!close_box);
}

void SaveDialogsTest::save_all_asks_about_each_existing_destination() {
    const QStringList files = sources(5);
    // Every destination exists, so each of the five files could raise a prompt.
    for (std::size_t i = 0; i < 5; ++i)
        h_->engine.repair_script.files[i].exists = true;
    // Answers in turn: No, closed without an answer, Yes, Yes To All (the
    // fifth file is then replaced without a prompt).
    const std::vector<Close> answers{Close::No, Close::Escape, Close::Yes, Close::YesToAll};
    std::size_t asked = 0;
    QStringList shown;  // what the File Saving dialog showed while each prompt was up
    // Answers one prompt, then re-registers itself for the next; the std::function captures itself
    // by reference so it can do that. After the fourth answer (Yes To All) it stops, and the fifth
    // file must pass without any prompt.
    std::function<void()> answer_next = [&] {
        CSaveMsg* prompt = visible_window<CSaveMsg>();
        auto* dialog = qobject_cast<CFileSave*>(prompt->parentWidget());
        QVERIFY(dialog);
        // The File Saving dialog's timer must be stopped while a prompt is open over it.
        QVERIFY(!dialog->timer_running());
        // Records one entry per prompt, for example "1/5 db1.mdb -> db1.mdb = db1.mdb": file
        // number, file count, source name, destination name, and the name shown in the prompt.
        shown << dialog->file_number_label()->full_text() + "/" +
                     dialog->file_count_label()->full_text() + " " +
                     QFileInfo(dialog->source_label()->full_text()).fileName() + " -> " +
                     QFileInfo(dialog->destination_label()->full_text()).fileName() + " = " +
                     QFileInfo(prompt->destination_label()->full_text()).fileName();
        close_prompt(*prompt, answers[asked++]);
        if (asked < answers.size())
            when(
                this, [] { return visible_window<CSaveMsg>() != nullptr; }, answer_next);
    };
    when(
        this, [] { return visible_window<CSaveMsg>() != nullptr; }, answer_next);
    QString completion;
    // The completion dialog is dismissed with OK, and its view-log box is left as it is.
    when(
        this, [] { return visible_window<CViewLog>() != nullptr; },
        [&] {
            CViewLog* view = visible_window<CViewLog>();
            completion = view->outcome_label()->full_text();
            QVERIFY(!view->failed_list()->isVisible());
            view->ok_button()->click();
        });
    const engine::RepairOutcome outcome = save(files, true);
    QCOMPARE(shown,
             (QStringList{"1/5 db1.mdb -> db1.mdb = db1.mdb", "2/5 db2.mdb -> db2.mdb = db2.mdb",
                          "3/5 db3.mdb -> db3.mdb = db3.mdb", "4/5 db4.mdb -> db4.mdb = db4.mdb"}));
    // Escaping the second prompt reaches the engine as Unanswered, and the second file ends up
    // Declined.
    QCOMPARE(h_->engine.overwrite_answers,
             (std::vector<engine::OverwriteAnswer>{
                 engine::OverwriteAnswer::No, engine::OverwriteAnswer::Unanswered,
                 engine::OverwriteAnswer::Yes, engine::OverwriteAnswer::YesToAll}));
    QCOMPARE(outcome.files.size(), std::size_t{5});
    QCOMPARE(outcome.files[1].status, engine::FileStatus::Declined);
    // The fifth file is replaced on the strength of the earlier Yes To All.
    QCOMPARE(outcome.files[4].status, engine::FileStatus::Repaired);
    QCOMPARE(completion, QString(texts::saving_completed));
    QCOMPARE(h_->engine.completions, std::vector<bool>{false});
    QCOMPARE(h_->process_ends, 1);
    // With the view-log box unchecked, OK opens nothing on the desktop.
    QVERIFY(h_->desktop.opened.empty());
}

// Runs current-file mode on the second file, whose destination exists, twice: first answering No
// to the overwrite question, then Yes.
void SaveDialogsTest::current_database_asks_yes_or_no() {
    const QStringList files = sources(3);
    h_->engine.repair_script.files[1].exists = true;
    for (bool yes : {false, true}) {
        // The prompter is reset on each pass so its texts and messages cover only that run.
        h_->prompter = FakePrompter{};
        h_->prompter.answers = {yes};
        // Whether each message was owned by the File Saving dialog.
        std::vector<bool> over_dialog;
        h_->prompter.on_message = [&](const FakePrompter::Message& m) {
            over_dialog.push_back(qobject_cast<CFileSave*>(m.parent) != nullptr);
        };
        const engine::RepairOutcome outcome = save(files, false, 1);
        QCOMPARE(h_->engine.repair_requests.back().current_index, std::size_t{1});
        QCOMPARE(h_->engine.repair_requests.back().mode, engine::RepairMode::CurrentFile);
        if (yes) {
            // The closing message, over the File Saving dialog.
            QCOMPARE(h_->prompter.texts(), (QStringList{q(engine::kOverwriteQuestion),
                                                        q(engine::kClosingMessageCompleted)}));
            // The closing message is shown as plain information, not as a question.
            QVERIFY(!h_->prompter.messages[1].question);
            QCOMPARE(over_dialog, (std::vector<bool>{true, true}));
        } else {
            QCOMPARE(over_dialog, std::vector<bool>{true});
            QCOMPARE(outcome.closing, engine::RepairClosing::Nothing);
            QCOMPARE(h_->prompter.texts(), QStringList{q(engine::kOverwriteQuestion)});
        }
    }
    // Current-file mode uses neither the completion dialog nor a process end.
    QVERIFY(h_->engine.completions.empty());
    QCOMPARE(h_->process_ends, 0);
}

void SaveDialogsTest::closings_name_the_files_not_saved() {
    const QStringList files = sources(3);
    // The first file fails to open and the third fails to be written; the second succeeds.
    h_->engine.repair_script.files[0] = {engine::FileStatus::NotOpened, "not a Jet database"};
    h_->engine.repair_script.files[2] = {engine::FileStatus::NotWritten,
                                         "cannot be written: No space left on device"};
    QString completion, listed;
    when(
        this, [] { return visible_window<CViewLog>() != nullptr; },
        [&] {
            CViewLog* view = visible_window<CViewLog>();
            completion = view->outcome_label()->full_text();
            QVERIFY(view->failed_list()->isVisible());
            listed = view->failed_list()->toPlainText();
            // Checks the view-log box and then presses Return, which goes to the default OK
            // button.
            view->view_log_box()->setChecked(true);
            QTest::keyClick(view, Qt::Key_Return);  // OK is the default button
        });
    save(files, true);
    QCOMPARE(completion, QString(texts::saving_completed_with_failures));
    const QString run_folder = dir_->filePath(QStringLiteral("Repair_scripted"));
    // The opening failure is named by its source path, the write failure by its destination in the
    // run folder, one per line.
    QCOMPARE(listed, files[0] + ": not a Jet database\n" + run_folder +
                         "/db3.mdb: cannot be written: No space left on device");
    // A file not saved is no success: the log gets no success line.
    QCOMPARE(h_->engine.completions, std::vector<bool>{true});
    // The checked box opens exactly one file, the engine's log.
    QCOMPARE(h_->desktop.opened.size(), std::size_t{1});
    QCOMPARE(h_->desktop.opened[0].toLocalFile().toStdString(), h_->engine.log_file().string());
    QCOMPARE(h_->process_ends, 1);

    // The current-database mode's closing message names the file too.
    save(files, false, 0);
    QCOMPARE(h_->prompter.texts(), QStringList{QString(texts::repairing_not_completed) + "\n" +
                                               files[0] + ": not a Jet database"});
}

void SaveDialogsTest::stop_requests_data() {
    QTest::addColumn<int>("way");  // 0 Stop button, 1 Escape, 2 Return, 3 close box
    QTest::newRow("Stop") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("Return") << 2;
    QTest::newRow("close box") << 3;
}

// The held engine keeps the dialog up; the first stop question is answered No and the second Yes.
void SaveDialogsTest::stop_requests() {
    QFETCH(int, way);
    const QStringList files = sources(2);
    h_->engine.repair_script.hold = true;
    h_->prompter.answers = {false, true};
    std::vector<bool> timer_at_question;  // asked over the File Saving dialog only
    h_->prompter.on_message = [&](const FakePrompter::Message& m) {
        auto* dialog = qobject_cast<CFileSave*>(m.parent);
        // Records whether the timer was running when each question appeared; both entries must be
        // false.
        timer_at_question.push_back(dialog && dialog->timer_running());
        QVERIFY(dialog);
    };
    int period_after_no = 0;
    // Sends a stop request in the way chosen by the data row.
    const auto request = [way](CFileSave* d) {
        switch (way) {
            case 0:
                d->stop_button()->click();
                break;
            case 1:
                QTest::keyClick(d, Qt::Key_Escape);
                break;
            case 2:
                QTest::keyClick(d, Qt::Key_Return);
                break;
            default:
                QVERIFY(!d->close());  // the window stays: the close is a stop request
                break;
        }
    };
    // On first sight of the dialog, checks its starting timer period and sends one request; once
    // the first question has been answered No and the timer runs again, it notes the period and
    // sends the second request.
    when(
        this, [] { return visible_window<CFileSave>() != nullptr; },
        [&] {
            CFileSave* d = visible_window<CFileSave>();
            QCOMPARE(d->timer_period(), CFileSave::kPeriodMillis);
            request(d);
            when(
                // The question shown and answered (the engine counts it before
                // the dialog stops its timer to ask), the timer running again.
                this,
                [this, d] {
                    return h_->engine.stop_questions == 1 && h_->prompter.messages.size() == 1 &&
                           d->timer_running();
                },
                [&, d] {
                    period_after_no = d->timer_period();
                    request(d);
                });
        });
    QString completion;
    when(
        this, [] { return visible_window<CViewLog>() != nullptr; },
        [&] {
            completion = visible_window<CViewLog>()->outcome_label()->full_text();
            visible_window<CViewLog>()->ok_button()->click();
        });
    const engine::RepairOutcome outcome = save(files, true);
    QVERIFY(outcome.stopped);
    QCOMPARE(h_->engine.stop_questions.load(), 2);
    QCOMPARE(h_->prompter.texts(),
             (QStringList{q(engine::kSaveStopQuestion), q(engine::kSaveStopQuestion)}));
    QCOMPARE(timer_at_question, (std::vector<bool>{false, false}));
    // After the No answer the timer comes back with a 300 ms period.
    QCOMPARE(period_after_no, 300);
    QCOMPARE(completion, QString(texts::repairing_aborted));
    // The stopped run still goes through the completion dialog, which shows the aborted text.
    QCOMPARE(h_->engine.completions, std::vector<bool>{true});
}

void SaveDialogsTest::completion_dialog_ways_out() {
    engine::RepairOutcome stopped;
    stopped.stopped = true;
    {
        CViewLog view(h_->services, stopped);
        QCOMPARE(view.outcome_label()->full_text(), QString(texts::repairing_aborted));
        QVERIFY(!view.view_log_box()->isChecked());
        QCOMPARE(view.windowTitle(), QString(texts::app_title));
        view.show();
        // Three answers: Escape asks the Escape exit question and gets No, the first close asks
        // the close question and gets No, and the second close gets Yes and ends the process.
        h_->prompter.answers = {false, false, true};
        QTest::keyClick(&view, Qt::Key_Escape);  // No: stays
        QVERIFY(!view.close());                  // No: stays
        QVERIFY(view.isVisible());
        QCOMPARE(h_->process_ends, 0);
        view.close();  // Yes
        QCOMPARE(h_->process_ends, 1);
        QVERIFY(!view.isVisible());
        QCOMPARE(h_->prompter.texts(),
                 (QStringList{texts::completion_exit_question_escape, texts::exit_question_close,
                              texts::exit_question_close}));
    }
    {
        // A default outcome reads as completed, and a single Escape answered Yes ends the process
        // without opening any log.
        h_->prompter = FakePrompter{};
        h_->prompter.answers = {true};
        CViewLog view(h_->services, engine::RepairOutcome{});
        QCOMPARE(view.outcome_label()->full_text(), QString(texts::saving_completed));
        view.show();
        QTest::keyClick(&view, Qt::Key_Escape);
        QCOMPARE(h_->process_ends, 2);
        QVERIFY(h_->desktop.opened.empty());
    }
    // One completion entry per dialog, in order: true for the stopped outcome, false for the
    // default one.
    QCOMPARE(h_->engine.completions, (std::vector<bool>{true, false}));
}

// With one file (true), 50 rows of 200 give 25%. 400 of 200 is clamped to 100, and a zero row
// count leaves the bar where it was.
void SaveDialogsTest::bars_follow_real_progress() {
    CFileSave one(true);
    one.show();
    one.table_started(200);
    one.table_progress(50);
    QCOMPARE(one.current_bar()->value(), 25);
    one.table_progress(400);  // more rows than the pages seemed to hold
    QCOMPARE(one.current_bar()->value(), 100);
    one.table_started(0);
    QCOMPARE(one.current_bar()->value(), 100);
    // With rows unknown, each tick moves the bar 5 and wraps; for example, 100 becomes (100 + 5) %
    // 100 = 5.
    one.table_started(-1);  // unknown: the timer moves the bar, 5 a tick, wrapping at 100
    const int before = one.current_bar()->value();
    QMetaObject::invokeMethod(&one, "tick");
    QCOMPARE(one.current_bar()->value(), (before + 5) % 100);
    // Saving one file, the timer moves the overall bar up to 80 and no further.
    for (int i = 0; i < 100; ++i)
        QMetaObject::invokeMethod(&one, "tick");
    QCOMPARE(one.overall_bar()->value(), CFileSave::kOverallTickLimit);
    one.set_overall(100);
    QCOMPARE(one.overall_bar()->value(), 100);

    // With many files (false) and a known row count, ticks leave both bars at 0; only set_overall
    // moves the overall bar.
    CFileSave many(false);
    many.table_started(10);
    QMetaObject::invokeMethod(&many, "tick");
    QCOMPARE(many.current_bar()->value(), 0);  // known rows: the timer leaves it
    QCOMPARE(many.overall_bar()->value(), 0);  // files done of files only
    many.set_overall(33);
    QCOMPARE(many.overall_bar()->value(), 33);
}

// The preview moves to the second database before saving, so the request must carry index 1.
void SaveDialogsTest::preview_hands_over_and_comes_back() {
    const QStringList files = sources(2);
    CPreview p(h_->services, files, false);
    p.show();
    QTRY_VERIFY(p.analysed());
    h_->choosers.next_folder = dir_->path();
    h_->prompter.answers = {};
    bool preview_hidden = false;
    p.next_database_button()->click();
    QTRY_VERIFY(p.analysed());
    h_->engine.repair_script.hold = true;
    // While the save is held, the handler checks whether the preview has hidden, then releases the
    // engine so the run can finish.
    when(
        this, [] { return visible_window<CFileSave>() != nullptr; },
        [&] {
            preview_hidden = !p.isVisible();
            h_->engine.release();
        });
    p.save_current_button()->click();
    // The click returns only after the save run, and by then the preview is visible again.
    QVERIFY(preview_hidden);
    QVERIFY(p.isVisible());
    QCOMPARE(p.result(), 0);  // still open: the wizard goes on
    QCOMPARE(h_->engine.repair_requests.size(), std::size_t{1});
    const engine::RepairRequest& r = h_->engine.repair_requests[0];
    QCOMPARE(r.mode, engine::RepairMode::CurrentFile);
    QCOMPARE(r.current_index, std::size_t{1});
    QCOMPARE(r.sources.size(), std::size_t{2});
    QCOMPARE(r.destination_folder.string(), dir_->path().toStdString());
    // The closing message is the only text shown, so no overwrite question was asked in this run.
    QCOMPARE(h_->prompter.texts(), QStringList{q(engine::kClosingMessageCompleted)});
}

QTEST_MAIN(SaveDialogsTest)
#include "save_dialogs_test.moc"
