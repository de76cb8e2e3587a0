// The wizard end to end on the real engine: databases written by our own
// writer, and the shared corpus of real files when it is present.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <fstream>

#include "fixture_db.h"
#include "paced_engine.h"
#include "preview_texts.h"
#include "ui/analysis_dialog.h"
#include "ui/app_texts.h"
#include "ui/file_list_model.h"
#include "ui/main_window.h"
#include "ui/preview_window.h"
#include "ui/record_list_model.h"
#include "ui/transparent_static.h"
#include "ui_fakes.h"
#include "ui_test_support.h"

using namespace tessaly;
using namespace tessaly::ui;
using namespace tessaly::ui::test;

namespace {

// Built with an explicit length because the string_view need not be null-terminated.
const QString kStopQuestion =
    QString::fromUtf8(engine::kAnalysisStopQuestion.data(), engine::kAnalysisStopQuestion.size());

// What the buttons of the preview allow, as five letters (see preview_test).
QString buttons(const CPreview& p) {
    // One letter per button, a dash when it is disabled: B back database, N next database, K back,
    // C save current, A save all. "-NKCA" means every button but back-database is enabled.
    QString s;
    s += p.back_database_button()->isEnabled() ? 'B' : '-';
    s += p.next_database_button()->isEnabled() ? 'N' : '-';
    s += p.back_button()->isEnabled() ? 'K' : '-';
    s += p.save_current_button()->isEnabled() ? 'C' : '-';
    s += p.save_all_button()->isEnabled() ? 'A' : '-';
    return s;
}

}  // namespace

// Fixtures are written once into a temporary folder; the harness is rebuilt before each test and
// reset after it.
class WizardEndToEndTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void browse_repair_preview_and_back();
    void stop_answered_no_and_yes();
    void loading_a_table_can_be_stopped();
    void unreadable_file();
    void corpus_files();

  private:
    QString fixture(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    PacedHarness h_;
};

void WizardEndToEndTest::initTestCase() {
    write_wizard_fixtures(dir_.path());
}

// The log lives in the fixture folder, so a test can read what the engine wrote; the prompter and
// end count start empty for each test.
void WizardEndToEndTest::init() {
    engine::EngineOptions options;
    options.log_file = fixture("Activity Log.txt").toStdString();
    h_.prompter = FakePrompter{};
    h_.ends = 0;
    h_.use_engine(options);
}

void WizardEndToEndTest::cleanup() {
    h_.reset();
}

