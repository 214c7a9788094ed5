#include "import/importreader.h"

#include "core/jsonread.h"
#include "import/importframe.h"
#include "platform/workerpriority.h"
#include "store/fileops.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThreadPool>
#include <QUuid>
#include <algorithm>
#include <map>
#include <utility>

namespace {

// The readers of every import: all cores but the one the GUI thread needs to stay responsive,
// each giving way to the GUI thread when the machine is busy.
QThreadPool& readers() {
    static QThreadPool* pool = newWorkerPool();
    return *pool;
}

// Files read ahead of the one being taken: enough to keep every reader busy, while each
// result waiting to be taken holds only a small preview.
qint64 readAhead() {
    return readers().maxThreadCount() + 2;
}

} // namespace

LocalResult readLocalFile(const QString& source, const QString& folder) {
    LocalResult result;
    try {
        // Opened without waiting, then measured and copied through that one descriptor: a FIFO
        // or a device is refused at once, and the size is known before any byte is copied.
        const fileops::OpenFile file = fileops::openForReading(source, fileops::FinalLink::Followed);
        if (!file.status.regular)
            throw issue(QStringLiteral("Alınan dosya okunabilir bir görsel değil."));
        const auto tooLarge = [] { return issue(QStringLiteral("Dosya 20 MB sınırını aşıyor.")); };
        if (file.status.size > importframe::byteLimit)
            throw tooLarge();
        const QString copy =
            folder + u'/' + jsonread::uuidText(QUuid::createUuid()) + QStringLiteral(".image");
        if (!fileops::copyNew(file, copy, importframe::byteLimit)) // grew after it was measured
            throw tooLarge();
        result.copy = copy;
        result.photo = Photo::read(copy, QFileInfo(source).fileName());
    } catch (const Error& error) {
        result.error = error;
    }
    return result;
}

struct ImportReader::Shared {
    QMutex mutex;
    ImportReader* owner = nullptr; // null once the reader is gone: late results clean up
    std::map<qint64, LocalResult> done;
};

ImportReader::ImportReader(QStringList files, QString folder, qint64 first)
    : m_files(std::move(files)), m_folder(std::move(folder)), m_started(first),
      m_shared(std::make_shared<Shared>()) {
    m_shared->owner = this;
}

std::shared_ptr<ImportReader> ImportReader::create(QStringList files, QString folder, qint64 first) {
    return std::shared_ptr<ImportReader>(new ImportReader(std::move(files), std::move(folder), first),
                                         [](ImportReader* reader) {
                                             reader->discard();
                                             reader->deleteLater();
                                         });
}

ImportReader::~ImportReader() {
    discard();
}

void ImportReader::discard() {
    m_ready = {};
    QMutexLocker lock(&m_shared->mutex);
    m_shared->owner = nullptr;
    for (const auto& [index, result] : m_shared->done) {
        if (!result.copy.isEmpty())
            QFile::remove(result.copy);
    }
    m_shared->done.clear();
}

void ImportReader::take(qint64 index, std::function<void(LocalResult)> ready) {
    m_wanted = index;
    m_ready = std::move(ready);
    m_started = std::max(m_started, index);
    startAhead();
    QMetaObject::invokeMethod(this, &ImportReader::deliver, Qt::QueuedConnection);
}

void ImportReader::startAhead() {
    const qint64 end = std::min<qint64>(m_files.size(), m_wanted + readAhead());
    for (; m_started < end; ++m_started) {
        readers().start(
            [shared = m_shared, index = m_started, source = m_files[m_started], folder = m_folder] {
                yieldToInterface();
                LocalResult result = readLocalFile(source, folder);
                QMutexLocker lock(&shared->mutex);
                if (!shared->owner) {
                    if (!result.copy.isEmpty())
                        QFile::remove(result.copy);
                    return;
                }
                shared->done.emplace(index, std::move(result));
                QMetaObject::invokeMethod(shared->owner, &ImportReader::deliver, Qt::QueuedConnection);
            });
    }
}

void ImportReader::deliver() {
    if (!m_ready)
        return;
    LocalResult result;
    {
        QMutexLocker lock(&m_shared->mutex);
        const auto found = m_shared->done.find(m_wanted);
        if (found == m_shared->done.end())
            return;
        result = std::move(found->second);
        m_shared->done.erase(found);
    }
    // The callback may ask for the next file or let this reader go; nothing here runs after it.
    std::exchange(m_ready, {})(std::move(result));
}
