// The message boxes, the About box with its link buttons, and the keys of a
// run dialog whose worker is still running.
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <fstream>
#include <thread>

#include "ui/about_dialog.h"
#include "ui/app_texts.h"
#include "ui/dialog_choosers.h"
#include "ui/message_prompter.h"
#include "ui/url_link_button.h"
#include "ui/wait_dialog.h"
#include "ui_fakes.h"
#include "ui_test_support.h"

using namespace tessaly::ui;
using namespace tessaly::ui::test;

class SmallDialogsTest : public QObject {
    Q_OBJECT
  private slots:
    void message_boxes();
    void link_button_keys_and_colours();
    void about_box_closes_by_every_way();
    void wait_dialog_ends_only_after_its_worker();
    void open_dialog_takes_several_databases();
};

// The caption, text, icon, buttons and format the action sees in the box, checked after the
// prompter call returns.
void SmallDialogsTest::message_boxes() {
    struct Seen {
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        Qt::TextFormat format = Qt::AutoText;
    };
    MessagePrompter prompter;
    const QString markup = QStringLiteral("<b>not bold</b> ");
    // Yes and No go through question(), whose result must match the button clicked; Ok goes
    // through notice().
    for (int answer : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok}) {
        Seen seen;
        when(
            this, [] { return visible_window<QMessageBox>() != nullptr; },
            [&] {
                QMessageBox* box = visible_window<QMessageBox>();
                // Everything is read before the click, since the click closes the box.
                seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                        box->textFormat()};
                box->button(static_cast<QMessageBox::StandardButton>(answer))->click();
            });
        if (answer == QMessageBox::Ok) {
            prompter.notice(nullptr, markup);
            QCOMPARE(seen.icon, QMessageBox::Information);
            QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        } else {
            QCOMPARE(prompter.question(nullptr, markup), answer == QMessageBox::Yes);
            QCOMPARE(seen.icon, QMessageBox::Question);
            QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
        }
        QCOMPARE(seen.caption, QString(texts::app_caption));
        QCOMPARE(seen.text, markup);  // trailing blank kept
        // Plain text, so the markup is shown literally.
        QCOMPARE(seen.format, Qt::PlainText);
    }
}

void SmallDialogsTest::link_button_keys_and_colours() {
    FakeDesktop desktop;
    // The prefix is prepended to the text when the link is opened, giving the mailto: URL checked
    // below.
    CURLLinkButton link(QStringLiteral("sales@tessaly.example"), desktop);
    link.set_prefix(QStringLiteral("mailto:"));
    link.show();
    QVERIFY(QTest::qWaitForWindowExposed(&link));
    link.setFocus();
    QVERIFY(!link.autoDefault() && !link.isDefault());
    QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
    const QColor normal = link.text_colour();
    // Space opens nothing and leaves the link unvisited; only Return or a mouse click opens it.
    QTest::keyClick(&link, Qt::Key_Space);
    QVERIFY(desktop.opened.empty());
    QVERIFY(!link.visited());
    QTest::keyClick(&link, Qt::Key_Return);
    QCOMPARE(desktop.opened.size(), std::size_t{1});
    QCOMPARE(desktop.opened[0], QUrl(QStringLiteral("mailto:sales@tessaly.example")));
    QVERIFY(link.visited());
    // After one opening the text takes the visited colour.
    QCOMPARE(link.text_colour(), QColor(CURLLinkButton::kVisitedColour));
    QVERIFY(link.text_colour() != normal);
    QTest::mouseClick(&link, Qt::LeftButton);
    QCOMPARE(desktop.opened.size(), std::size_t{2});
    // A disabled link ignores clicks, so the count stays at 2, and it no longer shows the visited
    // colour.
    link.setEnabled(false);
    QTest::mouseClick(&link, Qt::LeftButton);
    QCOMPARE(desktop.opened.size(), std::size_t{2});
    QVERIFY(link.text_colour() != QColor(CURLLinkButton::kVisitedColour));
}

