#pragma once

#include <QString>

// The application folder: two levels above the running executable (Vellumo.app/bin/Layvo).
QString applicationFolder();

// A key of the application folder's share/info.json; an invalid value when the key is missing, or
// the file is (or is no plain file of at most 64 KiB). The file is read again only once another
// file lies in its place or its size or modification time changed. Any thread.
class QJsonValue;
QJsonValue applicationInfo(const QString& key);

// The per-user data folder, computed afresh on every call; neither created nor checked.
// Always an absolute path without a trailing separator.
QString supportFolder();
