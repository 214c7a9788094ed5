#include "core/photo.h"

#include "core/characters.h"
#include "core/error.h"
#include "core/filewrite.h"
#include "core/framegeometry.h"
#include "core/imagesource.h"
#include "core/jsonread.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int previewSide = 420;
constexpr int titleLength = 300;
constexpr qint64 pixelLimit = 40'000'000;

// `size` scaled down so that its longer side is at most `longest`; never enlarged.
QSize fitted(const QSize& size, int longest) {
    const int longer = std::max(size.width(), size.height());
    if (longer <= longest)
        return size;
    const auto shrink = [&](int side) { return std::max(1, qRound(double(side) * longest / longer)); };
    return {shrink(size.width()), shrink(size.height())};
}

// Integer form of width × height > 40,000,000, free of overflow.
bool exceedsPixelLimit(const QSize& stored) {
    return qint64(stored.width()) > pixelLimit / qint64(stored.height());
}

// Image copies are named by their photo's id, so a photo read again keeps its identity.
std::optional<QUuid> idFromName(const QString& file) {
    return jsonread::standardUuid(QFileInfo(file).completeBaseName());
}

Error tooLarge(const QSize& stored) {
    return issue(QStringLiteral("Görsel ") % QString::number(stored.width()) % QStringLiteral(" × ") %
                 QString::number(stored.height()) %
                 QStringLiteral(" piksel ve 40 megapiksel sınırını aşıyor."));
}

Error sizeUnreadable() {
    return issue(QStringLiteral(
        "Görselin piksel boyutları okunamadı. Dosya eksik veya desteklenmeyen bir biçimde olabilir."));
}

// The bytes of a regular file, opened without waiting: QFile would wait for ever on a FIFO put
// in the file's place.
QByteArray regularFileBytes(const QString& path) {
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        throw systemError(errno);
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        throw fileError(file);
    }
    struct stat st {};
    if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode))
        throw issue(QStringLiteral("Alınan dosya okunabilir bir görsel değil."));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fileError(file);
    return bytes;
}

bool sameFrame(const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
    if (!a || !b)
        return !a && !b;
    return sameRect(*a, *b);
}

} // namespace

QString Photo::keptTitle(const QString& title) {
    return firstCharacters(title, titleLength);
}

Photo Photo::read(const QString& file, const QString& title) {
    const auto source = ImageSource::open(file);
    if (!source)
        throw issue(QStringLiteral("Alınan dosya okunabilir bir görsel değil."));
    const QSize stored = source->storedSize();
    if (stored.width() <= 0 || stored.height() <= 0)
        throw sizeUnreadable();
    if (exceedsPixelLimit(stored))
        throw tooLarge(stored);
    const QSize upright = source->uprightSize();
    QImage preview = source->read(fitted(upright, previewSide));
    if (preview.isNull()) {
        // A decoder that gave another size than it reported told nothing reliable about the
        // picture, unless what it gave is itself over the limit.
        const QSize decoded = source->misreadSize();
        if (decoded.isValid())
            throw exceedsPixelLimit(decoded) ? tooLarge(decoded) : sizeUnreadable();
        throw issue(QStringLiteral("Bu görsel biçimi sistem tarafından okunamadı."));
    }

    Photo photo;
    photo.file = file;
    photo.title = keptTitle(title);
    photo.preview = std::move(preview);
    photo.width = upright.width();
    photo.height = upright.height();
    if (const auto id = idFromName(file))
        photo.id = *id;
    return photo;
}

Photo Photo::readCopy(const QString& source, const QString& title, const QString& folder) {
    const QString copy = folder + u'/' + jsonread::uuidText(QUuid::createUuid()) + QStringLiteral(".image");
    writeNewFile(copy, regularFileBytes(source));
    return read(copy, title);
}

QImage Photo::fullImage() const {
    // Not cached: a photo keeps only its preview between print runs.
    QImage image;
    if (const auto source = ImageSource::open(file)) {
        const QSize upright = source->uprightSize();
        if (!upright.isEmpty())
            image = source->read(fitted(upright, int(std::max(width, height))));
    }
    if (image.isNull())
        throw issue(QStringLiteral("Kaynak dosya baskı için açılamadı."));
    return image;
}

QSize Photo::displayedPixels() const {
    const QSize size{int(width), int(height)};
    return (quarterTurns & 1) ? size.transposed() : size;
}

PhotoTransform PhotoTransform::of(const Photo& photo) {
    return {photo.id, photo.frame, photo.zoom, photo.quarterTurns, photo.layerOrder};
}

bool operator==(const PhotoTransform& a, const PhotoTransform& b) {
    // A zoom that is not a number fails ==, so such a placement equals nothing.
    return a.id == b.id && sameFrame(a.frame, b.frame) && a.zoom == b.zoom && a.turns == b.turns &&
           a.order == b.order;
}
