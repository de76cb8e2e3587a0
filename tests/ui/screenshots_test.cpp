// A screenshot of every window into the build folder (screenshots/<dpi>dpi),
// run at 96 and at 144 dpi; every label and button must have room for its
// text at both.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <QGroupBox>
#include <QListWidget>
#include <QProgressBar>
#include <QTextBrowser>
#include "fixture_db.h"

#include "ui/about_dialog.h"
#include "ui/analysis_dialog.h"
#include "ui/app_texts.h"
#include "ui/completion_dialog.h"
#include "ui/engine_adapter.h"
#include "ui/file_list_model.h"
#include "ui/file_save_dialog.h"
#include "ui/file_save_run.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/message_prompter.h"
#include "ui/overwrite_prompt.h"
#include "ui/preview_window.h"
#include "ui/record_list_model.h"
#include "ui/skins.h"
#include "ui/splash_screen.h"
#include "ui/transparent_static.h"
#include "ui/wait_dialog.h"
#include "ui_fakes.h"
#include "ui_test_support.h"

using namespace tessaly;
using namespace tessaly::ui;
using namespace tessaly::ui::test;

namespace {

// Every visible label and button of `window` is at least as large as it
// needs to be to show its text; returns the ones that are not.
QStringList clipped_controls(QWidget* window) {
    // Each entry names the widget class, its text, its actual size and the size its
    // minimumSizeHint asks for; a label 80x20 whose hint is 96x20 gives "QLabel 'Files' 80x20 <
    // 96x20". The list is empty when nothing is too small.
    QStringList out;
    // Widgets hidden relative to `window`, and controls with no text, are skipped, so a collapsed
    // or empty control never counts as clipped. A control fails if either its width or its height
    // is below the hint.
    const auto check = [&](QWidget* w, const QString& text) {
        if (!w->isVisibleTo(window) || text.isEmpty()) return;
        const QSize need = w->minimumSizeHint();
        if (w->width() < need.width() || w->height() < need.height())
            out.append(QStringLiteral("%1 '%2' %3x%4 < %5x%6")
                           .arg(QString::fromLatin1(w->metaObject()->className()), text)
                           .arg(w->width())
                           .arg(w->height())
                           .arg(need.width())
                           .arg(need.height()));
    };
    // findChildren searches all descendants, so labels nested in group boxes and layouts are
    // checked too.
    for (QLabel* l : window->findChildren<QLabel*>())
        check(l, l->text());
    // QAbstractButton covers push buttons, check boxes and radio buttons alike, so one loop checks
    // every kind of button.
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        check(b, b->text());
    return out;
}

}  // namespace

// QtTest runs initTestCase first and then each private slot in declaration order. The later slots
// rely on the fixture databases in dir_ and on services_ built in initTestCase.
class ScreenshotsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void splash();
    void main_window();
    void preview_and_its_dialogs();
    void small_dialogs();
    void saving_and_its_dialogs();
    void help_window();
    void message_boxes();

  private:
    // Grabs `window`, writes it as a PNG named `name` and then fails if any visible label or
    // button is smaller than its text needs.
    void save(QWidget* window, const QString& name);

    // Holds the fixture databases and the activity log; removed with the test object.
    QTemporaryDir dir_;
    std::unique_ptr<EngineAdapter> engine_;
    FakePrompter prompter_;
    FakeChoosers choosers_;
    FakeDesktop desktop_;
    // Built from references to engine_ and the three fakes, so it is declared after them and is
    // therefore destroyed before them.
    std::unique_ptr<UiServices> services_;
};

// Pending events are processed first so that layouts and paints queued by the caller's last change
// show up in the grab.
void ScreenshotsTest::save(QWidget* window, const QString& name) {
    QCoreApplication::processEvents();
    const QString file =
        screenshot_folder(window) + QLatin1Char('/') + name + QStringLiteral(".png");
    // A failed QVERIFY returns from save only; the calling slot goes on with its next step.
    QVERIFY(window->grab().save(file));
    const QStringList clipped = clipped_controls(window);
    QVERIFY2(clipped.isEmpty(), qPrintable(name + ": " + clipped.join(QStringLiteral("; "))));
}

