#include "ui/database_tree.h"

#include "ui/analysis_run.h"

namespace tessaly::ui {
namespace {

QStandardItem* read_only_item(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    item->setToolTip(text);
    return item;
}

}  // namespace

QStandardItem* database_item(QStandardItemModel& model, const QString& shown_path,
                             const QString& source_path) {
    if (model.rowCount() > 0) return model.item(0);
    QStandardItem* item = read_only_item(shown_path);
    item->setData(source_path, kSourcePathRole);
    model.appendRow(item);
    return item;
}

void add_table_item(QStandardItem& database, const AnalysedTable& table) {
    QStandardItem* item = read_only_item(table.name);
    item->setData(table.definition_page, kDefinitionPageRole);
    database.appendRow(item);
}

bool is_table_item(const QModelIndex& index) {
    return index.isValid() && index.data(kDefinitionPageRole).isValid();
}

}  // namespace tessaly::ui
