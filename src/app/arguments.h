#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// True when any argument, the executable's own path included, asks for a check mode.
bool checkModeRequested(const QStringList& arguments);
// True when the start runs one of the checks: the export test, the layout check or the
// document check.
bool checkRunRequested(const QStringList& arguments);

// The files a start hands over: every argument after the executable that is not an option,
// made absolute against `workingFolder` so that another process can open it.
QStringList handedOverFiles(const QStringList& arguments, const QString& workingFolder);

// The folder after the first "--document-check", made absolute against the working folder;
// nothing when the flag is missing or last.
std::optional<QString> documentCheckFolder(const QStringList& arguments);
