/*
 * Supplies what the run verbs share: the current local time from localtime_r, engine options
 * copied from parsed RunOptions (log file only when given), and source names turned into
 * filesystem paths.
 */
#include "cli/run_common.h"

namespace tessaly::cli {

std::tm local_now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

engine::EngineOptions engine_options(const RunOptions& options) {
    engine::EngineOptions engine;
    if (options.log) engine.log_file = *options.log;
    engine.jet3_code_page = options.jet3_code_page;
    engine.deleted_records = options.deleted;
    return engine;
}

std::vector<std::filesystem::path> as_paths(const std::vector<std::string>& files) {
    return {files.begin(), files.end()};
}

}  // namespace tessaly::cli
