/*
 * Reads a start's command line three ways: whether a check mode or check run is asked for, which
 * file paths are handed over, and which folder the document check should read.
 */
#include "app/arguments.h"

#include <QDir>
#include <algorithm>

bool checkModeRequested(const QStringList& arguments) {
    return checkRunRequested(arguments) ||
           std::any_of(arguments.begin(), arguments.end(), [](const QString& argument) {
               return argument.startsWith(QStringLiteral("--test-"));
           });
}

bool checkRunRequested(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("--export-test")) ||
           arguments.contains(QStringLiteral("--layout-check")) ||
           arguments.contains(QStringLiteral("--document-check"));
}

QStringList handedOverFiles(const QStringList& arguments, const QString& workingFolder) {
    QStringList files;
    const QDir base(workingFolder);
    // Index 0, the executable, is skipped; empty arguments and anything starting with '-' are
    // dropped, so "a.jpg" from working folder "/home/u" becomes "/home/u/a.jpg".
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!argument.isEmpty() && !argument.startsWith(u'-'))
            files.append(QDir::cleanPath(base.absoluteFilePath(argument)));
    }
    return files;
}

std::optional<QString> documentCheckFolder(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--document-check"));
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    // Resolved against this process's current folder, not a passed-in one.
    return QDir::current().absoluteFilePath(arguments.at(at + 1));
}
