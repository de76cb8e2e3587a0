/*
 * Names, publishes and cleans up the hidden files databases are written under. temporary_path
 * builds a name carrying this process's PID and a session number. publish renames the finished
 * file to its final name and syncs the folder, and it takes the new file away again if that sync
 * fails. remove_stale_temporaries parses names back with temporary_pid and deletes a file only
 * when its process is gone and its advisory lock can be taken.
 */
#include "jetdb/pages/temp_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "jetdb/database.h"
#include "jetdb/engine_error.h"

namespace tessaly::jetdb {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".tmp";

[[noreturn]] void fail_store(const fs::path& final_path, int error) {
    throw EngineError("Cannot store the database as '" + final_path.string() +
                      "': " + std::strerror(error));
}

// Syncs the folder holding `path`. File systems that cannot sync a folder
// (EINVAL) are taken as done.
int sync_folder(const fs::path& path, IoFaults* faults) {
    const IoFault fault = io_fault(faults, IoStep::Sync, 0);
    if (fault.error != 0) return fault.error;
    // A bare file name has no parent, so the current folder is synced instead.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = 0;
    // The fsync of the folder's descriptor is what makes the rename itself durable.
    if (::fsync(fd) != 0 && errno != EINVAL) error = errno;
    ::close(fd);
    return error;
}

// The PID a temporary file name carries, when it has the form.
std::optional<pid_t> temporary_pid(const std::string& name) {
    // Take ".db.mdb.123-4.tmp" as an example. It starts with '.' and ends in ".tmp", the stem is
    // ".db.mdb.123-4", the last dot gives the tail "123-4", and the dash sits at 3. The test dot <
    // 2 rejects an empty final name such as "..1-2.tmp".
    if (name.size() <= kSuffix.size() + 1 || name.front() != '.' || !name.ends_with(kSuffix))
        return std::nullopt;
    const std::string_view stem(name.data(), name.size() - kSuffix.size());
    const std::size_t dot = stem.rfind('.');
    if (dot == std::string_view::npos || dot < 2) return std::nullopt;
    const std::string_view tail = stem.substr(dot + 1);
    const std::size_t dash = tail.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == tail.size()) return std::nullopt;
    // Every character other than the first dash must be a digit, so a second dash or any letter
    // rejects the name.
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (i != dash && (tail[i] < '0' || tail[i] > '9')) return std::nullopt;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(tail.data(), tail.data() + dash, pid);
    // from_chars reports an error when the number overflows pid_t, and a PID of 0 is refused as
    // well.
    if (ec != std::errc() || pid <= 0) return std::nullopt;
    return pid;
}

bool process_alive(pid_t pid) {
    // Signal 0 only probes the process. EPERM means it exists under another user, so it counts as
    // alive, and only ESRCH counts as gone.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace

// The session number keeps apart several files that one process writes for the same final name.
fs::path temporary_path(const fs::path& final_path, std::uint64_t session) {
    std::string name(1, '.');
    name.append(final_path.filename().string())
        .append(1, '.')
        .append(std::to_string(::getpid()))
        .append(1, '-')
        .append(std::to_string(session))
        .append(kSuffix);
    return final_path.parent_path() / name;
}

bool is_temporary_name(const std::string& name) {
    return temporary_pid(name).has_value();
}

void publish(const fs::path& temporary, const fs::path& final_path, bool replace,
             IoFaults* faults) {
    const IoFault fault = io_fault(faults, IoStep::Rename, 0);
    if (fault.error != 0) fail_store(final_path, fault.error);

    // exchanged: the old file now sits under the temporary name.
    bool exchanged = false;
    struct stat existing {};
    if (!replace) {
        // RENAME_NOREPLACE fails with EEXIST when the final name is taken, and the check and the
        // move happen in one step.
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, final_path.c_str(),
                        RENAME_NOREPLACE) != 0)
            fail_store(final_path, errno);
    } else if (::lstat(final_path.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode)) {
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, final_path.c_str(),
                        RENAME_EXCHANGE) == 0)
            exchanged = true;
        else if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            fail_store(final_path, errno);
        else if (::rename(temporary.c_str(), final_path.c_str()) != 0)
            fail_store(final_path, errno);
    } else if (::rename(temporary.c_str(), final_path.c_str()) != 0) {
        fail_store(final_path, errno);
    }

    const int error = sync_folder(final_path, faults);
    if (error != 0) {
        // Not durable: take the new file away again, putting the old one back
        // where there was one.
        if (!exchanged || ::rename(temporary.c_str(), final_path.c_str()) != 0)
            ::unlink(final_path.c_str());
        throw EngineError("Cannot flush the folder of '" + final_path.string() +
                          "' to disk: " + std::strerror(error));
    }
    // The old file is deleted only after the folder sync has made the new one durable.
    if (exchanged) ::unlink(temporary.c_str());
}

std::size_t remove_stale_temporaries(const fs::path& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    // With the error_code overloads, an unreadable folder or a failed step of the iteration ends
    // the loop and returns the count so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::optional<pid_t> pid = temporary_pid(name);
        if (!pid || process_alive(*pid)) continue;
        // O_NOFOLLOW skips symbolic links and O_NONBLOCK keeps a FIFO from blocking the open. The
        // fstat check that follows limits removal to regular files.
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // The flock fails while a PageFile still holds its exclusive lock, so a file still being
        // written is kept. The lock is released by close.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlink(it->path().c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

}  // namespace tessaly::jetdb
