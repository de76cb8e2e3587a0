// Options shared by the run verbs (analyse, repair), parsed in one place by
// CLI11 (both "--opt V" and "--opt=V", short forms, "--" before files that
// begin with a dash):
//   -o DIR, --out DIR               destination folder (repair)
//   --overwrite ask|yes|no          existing destinations (repair; default ask)
//   --deleted separate|merge|skip   deleted records (repair; default separate)
//   --log FILE                      activity log location instead of the settings'
//   --jet3-code-page N              the code page of Jet 3 sources' text
//   --json                          machine-readable report on stdout
//   -q, --quiet                     errors only
//   -h, --help / -V, --version      the verb's help / the program's version
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/console_run.h"

namespace CLI {
class App;
}

namespace tessaly::cli {

struct RunOptions {
    bool help = false;
    bool version = false;
    bool json = false;
    bool quiet = false;
    std::optional<std::string> out;
    std::optional<std::string> log;
    OverwritePolicy overwrite = OverwritePolicy::Ask;
    int jet3_code_page = 0;  // 0: as each file says
    engine::DeletedRecords deleted = engine::DeletedRecords::Separate;
    std::vector<std::string> files;
};

// Parses `args`; `allow_repair_options` admits --out, --overwrite and --deleted. On a
// usage error answers nullopt with `error` set to one line describing it.
std::optional<RunOptions> parse_run_options(const std::vector<std::string>& args,
                                            bool allow_repair_options, std::string& error);

// Empty when FILE can take the activity log (it is created when missing and
// never truncated), else why not.
std::string log_file_problem(const std::string& file);

// Parses the value of --jet3-code-page: a Windows code page number the text
// decoder knows. On failure answers nullopt with `error` set.
std::optional<int> parse_jet3_code_page(const std::string& text, std::string& error);

// Adds --jet3-code-page N to a verb's parser; a valid value is stored in
// `code_page`, anything else is a usage error.
void add_jet3_code_page_option(CLI::App& app, int& code_page);

}  // namespace tessaly::cli
