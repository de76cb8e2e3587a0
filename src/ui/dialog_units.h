// Sizes that follow the user's font and screen: pixel sizes given for a
// 96-dpi screen, scaled to the widget's logical dpi; list rows as high as
// the font needs.
#pragma once

#include <QHeaderView>
#include <QTableView>
#include <QWidget>

namespace tessaly::ui {

// `pixels` at 96 dpi, in the widget's logical pixels.
inline int scaled(const QWidget* widget, int pixels) {
    return pixels * widget->logicalDpiX() / 96;
}

// Rows one line of text high, with a little air.
inline void use_compact_rows(QTableView* view) {
    const int height = view->fontMetrics().height() + scaled(view, 6);
    view->verticalHeader()->setMinimumSectionSize(height);
    view->verticalHeader()->setDefaultSectionSize(height);
}

}  // namespace tessaly::ui
