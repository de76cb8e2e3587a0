/*
 * Builds the overwrite prompt as a modal dialog on the small skin. It shows a question icon, the
 * question, the destination path (shortened with a path ellipsis, the full path as its tooltip)
 * and four buttons. Each button stores its OverwriteAnswer through answer_with and accepts. Every
 * other way out rejects and leaves answer_ at Unanswered. ask_overwrite_all runs the prompt and
 * returns that answer.
 */
#include "ui/overwrite_prompt.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/app_icon.h"
#include "ui/app_texts.h"
#include "ui/dialog_units.h"
#include "ui/skin_panel.h"
#include "ui/transparent_static.h"

namespace tessaly::ui {
namespace {

// The icon edge and the minimum button width before scaling.
constexpr int kPictureSize = 32;  // at 96 dpi
constexpr int kButtonWidth = 84;  // at 96 dpi

}  // namespace

CSaveMsg::CSaveMsg(const QString& destination, QWidget* parent)
    : QDialog(parent),
      destination_(new CTransparentStatic),
      yes_(new QPushButton(texts::yes)),
      no_(new QPushButton(texts::no)),
      yes_to_all_(new QPushButton(texts::yes_to_all)),
      no_to_all_(new QPushButton(texts::no_to_all)) {
    setWindowTitle(texts::app_title);
    setWindowIcon(app_icon());
    // A caption bar without a system menu or close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto* panel = new SkinPanel(Skin::Small, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    auto* picture = new QLabel;
    const int side = scaled(this, kPictureSize);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(side, side));
    picture->setAlignment(Qt::AlignTop);
    auto* question = new CTransparentStatic;
    question->set_text(texts::overwrite_prompt);
    // Long paths are shortened in the label, while the tooltip still carries the whole path.
    destination_->set_path_ellipsis(true);
    destination_->set_text(destination);
    destination_->setToolTip(destination);
    // A fixed object name lets the label be looked up by name.
    destination_->setObjectName(QStringLiteral("destination"));

    auto* texts_column = new QVBoxLayout;
    texts_column->addWidget(question);
    texts_column->addWidget(destination_);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addSpacing(scaled(this, 8));
    top->addLayout(texts_column, 1);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {yes_, no_, yes_to_all_, no_to_all_}) {
        b->setMinimumWidth(scaled(this, kButtonWidth));
        buttons->addWidget(b);
    }

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(scaled(this, 18), scaled(this, 18), scaled(this, 18),
                               scaled(this, 12));
    layout->addLayout(top);
    layout->addSpacing(scaled(this, 14));
    layout->addLayout(buttons);

    // Each button maps to one answer; a click records it and closes the prompt with accept.
    connect(yes_, &QPushButton::clicked, this,
            [this] { answer_with(engine::OverwriteAnswer::Yes); });
    connect(no_, &QPushButton::clicked, this, [this] { answer_with(engine::OverwriteAnswer::No); });
    connect(yes_to_all_, &QPushButton::clicked, this,
            [this] { answer_with(engine::OverwriteAnswer::YesToAll); });
    connect(no_to_all_, &QPushButton::clicked, this,
            [this] { answer_with(engine::OverwriteAnswer::NoToAll); });
    // Yes starts with the focus, so Return alone answers Yes.
    yes_->setFocus();
}

// Unanswered has no button, so it yields nullptr, as does any value outside the enum.
QPushButton* CSaveMsg::button(engine::OverwriteAnswer answer) const {
    switch (answer) {
        case engine::OverwriteAnswer::Yes:
            return yes_;
        case engine::OverwriteAnswer::No:
            return no_;
        case engine::OverwriteAnswer::YesToAll:
            return yes_to_all_;
        case engine::OverwriteAnswer::NoToAll:
            return no_to_all_;
        case engine::OverwriteAnswer::Unanswered:
            break;
    }
    return nullptr;
}

void CSaveMsg::answer_with(engine::OverwriteAnswer answer) {
    // The answer is stored before accept, so it is already set when exec returns.
    answer_ = answer;
    accept();
}

void CSaveMsg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return presses the button that has the focus; without one it closes
        // the prompt unanswered.
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget());
            focused && focused->isVisible())
            focused->click();
        else
            reject();
        event->accept();
        return;
    }
    // Other keys keep QDialog's handling, so Escape rejects and leaves the answer Unanswered.
    QDialog::keyPressEvent(event);
}

engine::OverwriteAnswer ask_overwrite_all(const QString& destination, QWidget* parent) {
    // The prompt lives on the stack. exec blocks until a button answers or the prompt is rejected,
    // and a rejection returns Unanswered.
    CSaveMsg prompt(destination, parent);
    prompt.exec();
    return prompt.answer();
}

}  // namespace tessaly::ui
