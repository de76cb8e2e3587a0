/*
 * Runs the preview as a modal dialog over its own copy of the source list, one database at a time.
 * The first analysis waits until the window is first shown. Moving between databases clears the
 * tree, list, cursor and outcome, analyses the new source and redraws the buttons by the
 * preview_buttons rules. Selecting the tree's root shows the database summary; selecting a table
 * loads its records in batches through cursor_ and table_request_. busy_ is set around each engine
 * call and makes navigation, tree selection, further fetches and saves return at once. Saving
 * checks the folder, then emits save_requested, whose handler runs the save while the dialog is
 * hidden.
 */
#include "ui/preview_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "ui/about_dialog.h"
#include "ui/analysis_run.h"
#include "ui/app_icon.h"
#include "ui/app_texts.h"
#include "ui/database_tree.h"
#include "ui/destination_check.h"
#include "ui/dialog_hiding.h"
#include "ui/dialog_units.h"
#include "ui/engine_port.h"
#include "ui/file_save_run.h"
#include "ui/preview_summary.h"
#include "ui/record_list_model.h"
#include "ui/skin_panel.h"
#include "ui/table_load.h"
#include "ui/transparent_static.h"
#include "ui/ui_services.h"
#include "ui/viewers.h"

namespace tessaly::ui {
namespace {

// Width of the single summary column and of each record column, before scaling.
constexpr int kSummaryWidth = 400;  // at 96 dpi
constexpr int kRecordColumnWidth = 100;

QLabel* plain_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* wizard_button(const QString& text) {
    auto* button = new QPushButton(text);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// count_ is taken once from the list passed in, and skip_ is never changed afterwards.
CPreview::CPreview(UiServices& services, const QStringList& sources, bool skip_preview,
                   QWidget* parent)
    : QDialog(parent),
      services_(services),
      sources_(sources),
      count_(static_cast<int>(sources.size())),
      skip_(skip_preview),
      menu_(build_wizard_menu(this)),
      path_caption_(plain_label(QString())),
      path_(new CTransparentStatic),
      tree_(new QTreeView),
      tree_model_(new QStandardItemModel(this)),
      list_(new QTableView),
      list_model_(new RecordListModel(this)),
      number_(new CTransparentStatic),
      count_label_(new CTransparentStatic),
      back_database_(wizard_button(texts::back_database)),
      next_database_(wizard_button(texts::next_database)),
      back_(wizard_button(texts::back)),
      save_current_(wizard_button(texts::save_current)),
      save_all_(wizard_button(texts::save_all)) {
    setWindowTitle(texts::app_title);
    setWindowIcon(app_icon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(true);

    path_->set_path_ellipsis(true);
    tree_->setModel(tree_model_);
    tree_->setHeaderHidden(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setMinimumSize(scaled(this, 230), scaled(this, 300));
    // Context menus are off, and the event filter installed below also drops right-button clicks
    // on both viewports.
    tree_->setContextMenuPolicy(Qt::NoContextMenu);
    list_->setModel(list_model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    use_compact_rows(list_);
    list_->horizontalHeader()->setStretchLastSection(false);
    list_->setMinimumSize(scaled(this, 570), scaled(this, 300));
    list_->setContextMenuPolicy(Qt::NoContextMenu);
    for (QWidget* w : {tree_->viewport(), list_->viewport()})
        w->installEventFilter(this);
    number_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    number_->setMinimumWidth(scaled(this, 38));

    auto* panel = new SkinPanel(Skin::Main);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->setMenuBar(menu_.bar);
    outer->addWidget(panel);

    auto* path_row = new QHBoxLayout;
    path_row->addWidget(path_caption_);
    path_row->addWidget(path_, 1);
    auto* views = new QHBoxLayout;
    views->addWidget(tree_);
    views->addWidget(list_, 1);
    auto* number_row = new QHBoxLayout;
    number_row->addWidget(plain_label(texts::file_number_label));
    number_row->addWidget(number_);
    number_row->addWidget(plain_label(texts::file_number_separator));
    number_row->addWidget(count_label_);
    number_row->addSpacing(scaled(this, 40));
    number_row->addWidget(back_database_);
    number_row->addWidget(next_database_);
    number_row->addStretch();
    auto* frame = new QGroupBox;
    auto* inside = new QVBoxLayout(frame);
    inside->addLayout(path_row);
    inside->addLayout(views, 1);
    inside->addLayout(number_row);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(back_);
    bottom->addStretch();
    bottom->addWidget(save_current_);
    bottom->addWidget(save_all_);
    for (QPushButton* b : {back_, save_all_})
        b->setMinimumWidth(scaled(this, 90));
    for (QPushButton* b : {back_database_, next_database_})
        b->setMinimumWidth(scaled(this, 120));

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(scaled(this, 12), kMainSkinBanner + scaled(this, 10),
                               scaled(this, 12), scaled(this, 10));
    layout->addWidget(frame, 1);
    layout->addLayout(bottom);

    // Menu state, then the buttons as before the first analysis.
    menu_.select_source->setEnabled(false);
    // Skip preview is shown as it was chosen in the main window but cannot be changed here.
    menu_.skip_preview->setEnabled(false);
    menu_.skip_preview->setChecked(skip_);
    current_ = 1;
    apply_buttons(PreviewButtonState{});
    // Position 1 starts with the before-analysis state; with 1 of 1 every button stays disabled
    // until the analysis ends.
    apply_buttons(buttons_before_analysis(count_, current_));
    show_file_labels();
    // When skipping, Next Database is turned off even where the rule enabled it, as at 1 of 3, and
    // Save All takes the focus.
    if (skip_) {
        next_database_->setEnabled(false);
        save_all_->setFocus();
    }

    connect(back_database_, &QPushButton::clicked, this, &CPreview::back_database);
    connect(next_database_, &QPushButton::clicked, this, &CPreview::next_database);
    connect(back_, &QPushButton::clicked, this, &CPreview::go_back);
    connect(save_current_, &QPushButton::clicked, this, &CPreview::save_current);
    connect(menu_.save_current, &QAction::triggered, this, &CPreview::save_current);
    connect(save_all_, &QPushButton::clicked, this, &CPreview::save_all);
    connect(menu_.save_all, &QAction::triggered, this, &CPreview::save_all);
    connect(menu_.exit, &QAction::triggered, this, [this] {
        if (services_.prompter.question(this, texts::preview_exit_question_menu))
            services_.end_process();
    });
    connect(menu_.view_log, &QAction::triggered, this,
            [this] { view_log(services_.desktop, services_.engine.log_file()); });
    connect(menu_.clear_log, &QAction::triggered, this, [this] {
        if (services_.prompter.question(this, texts::preview_clear_log_question))
            services_.engine.clear_log();
    });
    connect(menu_.contents, &QAction::triggered, this,
            [this] { launch_help(this, services_.desktop); });
    connect(menu_.about, &QAction::triggered, this,
            [this] { show_about(services_.desktop, this); });
    // A direct connection, so emitting save_requested runs run_save at once, inside save.
    connect(this, &CPreview::save_requested, this, &CPreview::run_save);
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CPreview::tree_selection_changed);
    // Queued, so the next batch is fetched from the event loop after the model's emitting call has
    // returned.
    connect(list_model_, &RecordListModel::more_wanted, this, &CPreview::load_more_records,
            Qt::QueuedConnection);

    layout->activate();
    setFixedSize(sizeHint().expandedTo(QSize(scaled(this, 860), scaled(this, 520))));
}

CPreview::~CPreview() = default;

// Reads the enabled state back from the five buttons. focus_save_all stays false because no widget
// holds it.
PreviewButtonState CPreview::button_state() const {
    PreviewButtonState s;
    s.back_database = back_database_->isEnabled();
    s.next_database = next_database_->isEnabled();
    s.back = back_->isEnabled();
    s.save_current = save_current_->isEnabled();
    s.save_all = save_all_->isEnabled();
    return s;
}

void CPreview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // first_shown_ keeps later shows, such as the one at the end of run_save, from analysing
    // again.
    if (first_shown_) return;
    first_shown_ = true;
    // The first analysis runs once the window is on the screen.
    QTimer::singleShot(0, this, &CPreview::first_showing);
}

void CPreview::first_showing() {
    // With Skip preview no analysis runs, only a notice. source_opened stays true because
    // analysed_ is still false.
    if (skip_) {
        services_.prompter.notice(this, texts::skip_preview_notice);
    } else {
        analyse_current();
    }
    apply_buttons(buttons_after_analysis(button_state(), count_, skip_, source_opened()));
    // In skip mode the number field shows the count instead of a position, and the path row is
    // emptied.
    if (skip_) {
        number_->set_text(QString::number(count_));
        path_->set_text(QString());
        path_caption_->clear();
    }
}

void CPreview::back_database() {
    change_database(-1);
}

void CPreview::next_database() {
    change_database(+1);
}

void CPreview::change_database(int step) {
    // Ignored while an engine call runs, and when the target falls outside 1..count_, such as
    // moving back from 1.
    if (busy_) return;
    const int target = current_ + step;
    if (target < 1 || target > count_) return;
    // Everything from the previous database is dropped before the new analysis, so no stale table
    // cursor or outcome survives.
    cursor_.reset();
    outcome_ = engine::FileOutcome{};
    analysed_ = false;
    tree_model_->clear();
    list_model_->clear();
    current_ = target;
    show_file_labels();
    // Buttons are set for the new position before the analysis, then adjusted after it from what
    // the widgets show.
    apply_buttons(buttons_before_analysis(count_, current_));
    analyse_current();
    // After a move backwards the focus goes to Back Database.
    if (step < 0) back_database_->setFocus();
    apply_buttons(buttons_after_analysis(button_state(), count_, skip_, source_opened()));
}

void CPreview::show_file_labels() {
    count_label_->set_text(QString::number(count_));
    if (skip_) {
        number_->set_text(QString::number(count_));
        return;
    }
    path_caption_->setText(texts::source_path_label);
    // value yields an empty string rather than failing when current_ - 1 is out of range.
    path_->set_text(sources_.value(current_ - 1));
    number_->set_text(QString::number(current_));
}

void CPreview::analyse_current() {
    busy_ = true;
    const QString source = sources_.value(current_ - 1);
    engine::AnalysisRequest request;
    request.source = source.toStdString();
    // The engine takes a 0-based index, so position 1 is index 0.
    request.index = static_cast<std::size_t>(current_ - 1);
    outcome_ = run_analysis(this, services_, request);
    analysed_ = true;
    // The tree is rebuilt for this outcome, and its root is expanded and scrolled into view.
    QStandardItem* root = fill_database_tree(*tree_model_, outcome_, source);
    tree_->expand(root->index());
    tree_->scrollTo(root->index());
    show_summary(analysis_summary(outcome_));
    busy_ = false;
}

bool CPreview::source_opened() const {
    // False only after an analysis that could not open the source. Before any analysis, or in skip
    // mode, the source counts as opened.
    return !analysed_ || outcome_.status != engine::FileStatus::NotOpened;
}

void CPreview::apply_buttons(const PreviewButtonState& state) {
    back_database_->setEnabled(state.back_database);
    next_database_->setEnabled(state.next_database);
    back_->setEnabled(state.back);
    save_current_->setEnabled(state.save_current);
    save_all_->setEnabled(state.save_all);
    // The menu's save entries follow the buttons, so a disabled save cannot be reached from the
    // menu either.
    menu_.save_current->setEnabled(state.save_current);
    menu_.save_all->setEnabled(state.save_all);
    if (state.focus_save_all) save_all_->setFocus();
}

void CPreview::show_summary(const QStringList& rows) {
    // Summaries use one column without a grid; show_table switches the grid back on for records.
    list_->setShowGrid(false);
    list_model_->show_summary(rows);
    list_->setColumnWidth(0, scaled(this, kSummaryWidth));
}

void CPreview::tree_selection_changed() {
    if (busy_) return;
    // Only the first selected index counts. With nothing selected, the list is left as it is.
    const QModelIndexList selected = tree_->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return;
    const QModelIndex item = selected.first();
    // Any open table cursor is dropped before the list changes. A top-level item shows the
    // database summary, and any other item that is not a table leaves the list empty.
    cursor_.reset();
    list_model_->clear();
    if (is_table_item(item)) {
        show_table(item);
    } else if (!item.parent().isValid()) {
        show_summary(database_summary(outcome_));
    }
}

void CPreview::show_table(const QModelIndex& item) {
    table_request_ = engine::TableRequest{};
    // The source path comes from the item's parent, the definition page and the name from the item
    // itself. table_request_ is kept for later batches.
    table_request_.source = item.parent().data(kSourcePathRole).toString().toStdString();
    table_request_.definition_page = item.data(kDefinitionPageRole).toLongLong();
    table_request_.name = item.data(Qt::DisplayRole).toString().toStdString();
    busy_ = true;
    RecordBatch batch =
        run_table_fetch(this, services_, cursor_, table_request_, services_.batches.first);
    busy_ = false;
    // A failure with no rows shows the reason as a summary. A failure after some rows still shows
    // those rows.
    if (batch.status == engine::FetchStatus::Failed && batch.rows.isEmpty()) {
        cursor_.reset();
        show_summary({texts::table_not_read + batch.reason});
        return;
    }
    list_->setShowGrid(true);
    list_model_->show_records(batch.columns);
    for (int c = 0; c < batch.columns.size(); ++c)
        list_->setColumnWidth(c, scaled(this, kRecordColumnWidth));
    append_batch(batch);
}

void CPreview::load_more_records() {
    // Fetches only with an open cursor and while the list still shows records, so a summary shown
    // in the meantime stops further loading.
    if (busy_ || !cursor_ || list_model_->shows() != RecordListModel::Shows::Records) return;
    busy_ = true;
    RecordBatch batch =
        run_table_fetch(this, services_, cursor_, table_request_, services_.batches.more);
    busy_ = false;
    append_batch(batch);
}

void CPreview::append_batch(RecordBatch& batch) {
    list_model_->append_rows(batch.rows);
    // Only FetchStatus::More keeps the cursor; any other status resets it, so no further batch is
    // fetched.
    list_model_->set_more_available(batch.status == engine::FetchStatus::More);
    if (batch.status != engine::FetchStatus::More) cursor_.reset();
}

void CPreview::go_back() {
    // On Yes only this dialog's copy of the list is cleared. reject ends exec, and repair in the
    // main window then shows that window again.
    if (!services_.prompter.question(this, texts::back_question)) return;
    sources_.clear();
    QDialog::reject();
}

void CPreview::save_current() {
    save(false);
}

void CPreview::save_all() {
    save(true);
}

void CPreview::save(bool all_files) {
    // Refuses when the matching button is disabled, whether the button or the menu entry asked.
    if (all_files ? !save_all_->isEnabled() : !save_current_->isEnabled()) return;
    const QString folder = services_.choosers.destination_folder(this);
    // An empty folder means the chooser was cancelled.
    if (folder.isEmpty()) return;
    switch (check_destination(folder, all_files)) {
        // A missing folder gets the all-files text in both modes; an unwritable one gets the text
        // for the mode chosen.
        case FolderCheck::Missing:
            services_.prompter.notice(this, texts::saving_path_missing_all);
            return;
        case FolderCheck::NotWritable:
            services_.prompter.notice(this, all_files ? texts::saving_path_missing_all
                                                      : texts::saving_path_missing_current);
            return;
        case FolderCheck::Usable:
            break;
    }
    emit save_requested(all_files, folder);
}

void CPreview::run_save(bool all_files, const QString& destination_folder) {
    // A second save request while one runs is dropped.
    if (busy_) return;
    busy_ = true;
    SaveRequest request;
    request.sources = sources_;
    request.all_files = all_files;
    request.current_index = current_ - 1;
    request.folder = destination_folder;
    // The dialog is hidden for the length of the save and shown again afterwards.
    hide_open_dialog(*this);
    run_file_save(this, services_, request);
    show();
    busy_ = false;
}

void CPreview::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        // Escape asks, and on Yes ends the whole process instead of rejecting the dialog.
        case Qt::Key_Escape:
            if (services_.prompter.question(this, texts::exit_question_escape))
                services_.end_process();
            event->accept();
            return;
        case Qt::Key_F1:
            launch_help(this, services_.desktop);
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void CPreview::closeEvent(QCloseEvent* event) {
    // The close box never closes the preview: the event is always ignored, and only a Yes ends the
    // process.
    event->ignore();
    if (services_.prompter.question(this, texts::preview_exit_question_close))
        services_.end_process();
}

bool CPreview::eventFilter(QObject* watched, QEvent* event) {
    // No context menus and no selection by the right mouse button.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick ||
        event->type() == QEvent::MouseButtonRelease) {
        // Consuming the event keeps the view from ever seeing a right-button click.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace tessaly::ui
