#pragma once

#include <QJsonArray>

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
