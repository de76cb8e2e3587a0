// The main window's numbered list of source files: column 0 the position
// (1, 2, 3, ...), column 1 the full path. Rows keep the order they were added
// in; a file is listed once, compared by its canonical path exactly (letter
// case counts, as it does for the file system).
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

namespace tessaly::ui {

// The most files the list holds.
inline constexpr int kMaxSourceFiles = 850;

class FileListModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum class AddOutcome {
        Added,    // the acceptable files were appended (possibly none)
        TooMany,  // the chosen files would exceed kMaxSourceFiles: nothing added
    };

    explicit FileListModel(QObject* parent = nullptr);

    // Appends the chosen files in the order given, skipping silently an empty
    // path, a path that names no existing file, and a file already listed. The
    // limit counts every chosen path, before these checks.
    AddOutcome add_files(const QStringList& chosen);
    void remove(int row);
    void clear();
    // The listed paths, in order.
    QStringList paths() const;
    int count() const { return static_cast<int>(paths_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    QStringList paths_;      // as shown: absolute and clean
    QStringList canonical_;  // the same files, canonical
};

}  // namespace tessaly::ui
