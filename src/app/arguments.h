#pragma once

#include <QString>
#include <QStringList>

// True when any argument, the executable's own path included, asks for a check mode.
bool checkModeRequested(const QStringList& arguments);

// The files a start hands over: every argument after the executable that is not an option,
// made absolute against `workingFolder` so that another process can open it.
QStringList handedOverFiles(const QStringList& arguments, const QString& workingFolder);
