#include "ui/viewers.h"

#include <QStandardPaths>
#include <QUrl>
#include <system_error>

#include "ui/ui_services.h"

namespace tessaly::ui {

void view_log(Desktop& desktop, const std::filesystem::path& log_file) {
    desktop.open_url(QUrl::fromLocalFile(QString::fromStdString(log_file.string())));
}

void clear_log(const std::filesystem::path& log_file) {
    std::error_code ignored;
    std::filesystem::remove(log_file, ignored);
}

void launch_help(Desktop& desktop) {
    const QString help = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                QStringLiteral("tessaly/help/index.html"));
    if (!help.isEmpty()) desktop.open_url(QUrl::fromLocalFile(help));
}

}  // namespace tessaly::ui
