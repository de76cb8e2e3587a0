/*
 * Keeps two parallel lists, the shown path and the canonical path, with one entry per row at the
 * same index. Each edit changes both inside the model's begin/end notifications, so attached views
 * stay in step with them. Duplicates are found on the canonical list, so two spellings of one
 * file, such as through a symbolic link or "..", are listed once. data() derives the row number
 * from the row's position instead of storing it.
 */
#include "ui/file_list_model.h"

#include <QDir>
#include <QFileInfo>

#include "ui/app_texts.h"

namespace tessaly::ui {

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

FileListModel::AddOutcome FileListModel::add_files(const QStringList& chosen) {
    // The limit counts every chosen path before any filtering. With 849 listed, choosing two files
    // gives TooMany even when one of them is already listed or missing.
    if (chosen.size() + count() > kMaxSourceFiles) return AddOutcome::TooMany;
    for (const QString& path : chosen) {
        if (path.isEmpty()) continue;
        const QFileInfo info(path);
        if (!info.isFile()) continue;
        const QString canonical = info.canonicalFilePath();
        // canonicalFilePath is empty when the file can no longer be resolved, and such a path is
        // skipped like a duplicate.
        if (canonical.isEmpty() || canonical_.contains(canonical)) continue;
        const int row = count();
        // Each accepted file is its own one-row insertion at the end, so views see the rows appear
        // one by one.
        beginInsertRows({}, row, row);
        paths_.append(QDir::cleanPath(info.absoluteFilePath()));
        canonical_.append(canonical);
        endInsertRows();
    }
    return AddOutcome::Added;
}

void FileListModel::remove(int row) {
    if (row < 0 || row >= count()) return;
    beginRemoveRows({}, row, row);
    paths_.removeAt(row);
    canonical_.removeAt(row);
    endRemoveRows();
    // The numbers of the rows below change with their positions.
    if (row < count()) emit dataChanged(index(row, 0), index(count() - 1, 0));
}

// A reset rather than a removal, since every row goes at once.
void FileListModel::clear() {
    beginResetModel();
    paths_.clear();
    canonical_.clear();
    endResetModel();
}

QStringList FileListModel::paths() const {
    return paths_;
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invalid root index has rows.
    return parent.isValid() ? 0 : count();
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    // Column 0 shows the one-based position, so row 0 reads "1". Column 1 shows the full path.
    if (role == Qt::DisplayRole)
        return index.column() == 0 ? QVariant(QString::number(index.row() + 1))
                                   : QVariant(paths_[index.row()]);
    // The tooltip shows the whole path when the column is too narrow to show it.
    if (role == Qt::ToolTipRole && index.column() == 1) return paths_[index.row()];
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole)
        return section == 0 ? QString(texts::file_number_heading)
                            : QString(texts::file_name_heading);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

}  // namespace tessaly::ui
