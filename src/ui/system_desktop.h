// Desktop through the desktop's own URL handlers (xdg-open and the like).
#pragma once

#include "ui/ui_services.h"

namespace tessaly::ui {

class SystemDesktop final : public Desktop {
  public:
    void open_url(const QUrl& url) override;
};

}  // namespace tessaly::ui
