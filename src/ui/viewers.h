// The activity log and the help, handed to the desktop's own programs.
#pragma once

#include <filesystem>

namespace tessaly::ui {

class Desktop;

// Opens the activity log `log_file` with the desktop's text viewer, also when
// the file does not exist. Failures are not reported.
void view_log(Desktop& desktop, const std::filesystem::path& log_file);

// Opens the help file "Tessaly for Access.html" with the desktop's browser:
// the one in the install folder (the setting "FilePath") when it is there,
// else the one under "tessaly/help/" in the data folders. Nothing happens
// when no help is installed.
void launch_help(Desktop& desktop);

}  // namespace tessaly::ui
