#pragma once

#include <QByteArray>
#include <QString>

// Writes the whole file through a temporary beside it that then takes its place, so readers
// never see a partial one. Every step is checked, without a buffer that could hide a failed
// write: a full disk or a file-size limit fails here, the path keeps what it held and no
// temporary stays behind. An existing file's permissions carry over. Throws the system's Error.
void writeFileAtomically(const QString& path, const QByteArray& bytes);
