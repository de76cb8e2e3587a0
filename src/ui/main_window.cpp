/*
 * Builds the wizard's first window: a single-row table over a FileListModel, the Browse and clear
 * buttons, a Skip preview box mirrored by the menu's action, and Repair. Paths enter the model
 * only through add_sources, which serves Browse, the menu and handover from a second start. Model
 * signals keep the clear buttons in step with the row count. Repair logs a run start, hides this
 * window and runs a modal CPreview, then shows the window again. Escape ends the process on Yes,
 * while the close box and Exit end the dialog through reject.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <ctime>
#include <filesystem>
#include <vector>

#include "ui/about_dialog.h"
#include "ui/app_icon.h"
#include "ui/app_texts.h"
#include "ui/dialog_units.h"
#include "ui/engine_port.h"
#include "ui/file_list_model.h"
#include "ui/local_clock.h"
#include "ui/preview_window.h"
#include "ui/skin_panel.h"
#include "ui/ui_services.h"
#include "ui/viewers.h"

namespace tessaly::ui {
namespace {

QLabel* plain_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Buttons are not auto-default, so a focused button never becomes the default for Return;
// keyPressEvent also swallows Return.
QPushButton* wizard_button(const QString& text) {
    auto* button = new QPushButton(text);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

CCorvaneDlg::CCorvaneDlg(UiServices& services, QWidget* parent)
    : QDialog(parent),
      services_(services),
      files_(new FileListModel(this)),
      menu_(build_wizard_menu(this)),
      view_(new QTableView),
      browse_(wizard_button(texts::browse)),
      clear_selected_(wizard_button(texts::clear_selected)),
      clear_all_(wizard_button(texts::clear_all)),
      repair_(wizard_button(texts::repair)),
      skip_(new QCheckBox) {
    setWindowTitle(texts::app_title);
    setWindowIcon(app_icon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    // Whole rows are selected one at a time, because clear_selected acts on the current row only.
    view_->setModel(files_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setShowGrid(true);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    use_compact_rows(view_);
    view_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view_->horizontalHeader()->setStretchLastSection(false);
    // Both columns get fixed starting widths of 60 and 500 scaled units. The last section is not
    // stretched, so the table keeps those widths.
    view_->setColumnWidth(0, scaled(this, 60));
    view_->setColumnWidth(1, scaled(this, 500));
    view_->setMinimumSize(scaled(this, 590), scaled(this, 180));

    auto* panel = new SkinPanel(Skin::Main);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->setMenuBar(menu_.bar);
    outer->addWidget(panel);

    auto* side = new QVBoxLayout;
    side->addStretch();
    for (QPushButton* b : {browse_, clear_selected_, clear_all_})
        side->addWidget(b);

    auto* skip_row = new QHBoxLayout;
    skip_row->addWidget(skip_);
    skip_row->addSpacing(scaled(this, 10));
    skip_row->addWidget(plain_label(texts::skip_preview_hint));
    skip_row->addStretch();

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(scaled(this, 12));
    grid->setVerticalSpacing(scaled(this, 28));
    auto* list_label = plain_label(texts::select_files_label);
    grid->addWidget(list_label, 0, 0, Qt::AlignTop);
    grid->addWidget(view_, 0, 1);
    grid->addLayout(side, 0, 2);
    grid->addWidget(plain_label(texts::skip_preview_label), 1, 0);
    grid->addLayout(skip_row, 1, 1, 1, 2);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(repair_);
    repair_->setMinimumWidth(scaled(this, 90));

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(scaled(this, 18), kMainSkinBanner + scaled(this, 24),
                               scaled(this, 14), scaled(this, 12));
    layout->addLayout(grid);
    layout->addStretch();
    layout->addSpacing(scaled(this, 16));
    layout->addLayout(bottom);

    // Saving belongs to the preview, and this window never enables its save entries.
    menu_.save_current->setEnabled(false);
    menu_.save_all->setEnabled(false);
    // Sets the clear buttons for the model's starting count, before any row signal has fired.
    update_clear_buttons();

    connect(browse_, &QPushButton::clicked, this, &CCorvaneDlg::browse);
    connect(menu_.select_source, &QAction::triggered, this, &CCorvaneDlg::browse);
    connect(clear_selected_, &QPushButton::clicked, this, &CCorvaneDlg::clear_selected);
    connect(clear_all_, &QPushButton::clicked, this, &CCorvaneDlg::clear_all);
    connect(repair_, &QPushButton::clicked, this, &CCorvaneDlg::repair);
    // The box and the action mirror each other. setChecked on the action emits no triggered, so
    // the pair cannot loop.
    connect(skip_, &QCheckBox::toggled, menu_.skip_preview, &QAction::setChecked);
    connect(menu_.skip_preview, &QAction::triggered, skip_, &QCheckBox::setChecked);
    connect(menu_.exit, &QAction::triggered, this, &CCorvaneDlg::exit_from_menu);
    connect(menu_.view_log, &QAction::triggered, this,
            [this] { view_log(services_.desktop, services_.engine.log_file()); });
    connect(menu_.clear_log, &QAction::triggered, this, &CCorvaneDlg::ask_clear_log);
    connect(menu_.contents, &QAction::triggered, this,
            [this] { launch_help(this, services_.desktop); });
    connect(menu_.about, &QAction::triggered, this,
            [this] { show_about(services_.desktop, this); });
    connect(files_, &QAbstractItemModel::rowsInserted, this, &CCorvaneDlg::update_clear_buttons);
    connect(files_, &QAbstractItemModel::rowsRemoved, this, &CCorvaneDlg::update_clear_buttons);
    connect(files_, &QAbstractItemModel::modelReset, this, &CCorvaneDlg::update_clear_buttons);

    // Activating the layout first lets sizeHint reflect all the content. The window is then fixed
    // at that size, but never smaller than 860 by 520 scaled.
    layout->activate();
    setFixedSize(sizeHint().expandedTo(QSize(scaled(this, 860), scaled(this, 520))));
}

bool CCorvaneDlg::skip_preview() const {
    return skip_->isChecked();
}

// An empty optional means the chooser was cancelled, and nothing changes.
void CCorvaneDlg::browse() {
    const std::optional<QStringList> chosen = services_.choosers.source_files(this);
    if (!chosen) return;
    add_sources(*chosen);
}

void CCorvaneDlg::add_sources(const QStringList& paths) {
    // Only the TooMany outcome is reported here; other outcomes pass silently.
    if (files_->add_files(paths) == FileListModel::AddOutcome::TooMany)
        services_.prompter.notice(this, texts::too_many_files);
}

void CCorvaneDlg::receive_handover(const QStringList& paths) {
    // An empty handover adds nothing but still brings the wizard forward.
    if (!paths.isEmpty()) add_sources(paths);
    // A modal window, such as the preview or a message box, comes first. If there is none and this
    // window is hidden, as before the splash finishes, nothing is raised.
    QWidget* front = QApplication::activeModalWidget();
    if (!front) front = isVisible() ? this : nullptr;
    if (!front) return;
    // showNormal first restores a minimized window, then raise and activateWindow put it in front.
    front->showNormal();
    front->raise();
    front->activateWindow();
}

void CCorvaneDlg::clear_selected() {
    const QModelIndex current = view_->selectionModel()->currentIndex();
    // A valid current index is not enough: its row must also be selected, or the notice asks the
    // user to pick a file.
    if (!current.isValid() || !view_->selectionModel()->isRowSelected(current.row(), {})) {
        services_.prompter.notice(this, texts::select_file_to_remove);
        return;
    }
    if (!services_.prompter.question(this, texts::clear_selected_question)) return;
    files_->remove(current.row());
}

void CCorvaneDlg::clear_all() {
    if (files_->count() == 0) return;
    if (!services_.prompter.question(this, texts::clear_all_question)) return;
    files_->clear();
}

void CCorvaneDlg::repair() {
    const QStringList paths = files_->paths();
    std::vector<std::filesystem::path> sources;
    for (const QString& p : paths)
        sources.emplace_back(p.toStdString());
    // The run start is logged before the empty-list check, so even an attempt with no files is
    // logged. services_.clock, when set, replaces local_now.
    services_.engine.log_run_start(services_.clock ? services_.clock() : local_now(), sources);
    if (paths.isEmpty()) {
        services_.prompter.notice(this, texts::no_files_selected);
        return;
    }
    // This window stays hidden while the modal preview runs. The inner scope destroys the preview
    // before showNormal brings the window back.
    hide();
    {
        CPreview preview(services_, paths, skip_preview());
        preview.exec();
    }
    showNormal();
}

void CCorvaneDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        // Escape is taken over from QDialog, which would reject. Here it asks, and on Yes ends the
        // whole process through end_process.
        case Qt::Key_Escape:
            if (services_.prompter.question(nullptr, texts::exit_question_escape))
                services_.end_process();
            event->accept();
            return;
        case Qt::Key_F1:
            launch_help(this, services_.desktop);
            event->accept();
            return;
        // Return and Enter are consumed, so QDialog never presses a default button or accepts.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void CCorvaneDlg::closeEvent(QCloseEvent* event) {
    // Repair is disabled while the question is open and enabled again whatever the answer.
    repair_->setEnabled(false);
    const bool yes = services_.prompter.question(this, texts::exit_question_close);
    repair_->setEnabled(true);
    if (!yes) {
        event->ignore();
        return;
    }
    // Accepting the close and calling reject end exec and emit finished, which main connects to
    // QApplication::quit.
    event->accept();
    QDialog::reject();
}

void CCorvaneDlg::update_clear_buttons() {
    // Both clear buttons follow one rule: they are enabled exactly when the list holds at least
    // one file.
    const bool any = files_->count() > 0;
    clear_all_->setEnabled(any);
    clear_selected_->setEnabled(any);
}

void CCorvaneDlg::exit_from_menu() {
    if (services_.prompter.question(this, texts::exit_question_menu)) QDialog::reject();
}

void CCorvaneDlg::ask_clear_log() {
    if (services_.prompter.question(this, texts::clear_log_question)) services_.engine.clear_log();
}

}  // namespace tessaly::ui
