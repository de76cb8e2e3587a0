/*
 * Registers the program with the desktop by writing a desktop entry, a 128-pixel icon and a
 * default association for the Access MIME type, and removes them again. Paths come from the
 * generic data and config locations of QStandardPaths. The Exec and TryExec lines of a template
 * built into the resources are rewritten with the program's path, and mimeapps.list is edited as
 * plain lines through edit_key, so unrelated sections and keys keep their text. Each write
 * replaces a file whole through QSaveFile.
 */
#include "ui/desktop_entry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <functional>

#include "ui/app_icon.h"

namespace tessaly::ui {
namespace {

constexpr char kDefaultSection[] = "[Default Applications]";
constexpr char kAddedSection[] = "[Added Associations]";
constexpr int kIconSize = 128;

QString applications_folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/applications");
}

QString icon_file() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/icons/hicolor/%1x%1/apps/tessaly-gui.png").arg(kIconSize);
}

QString mimeapps_file() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/mimeapps.list");
}

// The program path as one argument of an Exec key: quoted, with the
// characters that are special inside quotes escaped, then escaped once more
// as the key's string value requires.
QString exec_argument(const QString& path) {
    // Paths made only of these characters need neither quoting nor escaping and are written as
    // they are.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    if (plain.match(path).hasMatch()) return path;
    QString quoted;
    for (QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Second pass: every backslash, including those just added, is doubled; /a b/$x gives /a b/\$x
    // after the loop and /a b/\\$x here, and is then quoted.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The program path as the value of a TryExec key: unquoted, with the
// characters the key's string value escapes escaped.
QString try_exec_value(const QString& path) {
    QString value = path;
    // Only backslashes are escaped; blanks stay as they are, since TryExec is not quoted.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return value;
}

bool write_file(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(bytes);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was; commit reports any write error.
    return file.commit();
}

QString read_text(const QString& path) {
    QFile file(path);
    // A missing or unreadable file reads as empty text, which the list edits treat as a list with
    // no lines.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Applies `edit` to the value list of key `mime` in `section` of the lines;
// adds the section or the key when `create`.
void edit_key(QStringList& lines, const QString& section, const QString& mime, bool create,
              const std::function<QStringList(QStringList)>& edit) {
    int start = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == section) start = i;
    if (start < 0) {
        if (!create) return;
        // A blank line goes before a new section unless the text already ends in one.
        if (!lines.isEmpty() && !lines.last().isEmpty()) lines.append(QString());
        lines.append(section);
        start = static_cast<int>(lines.size()) - 1;
    }
    int end = start + 1;
    // The section runs to the next line that starts with '[' or to the end.
    while (end < lines.size() && !lines[end].trimmed().startsWith(QLatin1Char('[')))
        ++end;
    for (int i = start + 1; i < end; ++i) {
        const int eq = static_cast<int>(lines[i].indexOf(QLatin1Char('=')));
        if (eq < 0 || lines[i].left(eq).trimmed() != mime) continue;
        QStringList values =
            lines[i].mid(eq + 1).trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        values = edit(values);
        // An emptied list removes the key line; only the first matching key is edited.
        if (values.isEmpty())
            lines.removeAt(i);
        else
            lines[i] = mime + QLatin1Char('=') + values.join(QLatin1Char(';')) + QLatin1Char(';');
        return;
    }
    if (!create) return;
    const QStringList values = edit({});
    if (!values.isEmpty()) {
        int at = end;
        // A new key goes before the blank lines that end the section, so the blank separating it
        // from the next section stays after it.
        while (at > start + 1 && lines[at - 1].trimmed().isEmpty())
            --at;
        lines.insert(at,
                     mime + QLatin1Char('=') + values.join(QLatin1Char(';')) + QLatin1Char(';'));
    }
}

QStringList split_lines(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace

QString desktop_entry_text(const QString& program_path) {
    QFile installed(QStringLiteral(":/desktop/tessaly-gui.desktop"));
    installed.open(QIODevice::ReadOnly);
    QStringList lines = split_lines(QString::fromUtf8(installed.readAll()));
    for (QString& line : lines) {
        if (line.startsWith(QLatin1String("Exec=")))
            line = QStringLiteral("Exec=%1 %F").arg(exec_argument(program_path));
        else if (line.startsWith(QLatin1String("TryExec=")))
            line = QStringLiteral("TryExec=") + try_exec_value(program_path);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString with_association(const QString& mimeapps, const QString& mime, const QString& desktop_id) {
    QStringList lines = split_lines(mimeapps);
    edit_key(lines, QLatin1String(kDefaultSection), mime, true,
             [&](QStringList) { return QStringList{desktop_id}; });
    edit_key(lines, QLatin1String(kAddedSection), mime, true, [&](QStringList values) {
        values.removeAll(desktop_id);
        // Moved to the front without duplicates: a;D;b becomes D;a;b.
        values.prepend(desktop_id);
        return values;
    });
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString without_association(const QString& mimeapps, const QString& desktop_id) {
    QStringList lines = split_lines(mimeapps);
    for (const char* section : {kDefaultSection, kAddedSection}) {
        // Every key of the section that names the entry.
        QStringList keys;
        bool inside = false;
        for (const QString& line : lines) {
            const QString t = line.trimmed();
            if (t.startsWith(QLatin1Char('['))) inside = t == QLatin1String(section);
            const int eq = static_cast<int>(t.indexOf(QLatin1Char('=')));
            // eq > 0 skips lines with no key; the entry must be one whole value of the list.
            if (inside && eq > 0 && t.mid(eq + 1).split(QLatin1Char(';')).contains(desktop_id))
                keys.append(t.left(eq).trimmed());
        }
        for (const QString& key : keys)
            edit_key(lines, QLatin1String(section), key, false, [&](QStringList values) {
                values.removeAll(desktop_id);
                return values;
            });
    }
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool register_desktop_entry(const QString& program_path) {
    const QString entry = applications_folder() + QLatin1Char('/') + QLatin1String(kDesktopId);
    if (!write_file(entry, desktop_entry_text(program_path).toUtf8())) return false;
    QByteArray icon;
    {
        QBuffer buffer(&icon);
        buffer.open(QIODevice::WriteOnly);
        // Rendered at 128 by 128 and encoded as PNG in memory; the buffer closes at the end of the
        // block.
        app_icon().pixmap(kIconSize, kIconSize).save(&buffer, "PNG");
    }
    if (!write_file(icon_file(), icon)) return false;
    const QString list = mimeapps_file();
    return write_file(list, with_association(read_text(list), QLatin1String(kAccessMimeType),
                                             QLatin1String(kDesktopId))
                                .toUtf8());
}

bool unregister_desktop_entry() {
    bool ok = true;
    for (const QString& file :
         {applications_folder() + QLatin1Char('/') + QLatin1String(kDesktopId), icon_file()})
        if (QFile::exists(file) && !QFile::remove(file)) ok = false;
    const QString list = mimeapps_file();
    if (QFile::exists(list)) {
        const QString before = read_text(list);
        const QString after = without_association(before, QLatin1String(kDesktopId));
        // The list is rewritten only when the edit changed its text.
        if (after != before && !write_file(list, after.toUtf8())) ok = false;
    }
    return ok;
}

}  // namespace tessaly::ui
