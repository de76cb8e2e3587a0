/*
 * Builds the Analysis dialog inside the panel RunDialog provides and drives its bar from a QTimer.
 * run_started starts the timer at kPeriodMillis, each timeout advances the bar, and pause_bar and
 * resume_bar, connected from outside, stop and restart it; Stop forwards to
 * RunDialog::request_stop.
 */
#include "ui/analysis_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/app_texts.h"
#include "ui/dialog_units.h"
#include "ui/transparent_static.h"

namespace tessaly::ui {

CProgressBar::CProgressBar(QWidget* parent)
    : RunDialog(parent),
      stop_(new QPushButton(texts::stop)),
      pause_(new QPushButton(texts::pause)),
      bar_(new QProgressBar),
      status_(new CTransparentStatic),
      note_(new CTransparentStatic) {
    setWindowTitle(texts::app_title);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    stop_->setObjectName(QStringLiteral("stop"));
    // Not auto-default, so giving Stop or Pause the focus never makes Enter press it.
    stop_->setAutoDefault(false);
    pause_->setAutoDefault(false);
    pause_->setVisible(false);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    status_->set_text(texts::analysis_in_progress);

    auto* frame = new QGroupBox;
    auto* inside = new QVBoxLayout(frame);
    inside->addWidget(status_);
    inside->addWidget(bar_);
    inside->addWidget(note_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pause_);
    buttons->addWidget(stop_);
    auto* layout = new QVBoxLayout(panel());
    layout->setContentsMargins(scaled(this, 16), scaled(this, 18), scaled(this, 16),
                               scaled(this, 12));
    layout->addWidget(frame);
    layout->addLayout(buttons);
    bar_->setMinimumWidth(scaled(this, 300));

    connect(stop_, &QPushButton::clicked, this, &RunDialog::request_stop);
    connect(&timer_, &QTimer::timeout, this, &CProgressBar::advance_bar);
    // The bar starts only once the run has begun, not when the dialog is built.
    connect(this, &RunDialog::run_started, this, [this] { resume_bar(kPeriodMillis); });
}

void CProgressBar::pause_bar() {
    timer_.stop();
}

void CProgressBar::resume_bar(int period_millis) {
    // A resume that arrives after the run has ended leaves the bar still.
    if (running()) timer_.start(period_millis);
}

void CProgressBar::advance_bar() {
    position_ += kStep;
    // With kStep 5 the bar shows 5, 10 … 95, then 100 wraps to 0: twenty ticks, six seconds a
    // cycle at 300 ms.
    if (position_ >= 100) position_ = 0;
    bar_->setValue(position_);
}

}  // namespace tessaly::ui
