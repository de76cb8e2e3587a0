/*
 * Shows a frameless, shaped splash window that fades in, stays for a fixed time, then fades out
 * and deletes itself. set_bitmap must come before show_splash: it sizes, centres and masks the
 * window. The display timer, or a direct call, leads to hide_and_destroy, which emits finished
 * before the widget goes.
 */
#include "ui/splash_screen.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>

#include "ui/skins.h"

namespace tessaly::ui {

CSplashScreenEx::CSplashScreenEx(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    // Because of this, close at the end of the fade-out deletes the widget.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    display_.setSingleShot(true);
    connect(&display_, &QTimer::timeout, this, &CSplashScreenEx::hide_and_destroy);
}

bool CSplashScreenEx::set_bitmap(const QPixmap& picture) {
    if (picture.isNull()) return false;
    picture_ = picture;
    setFixedSize(picture_.size());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    move(screen.x() + (screen.width() - picture_.width()) / 2,
         screen.y() + (screen.height() - picture_.height()) / 2);
    // The mask cuts away the key-coloured pixels outside the outline, giving the window its shape.
    setMask(build_bitmap_region(picture_.toImage(), splash_key_colour));
    return true;
}

void CSplashScreenEx::show_splash() {
    if (!picture_.isNull()) {
        setWindowOpacity(0.0);
        show();
        auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
        fade->setDuration(kFadeInMillis);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // The timer starts even with no picture, so finished still follows later.
    display_.start(kDisplayMillis);
}

void CSplashScreenEx::hide_and_destroy() {
    // ending_ makes every later call do nothing, so finished is emitted once.
    if (ending_) return;
    ending_ = true;
    display_.stop();
    // A window never shown has nothing to fade, so it ends at once.
    if (!isVisible()) {
        emit finished();
        deleteLater();
        return;
    }
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(kFadeOutMillis);
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        hide();
        emit finished();
        close();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void CSplashScreenEx::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

}  // namespace tessaly::ui
