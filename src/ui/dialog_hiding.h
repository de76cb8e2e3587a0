// Hiding a dialog that stays open. QDialog::hide() also ends the dialog's
// exec() loop; a wizard step that hides while a later step runs over it, and
// shows again afterwards, must not end.
#pragma once

#include <QDialog>

namespace tessaly::ui {

// Hides `dialog` without ending its exec() loop; show() brings it back.
inline void hide_open_dialog(QDialog& dialog) {
    dialog.QWidget::setVisible(false);
}

}  // namespace tessaly::ui
