// The help window: one window with our manual, from F1 and Help -> Contents
// of the main window and the preview, never a second one, no change to the
// process's environment; links inside the manual stay in it.
#include <QAction>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include "ui/app_texts.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/preview_window.h"
#include "ui_fakes.h"
#include "ui_test_support.h"

using namespace tessaly::ui;
using namespace tessaly::ui::test;

namespace {

QList<HelpWindow*> help_windows() {
    QList<HelpWindow*> out;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* h = qobject_cast<HelpWindow*>(w)) out.append(h);
    return out;
}

}  // namespace

class HelpTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void one_window_from_every_way();
    void the_manual_covers_the_wizard();
    void links();

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Harness> h_;
};

void HelpTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    h_ = std::make_unique<Harness>(dir_->filePath("Activity Log.txt").toStdString());
}

void HelpTest::cleanup() {
    for (HelpWindow* w : help_windows())
        delete w;
    h_.reset();
    dir_.reset();
}

void HelpTest::one_window_from_every_way() {
    const QByteArray path = qgetenv("PATH");
    CCorvaneDlg main(h_->services);
    main.show();
    QTest::keyClick(&main, Qt::Key_F1);
    QCOMPARE(help_windows().size(), 1);
    HelpWindow* help = help_windows().first();
    QVERIFY(help->isVisible());
    QCOMPARE(help->windowTitle(), QString(texts::help_title));
    QCOMPARE(help->parentWidget(), &main);
    main.menu().contents->trigger();
    QTest::keyClick(&main, Qt::Key_F1);
    QCOMPARE(help_windows().size(), 1);

    // From the (modal) preview, the same window moves to the preview, so that
    // the preview's modality does not block it.
    {
        CPreview p(h_->services, {dir_->filePath("a.mdb")}, true);
        p.show();
        QTRY_COMPARE(h_->prompter.messages.size(), std::size_t{1});
        QTest::keyClick(&p, Qt::Key_F1);
        QCOMPARE(help_windows().size(), 1);
        QCOMPARE(help_windows().first(), help);
        QCOMPARE(help->parentWidget(), &p);
        p.menu().contents->trigger();
        QCOMPARE(help_windows().size(), 1);
        // Back with the preview gone, F1 in the main window finds it again.
        QTest::keyClick(&main, Qt::Key_F1);
        QCOMPARE(help->parentWidget(), &main);
    }
    QCOMPARE(help_windows().size(), 1);
    QCOMPARE(qgetenv("PATH"), path);
    QVERIFY(h_->desktop.opened.empty());
}

void HelpTest::the_manual_covers_the_wizard() {
    HelpWindow help(h_->desktop);
    const QString text = help.browser()->toPlainText();
    for (const char* topic :
         {"Choosing the databases", "The preview", "Saving", "Repair_14-03-07/shop.mdb",
          "shop (2).mdb", "The activity log", "Activity Log.txt", "When a database does not open",
          "Yes To All", "View Log", "Skip preview"})
        QVERIFY2(text.contains(QLatin1String(topic)), topic);
}

void HelpTest::links() {
    HelpWindow help(h_->desktop);
    emit help.browser()->anchorClicked(QUrl(QStringLiteral("#log")));
    QCOMPARE(help.browser()->source().fragment(), QStringLiteral("log"));
    QCOMPARE(help.browser()->source().path(), QStringLiteral("/help/index.html"));
    emit help.browser()->anchorClicked(QUrl(QStringLiteral("https://tessaly.example/")));
    QCOMPARE(h_->desktop.opened.size(), std::size_t{1});
    QCOMPARE(h_->desktop.opened[0], QUrl(QStringLiteral("https://tessaly.example/")));
}

QTEST_MAIN(HelpTest)
#include "help_test.moc"
