// The `tessaly` command-line program: batch and headless front end of the engine.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "engine/engine.h"

namespace tessaly::cli {

// Returns `kExitUsage` so a caller can report and exit in one statement.
int usage_error(std::ostream& err, const std::string& verb, const std::string& message) {
    err << "tessaly " << verb << ": " << message << " (see tessaly " << verb << " --help)\n";
    return kExitUsage;
}

int print_version(std::ostream& out) {
    out << "tessaly " << engine::version_text() << "\n";
    return kExitOk;
}

}  // namespace tessaly::cli

namespace {

using tessaly::cli::Command;

// The order here sets the help listing and breaks ties among suggestions.
constexpr std::array kCommands{
    Command{"analyse", "analyse FILE...", "show what can be recovered from each database",
            tessaly::cli::run_analyse},
    Command{"repair", "repair --out DIR FILE...", "recover each database into a new one in DIR",
            tessaly::cli::run_repair},
    Command{"dump", "dump FILE [TABLE]", "list a database's tables, or print one table as CSV",
            tessaly::cli::run_dump},
    Command{"export", "export FILE DEST", "write every table as CSV, JSON lines or SQLite",
            tessaly::cli::run_export},
};

void print_usage(std::ostream& out) {
    out << "Usage: tessaly <command> [options]\n"
           "\n"
           "Recovers damaged Microsoft Access (.mdb) databases.\n"
           "\n"
           "Commands:\n";
    for (const Command& c : kCommands) {
        std::string name = c.synopsis;
        // The synopsis is padded to 28 columns, with at least two blanks after a longer one.
        name.resize(std::max<std::size_t>(name.size() + 2, 28), ' ');
        out << "  " << name << c.summary << "\n";
    }
    out << "\n"
           "Options:\n"
           "  -h, --help                  show this help\n"
           "  -V, --version               show the program's version\n"
           "\n"
           "Run 'tessaly help <command>' or 'tessaly <command> --help' for a command's\n"
           "options.\n";
}

const Command* find_command(std::string_view name) {
    for (const Command& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

// Edit distance, for suggesting the verb a user probably meant.
std::size_t distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

int unknown_command(std::string_view verb) {
    constexpr std::size_t kMaxSuggestionDistance = 2;
    std::cerr << "tessaly: unknown command '" << verb << "'";
    const Command* best = nullptr;
    // Starting one above the limit means only distances of 0 to 2 suggest anything; the strict `<`
    // keeps the earliest of equally close commands.
    std::size_t best_distance = kMaxSuggestionDistance + 1;
    for (const Command& c : kCommands) {
        const std::size_t d = distance(verb, c.name);
        if (d < best_distance) best = &c, best_distance = d;
    }
    if (best) std::cerr << "; did you mean '" << best->name << "'?";
    std::cerr << " (see tessaly --help)\n";
    return tessaly::cli::kExitUsage;
}

int dispatch(std::vector<std::string> args) {
    // With no arguments, usage goes to standard error and the run counts as a usage error.
    if (args.empty()) {
        print_usage(std::cerr);
        return tessaly::cli::kExitUsage;
    }
    const std::string verb = args.front();
    if (verb == "--help" || verb == "-h") {
        print_usage(std::cout);
        return tessaly::cli::kExitOk;
    }
    if (verb == "help") {
        if (args.size() < 2) {
            print_usage(std::cout);
            return tessaly::cli::kExitOk;
        }
        const Command* c = find_command(args[1]);
        // `help VERB` runs the command with only "--help".
        return c ? c->run({"--help"}, std::cout, std::cerr) : unknown_command(args[1]);
    }
    if (verb == "--version" || verb == "-V") return tessaly::cli::print_version(std::cout);
    const Command* c = find_command(verb);
    if (!c) return unknown_command(verb);
    // The verb is removed so each command sees only its own arguments.
    args.erase(args.begin());
    return c->run(args, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    int status = dispatch(std::vector<std::string>(argv + 1, argv + argc));
    // Output that could not be written (a full disk, a closed pipe) is a failure.
    errno = 0;
    std::cout.flush();
    if (!std::cout) {
        const int why = errno;
        std::cerr << "tessaly: cannot write to standard output"
                  << (why ? std::string(": ") + std::strerror(why) : std::string()) << "\n";
        // Only a success is turned into a failure; any other status is kept.
        if (status == tessaly::cli::kExitOk) status = tessaly::cli::kExitFailed;
    }
    return status;
}
