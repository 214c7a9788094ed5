#pragma once

#include <QString>
#include <QVariant>

// The user's settings of this program (its settings file). The file is synced to the disk as it
// is written, so writes go to a worker; what was set in this run is read back at once.
namespace usersettings {

// The value last set for `key` in this run, else the one in the settings file.
QVariant value(const QString& key);

// Remembers `value` for `key` and writes it to the settings file on a worker, one write at a time,
// each with the latest values. The application waits for the global pool's work before it ends.
void setValue(const QString& key, const QVariant& value);

} // namespace usersettings
