#include "ui/message_prompter.h"

#include <QMessageBox>

#include "ui/app_texts.h"

namespace tessaly::ui {
namespace {

// A box of the wizard's kind: application-modal even without a parent, and
// texts from files never taken as markup.
int run_box(QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon,
            QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

}  // namespace

bool MessagePrompter::question(QWidget* parent, const QString& text) {
    return run_box(parent, texts::app_caption, text, QMessageBox::Question,
                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void MessagePrompter::notice(QWidget* parent, const QString& text) {
    run_box(parent, texts::app_caption, text, QMessageBox::Information, QMessageBox::Ok);
}

void show_notice(QWidget* parent, const QString& caption, const QString& text) {
    run_box(parent, caption, text, QMessageBox::Information, QMessageBox::Ok);
}

}  // namespace tessaly::ui
