/*
 * Implements Desktop by handing each URL to QDesktopServices, ignoring its result.
 */
#include "ui/system_desktop.h"

#include <QDesktopServices>

namespace tessaly::ui {

void SystemDesktop::open_url(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

}  // namespace tessaly::ui
