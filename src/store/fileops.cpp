#include "store/fileops.h"

#include "core/error.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdio.h>
#include <sys/stat.h>

namespace fileops {
namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

Status statusOf(const struct stat& st) {
    return Status{S_ISREG(st.st_mode), S_ISDIR(st.st_mode), S_ISLNK(st.st_mode), qint64(st.st_size)};
}

} // namespace

Status entryStatus(const QString& path) {
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0)
        throw systemError(errno);
    return statusOf(st);
}

Status targetStatus(const QString& path) {
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0)
        throw systemError(errno);
    return statusOf(st);
}

bool exists(const QString& path) {
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0 || errno != ENOENT;
}

void makeFolders(const QString& path) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(native(path).toStdString()), error);
    if (error)
        throw systemError(error.value());
}

void removeTree(const QString& path) noexcept {
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(native(path).toStdString()), error);
}

void rename(const QString& from, const QString& to) {
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        throw systemError(errno);
}

void exchange(const QString& a, const QString& b) {
    if (::renameat2(AT_FDCWD, native(a).constData(), AT_FDCWD, native(b).constData(), RENAME_EXCHANGE) != 0)
        throw systemError(errno);
}

void writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw fileError(file);
}

} // namespace fileops
