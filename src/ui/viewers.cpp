#include "ui/viewers.h"

#include <QApplication>
#include <QUrl>

#include "ui/help_window.h"
#include "ui/ui_services.h"

namespace tessaly::ui {

void view_log(Desktop& desktop, const std::filesystem::path& log_file) {
    desktop.open_url(QUrl::fromLocalFile(QString::fromStdString(log_file.string())));
}

void launch_help(QWidget* caller, Desktop& desktop) {
    // The help window belongs to the caller's window, so that a modal step of
    // the wizard does not block it.
    QWidget* owner = caller ? caller->window() : nullptr;
    HelpWindow* help = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* h = qobject_cast<HelpWindow*>(w)) help = h;
    if (!help) {
        help = new HelpWindow(desktop, owner);
    } else if (help->parentWidget() != owner) {
        const QRect where = help->geometry();
        help->setParent(owner, Qt::Window);
        help->setGeometry(where);
    }
    help->show();
    help->raise();
    help->activateWindow();
}

}  // namespace tessaly::ui
