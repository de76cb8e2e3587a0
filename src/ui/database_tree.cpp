/*
 * Builds the preview's tree items and tells table items from the database item by the role they
 * carry.
 */
#include "ui/database_tree.h"

#include "ui/preview_summary.h"

namespace tessaly::ui {
namespace {

QStandardItem* read_only_item(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    item->setToolTip(text);
    return item;
}

}  // namespace

QStandardItem* fill_database_tree(QStandardItemModel& model, const engine::FileOutcome& outcome,
                                  const QString& source_path) {
    const QString shown =
        outcome.shown_path.empty() ? source_path : QString::fromStdString(outcome.shown_path);
    QStandardItem* database = read_only_item(shown);
    database->setData(source_path, kSourcePathRole);
    QList<QStandardItem*> tables;
    for (const engine::TableOutcome* t : listed_tables(outcome)) {
        QStandardItem* item = read_only_item(QString::fromStdString(t->name));
        // Only table items get this role, and is_table_item relies on that.
        item->setData(static_cast<qint64>(t->definition_page), kDefinitionPageRole);
        tables.append(item);
    }
    // All tables are attached before the database item joins the model.
    database->appendRows(tables);
    model.appendRow(database);
    return database;
}

bool is_table_item(const QModelIndex& index) {
    return index.isValid() && index.data(kDefinitionPageRole).isValid();
}

}  // namespace tessaly::ui
