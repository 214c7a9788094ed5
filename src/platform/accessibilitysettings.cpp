#include "platform/accessibilitysettings.h"

#include <QProcess>
#include <QStandardPaths>

namespace accessibilitysettings {

namespace {

struct Known {
    QStringList desktops; // XDG_CURRENT_DESKTOP names
    Command command;
};

const QList<Known>& known() {
    static const QList<Known> table{
        {{QStringLiteral("GNOME"), QStringLiteral("Unity")},
         {QStringLiteral("gnome-control-center"), {QStringLiteral("universal-access")}}},
        {{QStringLiteral("KDE")}, {QStringLiteral("systemsettings"), {QStringLiteral("kcm_access")}}},
        {{QStringLiteral("XFCE")}, {QStringLiteral("xfce4-accessibility-settings"), {}}},
        {{QStringLiteral("MATE")}, {QStringLiteral("mate-at-properties"), {}}},
        {{QStringLiteral("X-Cinnamon")},
         {QStringLiteral("cinnamon-settings"), {QStringLiteral("accessibility")}}},
    };
    return table;
}

} // namespace

Command commandFor(const QString& desktops, const std::function<bool(const QString&)>& installed) {
    for (const QString& desktop : desktops.split(u':', Qt::SkipEmptyParts)) {
        for (const Known& entry : known()) {
            if (entry.desktops.contains(desktop, Qt::CaseInsensitive) && installed(entry.command.program))
                return entry.command;
        }
    }
    for (const Known& entry : known()) {
        if (installed(entry.command.program))
            return entry.command;
    }
    return {};
}

Opening open() {
    const Command command =
        commandFor(qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                   [](const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); });
    return {command.program,
            !command.program.isEmpty() && QProcess::startDetached(command.program, command.arguments)};
}

} // namespace accessibilitysettings
