#pragma once

#include <QString>

// Advisory whole-file locks (flock): the single-instance lock file, and folders being written.
namespace filelock {

// Opens `path` for reading and writing, creating it with mode 0600 when missing. Returns the
// descriptor, or -1 with errno set. The descriptor is not inherited by started programs.
int open(const QString& path);

// Takes an exclusive lock without waiting; false with errno set when it could not: EWOULDBLOCK
// when another open description holds it.
bool tryLockExclusive(int descriptor);

// Takes an exclusive lock, waiting for its holder; false with errno set when it could not (a
// disk without locks).
bool lockExclusive(int descriptor);

// Releases the lock and closes the descriptor; errors are ignored. Does nothing for -1.
void release(int descriptor);

} // namespace filelock
