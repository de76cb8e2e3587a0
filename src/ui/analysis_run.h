// The analysis of one source, run in the Analysis dialog.
#pragma once

#include <QString>
#include <functional>

#include "engine/engine.h"

class QWidget;

namespace tessaly::ui {

struct UiServices;

// One table the analysis read to its end.
struct AnalysedTable {
    qint64 definition_page = 0;
    QString name;
    qint64 columns = 0;
    qint64 rows = 0;
};

// What the preview hears while the analysis runs, on the UI thread.
struct AnalysisFeed {
    std::function<void(const QString& shown_path)> file_shown;
    std::function<void(const AnalysedTable&)> table_read;  // complete tables only
};

// Runs the engine's analysis of `request` on a worker thread while a modal
// CProgressBar dialog over `parent` shows progress and takes stop requests
// (asked through services.prompter). Returns once the worker and the dialog
// have ended, with the engine's outcome; a worker that failed by an exception
// gives the status NotOpened with the failure as reason.
engine::FileOutcome run_analysis(QWidget* parent, UiServices& services,
                                 const engine::AnalysisRequest& request, const AnalysisFeed& feed);

}  // namespace tessaly::ui
