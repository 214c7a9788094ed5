#pragma once

#include "core/error.h"

#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <functional>

// The description of the Error an action throws, or an empty string when it throws none.
inline QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.description();
    }
    return QString();
}

// Keeps every test away from the user's own support folder.
struct HermeticStorage {
    QTemporaryDir dir;
    HermeticStorage() {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("VELLUMO_TEST_STORAGE", dir.path().toUtf8());
    }
    QString path() const { return dir.path(); }
};

// The whole file, or nothing when it cannot be read.
inline QByteArray fileContents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
