#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

// The few file-system calls the bundle store needs beyond Qt: entry flags without following a
// final link, whole-tree creation and removal, and the rename and exchange of two folders.
// Failures throw the system's Error (errno). Also the one all-or-nothing file write, reading a
// file without waiting on it, and the folder locks that keep a save's working folder its own.
namespace fileops {

struct Status {
    bool regular = false;
    bool directory = false;
    bool symlink = false;
    qint64 size = 0;
};

// A name that is one entry of a folder and nothing else: not empty, not "." or "..", free of
// "/" and "\", free of U+0000 (where the system would cut the name short), and unchanged by the
// file-name encoding (a lone UTF-16 surrogate is not, so two such names could share one file).
bool isPlainName(const QString& name);

// An open descriptor, closed (and any lock on it released) with the object.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) noexcept : m_descriptor(descriptor) {}
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();

    int get() const { return m_descriptor; }
    bool isOpen() const { return m_descriptor >= 0; }
    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(m_descriptor, -1); }

private:
    int m_descriptor;
};

// The entry itself (a symbolic link is reported as a link, not as its target).
Status entryStatus(const QString& path);
// The entry after following links.
Status targetStatus(const QString& path);
// False only when nothing, not even a dangling link, is at the path.
bool exists(const QString& path);
// The same, but a path that cannot be looked up (a name too long for the file system, no
// permission...) throws instead of counting as taken.
bool entryExists(const QString& path);
// The names of the folder's entries, "." and ".." left out.
QStringList entryNames(const QString& folder);

// A file opened for reading and what the opened file itself is (fstat), so that nothing can be
// swapped in between looking at it and reading it.
struct OpenFile {
    Descriptor descriptor;
    Status status;
};
enum class FinalLink { Refused, Followed };
// Never waits (a FIFO opens at once and shows as not regular). Unless told to follow it, never
// follows a final link: a link is reported with `symlink` set and no descriptor. Other failures
// throw (ENOENT...).
OpenFile openForReading(const QString& path, FinalLink link = FinalLink::Refused);
// The whole of a regular file of at most `limit` bytes, measured and read through one descriptor
// opened as openForReading opens it (a final link refused). Empty when the file is not regular
// (a FIFO, a folder, a link) or holds more than `limit` bytes, also when it grew after it was
// measured; the caller names that refusal. Other failures throw (ENOENT...).
std::optional<QByteArray> readRegular(const QString& path, qint64 limit);
// Creates the file, which must not exist yet (EEXIST), with these bytes, on the disk with its
// name when this returns; a file left half written is removed again.
void writeNew(const QString& path, const QByteArray& bytes);
// Copies the rest of `file` into the new file `path` (which must not exist yet), on the disk with
// its name when this returns. False, with nothing left at `path`, when more than `limit` bytes
// come.
bool copyNew(const OpenFile& file, const QString& path, qint64 limit);

// Creates the folder and any missing parents.
void makeFolders(const QString& path);
// Creates the folder (its parent must exist); false when an entry is already at `path`.
bool makeFolder(const QString& path);
// The kind of file system that holds the entry (following links), as the system's list of
// mounts names it ("ext4", "fuseblk", "fuse.fusefat"...); empty when it is not listed.
QString fileSystemType(const QString& path);
// Removes the tree for good; errors are ignored. Never follows a link, neither the path's own
// last name nor anything inside: a link is removed itself, and a folder swapped for a link
// while the tree is walked is left alone.
void removeTree(const QString& path) noexcept;
// Removes the named entries of the folder as removeTree does. A folder that is a link is not
// looked into, so nothing is removed where it leads.
void removeTreesIn(const QString& folder, const QStringList& names) noexcept;
// Removes the folder's plain files whose names `chosen` takes; links, folders and anything else
// stay. A folder that is a link is not looked into. Errors are ignored.
void removeFiles(const QString& folder, const std::function<bool(const QString&)>& chosen) noexcept;

// Creates the folder `path` (its parent must exist) and takes an exclusive flock on it, held
// while the descriptor is open, so that removeIfUnlocked leaves it alone. Empty when a sweep
// took the new folder first (it is then being removed; try another name). Where the file system
// has no such locks the folder is made unlocked, and no sweep there removes anything.
std::optional<Descriptor> makeLockedFolder(const QString& path);
// Removes the folder for good when its lock can be taken, that is when no one is filling it any
// more. Leaves links, anything that is not a folder and folders it cannot lock. Never throws.
void removeIfUnlocked(const QString& path) noexcept;

// rename(2) that never replaces: false, with nothing moved, when an entry is already at `to`.
// Where the disk takes no rename flags, a plain rename once nothing is at `to`.
bool rename(const QString& from, const QString& to);
enum class Renamed { Done, Taken, Refused };
// The same in one call, or Refused, with nothing moved, where the disk takes no rename flags.
Renamed renameIfFree(const QString& from, const QString& to);
// rename(2) as it is: whatever is at `to` is replaced.
void replace(const QString& from, const QString& to);
// Swaps two existing entries atomically.
void exchange(const QString& a, const QString& b);
// The same; false, with nothing moved, where the disk cannot swap (EINVAL: FUSE disks, FAT,
// exFAT).
bool tryExchange(const QString& a, const QString& b);
// The folder opened and locked exclusively, waiting for another holder of the lock; held while
// the descriptor is open. Where the disk has no locks it is only
// opened. Throws the system's Error.
Descriptor lockFolder(const QString& path);

// Syncs the folder's entries to the disk; throws the system's Error.
void syncFolder(const QString& path);

// Writes the whole file through a temporary that then replaces it, so readers never see a
// partial one, and a write that fails (a full disk) leaves the file as it was; throws the
// system's Error.
void writeAtomically(const QString& path, const QByteArray& bytes);

} // namespace fileops
