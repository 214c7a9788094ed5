#pragma once

#include "core/error.h"
#include "core/filewrite.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QNetworkAccessManager;
namespace fileops {
class Descriptor;
}

// What the update window is given for one offer.
struct UpdatePrompt {
    QString version;
    QString downloadUrl;
    QString expectedSha256;
    QString notes;
    bool mandatory = false;
};

// Where an installation puts the new application folder, and which process it waits for.
struct InstallTarget {
    QString bundle; // the running application folder
    qint64 pid = 0;
};

// A downloaded archive, on its way to "update.zip" in an update folder of its own.
struct ArchiveFile {
    QString folder;                  // "VellumoUpdate-<UUID>" in the temporary folder
    QString sha256;                  // of the bytes received, lower-case hexadecimal
    std::shared_ptr<AtomicFile> file; // written, not yet committed (that may take a while)
    std::optional<Error> failure;    // keeping the bytes failed; reported before anything else
    // The folder's lock, held while this attempt may still use the folder: a start's sweep of
    // leftover update folders passes a locked one over.
    std::shared_ptr<fileops::Descriptor> lock;
};

// Writes an archive into a new update folder as its bytes arrive and hashes them on the way,
// so no archive is ever held in memory whole. The first failure is kept and the rest of the
// bytes ignored. The folder is removed unless finish() has handed it on.
class ArchiveWriter {
public:
    ArchiveWriter();
    ~ArchiveWriter();
    void append(const QByteArray& bytes);
    bool failed() const { return m_failure.has_value(); }
    ArchiveFile finish();
    // Removes the folder now, unless it was handed on; what still arrives is ignored.
    void discard();

private:
    QString m_folder;
    std::shared_ptr<fileops::Descriptor> m_lock;
    std::shared_ptr<AtomicFile> m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    std::optional<Error> m_failure;
    bool m_handedOn = false;
};

// The updater's one shared object: it shows offers through the update window and runs the
// download that the window's install button starts. Main thread, except verifyAndApplyZip.
class AutoUpdater : public QObject {
    Q_OBJECT

public:
    static AutoUpdater& shared();

    using Downloaded = std::variant<ArchiveFile, Error>;
    std::function<void(double percent, qint64 written, qint64 expected)> onProgress;
    std::function<void(const Downloaded&)> onFinish;
    QPointer<QNetworkAccessManager> activeSession; // the latest download's; replaced per click

    // Shows the offer modally and returns when its window has closed. Ends the process when a
    // mandatory offer was not installed. Main thread only.
    void promptAndInstall(const QString& version, const QString& downloadUrl, const QString& expectedSha256,
                          const QString& notes, bool mandatory);

    // Starts one download in a fresh session; its progress and outcome come back through
    // onProgress and onFinish on the main thread.
    void download(const QUrl& url);
    // The window that showed the download has gone (the program is quitting): the transfer
    // stops, its update folder is removed unless the installation has taken it, and nothing
    // more is reported to the window.
    void abandonDownload();

    // Checks the archive against the digest, unpacks it and starts the installer script that
    // swaps the application folder once this process has ended. Throws Error, after removing
    // the archive's folder. `stop`, once set by another thread, ends it at its next step as a
    // failure (ECANCELED), until the installer runs. Any thread.
    static void verifyAndApplyZip(const ArchiveFile& archive, const QString& expectedSha256,
                                  const std::atomic_bool* stop = nullptr);
    // Runs verifyAndApplyZip on a worker; `done` receives its failure, or none once the
    // installer runs, on the main thread through onMainModal.
    void install(const ArchiveFile& archive, const QString& expectedSha256,
                 std::function<void(const std::optional<Error>&)> done);
    // The program is quitting: a running installation stops at its next step, and this returns
    // once it has removed what it made (or, past its last step, has started the installer).
    // Main thread.
    void abandonInstallation();
    // Removes, in the background, the update folders that attempts of earlier runs left in the
    // temporary folder when they were killed: this user's folders (not links) named as this
    // program names them, unless a running attempt holds one or its installer script is in it.
    static void removeLeftoverFolders();

    // Runs `block` on the main thread, also while the update window's modal loop runs.
    static void onMainModal(std::function<void()> block);

    // ---- seams, set once at start-up (the window) or by tests ----
    // The update window: runs modally for one offer and returns whether it installed.
    using Window = std::function<bool(const UpdatePrompt&)>;
    Window window;
    // Ends the process after an installation or a refused mandatory offer.
    std::function<void()> exitProcess;
    // The running application folder and this process, as the installer sees them.
    std::function<InstallTarget()> installTarget;
    int resourceTimeoutMs = 180 * 1000; // the whole download, from request to last byte
    // Extra trusted roots for the update requests (tests trust their own CA this way).
    QList<QSslCertificate> extraCaCertificates;

private:
    AutoUpdater();

    std::weak_ptr<ArchiveWriter> m_archive;               // the latest download's
    std::shared_ptr<std::atomic_bool> m_stopInstallation; // the latest installation's
    QFuture<void> m_installation;
};

// The installer script, written beside the unpacked archive and run with /bin/sh.
QByteArray installerScript();

// "İndiriliyor... %30 (3.00 / 10.00 MB)".
QString progressText(double percent, qint64 written, qint64 expected);