void ScreenshotsTest::initTestCase() {
    // Orders has 120 rows; preview_and_its_dialogs later expects exactly that count in the record
    // list.
    write_fixture_database(
        dir_.filePath("Northwind Traders.mdb"),
        {{"Customers", 12}, {"Employees", 9}, {"Orders", 120}, {"Products", 30}, {"Shippers", 3}});
    write_fixture_database(dir_.filePath("Inventory <2024>.mdb"), {{"Stock", 5}});
    engine::EngineOptions options;
    options.log_file = dir_.filePath("Activity Log.txt").toStdString();
    engine_ = std::make_unique<EngineAdapter>(options);
    // The UiServices holds references to engine_ and the fakes, which is why they must outlive it.
    services_ = std::make_unique<UiServices>(
        UiServices{*engine_, prompter_, choosers_, desktop_, [] {}, {200, 200}, {}, false});
}

void ScreenshotsTest::splash() {
    auto* splash = new CSplashScreenEx;
    // set_bitmap returns false for a null pixmap, so this also checks that the built-in splash
    // picture loads.
    QVERIFY(splash->set_bitmap(load_skin(Skin::Splash)));
    splash->show();
    save(splash, QStringLiteral("splash"));
    splash->close();
}

void ScreenshotsTest::main_window() {
    CCorvaneDlg main(*services_);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    save(&main, QStringLiteral("main-empty"));
    // Both fixture files are listed; selecting row 1 and checking the skip-preview box makes the
    // second shot show a selection and a checked state.
    main.add_sources(
        {dir_.filePath("Northwind Traders.mdb"), dir_.filePath("Inventory <2024>.mdb")});
    main.file_view()->selectRow(1);
    main.skip_preview_box()->setChecked(true);
    save(&main, QStringLiteral("main-files"));
}

void ScreenshotsTest::preview_and_its_dialogs() {
    const QStringList files{dir_.filePath("Northwind Traders.mdb"),
                            dir_.filePath("Inventory <2024>.mdb")};
    CPreview p(*services_, files, false);
    bool analysis_shot = false;
    // Registers an action for when the analysis progress window appears. It takes that screenshot
    // while the run is still going and records that it did.
    when(
        this, [] { return visible_window<CProgressBar>() != nullptr; },
        [&] {
            save(visible_window<CProgressBar>(), QStringLiteral("analysis"));
            analysis_shot = true;
        });
    p.show();
    // Waits up to 20 s for the analysis to finish before shooting the summary.
    QTRY_VERIFY_WITH_TIMEOUT(p.analysed(), 20000);
    save(&p, QStringLiteral("preview-summary"));
    bool wait_shot = false;
    // The same pattern catches the please-wait window that opens when a table's records are
    // loaded.
    when(
        this, [] { return visible_window<Wait>() != nullptr; },
        [&] {
            save(visible_window<Wait>(), QStringLiteral("please-wait"));
            wait_shot = true;
        });
    // Selects child row 2 of the first database. With its tables in the order Customers,
    // Employees, Orders, Products, Shippers, that is Orders, so the record list must hold its 120
    // rows.
    p.tree()->setCurrentIndex(p.tree_model().index(2, 0, p.tree_model().index(0, 0)));
    QCOMPARE(p.list_model().rowCount(), 120);
    save(&p, QStringLiteral("preview-records"));
    // With two files, moving to the next database shows the last one.
    p.next_database_button()->click();
    save(&p, QStringLiteral("preview-last"));
    // The run dialogs may end before a poll sees them; then shoot them idle.
    if (!analysis_shot) {
        // A fresh, idle progress window stands in for the shot so the file set stays complete.
        CProgressBar idle;
        idle.show();
        save(&idle, QStringLiteral("analysis"));
    }
    if (!wait_shot) {
        Wait idle;
        idle.show();
        save(&idle, QStringLiteral("please-wait"));
    }
}

void ScreenshotsTest::small_dialogs() {
    CAboutDlg about(desktop_);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    save(&about, QStringLiteral("about"));
}

