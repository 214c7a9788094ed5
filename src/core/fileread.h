#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Reading files that others may put in place, with a bound and without waiting: the file is
// opened non-blocking (a FIFO opens at once and is refused, never read), and measured and read
// through that one descriptor.

// The whole of the regular file open at `descriptor`, of at most `limit` bytes. Empty when it is
// no regular file (a FIFO, a device, a folder) or holds more than `limit` bytes, also when it
// grew past them while being read. Throws the system's Error.
std::optional<QByteArray> readRegularFile(int descriptor, qint64 limit);
// The same for the file at `path`, following links. Throws the system's Error (ENOENT...).
std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit);
