// The keys the wizard's two windows (the main window and the preview) share:
// Escape asks the exit question and ends the program on Yes, F1 opens the
// help, Return and Enter do nothing (no default button closes a window).
#pragma once

class QKeyEvent;
class QWidget;

namespace tessaly::ui {

struct UiServices;

// Handles `event` when it is one of those keys and answers true; false leaves
// it to the window. The exit question is shown over `question_parent` (null:
// a window of its own); help opens from `window`.
bool handle_wizard_key(QKeyEvent* event, UiServices& services, QWidget* window,
                       QWidget* question_parent);

}  // namespace tessaly::ui
