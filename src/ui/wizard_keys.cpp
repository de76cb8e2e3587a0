/*
 * Maps the wizard's shared keys to their actions and answers whether the key was consumed, leaving
 * every other key to the calling window's handler.
 */
#include "ui/wizard_keys.h"

#include <QKeyEvent>

#include "ui/app_texts.h"
#include "ui/ui_services.h"
#include "ui/viewers.h"

namespace tessaly::ui {

bool handle_wizard_key(QKeyEvent* event, UiServices& services, QWidget* window,
                       QWidget* question_parent) {
    switch (event->key()) {
        case Qt::Key_Escape:
            if (services.prompter.question(question_parent, texts::exit_question_escape))
                services.end_process();
            break;
        case Qt::Key_F1:
            launch_help(window, services.desktop);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return and Enter are accepted with no action, so they stop here instead of reaching
            // a default button.
            break;
        default:
            return false;
    }
    event->accept();
    return true;
}

}  // namespace tessaly::ui
