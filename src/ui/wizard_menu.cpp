/*
 * Builds the File, Option and Help menus, in that order, on a new menu bar owned by the given
 * widget and returns their actions in a WizardMenu. Nothing is connected here, so each action does
 * nothing until the caller wires it.
 */
#include "ui/wizard_menu.h"

#include <QMenu>
#include <QMenuBar>

#include "ui/app_texts.h"

namespace tessaly::ui {

WizardMenu build_wizard_menu(QWidget* owner) {
    WizardMenu m;
    m.bar = new QMenuBar(owner);
    QMenu* file = m.bar->addMenu(texts::menu_file);
    m.select_source = file->addAction(texts::menu_select_source);
    m.save_current = file->addAction(texts::menu_save_current);
    m.save_all = file->addAction(texts::menu_save_all);
    m.exit = file->addAction(texts::menu_exit);
    QMenu* option = m.bar->addMenu(texts::menu_option);
    m.skip_preview = option->addAction(texts::menu_skip_preview);
    // Only Skip preview keeps a checked state; the other actions are plain commands.
    m.skip_preview->setCheckable(true);
    m.view_log = option->addAction(texts::menu_view_log);
    m.clear_log = option->addAction(texts::menu_clear_log);
    QMenu* help = m.bar->addMenu(texts::menu_help);
    m.contents = help->addAction(texts::menu_contents);
    m.about = help->addAction(texts::menu_about);
    return m;
}

}  // namespace tessaly::ui
