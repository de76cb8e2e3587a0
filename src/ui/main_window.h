// CCorvaneDlg: the main window, the wizard's first step. The user collects up
// to 850 source databases in a numbered list, chooses whether to skip the
// preview, and presses Repair, which hides this window while the preview runs.
#pragma once

#include <QDialog>
#include <QStringList>

#include "ui/wizard_menu.h"

class QCheckBox;
class QPushButton;
class QTableView;

namespace tessaly::ui {

class FileListModel;
struct UiServices;

class CCorvaneDlg final : public QDialog {
    Q_OBJECT
  public:
    explicit CCorvaneDlg(UiServices& services, QWidget* parent = nullptr);

    FileListModel& files() const { return *files_; }
    QTableView* file_view() const { return view_; }
    QPushButton* browse_button() const { return browse_; }
    QPushButton* clear_selected_button() const { return clear_selected_; }
    QPushButton* clear_all_button() const { return clear_all_; }
    QPushButton* repair_button() const { return repair_; }
    QCheckBox* skip_preview_box() const { return skip_; }
    const WizardMenu& menu() const { return menu_; }
    bool skip_preview() const;

  public slots:
    // Browse and "Select Source File": the open-file dialog, then add_sources.
    void browse();
    // Adds files as Browse does once they are chosen: all of them, or none
    // with the notice when the list would exceed 850 files.
    void add_sources(const QStringList& paths);
    // Files handed over by a second start: added as if browsed; the wizard's
    // front window comes to the front.
    void receive_handover(const QStringList& paths);
    void clear_selected();
    void clear_all();
    void repair();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void update_clear_buttons();
    void exit_from_menu();
    void ask_clear_log();

    UiServices& services_;
    FileListModel* files_;
    WizardMenu menu_;
    QTableView* view_;
    QPushButton* browse_;
    QPushButton* clear_selected_;
    QPushButton* clear_all_;
    QPushButton* repair_;
    QCheckBox* skip_;
};

}  // namespace tessaly::ui
