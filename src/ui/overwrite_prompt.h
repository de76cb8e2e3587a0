// CSaveMsg: the overwrite prompt of the all-files save. It asks whether the
// database at a destination path that exists already may be replaced, shows
// that path under the question, and answers Yes, No, Yes To All or No To All.
// Closed any other way (Escape, Return while no button has the focus, a close
// request) it answers nothing, which the save run takes as No.
#pragma once

#include <QDialog>
#include <QString>

#include "engine/engine.h"

class QPushButton;

namespace tessaly::ui {

class CTransparentStatic;

class CSaveMsg final : public QDialog {
    Q_OBJECT
  public:
    explicit CSaveMsg(const QString& destination, QWidget* parent = nullptr);

    // The answer given; Unanswered until a button is pressed.
    engine::OverwriteAnswer answer() const { return answer_; }

    QPushButton* button(engine::OverwriteAnswer answer) const;
    CTransparentStatic* destination_label() const { return destination_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void answer_with(engine::OverwriteAnswer answer);

    engine::OverwriteAnswer answer_ = engine::OverwriteAnswer::Unanswered;
    CTransparentStatic* destination_;
    QPushButton* yes_;
    QPushButton* no_;
    QPushButton* yes_to_all_;
    QPushButton* no_to_all_;
};

// Runs a CSaveMsg for `destination` modally over `parent` and returns its
// answer.
engine::OverwriteAnswer ask_overwrite_all(const QString& destination, QWidget* parent);

}  // namespace tessaly::ui
