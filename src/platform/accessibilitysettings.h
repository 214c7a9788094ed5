#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace accessibilitysettings {

struct Command {
    QString program; // empty when no settings program is known
    QStringList arguments;
};

// The settings program of the desktop named by `desktops` (XDG_CURRENT_DESKTOP, colon-separated),
// else the first known one that `installed` finds.
Command commandFor(const QString& desktops, const std::function<bool(const QString&)>& installed);

// The settings program tried and whether it started; an empty program when none is known.
struct Opening {
    QString program;
    bool started = false;
};

// Opens the desktop's accessibility settings.
Opening open();

} // namespace accessibilitysettings
