// A widget that paints a skin behind its children. Its labels, check boxes,
// group boxes and the space around its buttons show the skin through them; the
// area beyond the picture is filled with the skin's edge colour.
#pragma once

#include <QPixmap>
#include <QWidget>

#include "ui/skins.h"

namespace tessaly::ui {

class SkinPanel : public QWidget {
    Q_OBJECT
  public:
    explicit SkinPanel(Skin skin, QWidget* parent = nullptr);

    const QPixmap& skin() const { return skin_; }
    // Replaces the picture (a null pixmap paints no skin) and repaints.
    void set_skin(const QPixmap& skin);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap skin_;
};

}  // namespace tessaly::ui
