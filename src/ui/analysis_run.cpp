#include "ui/analysis_run.h"

#include "ui/analysis_dialog.h"
#include "ui/engine_port.h"
#include "ui/run_bridge.h"
#include "ui/ui_services.h"

namespace tessaly::ui {

engine::FileOutcome run_analysis(QWidget* parent, UiServices& services,
                                 const engine::AnalysisRequest& request, const AnalysisFeed& feed) {
    CProgressBar dialog(parent);
    RunBridge bridge(
        [&](const QString& question) { return services.prompter.question(&dialog, question); });
    QObject::connect(&bridge, &RunBridge::paused, &dialog, &CProgressBar::pause_bar);
    QObject::connect(&bridge, &RunBridge::resumed, &dialog, &CProgressBar::resume_bar);
    if (feed.file_shown)
        QObject::connect(&bridge, &RunBridge::file_shown, &dialog, feed.file_shown);
    if (feed.table_read)
        QObject::connect(
            &bridge, &RunBridge::table_read, &dialog,
            [&feed](qint64 page, const QString& name, qint64 columns, qint64 rows, bool complete) {
                if (complete) feed.table_read({page, name, columns, rows});
            });

    engine::FileOutcome outcome;
    EnginePort& engine = services.engine;
    engine::StopToken& stop = dialog.stop_token();
    dialog.run([&] { outcome = engine.analyse(request, bridge, bridge, stop); });
    if (!dialog.failure().isEmpty()) {
        outcome.source = request.source;
        outcome.index = request.index;
        outcome.status = engine::FileStatus::NotOpened;
        outcome.reason = dialog.failure().toStdString();
        outcome.tables.clear();
        outcome.summary_lines.clear();
    }
    return outcome;
}

}  // namespace tessaly::ui
