// Photos from the clipboard: copied image files, else pasted image data kept as a file first.
#include "import/workimports.h"

#include "core/jsonread.h"
#include "core/supportfolder.h"
#include "editor/work.h"
#include "import/importframe.h"
#include "store/fileops.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

namespace {

// Keeps only URLs that name local files, so a copied web link adds nothing; null clipboard data
// gives an empty list, which sends the paste on to look for image data.
QStringList copiedFiles(const QMimeData* data) {
    QStringList files;
    if (!data)
        return files;
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

// PNG is asked for before TIFF, and the first format present wins; null data or neither format
// gives nothing.
std::optional<QByteArray> imageData(const QMimeData* data) {
    for (const QString& type : {QStringLiteral("image/png"), QStringLiteral("image/tiff")}) {
        if (data && data->hasFormat(type))
            return data->data(type);
    }
    return std::nullopt;
}

// Asks the reader only for the format and the header's size, so bytes that no installed plugin
// knows, or whose size cannot be read, are refused before anything is written.
bool readable(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    return reader.canRead() && reader.size().isValid();
}

QString pastedFolder() {
    return supportFolder() + QStringLiteral("/Clipboard");
}

// Keeps pasted data as a file of its own, which the local import then reads like any other.
QString storePasted(const QByteArray& bytes) {
    const QString folder = pastedFolder();
    fileops::makeFolders(folder);
    // A fresh UUID per paste keeps two pastes from sharing a file, and the ".image" ending is what
    // removeLeftoverPastes deletes.
    const QString file = folder + u'/' + jsonread::uuidText(QUuid::createUuid()) + QStringLiteral(".image");
    fileops::writeAtomically(file, bytes);
    return file;
}

} // namespace

void WorkImports::removeLeftoverPastes() {
    // Only our own files: a "Clipboard" that is a link leads to somebody else's folder.
    fileops::removeFiles(pastedFolder(),
                         [](const QString& name) { return name.endsWith(QLatin1String(".image")); });
}

void WorkImports::pastePhoto() {
    if (m_work.busy)
        return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Copied files win over image data: the data is looked at only when no local file was copied.
    QStringList files = copiedFiles(data);
    QString pasted;
    if (files.isEmpty()) {
        const auto bytes = imageData(data);
        if (!bytes) {
            m_work.warn(
                QStringLiteral("Panoda fotoğraf bulunamadı. WhatsApp’ta fotoğrafı açıp Copy ile kopyalayın. "
                               "Yalnız mesaj metni kopyalandıysa aktarım yapılamaz."));
            return;
        }
        // The byte limit is tested first, so oversized data is never handed to the image reader.
        if (bytes->size() > importframe::byteLimit || !readable(*bytes)) {
            m_work.warn(QStringLiteral("Panodaki görsel geçersiz veya 20 MB sınırını aşıyor."));
            return;
        }
        try {
            pasted = storePasted(*bytes);
            files = {pasted};
        } catch (const Error& error) {
            m_work.warn(error.description());
            return;
        }
    }
    // Only copied files can reach this limit; pasted data always makes a single file.
    if (files.size() > importframe::photoLimit) {
        m_work.warn(QStringLiteral("En fazla 100 fotoğraf yapıştırılabilir."));
        return;
    }
    // With neither this work nor a new one to import into, the stored paste is deleted, because no
    // import will ever read it.
    WorkImports* target = canStartImport() ? this : newWork();
    if (!target) {
        if (!pasted.isEmpty())
            QFile::remove(pasted);
        return;
    }
    target->m_pastedFile = pasted;
    target->takeSnapshot();
    // The settings are always taken from this work, even when a new work receives the import, with
    // whole photos in an automatic layout.
    PageSettings settings = m_work.currentSettings();
    settings.equalSize = false;
    settings.cropToFill = false;
    settings.automaticLayout = true;
    target->takeSettings(settings);
    target->startLocal(files);
}
