/*
 * Parses the run verbs' command line with CLI11 into RunOptions, then checks each value itself so
 * that every usage error ends as one short line in `error`. Options CLI11 does not know are left
 * as extras; anything that looks like an option is refused, and the rest become files. The
 * repair-only options are registered only when asked for, so under another verb they land among
 * the extras and are refused as unknown. parse_jet3_code_page is the one validator for code pages,
 * shared with add_jet3_code_page_option.
 */
#include "cli/run_options.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <CLI/CLI.hpp>

#include "engine/engine.h"

namespace tessaly::cli {
namespace {

constexpr const char* kDeletedValues = "--deleted takes separate, merge or skip";

}  // namespace

std::optional<RunOptions> parse_run_options(const std::vector<std::string>& args,
                                            bool allow_repair_options, std::string& error) {
    RunOptions options;
    CLI::App app;
    app.set_help_flag();  // the verbs print their own help
    // Extras are not errors here; they are sorted into files or unknown options after parsing.
    app.allow_extras(true);
    app.add_flag("-h,--help", options.help);
    app.add_flag("-V,--version", options.version);
    app.add_flag("--json", options.json);
    app.add_flag("-q,--quiet", options.quiet);
    std::string log;
    CLI::Option* log_option = app.add_option("--log", log);
    std::string code_page;
    CLI::Option* code_page_option = app.add_option("--jet3-code-page", code_page);
    std::string out, overwrite, deleted;
    CLI::Option* out_option = nullptr;
    CLI::Option* overwrite_option = nullptr;
    CLI::Option* deleted_option = nullptr;
    if (allow_repair_options) {
        out_option = app.add_option("-o,--out", out);
        overwrite_option = app.add_option("--overwrite", overwrite);
        deleted_option = app.add_option("--deleted", deleted);
    }
    app.add_option("files", options.files);

    // CLI11's vector form of parse takes the arguments from the back, so they are handed over in
    // reverse order.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        // An ArgumentMismatch message names the option it concerns; it is replaced by this
        // program's own line, and when several checks match, the last one sets the message.
        error = std::string(e.what());
        if (error.find("--log") != std::string::npos) error = "--log needs a value";
        if (error.find("--out") != std::string::npos) error = "--out needs a value";
        if (error.find("--jet3-code-page") != std::string::npos)
            error = "--jet3-code-page needs a value";
        if (error.find("--overwrite") != std::string::npos)
            error = "--overwrite takes ask, yes or no";
        if (error.find("--deleted") != std::string::npos) error = kDeletedValues;
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return std::nullopt;
    }
    // Anything left over that looks like an option is one this verb does not
    // know; a lone "-" or a name after "--" is a file.
    for (const std::string& extra : app.remaining()) {
        // "--colour=red" gives "unknown option '--colour'", since the text from '=' on is cut; a
        // lone "-" has size 1 and falls through to the files.
        if (extra.size() > 1 && extra[0] == '-') {
            error = "unknown option '" + extra.substr(0, extra.find('=')) + "'";
            return std::nullopt;
        }
        // These are appended after the files CLI11 already assigned, so their order follows the
        // parse.
        options.files.push_back(extra);
    }
    // count() tells a given option from an absent one, so "--log=" with an empty value is an error
    // rather than being ignored.
    if (log_option->count() > 0) {
        if (log.empty()) {
            error = "--log needs a value";
            return std::nullopt;
        }
        options.log = log;
    }
    // parse_jet3_code_page fills `error`; it is prefixed with the option name before returning.
    if (code_page_option->count() > 0) {
        const std::optional<int> number = parse_jet3_code_page(code_page, error);
        if (!number) {
            error = "--jet3-code-page: " + error;
            return std::nullopt;
        }
        options.jet3_code_page = *number;
    }
    // out_option is null when repair options are not allowed, so the pointer is checked before
    // count().
    if (out_option && out_option->count() > 0) {
        if (out.empty()) {
            error = "--out needs a value";
            return std::nullopt;
        }
        options.out = out;
    }
    if (overwrite_option && overwrite_option->count() > 0) {
        // Matching is exact and case-sensitive: "Yes" is refused.
        if (overwrite == "ask")
            options.overwrite = OverwritePolicy::Ask;
        else if (overwrite == "yes")
            options.overwrite = OverwritePolicy::Yes;
        else if (overwrite == "no")
            options.overwrite = OverwritePolicy::No;
        else {
            error = "--overwrite takes ask, yes or no";
            return std::nullopt;
        }
    }
    if (deleted_option && deleted_option->count() > 0) {
        if (deleted == "separate")
            options.deleted = engine::DeletedRecords::Separate;
        else if (deleted == "merge")
            options.deleted = engine::DeletedRecords::Merge;
        else if (deleted == "skip")
            options.deleted = engine::DeletedRecords::Skip;
        else {
            error = kDeletedValues;
            return std::nullopt;
        }
    }
    return options;
}

// Opens in append mode, so a missing file is created and an existing one keeps its contents; the
// stream closes on return.
std::string log_file_problem(const std::string& file) {
    std::error_code ec;
    // The error_code form does not throw; a path that cannot be examined is not a directory here
    // and goes on to the open.
    if (std::filesystem::is_directory(file, ec)) return "is a directory";
    std::ofstream probe(file, std::ios::app | std::ios::binary);
    // The reason comes from errno as left by the failed open.
    if (!probe) return std::strerror(errno);
    return {};
}

std::optional<int> parse_jet3_code_page(const std::string& text, std::string& error) {
    int number = 0;
    std::size_t used = 0;
    try {
        // stoi throws on text with no number or on a value beyond int; both are caught and counted
        // as nothing used.
        number = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // "1252abc" parses 4 of 7 characters and is refused; "0" and "-5" fail the positive check.
    if (used == 0 || used != text.size() || number <= 0) {
        error = "'" + text + "' is not a code page number (e.g. 1252)";
        return std::nullopt;
    }
    // A well-formed number is accepted only when engine::jet3_code_page_known says it is known.
    if (!engine::jet3_code_page_known(number)) {
        error = "code page " + text + " is not one this program can read";
        return std::nullopt;
    }
    return number;
}

void add_jet3_code_page_option(CLI::App& app, int& code_page) {
    // CLI11 runs the check before the callback, so the callback only sees text the check passed,
    // and the error text there is not needed.
    app.add_option_function<std::string>(
           "--jet3-code-page",
           [&code_page](const std::string& text) {
               std::string error;
               code_page = parse_jet3_code_page(text, error).value_or(0);
           },
           "read the text of a Jet 3 file in code page N instead of the one the file names")
        ->check([](const std::string& text) {
            std::string error;
            // An empty string tells CLI11 the value is valid; otherwise the message becomes the
            // usage error.
            return parse_jet3_code_page(text, error) ? std::string() : error;
        })
        ->type_name("N");
}

}  // namespace tessaly::cli
