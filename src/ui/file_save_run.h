// The save run: Engine::repair in the File Saving dialog, then its closing
// step (the completion dialog, or the closing message of the current-database
// mode).
#pragma once

#include <QString>
#include <QStringList>

#include "engine/engine.h"

class QWidget;

namespace tessaly::ui {

struct UiServices;

struct SaveRequest {
    QStringList sources;    // the listed databases, in order
    bool all_files = true;  // Save All; else Save Current Database
    int current_index = 0;  // zero-based: the database Save Current Database saves
    QString folder;         // the chosen destination folder
};

// Runs the repair of `request` on a worker thread while a modal CFileSave over
// `parent` shows its progress and takes stop requests; stop questions and
// overwrite questions are asked on the UI thread (the all-files mode through
// the CSaveMsg prompt). Then the closing step: with the completion dialog the
// File Saving dialog is hidden and the completion dialog ends the program;
// with a closing message it is shown over the File Saving dialog, which then
// ends. Returns the engine's outcome; a worker that failed by an exception
// gives an outcome with that failure as the reason of every source. When the
// program is quit during the run (RunDialog::request_quit), the run stops at
// its next row without a question, finishes its destination, and the process
// ends instead of the closing step.
engine::RepairOutcome run_file_save(QWidget* parent, UiServices& services,
                                    const SaveRequest& request);

}  // namespace tessaly::ui
