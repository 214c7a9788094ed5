#include "app/arguments.h"

#include <QDir>

bool checkModeRequested(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        if (argument.startsWith(QStringLiteral("--test-")) || argument == QStringLiteral("--export-test") ||
            argument == QStringLiteral("--layout-check") || argument == QStringLiteral("--document-check"))
            return true;
    }
    return false;
}

QStringList handedOverFiles(const QStringList& arguments, const QString& workingFolder) {
    QStringList files;
    const QDir base(workingFolder);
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
    return QDir::current().absoluteFilePath(arguments.at(at + 1));
}