void SmallDialogsTest::about_box_closes_by_every_way() {
    FakeDesktop desktop;
    // Each way gets a fresh dialog: Escape, Return, close(), and a click on every push button
    // whose text is the OK text.
    for (int way = 0; way < 4; ++way) {
        CAboutDlg about(desktop);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.windowTitle(), QString(texts::about_title));
        switch (way) {
            case 0:
                QTest::keyClick(&about, Qt::Key_Escape);
                break;
            case 1:
                QTest::keyClick(&about, Qt::Key_Return);
                break;
            case 2:
                about.close();
                break;
            case 3:
                for (QPushButton* b : about.findChildren<QPushButton*>())
                    if (b->text() == texts::ok) b->click();
                break;
        }
        QVERIFY2(!about.isVisible(), qPrintable(QString::number(way)));
    }
    CAboutDlg about(desktop);
    // Works without showing the dialog; the web button opens the About web address through the
    // fake desktop.
    about.web_link()->click();
    QCOMPARE(desktop.opened.back(), QUrl(QString(texts::about_web_address)));
}

void SmallDialogsTest::wait_dialog_ends_only_after_its_worker() {
    // run() blocks until the dialog has ended, so every check after it sees the final state.
    Wait dialog;
    std::atomic<bool> body_done{false};
    bool visible_after_keys = false;
    when(
        this, [&] { return dialog.isVisible(); },
        [&] {
            // Return and reject() must neither close the dialog nor request a stop while the body
            // is still looping. Escape is the key that requests the stop.
            QTest::keyClick(&dialog, Qt::Key_Return);
            dialog.reject();
            visible_after_keys = dialog.isVisible() && !dialog.stop_token().stop_requested();
            QTest::keyClick(&dialog, Qt::Key_Escape);  // the stop request ends the worker
        });
    dialog.run([&] {
        // The body spins until a stop is requested, so the dialog can only end through the Escape
        // in the action.
        while (!dialog.stop_token().stop_requested())
            std::this_thread::yield();
        body_done = true;
    });
    QVERIFY(visible_after_keys);
    QVERIFY(body_done);
    QVERIFY(!dialog.isVisible());
    QVERIFY(dialog.failure().isEmpty());
    // A body that throws still ends the dialog, with the failure kept.
    Wait failing;
    // The exception's message becomes failure(); a body that returns normally leaves it empty.
    failing.run([] { throw std::runtime_error("disk gone"); });
    QCOMPARE(failing.failure(), QStringLiteral("disk gone"));
}

void SmallDialogsTest::open_dialog_takes_several_databases() {
    QTemporaryDir dir;
    for (const char* name : {"a.mdb", "B.MDB", "notes.txt"})
        std::ofstream(dir.filePath(QString::fromLatin1(name)).toStdString()) << "x";
    DialogChoosers choosers;
    QString title;
    QStringList filters;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    // The first pass confirms two files; the second cancels. Title, filters and mode are read from
    // the dialog in both passes before it is answered.
    for (bool confirm : {true, false}) {
        when(
            this, [] { return visible_window<QFileDialog>() != nullptr; },
            [&] {
                QFileDialog* dialog = visible_window<QFileDialog>();
                title = dialog->windowTitle();
                filters = dialog->nameFilters();
                mode = dialog->fileMode();
                if (!confirm) {
                    dialog->reject();
                    return;
                }
                dialog->setDirectory(dir.path());
                // Looked up by the object name of the widget-based QFileDialog's file name field;
                // the quoted names pick both files at once.
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                name->setText(QStringLiteral("\"a.mdb\" \"B.MDB\""));
                QTest::keyClick(name, Qt::Key_Return);
            });
        const std::optional<QStringList> chosen = choosers.source_files(nullptr);
        if (confirm) {
            QVERIFY(chosen.has_value());
            QCOMPARE(*chosen, (QStringList{dir.filePath("a.mdb"), dir.filePath("B.MDB")}));
        } else {
            // A cancelled dialog gives no value rather than an empty list.
            QVERIFY(!chosen.has_value());
        }
        QCOMPARE(title, QString(texts::open_dialog_title));
        QCOMPARE(filters, QStringList{texts::open_dialog_filter});
        QCOMPARE(mode, QFileDialog::ExistingFiles);
    }
}

QTEST_MAIN(SmallDialogsTest)
#include "small_dialogs_test.moc"
