// Runs the built `tessaly` program as a user would, through the shell.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessaly::test {

struct CliRun {
    int status;       // the exit status (-1 when it could not be run)
    std::string out;  // everything written to stdout
    std::string err;  // everything written to stderr
};

// `tessaly ARGS...` with stdin from /dev/null; stderr goes through a file
// in `scratch`.
CliRun run_tessaly(const std::vector<std::string>& args, const std::filesystem::path& scratch);

}  // namespace tessaly::test
