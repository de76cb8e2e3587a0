// Prompter with real message boxes (see ui_services.h).
#pragma once

#include <QString>

#include "ui/ui_services.h"

namespace tessaly::ui {

class MessagePrompter final : public Prompter {
  public:
    bool question(QWidget* parent, const QString& text) override;
    void notice(QWidget* parent, const QString& text) override;
};

// An application-modal information box with OK under `caption`, text shown as
// plain text. Used for the notices that carry a caption of their own.
void show_notice(QWidget* parent, const QString& caption, const QString& text);

}  // namespace tessaly::ui
