/*
 * Builds the parser every verb uses: a CLI11 App with a formatter for the program's help layout.
 * parse_args turns CLI11's help, version and error exceptions into printed text and an exit
 * status, or nullopt when the verb should run.
 */
#include "cli/verb_options.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <sstream>

#include "cli/command.h"
#include "engine/engine.h"

namespace tessaly::cli {
namespace {

// Usage line first, then the description, operands, options and footer.
class VerbHelpFormatter : public CLI::Formatter {
  public:
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override {
        std::ostringstream out;
        out << make_usage(app, name) << '\n' << make_description(app);
        out << make_positionals(app) << make_groups(app, mode) << '\n' << make_footer(app);
        // One blank line between sections, whatever the groups bring.
        std::string text = out.str();
        // Each pass drops one newline of a triple, so four newlines in a row become two after two
        // passes.
        for (std::size_t at; (at = text.find("\n\n\n")) != std::string::npos;)
            text.erase(at, 1);
        return text;
    }
    // Operands by their name only; options by their names and the name of
    // their value (no defaults or validator texts: the description says them).
    std::string make_option_opts(const CLI::Option* opt) const override {
        // Flags (type size 0) and operands get nothing after their names; other options get their
        // type name, such as " FILE" when one was set.
        if (opt->get_positional() || opt->get_type_size() == 0) return {};
        return " " + opt->get_type_name();
    }
};

constexpr std::size_t kOptionColumnWidth = 26;

}  // namespace

VerbOptions::VerbOptions(const std::string& verb, const std::string& description,
                         const std::string& footer)
    : CLI::App(description, "tessaly " + verb), verb_(verb) {
    auto formatter = std::make_shared<VerbHelpFormatter>();
    formatter->column_width(kOptionColumnWidth);
    formatter->label("Positionals", "Operands");
    this->formatter(formatter);
    this->footer(footer);
    set_help_flag("-h,--help", "print this help and exit");
    set_version_flag(
        "-V,--version", [] { return "tessaly " + engine::version_text(); },
        "print the program's version and exit");
}

std::optional<int> VerbOptions::parse_args(const std::vector<std::string>& args, std::ostream& out,
                                           std::ostream& err) {
    // CLI11's vector overload of parse takes the words in reverse order, last word first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << help();
        return kExitOk;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << '\n';
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        // CLI11 messages may span lines; flattening them keeps the error to one line.
        std::replace(what.begin(), what.end(), '\n', ' ');
        err << "tessaly " << verb_ << ": " << what << " (see tessaly " << verb_ << " --help)\n";
        return kExitUsage;
    }
    return std::nullopt;
}

}  // namespace tessaly::cli
