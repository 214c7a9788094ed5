#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Writes all of `data` to the descriptor, going on after short writes: 0, or the errno of the
// write that failed.
int writeAll(int descriptor, const char* data, qsizetype size);

// Creates `path`, which must not exist yet (EEXIST), lets `fill` write it (0, or an errno), syncs
// it and its folder and closes it, checking each step: once it returns, the file and its name are
// on the disk. A file left half written is removed again and the failure thrown as the system's
// Error.
void createNewFile(const QString& path, const std::function<int(int descriptor)>& fill);
// The same with these bytes.
void writeNewFile(const QString& path, const QByteArray& bytes);

// Syncs the folder's entries (names made, renamed or removed in it) to the disk. A file system
// that cannot sync a folder at all (EINVAL) has nothing to do. Throws the system's Error.
void syncFolder(const QString& path);

// A file written a piece at a time through a temporary in its folder, which takes its place on
// commit(), synced with its folder, so readers never see a partial one. The temporary has no name
// where the file system allows it (O_TMPFILE), so a process killed meanwhile leaves nothing
// behind; elsewhere (FUSE disks, FAT) it is ".Vellumo-<UUID>.part", locked while it is written
// and removed unless committed, and a later write into that folder removes the ones that killed
// writes left. Every write goes straight to the temporary and is checked there: a full disk fails
// the write that met it, with the system's reason. An existing file's permissions carry over
// where the disk keeps any. Each step throws the system's Error.
class AtomicFile {
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(const QByteArray& bytes);
    void commit();

private:
    [[noreturn]] void fail(int failure);
    int linkInPlace();

    QByteArray m_name;
    QByteArray m_temporary; // a named temporary; empty once committed or removed
    int m_descriptor = -1;
};

// Writes the whole file through a temporary beside it that then takes its place, so readers
// never see a partial one. Every step is checked, without a buffer that could hide a failed
// write: a full disk or a file-size limit fails here, the path keeps what it held and no
// temporary stays behind. An existing file's permissions carry over. Throws the system's Error.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// What a file write is about to do on the disk.
enum class DiskStep { Write, Sync };
// Called on the writing thread with the file's destination before each write of an AtomicFile,
// and with the file's or folder's path before each sync, so that tests can hold one back and see
// who waits for it, or see the order of the syncs. Set it only while nothing is written.
void setDiskObserver(std::function<void(const QString& path, DiskStep step)> observer);
