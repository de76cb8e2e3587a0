/*
 * Builds the please-wait dialog as a frameless window holding one row, the text and then a Stop
 * button, on the RunDialog's panel. The margins and gap are scaled to the dialog. Stop is wired to
 * RunDialog::request_stop.
 */
#include "ui/wait_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/app_texts.h"
#include "ui/dialog_units.h"
#include "ui/transparent_static.h"

namespace tessaly::ui {

Wait::Wait(QWidget* parent) : RunDialog(parent), stop_(new QPushButton(texts::stop)) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto* text = new CTransparentStatic;
    text->set_text(texts::please_wait);
    auto* layout = new QVBoxLayout(panel());
    layout->setContentsMargins(scaled(this, 28), scaled(this, 22), scaled(this, 28),
                               scaled(this, 22));
    auto* row = new QHBoxLayout;
    row->addWidget(text);
    row->addSpacing(scaled(this, 24));
    row->addWidget(stop_);
    layout->addLayout(row);
    stop_->setObjectName(QStringLiteral("stop"));
    // Not auto-default, so Return on the focused button does not press Stop.
    stop_->setAutoDefault(false);
    connect(stop_, &QPushButton::clicked, this, &RunDialog::request_stop);
}

}  // namespace tessaly::ui
