// What a save run's closing says, from the engine's outcome: the completion
// dialog's text and the closing message of the current-database mode. A
// database that was not saved (its source did not open, or its destination
// could not be created or completed) is never reported as a success: the
// texts name each such file with its reason.
#pragma once

#include <QString>
#include <QStringList>

#include "engine/engine.h"

namespace tessaly::ui {

// One line per file that was not saved: the source path as shown (a source
// that did not open) or the destination path (a destination not written),
// ": ", and the engine's reason.
QStringList files_not_saved(const engine::RepairOutcome& outcome);

// The completion dialog's outcome text: "Saving Completed Successfully",
// "Repairing aborted", or, when a file was not saved, a heading that says so
// (files_not_saved lists them below it).
QString completion_text(const engine::RepairOutcome& outcome);

// The closing message of the current-database mode: the engine's message, or
// a heading followed by the lines of files_not_saved.
QString closing_message(const engine::RepairOutcome& outcome);

}  // namespace tessaly::ui
