#include "ui/transparent_static.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace tessaly::ui {

CTransparentStatic::CTransparentStatic(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(false);
}

void CTransparentStatic::set_path_ellipsis(bool on) {
    path_ellipsis_ = on;
    show_text();
}

void CTransparentStatic::set_text(const QString& text) {
    text_ = text;
    show_text();
    // Repaint the parent's skin under the whole label: the old text may have
    // been longer than the new one.
    if (QWidget* parent = parentWidget()) parent->update(geometry());
}

QSize CTransparentStatic::minimumSizeHint() const {
    if (!path_ellipsis_) return QLabel::minimumSizeHint();
    return QSize(fontMetrics().averageCharWidth() * 8, QLabel::minimumSizeHint().height());
}

void CTransparentStatic::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    show_text();
}

void CTransparentStatic::show_text() {
    const QString shown =
        path_ellipsis_ ? fontMetrics().elidedText(text_, Qt::ElideMiddle, width()) : text_;
    if (shown != text()) setText(shown);
}

}  // namespace tessaly::ui
