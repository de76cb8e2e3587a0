// The menu bar shared by the main window and the preview: File, Option, Help.
#pragma once

class QAction;
class QMenuBar;
class QWidget;

namespace tessaly::ui {

struct WizardMenu {
    QMenuBar* bar = nullptr;
    QAction* select_source = nullptr;
    QAction* save_current = nullptr;
    QAction* save_all = nullptr;
    QAction* exit = nullptr;
    QAction* skip_preview = nullptr;  // checkable
    QAction* view_log = nullptr;
    QAction* clear_log = nullptr;
    QAction* contents = nullptr;
    QAction* about = nullptr;
};

// Builds the menu bar as a child of `owner`; the caller connects the actions.
WizardMenu build_wizard_menu(QWidget* owner);

}  // namespace tessaly::ui
