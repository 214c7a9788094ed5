// A work's manifest, whether it differs from its saved state, and the save commands.
#include "store/workfiles.h"

#include "core/characters.h"
#include "editor/work.h"
#include "platform/dialogs.h"
#include "platform/panels.h"
#include "store/fileops.h"
#include "store/library.h"
#include "store/manifest.h"
#include "store/projectstore.h"
#include "store/recoverywriter.h"

#include <QFileInfo>
#include <QFuture>
#include <QLineEdit>
#include <QSet>
#include <QtConcurrent>
#include <cerrno>
#include <variant>

namespace {

StoredPhoto storedPhoto(const Photo& photo) {
    StoredPhoto stored;
    stored.id = photo.id;
    stored.title = photo.title;
    stored.asset = QFileInfo(photo.file).fileName();
    if (photo.frame)
        stored.frame = StoredRect(*photo.frame);
    stored.zoom = photo.zoom;
    stored.turns = photo.quarterTurns;
    stored.order = photo.layerOrder;
    stored.copyGroup = photo.copyGroup;
    stored.fitEntireImage = photo.fitEntireImage;
    stored.scanEnhance = photo.scanEnhance;
    return stored;
}

std::optional<QByteArray> fingerprintOf(const ProjectManifest& manifest) {
    try {
        return manifest.fingerprint();
    } catch (const Error&) {
        return std::nullopt;
    }
}

bool nameAllowed(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('\\') ||
            c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Trimmed of white space and line breaks at both ends.
QString trimmedName(const QString& name) {
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && name.at(start).isSpace())
        ++start;
    while (end > start && name.at(end - 1).isSpace())
        --end;
    return name.mid(start, end - start);
}

// The name as a case-insensitive file system compares it, and as Turkish letter case does, where
// "I" is the capital of "ı" and "İ" of "i".
QList<QString> foldedNames(const QString& name) {
    const QString composed = name.normalized(QString::NormalizationForm_C);
    QString turkish = composed;
    turkish.replace(QChar(0x0130), QLatin1Char('i')).replace(QLatin1Char('I'), QChar(0x0131));
    return {composed.toCaseFolded(), turkish.toCaseFolded()};
}

// The library's name question in front of `window`; the typed name, or nothing unless "Kaydet"
// was chosen. The name proposed is selected, so typing replaces it.
std::optional<QString> askLibraryName(const QString& proposed, QWidget* window) {
    QLineEdit field(proposed);
    field.setFixedSize(300, 24);
    field.selectAll();
    dialogs::Alert question{QStringLiteral("Çalışmayı kitaplığa kaydet"),
                            QString(),
                            {QStringLiteral("Kaydet"), QStringLiteral("İptal")},
                            dialogs::Style::Informational,
                            &field};
    question.focus = &field;
    question.window = window;
    const int answer = dialogs::ask(question);
    if (answer != 0)
        return std::nullopt;
    return field.text();
}

} // namespace

ProjectManifest manifest(const Work& work, const std::optional<QString>& title) {
    ProjectManifest result;
    result.settings = work.currentSettings();
    result.version = result.settings.equalSize.value_or(false) ? 2 : 1;
    result.title = title.value_or(work.documentName);
    for (const Photo& photo : std::as_const(work.photos))
        result.photos.append(storedPhoto(photo));
    result.selected = work.selectedPhoto;
    result.page = work.page;
    return result;
}

QString bundleTitle(const QString& bundle) {
    return firstCharacters(QFileInfo(bundle).completeBaseName(), 200);
}

SavedState savedState(const Work& work) {
    SavedState state{manifest(work), {}};
    for (const Photo& photo : std::as_const(work.photos))
        state.sources.insert(photo.id, photo.file);
    return state;
}

bool isDirty(const Work& work) {
    if (work.projectPath && !fileops::exists(*work.projectPath))
        return true; // the bundle was moved or deleted
    if (!work.savedFingerprint)
        return !work.photos.isEmpty();
    const std::optional<QByteArray> current = fingerprintOf(manifest(work));
    return !current || *current != *work.savedFingerprint;
}

void WorkFiles::saveDocument() {
    saveProject(false, [](bool) {});
}

void WorkFiles::saveDocumentAs() {
    saveProject(true, [](bool) {});
}

void WorkFiles::saveProject(bool asNew, std::function<void(bool)> completion) {
    m_work.takeTyping(); // what the window shows is what is saved
    if (m_work.busy) {
        completion(false);
        return;
    }
    std::optional<QString> target;
    if (asNew) {
        const QStringList chosen =
            panels::run({true, QStringLiteral("Çalışmayı dosyaya kaydet"),
                         m_work.documentName + QLatin1Char('.') + ProjectStore::extensionName,
                         ProjectStore::extensionName, false});
        if (chosen.isEmpty() || chosen.first().isEmpty()) {
            completion(false);
            return;
        }
        // A new bundle gets its extension in lower case; an existing one is replaced where it is.
        target = fileops::exists(chosen.first()) ? chosen.first()
                                                 : ProjectStore::withLowerCaseExtension(chosen.first());
    } else {
        target = m_work.projectPath;
    }
    if (!target) {
        const std::optional<QString> name = askLibraryName(m_work.documentName, m_window);
        if (!name) {
            completion(false);
            return;
        }
        try {
            target = libraryDestination(*name);
        } catch (const Error& error) {
            m_work.warn(error.description());
            completion(false);
            return;
        }
    }
    writeProject(*target, std::move(completion));
}

