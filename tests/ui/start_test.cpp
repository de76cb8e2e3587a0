// Start-up: the command line, the desktop entry and file association, one
// wizard per session with hand-over of files, and the splash window.
#include <signal.h>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <fstream>

#include "ui/command_line.h"
#include "ui/desktop_entry.h"
#include "ui/quit_signals.h"
#include "ui/single_instance.h"
#include "ui/skins.h"
#include "ui/splash_screen.h"

using namespace tessaly::ui;

// Lets AutomationSwitch be a QTest data column and go through QFETCH.
Q_DECLARE_METATYPE(tessaly::ui::AutomationSwitch)

namespace {

QString read_all(const QString& path) {
    QFile f(path);
    // An unreadable or missing file reads as an empty string, so comparisons against it fail
    // instead of erroring.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Environment for a child tessaly-gui with the user's folders under `root`.
QProcessEnvironment child_environment(const QString& root) {
    // The child's data, config, state and runtime folders are placed under `root`. The offscreen
    // platform lets it run without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", root + "/data");
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_STATE_HOME", root + "/state");
    env.insert("XDG_RUNTIME_DIR", root + "/runtime");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

}  // namespace

class StartTest : public QObject {
    Q_OBJECT
  private slots:
    void command_line_data();
    void command_line();
    void register_and_unregister();
    void switches_of_the_program();
    void second_start_hands_files_to_the_first();
    void splash_in_the_outline_of_its_picture();
    void splash_without_picture_still_ends();
    void quit_signals_reach_the_event_loop();
};

void StartTest::command_line_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<AutomationSwitch>("automation");
    QTest::addColumn<QStringList>("files");
    // Relative file arguments are expected to be made absolute against the current directory.
    const QString here = QDir::currentPath();
    QTest::newRow("nothing") << QStringList{} << AutomationSwitch::None << QStringList{};
    QTest::newRow("/Register") << QStringList{"/Register"} << AutomationSwitch::Register
                               << QStringList{};
    QTest::newRow("-regserver") << QStringList{"-regserver"} << AutomationSwitch::Register
                                << QStringList{};
    QTest::newRow("/UNREGSERVER") << QStringList{"/UNREGSERVER"} << AutomationSwitch::Unregister
                                  << QStringList{};
    QTest::newRow("-Unregister") << QStringList{"-Unregister"} << AutomationSwitch::Unregister
                                 << QStringList{};
    QTest::newRow("-Embedding and a file")
        << QStringList{"-Embedding", "a.mdb"} << AutomationSwitch::Embedding
        << QStringList{here + "/a.mdb"};
    QTest::newRow("/Automation") << QStringList{"/Automation"} << AutomationSwitch::Automation
                                 << QStringList{};
    // "-geometry" is dropped, "/data/./c.mdb" is cleaned to "/data/c.mdb", and "/Registerx" is not
    // a switch and so is kept as a file path.
    QTest::newRow("absolute paths and other switches")
        << QStringList{"/data/x/b.MDB", "-geometry", "/data/./c.mdb", "/Registerx"}
        << AutomationSwitch::None << QStringList{"/data/x/b.MDB", "/data/c.mdb", "/Registerx"};
}

void StartTest::command_line() {
    QFETCH(QStringList, arguments);
    QFETCH(AutomationSwitch, automation);
    QFETCH(QStringList, files);
    const StartRequest r = parse_command_line(arguments);
    QCOMPARE(r.automation, automation);
    QCOMPARE(r.files, files);
}

// The environment points the registration at the temporary folders; both variables are unset at
// the end.
void StartTest::register_and_unregister() {
    QTemporaryDir root;
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath("config")));
    QDir().mkpath(root.filePath("config"));
    const QString list = root.filePath("config/mimeapps.list");
    {
        // A list with another program as default for the Access type and one unrelated entry.
        std::ofstream(list.toStdString()) << "[Default Applications]\n"
                                             "text/plain=editor.desktop;\n"
                                             "application/vnd.ms-access=other.desktop;\n"
                                             "\n"
                                             "[Added Associations]\n"
                                             "application/vnd.ms-access=other.desktop;\n";
    }
    const QString program = QStringLiteral("/opt/My Tools/tessaly-gui");
    QVERIFY(register_desktop_entry(program));
    const QString entry = read_all(root.filePath("data/applications/tessaly-gui.desktop"));
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    // The program path holds a space, so Exec must quote it; %F passes the opened files.
    QVERIFY(entry.contains("\nExec=\"/opt/My Tools/tessaly-gui\" %F\n"));
    QVERIFY(entry.contains("\nMimeType=application/vnd.ms-access;\n"));
    QVERIFY(QFile::exists(root.filePath("data/icons/hicolor/128x128/apps/tessaly-gui.png")));
    // The default for the Access type is replaced, the added associations get the new entry in
    // front of the old one, and text/plain is left alone.
    QCOMPARE(read_all(list),
             QStringLiteral("[Default Applications]\n"
                            "text/plain=editor.desktop;\n"
                            "application/vnd.ms-access=tessaly-gui.desktop;\n"
                            "\n"
                            "[Added Associations]\n"
                            "application/vnd.ms-access=tessaly-gui.desktop;other.desktop;\n"));
    QVERIFY(register_desktop_entry(program));  // twice: the same files
    // Registering again must not duplicate entries: one in each section.
    QCOMPARE(read_all(list).count("tessaly-gui.desktop"), 2);
    QVERIFY(unregister_desktop_entry());
    QVERIFY(!QFile::exists(root.filePath("data/applications/tessaly-gui.desktop")));
    QVERIFY(!QFile::exists(root.filePath("data/icons/hicolor/128x128/apps/tessaly-gui.png")));
    // Unregistering removes the default line entirely and drops only its own name from the added
    // associations; other.desktop stays.
    QCOMPARE(read_all(list), QStringLiteral("[Default Applications]\n"
                                            "text/plain=editor.desktop;\n"
                                            "\n"
                                            "[Added Associations]\n"
                                            "application/vnd.ms-access=other.desktop;\n"));
    // Without a list, registering writes one with both sections.
    QFile::remove(list);
    QVERIFY(register_desktop_entry(program));
    QCOMPARE(read_all(list), QStringLiteral("[Default Applications]\n"
                                            "application/vnd.ms-access=tessaly-gui.desktop;\n"
                                            "\n"
                                            "[Added Associations]\n"
                                            "application/vnd.ms-access=tessaly-gui.desktop;\n"));
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
}

