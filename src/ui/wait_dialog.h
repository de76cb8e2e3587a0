// Wait: the please-wait dialog, a borderless window shown while a worker loads
// records of one table. Its Stop button and Escape are stop requests (the
// engine then asks whether to stop); Return does nothing.
#pragma once

#include "ui/run_dialog.h"

class QPushButton;

namespace tessaly::ui {

class Wait final : public RunDialog {
    Q_OBJECT
  public:
    explicit Wait(QWidget* parent = nullptr);

    QPushButton* stop_button() const { return stop_; }

  private:
    QPushButton* stop_;
};

}  // namespace tessaly::ui
