// The program's place on the user's desktop: a desktop entry that opens
// Access databases (application/vnd.ms-access), the program icon, and the
// file association in the user's mimeapps.list. Everything is per user, under
// $XDG_DATA_HOME and $XDG_CONFIG_HOME.
#pragma once

#include <QString>

namespace tessaly::ui {

inline constexpr char kDesktopId[] = "tessaly-gui.desktop";
inline constexpr char kAccessMimeType[] = "application/vnd.ms-access";

// The desktop entry's text for the program at `program_path`: the installed
// entry (tessaly-gui.desktop, built into the program) with that path in its
// Exec and TryExec keys.
QString desktop_entry_text(const QString& program_path);

// Installs the entry and the icon and makes the entry the default for Access
// databases. False when a file could not be written.
bool register_desktop_entry(const QString& program_path);
// Removes the entry and the icon, and the entry from the association.
// False when a file could not be written or removed.
bool unregister_desktop_entry();

// mimeapps.list text with `desktop_id` as the default for `mime` and among
// its added associations; other lines are kept as they are.
QString with_association(const QString& mimeapps, const QString& mime, const QString& desktop_id);
// mimeapps.list text without `desktop_id` in any association; keys left
// without a value are dropped.
QString without_association(const QString& mimeapps, const QString& desktop_id);

}  // namespace tessaly::ui
