// The --json reports of the run verbs.
//
// repair: {"files":[{"source","destination","outcome",
//            "tables":[{"name","columns","rows_read","rows_written","rows_refused"}],
//            "queries":[{"name","outcome"}], "relationships":[{"name","outcome"}]}],
//          "stopped":bool}
// analyse: {"files":[{"source","outcome","tables":[{"name","columns","rows_read"}]}],
//           "stopped":bool}
// File outcomes: "repaired", "analysed", "stopped", "not_opened", "declined",
// "destination_not_created", "not_reached" (after a stop). Query and
// relationship outcomes: "created", "fallback", "failed".
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace tessaly::cli {

// One entry per source of the request, in order; a source without an outcome
// was not reached.
void write_repair_json(std::ostream& out, const std::vector<std::string>& sources,
                       const engine::RepairOutcome& outcome);

void write_analyse_json(std::ostream& out, const std::vector<engine::FileOutcome>& files,
                        bool stopped);

}  // namespace tessaly::cli
