/*
 * Finds the activity log file and appends to it, with every call taking one process-wide mutex so
 * that pieces from any thread or any ActivityLog object never interleave. Each call looks the
 * location up again through locate_log_file, so a changed setting takes effect at the next append.
 * append resets an oversized file, opens it for appending in binary mode, and writes the text.
 * clear removes the file from a given folder and then appends a line break, so a new file is
 * started at whatever location applies at that moment.
 */
#include "log/activity_log.h"

#include <sys/stat.h>

#include <cstdio>
#include <mutex>

#include "platform/folders.h"
#include "platform/settings.h"

namespace tessaly::log {
namespace {

// Serialises appends to the log file across every ActivityLog of the process;
// it guards the file only and holds no state of any run.
std::mutex& log_mutex() {
    // A function-local static, so every ActivityLog object in the process shares this one mutex.
    static std::mutex m;
    return m;
}

bool is_folder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

std::filesystem::path locate_log_file(const std::filesystem::path& fixed) {
    if (!fixed.empty()) return fixed;
    const auto key = platform::app_registry_key;
    std::string folder = platform::read_registry_text(key, "LogPath");
    // FilePath is read only when LogPath is empty or does not name an existing folder.
    if (!is_folder(folder)) folder = platform::read_registry_text(key, "FilePath");
    if (!is_folder(folder)) {
        auto state = platform::program_state_folder();
        std::error_code ec;
        // Errors are ignored here; if the folder cannot be created, the later fopen fails and
        // append returns false.
        std::filesystem::create_directories(state, ec);
        folder = state.string();
    }
    return std::filesystem::path(folder) / log_file_name;
}

void make_writable(const std::filesystem::path& file) {
    struct stat st {};
    // Only the owner-write bit is added; all other mode bits are kept as they are.
    if (::stat(file.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR))
        ::chmod(file.c_str(), st.st_mode | S_IWUSR);
}

}  // namespace

std::filesystem::path ActivityLog::file_path() const {
    std::lock_guard lock(log_mutex());
    return locate_log_file(file_);
}

bool ActivityLog::append(std::string_view text) const {
    std::lock_guard lock(log_mutex());
    const auto file = locate_log_file(file_);
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        make_writable(file);
        auto size = std::filesystem::file_size(file, ec);
        // The test is strictly greater than the limit, so a file of exactly log_size_limit bytes
        // is kept.
        if (!ec && size > log_size_limit) std::filesystem::remove(file, ec);
    }
    FILE* f = std::fopen(file.c_str(), "ab");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose runs even after a short write; the result is true only when the whole text was
    // written and the close succeeded.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

void ActivityLog::clear(const std::filesystem::path& folder) const {
    {
        // The inner scope releases the lock before append, which takes the same non-recursive
        // mutex.
        std::lock_guard lock(log_mutex());
        std::error_code ec;
        std::filesystem::remove(folder / log_file_name, ec);
    }
    append("\r\n");
}

}  // namespace tessaly::log
