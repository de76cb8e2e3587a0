/*
 * Connects one CProgressBar, one RunBridge and the engine for a single analysis, and turns a
 * worker failure into a NotOpened outcome.
 */
#include "ui/analysis_run.h"

#include "ui/analysis_dialog.h"
#include "ui/engine_port.h"
#include "ui/run_bridge.h"
#include "ui/ui_services.h"

namespace tessaly::ui {

engine::FileOutcome run_analysis(QWidget* parent, UiServices& services,
                                 const engine::AnalysisRequest& request) {
    CProgressBar dialog(parent);
    RunBridge bridge(
        [&](const QString& question) { return dialog.ask_stop(services.prompter, question); });
    QObject::connect(&bridge, &RunBridge::paused, &dialog, &CProgressBar::pause_bar);
    QObject::connect(&bridge, &RunBridge::resumed, &dialog, &CProgressBar::resume_bar);

    engine::FileOutcome outcome;
    EnginePort& engine = services.engine;
    engine::StopToken& stop = dialog.stop_token();
    // The worker writes outcome by reference; it is read only after run returns.
    dialog.run([&] { outcome = engine.analyse(request, bridge, bridge, stop); });
    if (dialog.quitting()) services.end_process();
    // Replaces the whole outcome, so no tables or summary lines from a failed worker survive.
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
