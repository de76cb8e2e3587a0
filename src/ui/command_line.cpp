/*
 * Sorts each argument into an automation switch or a database path, dropping empty arguments and
 * unknown dash switches.
 */
#include "ui/command_line.h"

#include <QDir>
#include <QFileInfo>

namespace tessaly::ui {
namespace {

AutomationSwitch switch_named(QStringView name) {
    struct Named {
        const char* name;
        AutomationSwitch value;
    };
    static constexpr Named kSwitches[] = {
        {"Regserver", AutomationSwitch::Register},     {"Register", AutomationSwitch::Register},
        {"Unregserver", AutomationSwitch::Unregister}, {"Unregister", AutomationSwitch::Unregister},
        {"Embedding", AutomationSwitch::Embedding},    {"Automation", AutomationSwitch::Automation},
    };
    for (const Named& s : kSwitches)
        if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0) return s.value;
    return AutomationSwitch::None;
}

}  // namespace

StartRequest parse_command_line(const QStringList& arguments) {
    StartRequest request;
    for (const QString& argument : arguments) {
        if (argument.isEmpty()) continue;
        const bool dash = argument.startsWith(QLatin1Char('-'));
        if (dash || argument.startsWith(QLatin1Char('/'))) {
            const AutomationSwitch s = switch_named(QStringView(argument).mid(1));
            if (s != AutomationSwitch::None) {
                // Only the first recognised switch counts; later ones are still not taken as
                // files.
                if (request.automation == AutomationSwitch::None) request.automation = s;
                continue;
            }
            // An unknown slash argument falls through as a path, so "/home/a.mdb" is listed as a
            // file.
            if (dash) continue;
        }
        // From the folder /w/x, "../a.mdb" becomes /w/a.mdb.
        request.files.append(QDir::cleanPath(QFileInfo(argument).absoluteFilePath()));
    }
    return request;
}

}  // namespace tessaly::ui
