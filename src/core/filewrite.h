#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Writes all of `data` to the descriptor, going on after short writes: 0, or the errno of the
// write that failed.
int writeAll(int descriptor, const char* data, qsizetype size);

// Creates `path`, which must not exist yet (EEXIST), lets `fill` write it (0, or an errno) and
// closes it, checking each step; a file left half written is removed again and the failure
// thrown as the system's Error.
void createNewFile(const QString& path, const std::function<int(int descriptor)>& fill);
// The same with these bytes.
void writeNewFile(const QString& path, const QByteArray& bytes);

// Writes the whole file through a temporary beside it that then takes its place, so readers
// never see a partial one. Every step is checked, without a buffer that could hide a failed
// write: a full disk or a file-size limit fails here, the path keeps what it held and no
// temporary stays behind. An existing file's permissions carry over. Throws the system's Error.
void writeFileAtomically(const QString& path, const QByteArray& bytes);
