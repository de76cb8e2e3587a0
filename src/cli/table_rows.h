// Walking one opened table's rows for a front end that writes them out.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace tessaly::cli {

// True when the cursor's table can be read (its first fetch will not answer
// Failed); nothing is consumed.
bool table_readable(engine::TableCursor& cursor, engine::RunQuestions& questions,
                    engine::StopToken& stop);

// Fetches the cursor's rows batch by batch, so that memory does not grow with
// the table, and hands each to `take`, which may change it. A false from
// `take` ends the walk. Answers End after the last row, Stopped after a
// confirmed stop, Failed when the table could not be read or `take` answered
// false.
engine::FetchStatus for_each_row(engine::TableCursor& cursor, engine::RunQuestions& questions,
                                 engine::StopToken& stop,
                                 const std::function<bool(std::vector<std::string>&)>& take);

}  // namespace tessaly::cli
