/*
 * Builds the completion dialog from a RepairOutcome and routes every way out through end_program,
 * which asks UiServices to end the process. The list of files not saved is worked out once and
 * sets the message, the read-only list and its visibility, and whether the log's success line is
 * written. finish opens the log first when View Log is checked.
 */
#include "ui/completion_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/app_icon.h"
#include "ui/app_texts.h"
#include "ui/dialog_units.h"
#include "ui/engine_port.h"
#include "ui/save_outcome_text.h"
#include "ui/skin_panel.h"
#include "ui/transparent_static.h"
#include "ui/ui_services.h"
#include "ui/viewers.h"

namespace tessaly::ui {

CViewLog::CViewLog(UiServices& services, const engine::RepairOutcome& outcome, QWidget* parent)
    : QDialog(parent),
      services_(services),
      outcome_(new CTransparentStatic),
      failed_(new QPlainTextEdit),
      view_log_(new QCheckBox(texts::view_log)),
      ok_(new QPushButton(texts::ok)) {
    setWindowTitle(texts::app_title);
    setWindowIcon(app_icon());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    const QStringList not_saved = files_not_saved(outcome);
    outcome_->set_text(completion_text(outcome));
    outcome_->setObjectName(QStringLiteral("outcome"));
    failed_->setReadOnly(true);
    // Long paths wrap at any character when no word break fits the width.
    failed_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    failed_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    failed_->setPlainText(not_saved.join(QLatin1Char('\n')));
    failed_->setVisible(!not_saved.isEmpty());
    failed_->setMinimumSize(scaled(this, 300), scaled(this, 80));
    view_log_->setChecked(false);
    ok_->setDefault(true);
    ok_->setMinimumWidth(scaled(this, 90));

    // The skin fills the whole dialog; the group box and OK sit on it.
    auto* panel = new SkinPanel(Skin::Small, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    auto* frame = new QGroupBox;
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(scaled(this, 30), scaled(this, 14), scaled(this, 20),
                               scaled(this, 14));
    inside->addWidget(outcome_);
    inside->addWidget(failed_);
    inside->addSpacing(scaled(this, 6));
    inside->addWidget(view_log_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(scaled(this, 16), scaled(this, 8), scaled(this, 16),
                               scaled(this, 10));
    layout->addWidget(frame);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &CViewLog::finish);
    ok_->setFocus();

    // A file not saved is no success: the log's success line is left out.
    services_.engine.log_completion(outcome.stopped || !not_saved.isEmpty());
}

void CViewLog::finish() {
    // The log viewer opens before the process ends, on the log file the engine names.
    if (view_log_->isChecked()) view_log(services_.desktop, services_.engine.log_file());
    end_program();
}

void CViewLog::end_program() {
    services_.end_process();
    // Reached only where ending the process returns (tests).
    QDialog::done(QDialog::Accepted);
}

void CViewLog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            // Answering no leaves the dialog open; the key is accepted either way, so QDialog's
            // own Escape handling, which would reject the dialog, never runs.
            if (services_.prompter.question(this, texts::completion_exit_question_escape))
                end_program();
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return and Enter go straight to finish rather than through default-button handling.
            finish();
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void CViewLog::closeEvent(QCloseEvent* event) {
    // Ignored first so the close box never closes the dialog by itself; only end_program can end
    // it.
    event->ignore();
    if (services_.prompter.question(this, texts::exit_question_close)) end_program();
}

}  // namespace tessaly::ui
