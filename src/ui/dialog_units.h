// Sizes that follow the user's font and screen: pixel sizes given for a
// 96-dpi screen, scaled to the widget's logical dpi.
#pragma once

#include <QWidget>

namespace tessaly::ui {

// `pixels` at 96 dpi, in the widget's logical pixels.
inline int scaled(const QWidget* widget, int pixels) {
    return pixels * widget->logicalDpiX() / 96;
}

}  // namespace tessaly::ui
