// Option parsing for a verb, by CLI11: short and long options, both
// "--opt V" and "--opt=V", "--" before operands that start with '-',
// -h/--help and -V/--version, and one error line for a usage error.
//
// The help reads: the usage line ("Usage: tessaly VERB [OPTIONS] OPERANDS"),
// a blank line, the verb's description, the operands and options with their
// descriptions, then the footer (exit statuses).
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tessaly::cli {

// A parser for `tessaly <verb>` with the program's help layout and the
// -V/--version flag.
class VerbOptions : public CLI::App {
  public:
    VerbOptions(const std::string& verb, const std::string& description, const std::string& footer);

    // Parses `args` (the words after the verb). Answers nullopt when the verb
    // is to run; otherwise the exit status after printing the help or the
    // version on `out`, or one line "tessaly VERB: <what is wrong> (see
    // tessaly VERB --help)" on `err`.
    std::optional<int> parse_args(const std::vector<std::string>& args, std::ostream& out,
                                  std::ostream& err);

  private:
    std::string verb_;
};

}  // namespace tessaly::cli
