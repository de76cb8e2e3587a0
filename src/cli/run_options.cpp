#include "cli/run_options.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <CLI/CLI.hpp>

namespace tessaly::cli {
namespace {

constexpr const char* kDeletedValues = "--deleted takes separate, merge or skip";

}  // namespace

std::optional<RunOptions> parse_run_options(const std::vector<std::string>& args,
                                            bool allow_repair_options, std::string& error) {
    RunOptions options;
    CLI::App app;
    app.set_help_flag();  // the verbs print their own help
    app.allow_extras(true);
    app.add_flag("-h,--help", options.help);
    app.add_flag("-V,--version", options.version);
    app.add_flag("--json", options.json);
    app.add_flag("-q,--quiet", options.quiet);
    std::string log;
    CLI::Option* log_option = app.add_option("--log", log);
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

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        error = std::string(e.what());
        if (error.find("--log") != std::string::npos) error = "--log needs a value";
        if (error.find("--out") != std::string::npos) error = "--out needs a value";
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
        if (extra.size() > 1 && extra[0] == '-') {
            error = "unknown option '" + extra.substr(0, extra.find('=')) + "'";
            return std::nullopt;
        }
        options.files.push_back(extra);
    }
    if (log_option->count() > 0) {
        if (log.empty()) {
            error = "--log needs a value";
            return std::nullopt;
        }
        options.log = log;
    }
    if (out_option && out_option->count() > 0) {
        if (out.empty()) {
            error = "--out needs a value";
            return std::nullopt;
        }
        options.out = out;
    }
    if (overwrite_option && overwrite_option->count() > 0) {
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

std::string log_file_problem(const std::string& file) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) return "is a directory";
    std::ofstream probe(file, std::ios::app | std::ios::binary);
    if (!probe) return std::strerror(errno);
    return {};
}

}  // namespace tessaly::cli
