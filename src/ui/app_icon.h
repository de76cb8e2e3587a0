// The program's icon, built into the program beside the skins.
#pragma once

#include <QIcon>

namespace tessaly::ui {

QIcon app_icon();

}  // namespace tessaly::ui