void StartTest::switches_of_the_program() {
    QTemporaryDir root;
    // The runtime folder is made owner-only, the permissions expected of XDG_RUNTIME_DIR.
    QDir().mkpath(root.filePath("runtime"));
    QFile::setPermissions(root.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char* s : {"/Regserver", "-Unregister"}) {
        QProcess gui;
        gui.setProcessEnvironment(child_environment(root.path()));
        gui.start(QStringLiteral(TESSALY_GUI_PATH), {QString::fromLatin1(s)});
        QVERIFY(gui.waitForFinished(20000));  // ends by itself: no window
        QCOMPARE(gui.exitCode(), 0);
        // "/Regserver" has 'R' at index 1, so the entry must exist after it. "-Unregister" runs
        // next and must remove it, so the loop order matters.
        QCOMPARE(QFile::exists(root.filePath("data/applications/tessaly-gui.desktop")),
                 s[1] == 'R');
    }
}

void StartTest::second_start_hands_files_to_the_first() {
    QTemporaryDir root;
    const QString runtime = root.filePath("runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // This process takes the first-instance role in `runtime`; a second SingleInstance on the same
    // folder is refused.
    SingleInstance first(runtime);
    QVERIFY(first.become_first());
    QVERIFY(!SingleInstance(runtime).become_first());
    QSignalSpy handed(&first, &SingleInstance::handed_over);

    QProcess second;
    second.setProcessEnvironment(child_environment(root.path()));
    second.setWorkingDirectory(root.path());
    // b.mdb is relative and resolves against the working directory `root`. The child must pass
    // both paths to the first instance and exit with 0.
    second.start(QStringLiteral(TESSALY_GUI_PATH), {"b.mdb", root.filePath("a.mdb")});
    // QTRY polls while running the event loop, which lets `first` receive the hand-over.
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(handed.count(), 1);
    // One hand-over, with both files as absolute paths in argument order.
    QCOMPARE(handed[0][0].toStringList(),
             (QStringList{root.filePath("b.mdb"), root.filePath("a.mdb")}));
}

void StartTest::splash_in_the_outline_of_its_picture() {
    QPointer<CSplashScreenEx> splash = new CSplashScreenEx;
    const QPixmap picture = load_skin(Skin::Splash);
    QVERIFY(splash->set_bitmap(picture));
    QCOMPARE(splash->size(), picture.size());
    const QRect screen = splash->screen()->geometry();
    // Centred on the screen: for a 1920x1080 screen and a 480x300 picture the position is
    // (720,390).
    QCOMPARE(splash->pos(), QPoint((screen.width() - picture.width()) / 2,
                                   (screen.height() - picture.height()) / 2));
    // The mask follows the outline: the key-coloured corner is outside, the middle is inside.
    QVERIFY(!splash->mask().contains(QPoint(0, 0)));
    QVERIFY(splash->mask().contains(QPoint(picture.width() / 2, picture.height() / 2)));
    QSignalSpy finished(splash.data(), &CSplashScreenEx::finished);
    QElapsedTimer shown;
    shown.start();
    splash->show_splash();
    QVERIFY(splash->isVisible());
    QVERIFY(finished.wait(5000));
    // finished must not come before the display time has passed.
    QVERIFY(shown.elapsed() >= CSplashScreenEx::kDisplayMillis);
    // QPointer becomes null once the splash deletes itself after closing.
    QTRY_VERIFY(splash.isNull());  // deleted once closed
}

void StartTest::splash_without_picture_still_ends() {
    QPointer<CSplashScreenEx> splash = new CSplashScreenEx;
    // Without a picture the splash is never shown, yet it still sends finished and deletes itself.
    QVERIFY(!splash->set_bitmap(QPixmap()));
    QSignalSpy finished(splash.data(), &CSplashScreenEx::finished);
    splash->show_splash();
    QVERIFY(!splash->isVisible());
    QVERIFY(finished.wait(5000));
    QTRY_VERIFY(splash.isNull());
}

void StartTest::quit_signals_reach_the_event_loop() {
    struct sigaction before {};
    // The SIGHUP handler in force before the test, checked against later and reinstated at the
    // end.
    sigaction(SIGHUP, nullptr, &before);
    {
        QuitSignals quit;
        QSignalSpy spy(&quit, &QuitSignals::quit_requested);
        // Each raised signal must arrive as one quit_requested carrying its number, in the order
        // raised.
        std::raise(SIGTERM);
        std::raise(SIGHUP);
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(spy[0][0].toInt(), SIGTERM);
        QCOMPARE(spy[1][0].toInt(), SIGHUP);
    }
    // Gone, it leaves the handlers as they were.
    struct sigaction after {};
    // Once the QuitSignals object is destroyed, the earlier handler must be back.
    sigaction(SIGHUP, nullptr, &after);
    QCOMPARE(reinterpret_cast<void*>(after.sa_handler), reinterpret_cast<void*>(before.sa_handler));
    // A signal ignored from the start stays ignored.
    signal(SIGHUP, SIG_IGN);
    {
        QuitSignals quit;
        QSignalSpy spy(&quit, &QuitSignals::quit_requested);
        std::raise(SIGHUP);
        // 50 ms of event processing, in which an ignored SIGHUP must produce no quit request.
        QTest::qWait(50);
        QCOMPARE(spy.count(), 0);
    }
    // Restores the handler that was in force before the test.
    signal(SIGHUP, before.sa_handler);
}

QTEST_MAIN(StartTest)
#include "start_test.moc"
