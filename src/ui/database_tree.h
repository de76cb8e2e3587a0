// The preview's tree: one database item (the source as shown) with one child
// per table the analysis read. Each item keeps what identifies it, so nothing
// is looked up by its text: the database item the source's real path, a table
// item its definition page.
#pragma once

#include <QStandardItemModel>

#include "engine/engine.h"

namespace tessaly::ui {

inline constexpr int kSourcePathRole = Qt::UserRole + 1;
inline constexpr int kDefinitionPageRole = Qt::UserRole + 2;

// Fills an empty model from an analysis: the database item, shown as the
// engine shows the source (its real path when the engine gave none), with the
// tables the analysis lists under it, in one batch. Returns the database item.
QStandardItem* fill_database_tree(QStandardItemModel& model, const engine::FileOutcome& outcome,
                                  const QString& source_path);
// Whether `index` is a table item (else it is the database item or nothing).
bool is_table_item(const QModelIndex& index);

}  // namespace tessaly::ui
