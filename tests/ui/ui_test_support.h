// Driving modal windows from a test: actions run from the event loop, inside
// whichever modal loop is running when their moment comes.
#pragma once

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace tessaly::ui::test {

// Runs `action` once, from the event loop, as soon as `ready()` holds
// (checked every few milliseconds). The poll ends with the object `owner`.
inline void when(QObject* owner, std::function<bool()> ready, std::function<void()> action) {
    auto* timer = new QTimer(owner);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ready, action] {
        if (!ready()) return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}

// The visible top-level widget of type T, or null.
template <class T>
T* visible_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// The folder screenshots are saved in: $TESSALY_SCREENSHOT_DIR/<dpi>dpi, where
// dpi counts the device pixels per inch; "-unscaled" when the toolkit does not
// scale (larger fonts only, pictures at their own size).
inline QString screenshot_folder(const QWidget* any) {
    const QString root = qEnvironmentVariable("TESSALY_SCREENSHOT_DIR", QDir::tempPath());
    const qreal ratio = any->devicePixelRatioF();
    const bool unscaled = ratio == 1.0 && any->logicalDpiX() != 96;
    const QString folder = root + QStringLiteral("/%1dpi%2")
                                      .arg(qRound(any->logicalDpiX() * ratio))
                                      .arg(unscaled ? QStringLiteral("-unscaled") : QString());
    QDir().mkpath(folder);
    return folder;
}

}  // namespace tessaly::ui::test
