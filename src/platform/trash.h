#pragma once

#include <QString>

// Moves a file or folder to the desktop's Trash (the freedesktop.org home trash, or the trash of
// the volume it lies on). Throws an Error when it cannot be trashed; nothing is deleted then.
void moveToTrash(const QString& path);
