// The preview's tree: one database item (the source as shown) with one child
// per table the analysis read. Each item keeps what identifies it, so nothing
// is looked up by its text: the database item the source's real path, a table
// item its definition page.
#pragma once

#include <QStandardItemModel>

namespace tessaly::ui {

struct AnalysedTable;

inline constexpr int kSourcePathRole = Qt::UserRole + 1;
inline constexpr int kDefinitionPageRole = Qt::UserRole + 2;

// The database item, created at the end of the model when there is none yet.
QStandardItem* database_item(QStandardItemModel& model, const QString& shown_path,
                             const QString& source_path);
// Appends a table item under the database item.
void add_table_item(QStandardItem& database, const AnalysedTable& table);
// Whether `index` is a table item (else it is the database item or nothing).
bool is_table_item(const QModelIndex& index);

}  // namespace tessaly::ui
