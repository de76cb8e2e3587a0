// CSplashScreenEx: the splash window shown at start. It takes the outline of
// its picture (every pixel that is not the key colour RGB(255, 0, 240)), is
// centred on the screen, fades in over 500 ms where the window system blends
// windows, and after two seconds fades out over 200 ms, closes and deletes
// itself, emitting finished(). The event loop keeps running meanwhile.
#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace tessaly::ui {

class CSplashScreenEx final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDisplayMillis = 2000;
    static constexpr int kFadeInMillis = 500;
    static constexpr int kFadeOutMillis = 200;

    explicit CSplashScreenEx(QWidget* parent = nullptr);

    // False for a null picture: the window then stays unseen, and finished()
    // still follows the display time.
    bool set_bitmap(const QPixmap& picture);
    // Shows the window (when it has a picture) and starts the display time.
    void show_splash();
    // Fades out, closes and deletes the window; emits finished() once.
    void hide_and_destroy();

  signals:
    void finished();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap picture_;
    QTimer display_;
    bool ending_ = false;
};

}  // namespace tessaly::ui
