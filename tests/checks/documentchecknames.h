#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The names a passing run of the document checks reports, in their order.
inline QJsonArray documentCheckNames() {
    return {QStringLiteral("layout undo and redo"),
            QStringLiteral("project source assets and transforms"),
            QStringLiteral("saved dirty-state tracking"),
            QStringLiteral("recovery restore"),
            QStringLiteral("workspace switching"),
            QStringLiteral("saved project reopen"),
            QStringLiteral("window close and retained recovery")};
}

// The report a run wrote, or an empty object when there is none.
inline QJsonObject readReport(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(in.readAll()).object();
}
