// Steps the run verbs share: the engine's settings from the options, the
// local time that names a run, and the sources as paths.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_options.h"
#include "engine/engine.h"

namespace tessaly::cli {

std::tm local_now();

// --log FILE, when given, is the activity log's file.
engine::EngineOptions engine_options(const RunOptions& options);

std::vector<std::filesystem::path> as_paths(const std::vector<std::string>& files);

}  // namespace tessaly::cli
