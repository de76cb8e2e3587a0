// CProgressBar: the Analysis dialog. While its worker analyses a source, a bar
// moves by 5 every period (300 ms at first), pausing while a stop question is
// open. Stop, Escape and the close box are stop requests; the hidden Pause
// button has no function.
#pragma once

#include <QTimer>

#include "ui/run_dialog.h"

class QProgressBar;
class QPushButton;

namespace tessaly::ui {

class CTransparentStatic;

class CProgressBar final : public RunDialog {
    Q_OBJECT
  public:
    // Bar period when the dialog opens.
    static constexpr int kPeriodMillis = 300;
    static constexpr int kStep = 5;

    explicit CProgressBar(QWidget* parent = nullptr);

    QPushButton* stop_button() const { return stop_; }
    QProgressBar* bar() const { return bar_; }
    bool bar_moving() const { return timer_.isActive(); }

  public slots:
    void pause_bar();
    void resume_bar(int period_millis);

  private slots:
    void advance_bar();

  private:
    QPushButton* stop_;
    QPushButton* pause_;
    QProgressBar* bar_;
    CTransparentStatic* status_;
    CTransparentStatic* note_;
    QTimer timer_;
    int position_ = 0;
};

}  // namespace tessaly::ui
