/*
 * Opens the toolkit's modal dialogs for picking source databases and a destination folder, and
 * returns what the user picked.
 */
#include "ui/dialog_choosers.h"

#include <QFileDialog>

#include "ui/app_texts.h"

namespace tessaly::ui {

std::optional<QStringList> DialogChoosers::source_files(QWidget* parent) {
    QFileDialog dialog(parent, texts::open_dialog_title, QString(), texts::open_dialog_filter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Cancel or close gives nullopt, which callers can tell apart from a list of files.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedFiles();
}

// An empty string means the user cancelled.
QString DialogChoosers::destination_folder(QWidget* parent) {
    return QFileDialog::getExistingDirectory(parent, texts::destination_chooser_title, QString(),
                                             QFileDialog::ShowDirsOnly);
}

}  // namespace tessaly::ui
