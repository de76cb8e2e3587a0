// The activity log and the help, handed to the desktop's own programs.
#pragma once

#include <filesystem>

class QWidget;

namespace tessaly::ui {

class Desktop;

// Opens the activity log `log_file` with the desktop's text viewer, also when
// the file does not exist. Failures are not reported.
void view_log(Desktop& desktop, const std::filesystem::path& log_file);

// Shows the help window (help_window.h) over `caller`'s window: opens it, or
// brings the one already open to the front (there is never more than one).
// The process's environment is left alone.
void launch_help(QWidget* caller, Desktop& desktop);

}  // namespace tessaly::ui
