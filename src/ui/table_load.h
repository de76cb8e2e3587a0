// Loading records of one table for the preview, in the please-wait dialog.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>

#include "engine/engine.h"

class QWidget;

namespace tessaly::ui {

struct UiServices;

struct RecordBatch {
    engine::FetchStatus status = engine::FetchStatus::Failed;
    QStringList columns;      // the table's column headings
    QList<QStringList> rows;  // the records of this batch
    QString reason;           // why the table could not be read (Failed)
};

// Opens the table of `request` when `cursor` is empty, then fetches up to
// `max_rows` further records, on a worker thread while a modal Wait dialog
// over `parent` is shown and takes stop requests. The cursor stays with the
// caller for the next batch. A worker that failed by an exception gives the
// status Failed with the failure as reason.
RecordBatch run_table_fetch(QWidget* parent, UiServices& services,
                            std::unique_ptr<engine::TableCursor>& cursor,
                            const engine::TableRequest& request, std::size_t max_rows);

}  // namespace tessaly::ui
