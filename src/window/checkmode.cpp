// The command-line checks a work carries out when it opens in check mode.
#include "window/checkmode.h"

#include "core/testphotos.h"
#include "core/error.h"
#include "editor/work.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>

namespace {

// Looks only at the flag's first occurrence and takes the next argument whatever it is, even
// another flag. With {"app", "--test-photos"} the index is 1, and 1 + 1 is not below the size 2,
// so the result is empty.
std::optional<QString> valueAfter(const QStringList& arguments, const QString& flag) {
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

// Every entry of the folder, hidden ones included, without descending; throws the system's error.
QStringList folderEntries(const QString& folder) {
    // encodeName turns the folder into the file system's byte encoding, and decodeName below turns
    // each entry back.
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        throw systemError(errno);
    QStringList names;
    for (;;) {
        // readdir returns null both at the end and on a failure, so errno is cleared before each
        // call and read afterwards to tell the two apart.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry)
            break;
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    // The error is kept before closedir, which can change errno, and the folder is closed before
    // any throw.
    const int failure = errno;
    closedir(dir);
    if (failure != 0)
        throw systemError(failure);
    return names;
}

// Appends the folder's PNG files in name order; false when it stopped at a failure.
bool importTestPhotos(Work& work, const QString& folder) {
    try {
        // The whole listing is read before any photo is copied, so a failed listing adds nothing.
        // A failure while copying keeps the photos appended before it.
        const QStringList names = testPhotoOrder(folderEntries(folder));
        // The work's temporary folder is asked for once, and every copy goes into it.
        const QString assets = work.temporary();
        for (const QString& name : names)
            work.photos.append(Photo::readCopy(folder + QLatin1Char('/') + name, name, assets));
    } catch (const Error& error) {
        work.warn(error.description()); // the photos read so far stay
        // Returning false makes runCheckArguments skip the refresh, the status and the export.
        return false;
    }
    return true;
}

} // namespace

// The export folder is read only with test photos, and the layout report only without them. When
// "--test-photos" is present, "--layout-check" is ignored even if given.
CheckArguments CheckArguments::parse(const QStringList& arguments) {
    CheckArguments checks;
    checks.testPhotos = valueAfter(arguments, QStringLiteral("--test-photos"));
    if (checks.testPhotos)
        checks.exportTest = valueAfter(arguments, QStringLiteral("--export-test"));
    else
        checks.layoutCheck = valueAfter(arguments, QStringLiteral("--layout-check"));
    return checks;
}

void runCheckArguments(Work& work, const QStringList& arguments, const CheckRunners& runners) {
    const CheckArguments checks = CheckArguments::parse(arguments);
    // The steps run in order: import, refresh, document change and status, then export, so the
    // export only begins after the work has taken in its photos.
    if (checks.testPhotos) {
        if (!importTestPhotos(work, *checks.testPhotos))
            return;
        work.refresh();
        work.documentChanged();
        work.setStatus(QStringLiteral("Deneme görselleri · Kaynak dosyalardan baskı önizlemesi"));
        if (checks.exportTest) {
            try {
                runners.exportTest(*checks.exportTest);
            } catch (const Error& error) {
                work.warn(error.description());
            }
        }
    } else if (checks.layoutCheck) {
        try {
            runners.auditLayout(*checks.layoutCheck);
        } catch (const Error& error) {
            work.setStatus(error.description());
        }
    }
}
