/*
 * Keeps every value set in this run in a map that value reads before the settings file, and writes
 * the whole map to the file on the global thread pool. The mutex guards only the map. The writing
 * mutex lets one worker write at a time, and each worker writes a copy of the map taken after it
 * gets that lock, so a later write carries every value set before it.
 */
#include "core/usersettings.h"

#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QThreadPool>

namespace usersettings {
namespace {

const QString organisation = QStringLiteral("Vellumo");
const QString application = QStringLiteral("Layvo");

struct Pending {
    QMutex mutex; // guards set
    QHash<QString, QVariant> set;
    QMutex writing; // one settings write at a time
};

Pending& pending() {
    static Pending state;
    return state;
}

} // namespace

QVariant value(const QString& key) {
    Pending& state = pending();
    {
        const QMutexLocker locker(&state.mutex);
        const auto found = state.set.constFind(key);
        if (found != state.set.constEnd())
            return *found;
    }
    return QSettings(organisation, application).value(key);
}

void setValue(const QString& key, const QVariant& value) {
    Pending& state = pending();
    {
        const QMutexLocker locker(&state.mutex);
        state.set.insert(key, value);
    }
    // Capturing state by reference is sound because it is a function-local static that lives until
    // the program ends.
    QThreadPool::globalInstance()->start([&state] {
        const QMutexLocker writing(&state.writing);
        QHash<QString, QVariant> values;
        {
            const QMutexLocker locker(&state.mutex);
            // The map is copied and its lock released before the disk write, so value and setValue
            // are not blocked while the file is synced.
            values = state.set;
        }
        QSettings settings(organisation, application);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            settings.setValue(it.key(), it.value());
        // Nobody waits for this write; a failed one keeps the values for this run only.
        settings.sync();
        if (settings.status() != QSettings::NoError)
            qWarning("settings not written to %s", qUtf8Printable(settings.fileName()));
    });
}

} // namespace usersettings
