// CURLLinkButton: a push button drawn as a hyperlink. Clicking it, or Enter
// pressed and released on it, opens prefix + target (the caption when no
// target is set) through the desktop and turns it to the visited colour;
// Space does nothing. It shows a hand cursor and its hot colour under the
// mouse, and is never a default button.
#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>

namespace tessaly::ui {

class Desktop;

class CURLLinkButton final : public QPushButton {
    Q_OBJECT
  public:
    static constexpr QRgb kVisitedColour = qRgb(128, 0, 128);

    CURLLinkButton(const QString& caption, Desktop& desktop, QWidget* parent = nullptr);

    void set_target(const QString& target) { target_ = target; }
    void set_prefix(const QString& prefix) { prefix_ = prefix; }
    bool visited() const { return visited_; }
    bool hot() const { return hot_; }
    // The colour the caption is drawn in now.
    QColor text_colour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    void activate();
    QFont link_font() const;

    Desktop& desktop_;
    QString target_;
    QString prefix_;
    bool hot_ = false;
    bool visited_ = false;
    bool key_down_ = false;
};

}  // namespace tessaly::ui
