// tessaly-gui: the desktop wizard.
//   tessaly-gui [FILE.mdb...]          lists the files as if browsed
//   tessaly-gui /Register | -Register  (also Regserver) installs the desktop
//                                      entry and file association, then ends
//   tessaly-gui /Unregister            (also Unregserver) removes them
// A second start hands its files to the running wizard and ends. SIGTERM,
// SIGHUP and SIGINT end the program; a run in progress first stops at its next
// row and finishes what it writes.
#include <QApplication>
#include <QStyleFactory>
#include <cstdlib>

#include "ui/app_icon.h"
#include "ui/app_texts.h"
#include "ui/command_line.h"
#include "ui/desktop_entry.h"
#include "ui/dialog_choosers.h"
#include "ui/engine_adapter.h"
#include "ui/main_window.h"
#include "ui/message_prompter.h"
#include "ui/quit_signals.h"
#include "ui/run_dialog.h"
#include "ui/single_instance.h"
#include "ui/skins.h"
#include "ui/splash_screen.h"
#include "ui/system_desktop.h"
#include "ui/ui_services.h"

using namespace tessaly::ui;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessaly-gui"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setWindowIcon(app_icon());

    const StartRequest start = parse_command_line(QApplication::arguments().mid(1));
    switch (start.automation) {
        case AutomationSwitch::Register:
            return register_desktop_entry(QApplication::applicationFilePath()) ? 0 : 1;
        case AutomationSwitch::Unregister:
            return unregister_desktop_entry() ? 0 : 1;
        case AutomationSwitch::None:
        case AutomationSwitch::Embedding:
        case AutomationSwitch::Automation:
            break;
    }

    SingleInstance instance;
    if (!instance.become_first()) {
        if (!start.files.isEmpty() && instance.hand_over(start.files)) return 0;
        if (start.files.isEmpty()) instance.hand_over({});
        show_notice(nullptr, texts::already_running_caption, texts::already_running);
        return 0;
    }

    EngineAdapter engine;
    MessagePrompter prompter;
    DialogChoosers choosers;
    SystemDesktop desktop;
    UiServices services{engine, prompter, choosers, desktop, [] { std::_Exit(0); }, {}, {}, true};

    // SIGTERM, SIGHUP and SIGINT: a run in progress stops at its next row and
    // finishes what it writes, then the program ends; otherwise it ends now.
    QuitSignals quit_signals;
    QObject::connect(&quit_signals, &QuitSignals::quit_requested, &app, [&services] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* run = qobject_cast<RunDialog*>(w);
            if (run && run->running()) {
                run->request_quit();
                return;
            }
        }
        services.end_process();
    });

    CCorvaneDlg main_window(services);
    QObject::connect(&instance, &SingleInstance::handed_over, &main_window,
                     &CCorvaneDlg::receive_handover);
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&main_window, &QDialog::finished, &app, &QApplication::quit);

    auto* splash = new CSplashScreenEx;
    splash->set_bitmap(load_skin(Skin::Splash));
    QObject::connect(splash, &CSplashScreenEx::finished, &main_window, [&] {
        main_window.show();
        main_window.add_sources(start.files);
    });
    splash->show_splash();
    return app.exec();
}
