// CTransparentStatic: a label that lets its parent's skin show through it and
// shows its text as plain text, never as markup. When its text changes, the
// parent's skin is repainted under it, so no trace of a longer old text
// remains. In path mode a text too wide for the label is shortened in the
// middle, keeping both ends of the path.
#pragma once

#include <QLabel>
#include <QString>

namespace tessaly::ui {

class CTransparentStatic : public QLabel {
    Q_OBJECT
  public:
    explicit CTransparentStatic(QWidget* parent = nullptr);

    // Shortens too wide texts in the middle from now on.
    void set_path_ellipsis(bool on);
    // The full text (the label may show it shortened).
    const QString& full_text() const { return text_; }
    void set_text(const QString& text);

    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void show_text();

    QString text_;
    bool path_ellipsis_ = false;
};

}  // namespace tessaly::ui
