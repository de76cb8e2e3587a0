#include "ui/viewers.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <system_error>

#include "platform/settings.h"
#include "ui/ui_services.h"

namespace tessaly::ui {
namespace {

constexpr char kHelpFileName[] = "Tessaly for Access.html";

}  // namespace

void view_log(Desktop& desktop, const std::filesystem::path& log_file) {
    desktop.open_url(QUrl::fromLocalFile(QString::fromStdString(log_file.string())));
}

void launch_help(Desktop& desktop) {
    const QString install_folder = QString::fromStdString(
        platform::read_registry_text(platform::app_registry_key, "FilePath"));
    QString help;
    if (!install_folder.isEmpty()) {
        const QFileInfo installed(install_folder + QLatin1Char('/') + QLatin1String(kHelpFileName));
        if (installed.isFile()) help = installed.absoluteFilePath();
    }
    if (help.isEmpty())
        help =
            QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                   QStringLiteral("tessaly/help/") + QLatin1String(kHelpFileName));
    if (!help.isEmpty()) desktop.open_url(QUrl::fromLocalFile(help));
}

}  // namespace tessaly::ui
