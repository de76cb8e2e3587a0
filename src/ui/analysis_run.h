// The analysis of one source, run in the Analysis dialog.
#pragma once

#include "engine/engine.h"

class QWidget;

namespace tessaly::ui {

struct UiServices;

// Runs the engine's analysis of `request` on a worker thread while a modal
// CProgressBar dialog over `parent` shows progress and takes stop requests
// (asked through services.prompter). Returns once the worker and the dialog
// have ended, with the engine's outcome; a worker that failed by an exception
// gives the status NotOpened with the failure as reason. A run the program
// quit during (RunDialog::request_quit) ends the process once it has stopped.
engine::FileOutcome run_analysis(QWidget* parent, UiServices& services,
                                 const engine::AnalysisRequest& request);

}  // namespace tessaly::ui