// The repair button opens the preview modally; the checks run from `when` inside that modal loop.
// `click()` returns only after the preview closes, which is why `steps` is compared afterwards.
void WizardEndToEndTest::browse_repair_preview_and_back() {
    CCorvaneDlg main(*h_.services);
    main.show();
    const QStringList files{fixture("shop.mdb"), fixture("one.mdb"), fixture("two.mdb")};
    h_.choosers.next_files = files;
    main.browse_button()->click();
    QCOMPARE(main.files().paths(), files);

    QStringList steps;  // what the preview showed, step by step
    when(
        this,
        [] {
            auto* p = visible_window<CPreview>();
            return p && p->analysed();
        },
        [&] {
            CPreview& p = *visible_window<CPreview>();
            steps << QStringLiteral("first: ") + buttons(p);
            QCOMPARE(tree_texts(p), (QStringList{files[0], "Customers", "Products", "Orders"}));
            // After analysis the summary uses "TABLES :" with a space before each colon; selecting
            // the database item later shows the form without it.
            QCOMPARE(list_rows(p), (QStringList{"1018  records in 3 tables", "",
                                                "TABLES :", "Customers :   3 columns,  10  records",
                                                "Products :   3 columns,  8  records",
                                                "Orders :   3 columns,  1000  records"}));
            // A table: its records, the first batch, then more on demand.
            p.tree()->setCurrentIndex(table_item(p, 2));
            const RecordListModel& m = p.list_model();
            QCOMPARE(m.shows(), RecordListModel::Shows::Records);
            QCOMPARE(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Id");
            QCOMPARE(m.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Note");
            // The first batch is 50 records; scrolling to the bottom loads the next 50, and since
            // that load is not immediate the count is awaited with QTRY.
            QCOMPARE(m.rowCount(), 50);
            QCOMPARE(m.index(0, 1).data().toString(), "Orders 1");
            QCOMPARE(m.index(49, 0).data().toString(), "50");
            p.list()->scrollToBottom();
            QTRY_COMPARE(m.rowCount(), 100);
            QCOMPARE(m.index(99, 1).data().toString(), "Orders 100");
            // The database item: the summary again, in the preview's form.
            p.tree()->setCurrentIndex(p.tree_model().index(0, 0));
            QCOMPARE(list_rows(p), (QStringList{"1018  records in 3 tables", "",
                                                "TABLES:", "Customers:   3 columns,  10  records",
                                                "Products:   3 columns,  8  records",
                                                "Orders:   3 columns,  1000  records"}));
            p.next_database_button()->click();
            steps << QStringLiteral("second: ") + buttons(p);
            QCOMPARE(tree_texts(p), (QStringList{files[1], "Only"}));
            p.next_database_button()->click();
            // On the last database, next-database is disabled and the labels read 3/3.
            steps << QStringLiteral("last: ") + buttons(p) + " " +
                         p.file_number_label()->full_text() + "/" +
                         p.file_count_label()->full_text();
            QCOMPARE(list_rows(p), (QStringList{"2  records in 2 tables", "",
                                                "TABLES :", "Empty :   3 columns,  0  records",
                                                "Few :   3 columns,  2  records"}));
            p.back_database_button()->click();
            steps << QStringLiteral("back: ") + buttons(p);
            // One Yes is queued for the back question, so the preview closes and the main window
            // returns with its file list unchanged.
            h_.prompter.answers = {true};
            p.back_button()->click();
        });
    main.repair_button()->click();
    QCOMPARE(steps,
             (QStringList{"first: -NKCA", "second: BNKCA", "last: B-KCA 3/3", "back: BNKCA"}));
    QVERIFY(main.isVisible());
    QCOMPARE(main.files().paths(), files);
    // Only the back question was shown during the whole browse.
    QCOMPARE(h_.prompter.texts(), QStringList{texts::back_question});
    // The engine logged the run with its files.
    QFile log(fixture("Activity Log.txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The run-start entry names every file; the third path is checked in the log's encoding.
    QVERIFY(text.contains(QFile::encodeName(files[2])));
}

void WizardEndToEndTest::stop_answered_no_and_yes() {
    // Runs once answering No and once answering Yes to the single stop question the test expects.
    // `on_message` checks that the question's owner is the progress dialog with its bar paused.
    for (bool yes : {false, true}) {
        h_.prompter = FakePrompter{};
        h_.prompter.answers = {yes};
        bool asked_by_dialog = false;
        h_.prompter.on_message = [&](const FakePrompter::Message& m) {
            auto* dialog = qobject_cast<CProgressBar*>(m.parent);
            asked_by_dialog = dialog && !dialog->bar_moving();
        };
        h_.engine->stop_at_progress = true;
        CPreview p(*h_.services, {fixture("shop.mdb")}, false);
        p.show();
        QTRY_VERIFY_WITH_TIMEOUT(p.analysed(), 20000);
        QCOMPARE(h_.prompter.texts(), QStringList{kStopQuestion});
        QVERIFY(asked_by_dialog);
        if (yes) {
            // A Yes stops after two tables: the list opens with the stop notice, then a summary of
            // the tables read, 10 + 8 = 18 records.
            QCOMPARE(p.outcome().status, engine::FileStatus::Stopped);
            QCOMPARE(tree_texts(p), (QStringList{fixture("shop.mdb"), "Customers", "Products"}));
            QCOMPARE(list_rows(p),
                     (QStringList{texts::analysis_stopped, "", "18  records in 2 tables", "",
                                  "TABLES :", "Customers :   3 columns,  10  records",
                                  "Products :   3 columns,  8  records"}));
        } else {
            // A No lets the analysis finish all three tables.
            QCOMPARE(p.outcome().status, engine::FileStatus::Analysed);
            QCOMPARE(list_rows(p).first(), QStringLiteral("1018  records in 3 tables"));
        }
    }
}

// Two answers are queued: No when selecting the table, so the first 50 records load; Yes when
// scrolling, so the load ends there and no further records are offered.
void WizardEndToEndTest::loading_a_table_can_be_stopped() {
    CPreview p(*h_.services, {fixture("shop.mdb")}, false);
    p.show();
    QTRY_VERIFY_WITH_TIMEOUT(p.analysed(), 20000);
    h_.engine->stop_before_fetch = true;
    h_.prompter.answers = {false, true};
    p.tree()->setCurrentIndex(table_item(p, 2));  // answered No: the batch loads
    QCOMPARE(p.list_model().rowCount(), 50);
    QVERIFY(p.list_model().more_available());
    p.list()->scrollToBottom();  // answered Yes: the load ends where it is
    QTRY_COMPARE(h_.prompter.messages.size(), std::size_t{2});
    QTRY_VERIFY(!p.list_model().more_available());
    QCOMPARE(p.list_model().rowCount(), 50);
    QCOMPARE(h_.prompter.texts(), (QStringList{kStopQuestion, kStopQuestion}));
    h_.engine->stop_before_fetch = false;
}

// short.mdb cannot be opened: the list holds one line, the not-read text plus a detail; the tree
// holds only the file; save current is disabled while next stays enabled.
void WizardEndToEndTest::unreadable_file() {
    CPreview p(*h_.services, {fixture("short.mdb"), fixture("one.mdb")}, false);
    p.show();
    QTRY_VERIFY_WITH_TIMEOUT(p.analysed(), 20000);
    QCOMPARE(p.outcome().status, engine::FileStatus::NotOpened);
    QCOMPARE(list_rows(p).size(), 1);
    QVERIFY(list_rows(p)[0].startsWith(texts::file_not_read));
    QVERIFY(list_rows(p)[0].size() > QString(texts::file_not_read).size());
    QCOMPARE(tree_texts(p), QStringList{fixture("short.mdb")});
    QCOMPARE(buttons(p), QStringLiteral("-NK-A"));
}

void WizardEndToEndTest::corpus_files() {
    // The environment variable overrides the built-in corpus folder; the test is skipped when no
    // .mdb file is found there.
    const QString folder =
        qEnvironmentVariable("TESSALY_CORPUS", QStringLiteral(TESSALY_CORPUS_DIR));
    QStringList files;
    for (const QString& name : QDir(folder).entryList({"*.mdb"}, QDir::Files, QDir::Name))
        files.append(QDir(folder).filePath(name));
    if (files.isEmpty()) QSKIP("no corpus folder");
    // Only the first three files by name are checked, which keeps the run short.
    files = files.mid(0, 3);
    CPreview p(*h_.services, files, false);
    p.show();
    for (int i = 0; i < files.size(); ++i) {
        if (i > 0) p.next_database_button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(p.analysed(), 60000);
        const engine::FileOutcome& o = p.outcome();
        QCOMPARE(o.status, engine::FileStatus::Analysed);
        // Each database item has one child per analysed table, and the first list row is the
        // engine's first summary line.
        QCOMPARE(p.tree_model().item(0)->rowCount(), static_cast<int>(o.tables.size()));
        QCOMPARE(list_rows(p).first().toStdString(), o.summary_lines.front());
        if (o.tables.empty()) continue;
        p.tree()->setCurrentIndex(table_item(p, 0));
        const RecordListModel& m = p.list_model();
        // The first table either shows records, or shows the table-not-read message when it cannot
        // be read.
        QVERIFY(m.shows() == RecordListModel::Shows::Records ||
                list_rows(p).first().startsWith(texts::table_not_read));
        if (m.shows() == RecordListModel::Shows::Records) {
            QCOMPARE(m.columnCount(), static_cast<int>(o.tables[0].columns));
            // Only the first batch is loaded, so the row count is rows_read capped at 50.
            QCOMPARE(m.rowCount(),
                     static_cast<int>(std::min<std::int64_t>(o.tables[0].rows_read, 50)));
        }
    }
}

QTEST_MAIN(WizardEndToEndTest)
#include "wizard_e2e_test.moc"
