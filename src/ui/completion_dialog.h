// CViewLog: the completion dialog, the wizard's last window. It says how the
// save run ended (naming every database that was not saved), writes the
// completion lines to the activity log when it opens, and ends the program:
// OK (or Return) first opens the log when View Log is checked; the close box
// and Escape ask first.
#pragma once

#include <QDialog>

#include "engine/engine.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace tessaly::ui {

class CTransparentStatic;
struct UiServices;

class CViewLog final : public QDialog {
    Q_OBJECT
  public:
    CViewLog(UiServices& services, const engine::RepairOutcome& outcome, QWidget* parent = nullptr);

    CTransparentStatic* outcome_label() const { return outcome_; }
    // The files not saved, one a line; hidden when there are none.
    QPlainTextEdit* failed_list() const { return failed_; }
    QCheckBox* view_log_box() const { return view_log_; }
    QPushButton* ok_button() const { return ok_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void finish();
    void end_program();

    UiServices& services_;
    CTransparentStatic* outcome_;
    QPlainTextEdit* failed_;
    QCheckBox* view_log_;
    QPushButton* ok_;
};

}  // namespace tessaly::ui
