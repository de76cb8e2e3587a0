// The texts of the preview's summary list.
#pragma once

#include <QStringList>

#include "engine/engine.h"

namespace tessaly::ui {

// The tables an analysis lists: those read to their end, in the order read.
std::vector<const engine::TableOutcome*> listed_tables(const engine::FileOutcome& outcome);

// The rows shown when the analysis ends: the engine's summary lines. A source
// that could not be opened is said to be unreadable (with the reason) instead
// of being shown as an empty database; a stopped analysis says so first.
QStringList analysis_summary(const engine::FileOutcome& outcome);

// The rows shown when the database item is selected: "R  records in T
// tables", an empty row, "TABLES:", then "name:   C columns,  N  records" per
// listed table; with the same notes as analysis_summary.
QStringList database_summary(const engine::FileOutcome& outcome);

}  // namespace tessaly::ui
