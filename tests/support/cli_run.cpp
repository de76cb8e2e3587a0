/*
 * Runs the built program through the shell: the quoted program path and each quoted argument are
 * joined into one command with stdin from /dev/null, stdout is captured, and stderr is read back
 * from a file in `scratch`.
 */
#include "support/cli_run.h"

#include "support/corpus.h"
#include "support/oracles.h"
#include "support/temp_env.h"

namespace tessaly::test {

CliRun run_tessaly(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
    std::string command = shell_quote(cli_path().string());
    for (const auto& a : args) {
        command += ' ';
        command += shell_quote(a);
    }
    const std::filesystem::path err_file = scratch / "stderr.txt";
    CliRun r;
    r.status = run_capture(command + " </dev/null 2>" + shell_quote(err_file.string()), r.out);
    r.err = read_file(err_file);
    return r;
}

}  // namespace tessaly::test
