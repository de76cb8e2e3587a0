// What a preview window shows, read back for comparisons.
#pragma once

#include <QModelIndex>
#include <QStandardItemModel>
#include <QStringList>

#include "ui/preview_window.h"
#include "ui/record_list_model.h"

namespace tessaly::ui::test {

// The first column of every row the record list holds.
inline QStringList list_rows(const CPreview& p) {
    QStringList out;
    const RecordListModel& m = p.list_model();
    for (int r = 0; r < m.rowCount(); ++r)
        out.append(m.index(r, 0).data().toString());
    return out;
}

// The tree's database item, then its tables in order; empty without a database.
inline QStringList tree_texts(const CPreview& p) {
    QStringList out;
    QStandardItem* root = p.tree_model().item(0);
    if (!root) return out;
    out.append(root->text());
    for (int r = 0; r < root->rowCount(); ++r)
        out.append(root->child(r)->text());
    return out;
}

// The tree item of table `row` (zero-based) under the database item.
inline QModelIndex table_item(const CPreview& p, int row) {
    return p.tree_model().index(row, 0, p.tree_model().index(0, 0));
}

}  // namespace tessaly::ui::test