QString WorkFiles::libraryDestination(const QString& name) {
    // One form for every name, so that a name typed decomposed meets its composed twin.
    const QString trimmed = trimmedName(name.normalized(QString::NormalizationForm_C));
    if (!nameAllowed(trimmed))
        throw issue(QStringLiteral("Çalışma için geçerli bir ad yazın."));
    const QString library = libraryFolder();
    fileops::makeFolders(library);
    const QString base = firstCharacters(trimmed, 50);
    const QList<Work*> works = openWorks(m_work);
    // Names that differ only in letter case or Unicode form count as the same entry, as they do
    // on the case-insensitive file systems bundles also live on.
    QSet<QString> entries;
    for (const QString& entry : fileops::entryNames(library)) {
        for (const QString& folded : foldedNames(entry))
            entries.insert(folded);
    }
    // Every candidate taken is an entry or an open work's bundle; a few more cover entries
    // made meanwhile. A name the file system cannot hold throws at its first look-up.
    const qint64 candidates = qint64(entries.size()) + works.size() + 10;
    for (qint64 n = 1; n <= candidates; ++n) {
        const QString candidate = (n == 1 ? base : base + QLatin1Char(' ') + QString::number(n)) +
                                  QLatin1Char('.') + ProjectStore::extensionName;
        const QString url = library + QLatin1Char('/') + candidate;
        const QList<QString> folded = foldedNames(candidate);
        if (std::any_of(folded.begin(), folded.end(),
                        [&entries](const QString& name) { return entries.contains(name); }) ||
            fileops::entryExists(url))
            continue;
        const bool taken = std::any_of(works.begin(), works.end(), [&url](const Work* work) {
            return work->projectPath && samePath(*work->projectPath, url);
        });
        if (!taken)
            return url;
    }
    throw systemError(EEXIST);
}

void WorkFiles::writeProject(const QString& destination, std::function<void(bool)> completion,
                             std::optional<SavedState> state) {
    const QList<Work*> works = openWorks(m_work);
    for (const Work* work : works) {
        if (work != &m_work && work->busy) {
            m_work.warn(QStringLiteral("Başka bir çalışmadaki dosya işlemi bitince tekrar deneyin."));
            completion(false);
            return;
        }
    }
    for (const Work* work : works) {
        if (work != &m_work && work->projectPath && samePath(*work->projectPath, destination)) {
            m_work.warn(
                QStringLiteral("Bu proje başka bir açık çalışmada kullanılıyor. Farklı bir adla kaydedin."));
            completion(false);
            return;
        }
    }
    const QString title = bundleTitle(destination);
    if (!state)
        state = savedState(m_work);
    state->manifest.title = title;
    const ProjectManifest saved = state->manifest;
    const QHash<QUuid, QString> sources = state->sources;
    m_work.setBusy(true);
    m_work.setStatus(QStringLiteral("Çalışma, asıl fotoğraflarıyla kaydediliyor…"));
    // The record holds the state being saved before the bundle does: a kill once the new bundle
    // is in place, before the record names it, leaves a record of what the bundle holds.
    if (autosavePending())
        flushRecoveryThen({});
    const std::shared_ptr<RecoveryWriter> writer = m_recoveryWriter;

    struct Failure {
        Error error;
        bool earlier; // something stood at the destination before, and stays
    };
    using Outcome = std::optional<Failure>;
    QtConcurrent::run([saved, sources, destination, writer]() -> Outcome {
        const bool earlier = fileops::exists(destination);
        try {
            if (writer)
                writer->drain();
            ProjectStore::save(saved, sources, destination);
        } catch (const Error& error) {
            return Failure{error, earlier};
        }
        return std::nullopt;
    }).then(this, [this, saved, destination, title, completion = std::move(completion)](const Outcome& failure) {
        if (failure) {
            m_work.setBusy(false);
            const QString failed = failure->earlier
                                       ? QStringLiteral("Çalışma kaydedilemedi. Önceki proje dosyası korunuyor.")
                                       : QStringLiteral("Çalışma kaydedilemedi.");
            m_work.setStatus(failed);
            m_work.warn(failed + QLatin1Char('\n') + failure->error.description());
            completion(false);
            return;
        }
        m_work.projectPath = destination;
        m_work.documentName = title;
        // The saved state is the one written: an edit made meanwhile leaves the work changed.
        m_work.savedFingerprint = fingerprintOf(saved);
        // Busy, and nothing said, until the record naming the project is on the disk.
        flushRecoveryThen([this, destination, completion] {
            m_work.setBusy(false);
            m_work.setStatus(QStringLiteral("Kaydedildi: ") + QFileInfo(destination).fileName());
            m_work.announceDocumentState();
            completion(true);
        });
    });
}
