/*
 * Keeps a skin pixmap, paints it unscaled at the top-left, and sets the palette's Window colour so
 * autofill covers the area beyond it.
 */
#include "ui/skin_panel.h"

#include <QPainter>

namespace tessaly::ui {

SkinPanel::SkinPanel(Skin skin, QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    set_skin(load_skin(skin));
}

void SkinPanel::set_skin(const QPixmap& skin) {
    skin_ = skin;
    QPalette p = palette();
    const QColor edge = skin_edge_colour(skin_);
    // Without a skin, the parent's window colour, or else the default palette's, fills the panel.
    p.setColor(QPalette::Window, edge.isValid() ? edge
                                 : parentWidget()
                                     ? parentWidget()->palette().color(QPalette::Window)
                                     : QPalette().color(QPalette::Window));
    setPalette(p);
    update();
}

void SkinPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_skin(painter, skin_);
}

}  // namespace tessaly::ui
