/*
 * Builds the File Saving dialog: a frame of path labels, two percentage bars and a progress list
 * above the buttons, placed on the skin panel below its banner. The run's bridge calls the slots,
 * which fill the labels, bars and list. A QTimer starts when the run starts. It drives the current
 * bar while a table's row count is unknown and, in one-file runs, also creeps the overall bar
 * forward. table_started records the expected row count, and that count decides whether tick or
 * table_progress moves the current bar.
 */
#include "ui/file_save_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/app_icon.h"
#include "ui/app_texts.h"
#include "ui/dialog_units.h"
#include "ui/skins.h"
#include "ui/transparent_static.h"

namespace tessaly::ui {
namespace {

// Both bars run from 0 to this value, so their values are percentages.
constexpr int kFullProgress = 100;

// Plain text, so a label is never read as rich text.
QLabel* plain_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QProgressBar* progress_bar() {
    auto* bar = new QProgressBar;
    bar->setRange(0, kFullProgress);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

}  // namespace

CFileSave::CFileSave(bool overall_by_timer, QWidget* parent)
    : RunDialog(parent, Skin::Main),
      overall_by_timer_(overall_by_timer),
      stop_(new QPushButton(texts::stop)),
      pause_(new QPushButton(texts::pause)),
      current_(progress_bar()),
      overall_(progress_bar()),
      list_(new QListWidget),
      source_(new CTransparentStatic),
      number_(new CTransparentStatic),
      count_(new CTransparentStatic),
      destination_(new CTransparentStatic) {
    setWindowTitle(texts::app_title);
    setWindowIcon(app_icon());
    // With CustomizeWindowHint only the hints listed here decorate the title bar, so it has no
    // minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // A name by which the button can be found with findChild or matched in a style sheet.
    stop_->setObjectName(QStringLiteral("stop"));
    // Neither button becomes the default button, so Return does not click one; keyPressEvent turns
    // it into a stop request.
    stop_->setAutoDefault(false);
    pause_->setAutoDefault(false);
    pause_->setVisible(false);
    source_->set_path_ellipsis(true);
    destination_->set_path_ellipsis(true);
    number_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for a few digits: 30 pixels at 96 dpi, 45 at 144 dpi.
    number_->setMinimumWidth(scaled(this, 30));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setUniformItemSizes(true);
    list_->setContextMenuPolicy(Qt::NoContextMenu);
    list_->setMinimumHeight(scaled(this, 170));

    auto* paths = new QGridLayout;
    paths->setColumnStretch(1, 1);
    paths->addWidget(plain_label(texts::save_source_label), 0, 0);
    paths->addWidget(source_, 0, 1);
    auto* number_row = new QHBoxLayout;
    number_row->addWidget(number_);
    number_row->addWidget(plain_label(texts::file_number_separator));
    number_row->addWidget(count_);
    number_row->addStretch();
    paths->addWidget(plain_label(texts::save_file_number_label), 1, 0);
    paths->addLayout(number_row, 1, 1);
    paths->addWidget(plain_label(texts::save_destination_label), 2, 0);
    paths->addWidget(destination_, 2, 1);

    auto* bars = new QGroupBox;
    auto* bars_grid = new QGridLayout(bars);
    bars_grid->setColumnStretch(1, 1);
    bars_grid->addWidget(plain_label(texts::current_progress), 0, 0);
    bars_grid->addWidget(current_, 0, 1);
    bars_grid->addWidget(plain_label(texts::overall_progress), 1, 0);
    bars_grid->addWidget(overall_, 1, 1);

    auto* frame = new QGroupBox;
    auto* inside = new QVBoxLayout(frame);
    inside->addLayout(paths);
    inside->addWidget(bars);
    inside->addWidget(list_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pause_);
    buttons->addWidget(stop_);
    stop_->setMinimumWidth(scaled(this, 90));

    auto* layout = new QVBoxLayout(panel());
    // kMainSkinBanner is added unscaled to a scaled 8, so the content starts below the skin's
    // banner at any dpi.
    layout->setContentsMargins(scaled(this, 12), kMainSkinBanner + scaled(this, 8),
                               scaled(this, 12), scaled(this, 10));
    layout->addWidget(frame, 1);
    layout->addLayout(buttons);

    connect(stop_, &QPushButton::clicked, this, &RunDialog::request_stop);
    connect(&timer_, &QTimer::timeout, this, &CFileSave::tick);
    // The timer starts only when the run starts, at kPeriodMillis.
    connect(this, &RunDialog::run_started, this, [this] { restart_timer(kPeriodMillis); });

    // Activating the layout first makes sizeHint reflect its contents.
    layout->activate();
    // Fixed at the larger of the content's hint and 726 by 560 at 96 dpi. At 120 dpi the floor is
    // 907 by 700.
    setFixedSize(sizeHint().expandedTo(QSize(scaled(this, 726), scaled(this, 560))));
    stop_->setFocus();
}

void CFileSave::show_file_count(int count) {
    count_->set_text(QString::number(count));
}

void CFileSave::show_file(int number, const QString& source) {
    number_->set_text(QString::number(number));
    source_->set_text(source);
    source_->setToolTip(source);
}

void CFileSave::show_destination(const QString& destination) {
    destination_->set_text(destination);
    destination_->setToolTip(destination);
}

void CFileSave::append_line(const QString& line) {
    list_->addItem(line);
    list_->scrollToBottom();
}

void CFileSave::table_started(qint64 expected_rows) {
    // A negative count leaves the bar to the timer. Zero fills the bar at once. A positive count
    // restarts it at 0.
    expected_rows_ = expected_rows;
    if (expected_rows_ >= 0) current_->setValue(expected_rows_ == 0 ? kFullProgress : 0);
}

void CFileSave::table_progress(qint64 rows_read) {
    // Skips unknown and zero counts, which also keeps the division below away from zero.
    if (expected_rows_ <= 0) return;
    // 64-bit arithmetic, clamped to 0..100. For example, 250 of 1000 rows gives 25, 1500 of 1000
    // gives 100, and a negative count gives 0.
    const std::int64_t percent = std::min<std::int64_t>(
        kFullProgress, std::max<std::int64_t>(0, rows_read) * kFullProgress / expected_rows_);
    current_->setValue(static_cast<int>(percent));
}

void CFileSave::table_finished() {
    if (expected_rows_ >= 0) current_->setValue(kFullProgress);
}

void CFileSave::set_current(int percent) {
    current_->setValue(std::clamp(percent, 0, kFullProgress));
}

void CFileSave::set_overall(int percent) {
    overall_->setValue(std::clamp(percent, 0, kFullProgress));
}

void CFileSave::stop_timer() {
    timer_.stop();
}

void CFileSave::restart_timer(int period_millis) {
    // Restarts only while RunDialog reports the run as running, so a late resume does not revive
    // the timer.
    if (running()) timer_.start(period_millis);
}

void CFileSave::tick() {
    // Sweeps 0, 5, ..., 95, and the step that would reach 100 wraps it back to 0.
    if (expected_rows_ < 0) {
        position_ += kStep;
        if (position_ >= kFullProgress) position_ = 0;
        current_->setValue(position_);
    }
    // One point per tick, never reset, up to 80. At the 2000 ms period the bar reaches 80 after
    // 160 seconds.
    if (overall_by_timer_ && ticks_ < kOverallTickLimit) overall_->setValue(++ticks_);
}

void CFileSave::keyPressEvent(QKeyEvent* event) {
    // Return and keypad Enter both ask to stop. Every other key goes to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        request_stop();
        event->accept();
        return;
    }
    RunDialog::keyPressEvent(event);
}

}  // namespace tessaly::ui
