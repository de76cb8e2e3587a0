/*
 * Holds the rows the preview's list shows and passes the view's scroll requests for more rows on
 * to its owner. Each show or clear call resets the whole model and both flags. append_rows adds a
 * batch and clears asked_, so canFetchMore answers true again only after the previous request has
 * been answered.
 */
#include "ui/record_list_model.h"

#include "ui/app_texts.h"

namespace tessaly::ui {

RecordListModel::RecordListModel(QObject* parent) : QAbstractTableModel(parent) {}

void RecordListModel::clear() {
    beginResetModel();
    shows_ = Shows::Nothing;
    columns_.clear();
    rows_.clear();
    // Clearing more_ here keeps the previous table's fetch state out of the new view.
    more_ = asked_ = false;
    endResetModel();
}

void RecordListModel::show_summary(const QStringList& lines) {
    beginResetModel();
    shows_ = Shows::Summary;
    columns_ = QStringList{texts::summary_heading};
    rows_.clear();
    for (const QString& line : lines)
        rows_.append(QStringList{line});
    more_ = asked_ = false;
    endResetModel();
}

void RecordListModel::show_records(const QStringList& columns) {
    beginResetModel();
    shows_ = Shows::Records;
    columns_ = columns;
    rows_.clear();
    more_ = asked_ = false;
    endResetModel();
}

void RecordListModel::append_rows(const QList<QStringList>& rows) {
    // Cleared even for an empty batch, so a request answered with no rows does not block later
    // ones.
    asked_ = false;
    if (rows.isEmpty()) return;
    const int first = static_cast<int>(rows_.size());
    // Example: with 50 rows held and 25 arriving, rows 50 to 74 are announced.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.append(rows);
    endInsertRows();
}

void RecordListModel::set_more_available(bool more) {
    more_ = more;
    asked_ = false;
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const QStringList& row = rows_[index.row()];
        // A row shorter than the header shows empty cells in its missing columns.
        return index.column() < row.size() ? row[index.column()] : QString();
    }
    if (role == Qt::TextAlignmentRole)
        return shows_ == Shows::Summary ? int(Qt::AlignCenter)
                                        : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return {};
    if (role == Qt::DisplayRole) return columns_[section];
    if (role == Qt::TextAlignmentRole)
        return shows_ == Shows::Summary ? int(Qt::AlignCenter)
                                        : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

bool RecordListModel::canFetchMore(const QModelIndex& parent) const {
    // Only the root has rows. A second request is held back until a batch or set_more_available
    // answers the first.
    return !parent.isValid() && more_ && !asked_;
}

void RecordListModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    // Set before the emit, so a receiver that appends a batch at once, inside the emit, leaves
    // asked_ cleared.
    asked_ = true;
    emit more_wanted();
}

}  // namespace tessaly::ui
