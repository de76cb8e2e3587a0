/*
 * Loads the program icon from its path in the built-in Qt resources.
 */
#include "ui/app_icon.h"

namespace tessaly::ui {

QIcon app_icon() {
    return QIcon(QStringLiteral(":/skins/tessaly-gui.png"));
}

}  // namespace tessaly::ui
