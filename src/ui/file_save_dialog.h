// CFileSave: the File Saving dialog. While its worker saves the databases it
// shows the source path, the file number of the count, the destination path,
// a list of progress lines and two bars: the current bar follows the rows read
// of the rows the current table's pages hold (and moves by 5 every timer tick
// while that number is unknown), the overall bar the files done of the files;
// when the run saves one file the timer moves the overall bar too, up to 80.
// Stop, Escape, Return and a close request are stop requests; the hidden Pause
// button has no function.
#pragma once

#include <QString>
#include <QTimer>
#include <cstdint>

#include "ui/run_dialog.h"

class QListWidget;
class QProgressBar;
class QPushButton;

namespace tessaly::ui {

class CTransparentStatic;

class CFileSave final : public RunDialog {
    Q_OBJECT
  public:
    // Timer period when the dialog opens.
    static constexpr int kPeriodMillis = 2000;
    static constexpr int kStep = 5;
    // The overall bar moved by the timer stops here.
    static constexpr int kOverallTickLimit = 80;

    // `overall_by_timer`: the run saves one file, so the timer also moves the
    // overall bar.
    explicit CFileSave(bool overall_by_timer, QWidget* parent = nullptr);

    QPushButton* stop_button() const { return stop_; }
    QProgressBar* current_bar() const { return current_; }
    QProgressBar* overall_bar() const { return overall_; }
    QListWidget* progress_list() const { return list_; }
    CTransparentStatic* source_label() const { return source_; }
    CTransparentStatic* file_number_label() const { return number_; }
    CTransparentStatic* file_count_label() const { return count_; }
    CTransparentStatic* destination_label() const { return destination_; }
    bool timer_running() const { return timer_.isActive(); }
    int timer_period() const { return timer_.interval(); }

  public slots:
    void show_file_count(int count);
    void show_file(int number, const QString& source);
    void show_destination(const QString& destination);
    void append_line(const QString& line);
    // A table pass begins; `expected_rows` < 0 when unknown.
    void table_started(qint64 expected_rows);
    void table_progress(qint64 rows_read);
    void table_finished();
    void set_current(int percent);
    void set_overall(int percent);
    void stop_timer();
    void restart_timer(int period_millis);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private slots:
    void tick();

  private:
    const bool overall_by_timer_;
    QPushButton* stop_;
    QPushButton* pause_;
    QProgressBar* current_;
    QProgressBar* overall_;
    QListWidget* list_;
    CTransparentStatic* source_;
    CTransparentStatic* number_;
    CTransparentStatic* count_;
    CTransparentStatic* destination_;
    QTimer timer_;
    int position_ = 0;
    int ticks_ = 0;
    std::int64_t expected_rows_ = -1;  // of the current table; < 0: the timer moves the bar
};

}  // namespace tessaly::ui
