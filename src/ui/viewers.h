// The activity log and the help, handed to the desktop's own programs.
#pragma once

#include <filesystem>

namespace tessaly::ui {

class Desktop;

// Opens the activity log `log_file` with the desktop's text viewer, also when
// the file does not exist. Failures are not reported.
void view_log(Desktop& desktop, const std::filesystem::path& log_file);

// Deletes the activity log `log_file`; the engine starts it anew at its next
// line. Failures are not reported.
void clear_log(const std::filesystem::path& log_file);

// Opens the help ("tessaly/help/index.html" in the data folders) with the
// desktop's browser; nothing happens when no help is installed.
void launch_help(Desktop& desktop);

}  // namespace tessaly::ui
