// CPreview: the wizard's second step. It shows one listed database at a time:
// after the Analysis dialog has read it, the tree holds the database and its
// tables and the list its summary, or the records of the selected table
// (loaded in batches, more as the user scrolls). Back Database and Next
// Database move through the list; Save Current Database and Save All choose a
// destination folder and hand over to the save run.
#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

#include "engine/engine.h"
#include "ui/preview_buttons.h"
#include "ui/wizard_menu.h"

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTreeView;

namespace tessaly::ui {

class CTransparentStatic;
class RecordListModel;
struct RecordBatch;
struct UiServices;

class CPreview final : public QDialog {
    Q_OBJECT
  public:
    // `sources`: the listed databases, in order (at least one).
    CPreview(UiServices& services, const QStringList& sources, bool skip_preview,
             QWidget* parent = nullptr);
    ~CPreview() override;

    // The 1-based position of the database shown; 0 before the first showing.
    int current_file() const { return current_; }
    // The databases still to save; emptied by every way back.
    const QStringList& sources() const { return sources_; }
    const engine::FileOutcome& outcome() const { return outcome_; }
    bool analysed() const { return analysed_; }

    QTreeView* tree() const { return tree_; }
    QStandardItemModel& tree_model() const { return *tree_model_; }
    QTableView* list() const { return list_; }
    RecordListModel& list_model() const { return *list_model_; }
    QPushButton* back_database_button() const { return back_database_; }
    QPushButton* next_database_button() const { return next_database_; }
    QPushButton* back_button() const { return back_; }
    QPushButton* save_current_button() const { return save_current_; }
    QPushButton* save_all_button() const { return save_all_; }
    CTransparentStatic* path_label() const { return path_; }
    CTransparentStatic* file_number_label() const { return number_; }
    CTransparentStatic* file_count_label() const { return count_label_; }
    const WizardMenu& menu() const { return menu_; }
    PreviewButtonState button_state() const;

  public slots:
    void back_database();
    void next_database();
    void go_back();
    void save_current();
    void save_all();
    // The save run for a checked destination folder: the preview hides while
    // the File Saving dialog runs and shows again when it returns.
    void run_save(bool all_files, const QString& destination_folder);

  signals:
    // The destination folder passed its checks: the save run takes over
    // (connected to run_save).
    void save_requested(bool all_files, const QString& destination_folder);

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void first_showing();
    void tree_selection_changed();
    void load_more_records();

  private:
    void change_database(int step);
    void analyse_current();
    void show_file_labels();
    void apply_buttons(const PreviewButtonState& state);
    void show_summary(const QStringList& rows);
    void show_table(const QModelIndex& item);
    void append_batch(RecordBatch& batch);
    void save(bool all_files);
    bool source_opened() const;

    UiServices& services_;
    QStringList sources_;
    const int count_;
    const bool skip_;
    int current_ = 0;
    bool first_shown_ = false;
    bool busy_ = false;
    bool analysed_ = false;
    engine::FileOutcome outcome_;
    std::unique_ptr<engine::TableCursor> cursor_;
    engine::TableRequest table_request_;

    WizardMenu menu_;
    QLabel* path_caption_;
    CTransparentStatic* path_;
    QTreeView* tree_;
    QStandardItemModel* tree_model_;
    QTableView* list_;
    RecordListModel* list_model_;
    CTransparentStatic* number_;
    CTransparentStatic* count_label_;
    QPushButton* back_database_;
    QPushButton* next_database_;
    QPushButton* back_;
    QPushButton* save_current_;
    QPushButton* save_all_;
};

}  // namespace tessaly::ui
