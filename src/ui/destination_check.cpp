/*
 * Sorts a destination folder into Missing, NotWritable or Usable by checking its attributes first,
 * then trying to create a probe file in it.
 */
#include "ui/destination_check.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace tessaly::ui {

FolderCheck check_destination(const QString& folder, bool need_read) {
    if (folder.isEmpty()) return FolderCheck::Missing;
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable() || (need_read && !info.isReadable()))
        return FolderCheck::Missing;
    // QTemporaryFile replaces the XXXXXX with a fresh unique string and removes the file when the
    // probe leaves scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("Access-XXXXXX.txt")));
    if (!probe.open()) return FolderCheck::NotWritable;
    return FolderCheck::Usable;
}

}  // namespace tessaly::ui
