/*
 * Runs one table fetch on a worker under the Wait dialog and converts the engine's std::string
 * columns and rows into Qt string lists for the preview. Questions the fetch raises through the
 * RunBridge are asked over the dialog with ask_stop. Afterwards a quitting dialog ends the process
 * at once, and a worker failure replaces the batch.
 */
#include "ui/table_load.h"

#include <string>
#include <vector>

#include "ui/engine_port.h"
#include "ui/run_bridge.h"
#include "ui/ui_services.h"
#include "ui/wait_dialog.h"

namespace tessaly::ui {
namespace {

QStringList to_texts(const std::vector<std::string>& texts) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(texts.size()));
    for (const std::string& t : texts)
        out.append(QString::fromStdString(t));
    return out;
}

}  // namespace

RecordBatch run_table_fetch(QWidget* parent, UiServices& services,
                            std::unique_ptr<engine::TableCursor>& cursor,
                            const engine::TableRequest& request, std::size_t max_rows) {
    Wait dialog(parent);
    RunBridge bridge(
        [&](const QString& question) { return dialog.ask_stop(services.prompter, question); });
    RecordBatch batch;
    EnginePort& engine = services.engine;
    engine::StopToken& stop = dialog.stop_token();
    // The cursor is opened inside the worker only when empty, so the first call opens the table
    // and later calls continue with the caller's cursor.
    dialog.run([&] {
        if (!cursor) cursor = engine.open_table(request);
        std::vector<std::vector<std::string>> rows;
        batch.status = cursor->fetch(max_rows, rows, bridge, stop);
        batch.columns = to_texts(cursor->columns());
        batch.rows.reserve(static_cast<qsizetype>(rows.size()));
        for (const auto& row : rows)
            batch.rows.append(to_texts(row));
        if (batch.status == engine::FetchStatus::Failed)
            batch.reason = QString::fromStdString(cursor->reason());
    });
    if (dialog.quitting()) services.end_process();
    if (!dialog.failure().isEmpty()) {
        // Resetting drops any partial columns or rows, and status falls back to its default Failed
        // beside the failure text.
        batch = RecordBatch{};
        batch.reason = dialog.failure();
    }
    return batch;
}

}  // namespace tessaly::ui
