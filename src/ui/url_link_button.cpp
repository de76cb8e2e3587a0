/*
 * Draws a flat push button as an underlined link and opens its address through the injected
 * Desktop. Mouse clicks reach activate through the clicked signal. Return and Enter are handled by
 * the key overrides: a release counts only after a press of Return, Enter or Space on this button
 * with no other key in between. Space is accepted without action. The hover events and activate
 * keep hot_ and visited_, and text_colour reads them at each paint.
 */
#include "ui/url_link_button.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QUrl>

#include "ui/ui_services.h"

namespace tessaly::ui {
namespace {

constexpr int kLinkFontPixels = 14;

}  // namespace

CURLLinkButton::CURLLinkButton(const QString& caption, Desktop& desktop, QWidget* parent)
    : QPushButton(caption, parent), desktop_(desktop) {
    setAutoDefault(false);
    setDefault(false);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    connect(this, &QPushButton::clicked, this, &CURLLinkButton::activate);
}

// Disabled wins over hover, and hover over visited: a visited link under the mouse is drawn in the
// darkened highlight, not purple.
QColor CURLLinkButton::text_colour() const {
    if (!isEnabled()) return palette().color(QPalette::Disabled, QPalette::WindowText);
    if (hot_) return palette().color(QPalette::Highlight).darker(130);
    if (visited_) return QColor(kVisitedColour);
    return palette().color(QPalette::Highlight);
}

QFont CURLLinkButton::link_font() const {
    QFont f = font();
    // Scales 14 px by logical DPI with integer division, e.g. 14 * 144 / 96 = 21 pixels at 144
    // DPI.
    f.setPixelSize(kLinkFontPixels * logicalDpiY() / 96);
    f.setWeight(QFont::ExtraBold);
    f.setUnderline(true);
    return f;
}

QSize CURLLinkButton::sizeHint() const {
    const QFontMetrics m(link_font());
    // Sized from the same bold, scaled font that paintEvent uses, plus 4 px of width and 2 px of
    // height.
    return QSize(m.horizontalAdvance(text()) + 4, m.height() + 2);
}

void CURLLinkButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(link_font());
    p.setPen(text_colour());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
    if (hasFocus()) {
        QPen dotted(text_colour(), 1, Qt::DotLine);
        p.setPen(dotted);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CURLLinkButton::enterEvent(QEnterEvent* event) {
    hot_ = true;
    update();
    QPushButton::enterEvent(event);
}

void CURLLinkButton::leaveEvent(QEvent* event) {
    hot_ = false;
    update();
    QPushButton::leaveEvent(event);
}

void CURLLinkButton::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    // Repaints after the base handler so the dotted focus rectangle drawn in paintEvent
    // disappears.
    update();
}

void CURLLinkButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            key_down_ = true;
            event->accept();
            return;
        default:
            key_down_ = false;
            QPushButton::keyPressEvent(event);
    }
}

void CURLLinkButton::keyReleaseEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            // Autorepeated releases do not activate. A release with no matching press here does
            // not activate either, e.g. Enter pressed while another widget had focus.
            if (key_down_ && !event->isAutoRepeat()) {
                key_down_ = false;
                activate();
            }
            return;
        default:
            key_down_ = false;
            QPushButton::keyReleaseEvent(event);
    }
}

void CURLLinkButton::activate() {
    if (!isEnabled()) return;
    // The wait cursor covers only the desktop call and is restored before returning.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString target = target_.isEmpty() ? text() : target_;
    desktop_.open_url(QUrl(prefix_ + target));
    visited_ = true;
    hot_ = false;
    update();
    QGuiApplication::restoreOverrideCursor();
}

}  // namespace tessaly::ui
