// What the program was asked to do on its command line: an automation switch
// ("/" or "-" followed by Regserver, Register, Unregserver, Unregister,
// Embedding or Automation, in any letter case) and the databases to list, as
// if browsed. Other switches are ignored.
#pragma once

#include <QStringList>

namespace tessaly::ui {

enum class AutomationSwitch {
    None,
    Embedding,   // started normally
    Automation,  // started normally
    Register,    // install the desktop entry and the file association, then end
    Unregister,  // remove them, then end
};

struct StartRequest {
    AutomationSwitch automation = AutomationSwitch::None;
    QStringList files;  // absolute paths, in the order given
};

// `arguments` without the program name. Relative paths are taken from the
// current folder.
StartRequest parse_command_line(const QStringList& arguments);

}  // namespace tessaly::ui
