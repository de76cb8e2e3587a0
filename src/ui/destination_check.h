// Whether a destination folder can take the new databases.
#pragma once

#include <QString>

namespace tessaly::ui {

enum class FolderCheck {
    Usable,
    Missing,      // empty, not a folder, or without the access asked for
    NotWritable,  // a probe file could not be created in it
};

// Checks that `folder` exists with write access (and read access when
// `need_read`), then creates and removes a probe file of a fresh name in it;
// files already there are never touched.
FolderCheck check_destination(const QString& folder, bool need_read);

}  // namespace tessaly::ui