void ScreenshotsTest::saving_and_its_dialogs() {
    const QString northwind = dir_.filePath("Northwind Traders.mdb");
    // Destination folder shown in the dialog; the saved file's full path is this plus the file
    // name.
    const QString run = dir_.filePath("Saved/Repair_14-03-07/");
    {
        // The File Saving dialog as a run of two files shows it half-way.
        CFileSave saving(false);
        saving.show_file_count(2);
        saving.show_file(1, northwind);
        saving.show_destination(run + "Northwind Traders.mdb");
        // The first line gets the Northwind path appended. The check is on the first two
        // characters, so "Scanning…" (starting 'S','c') gets nothing. For the empty strings,
        // line[0] is the terminator, so the && stops before line[1] is read.
        for (const char* line :
             {"Selected File For Repairing: ", "Scanning file for Table[s] ", "",
              "Repairing Table :           Customers", "Total Fields Recovered :    3",
              "Total Records Recovered :   12", "", "Repairing Table :           Employees"})
            saving.append_line(QString::fromLatin1(line) +
                               (line[0] == 'S' && line[1] == 'e' ? northwind : QString()));
        // 54 of 120 records for the table in progress, next to 50% overall.
        saving.table_started(120);
        saving.table_progress(54);
        saving.set_overall(50);
        saving.show();
        QVERIFY(QTest::qWaitForWindowExposed(&saving));
        save(&saving, QStringLiteral("file-saving"));
    }
    {
        CSaveMsg prompt(run + "Inventory <2024>.mdb");
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        save(&prompt, QStringLiteral("overwrite-prompt"));
    }
    {
        // A default RepairOutcome gives the completion dialog with nothing to report.
        CViewLog done(*services_, engine::RepairOutcome{});
        done.show();
        QVERIFY(QTest::qWaitForWindowExposed(&done));
        save(&done, QStringLiteral("completion"));
    }
    {
        // A real run with a source that does not open: the completion dialog
        // names it.
        const QString broken = dir_.filePath("Broken copy.mdb");
        // The file holds plain text, not a database, so opening it as a source fails during the
        // run.
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a database");
        file.close();
        // The destination folder is created before the run is started.
        QDir().mkpath(dir_.filePath("Saved"));
        bool shot = false;
        // run_file_save does not return until the completion dialog is dismissed. The action
        // therefore shoots the dialog and then clicks OK, and shot is checked only once the run
        // has returned.
        when(
            this, [] { return visible_window<CViewLog>() != nullptr; },
            [&] {
                CViewLog* view = visible_window<CViewLog>();
                save(view, QStringLiteral("completion-not-saved"));
                shot = true;
                view->ok_button()->click();
            });
        SaveRequest request;
        request.sources = {northwind, broken};
        request.folder = dir_.filePath("Saved");
        run_file_save(nullptr, *services_, request);
        QVERIFY(shot);
    }
}

void ScreenshotsTest::help_window() {
    HelpWindow help(desktop_);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    save(&help, QStringLiteral("help"));
}

void ScreenshotsTest::message_boxes() {
    // One message box to shoot: its file name, whether it asks Yes/No, and its text.
    struct Box {
        const char* name;
        bool question;
        QString text;
    };
    const Box boxes[] = {
        {"question-exit", true, texts::exit_question_escape},
        {"notice-limit", false, texts::too_many_files},
        {"question-stop", true,
         QString::fromUtf8(engine::kAnalysisStopQuestion.data(),
                           engine::kAnalysisStopQuestion.size())},
        {"question-stop-saving", true,
         QString::fromUtf8(engine::kSaveStopQuestion.data(), engine::kSaveStopQuestion.size())},
    };
    MessagePrompter prompter;
    // For each box the action shoots it and answers: No for a question, so question() returns
    // false, and OK for a notice.
    for (const Box& b : boxes) {
        when(
            this, [] { return visible_window<QMessageBox>() != nullptr; },
            [&] {
                QMessageBox* box = visible_window<QMessageBox>();
                save(box, QString::fromLatin1(b.name));
                box->button(b.question ? QMessageBox::No : QMessageBox::Ok)->click();
            });
        if (b.question)
            QVERIFY(!prompter.question(nullptr, b.text));
        else
            prompter.notice(nullptr, b.text);
    }
}

QTEST_MAIN(ScreenshotsTest)
#include "screenshots_test.moc"
