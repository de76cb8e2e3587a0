// The activity log "Activity Log.txt": a plain UTF-8 text file to which every
// step of a run appends its story, piece by piece. Nothing reads it back.
//
// Location, looked up afresh at every append:
//   1. the file the ActivityLog was made with (the CLI's --log FILE);
//   2. the folder named by the setting "LogPath", when it exists;
//   3. the folder named by the setting "FilePath", when it exists;
//   4. the program's state folder ($XDG_STATE_HOME/tessaly), created on demand.
// Size limit: an append that finds the file larger than log_size_limit bytes
// deletes it and starts a new file holding only the new text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tessaly::log {

inline constexpr std::string_view log_file_name = "Activity Log.txt";
inline constexpr std::uintmax_t log_size_limit = 5'242'880;

// One run's way to the log file. Cheap to copy; holds no open file. Appends
// from several threads, through one or several ActivityLog objects, are
// serialised, so pieces never interleave inside one append.
class ActivityLog {
  public:
    // Writes to the usual place (the settings, else the state folder).
    ActivityLog() = default;
    // Writes to `file`; an empty path means the usual place.
    explicit ActivityLog(std::filesystem::path file) : file_(std::move(file)) {}

    // The file the next append writes to.
    std::filesystem::path file_path() const;

    // Appends `text` whole at the end of the log file, creating the file (and
    // the state folder) when missing and making a read-only file writable
    // first. Answers true when the text was written; failures are silent
    // otherwise.
    bool append(std::string_view text) const;

    // Deletes `folder`/"Activity Log.txt" and then appends "\r\n", which
    // starts a new file at the append location.
    void clear(const std::filesystem::path& folder) const;

  private:
    std::filesystem::path file_;
};

}  // namespace tessaly::log
