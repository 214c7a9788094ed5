#pragma once

#include <QByteArray>
#include <QString>

// The few file-system calls the bundle store needs beyond Qt: entry flags without following a
// final link, whole-tree creation and removal, and the rename and exchange of two folders.
// Failures throw the system's Error (errno). Also the one all-or-nothing file write.
namespace fileops {

struct Status {
    bool regular = false;
    bool directory = false;
    bool symlink = false;
    qint64 size = 0;
};

// The entry itself (a symbolic link is reported as a link, not as its target).
Status entryStatus(const QString& path);
// The entry after following links.
Status targetStatus(const QString& path);
// False only when nothing, not even a dangling link, is at the path.
bool exists(const QString& path);

// Creates the folder and any missing parents.
void makeFolders(const QString& path);
// Removes the tree for good, never following links out of it; errors are ignored.
void removeTree(const QString& path) noexcept;

// rename(2): `to` must not exist.
void rename(const QString& from, const QString& to);
// Swaps two existing entries atomically.
void exchange(const QString& a, const QString& b);

// Writes the whole file through a temporary that then replaces it, so readers never see a
// partial one; throws the file's Error.
void writeAtomically(const QString& path, const QByteArray& bytes);

} // namespace fileops
