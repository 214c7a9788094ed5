#include "core/imagesource.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The canvas a GIF's frames are drawn on, which a decoder fills whole whatever the frames'
// sizes: "GIF87a" or "GIF89a", then the logical screen's width and height, little-endian.
// Invalid for other formats, and for a canvas with a side of nothing, which says nothing.
QSize gifCanvas(const QByteArray& head) {
    if (head.size() < 10 || !(head.startsWith("GIF87a") || head.startsWith("GIF89a")))
        return {};
    const auto word = [&head](int at) { return int(uchar(head[at])) | int(uchar(head[at + 1])) << 8; };
    const QSize canvas(word(6), word(8));
    return canvas.isEmpty() ? QSize() : canvas;
}

} // namespace

std::unique_ptr<ImageSource> ImageSource::open(const QString& file) {
    // Opened once without waiting (a FIFO would wait for a writer for ever), and decoded through
    // that open file, so that nothing put at the path afterwards is read in its place.
    const int descriptor = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    struct stat st {};
    QByteArray head(64, '\0');
    ssize_t count = -1;
    if (::fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode))
        count = ::pread(descriptor, head.data(), size_t(head.size()), 0);
    std::unique_ptr<ImageSource> source;
    if (count >= 0) {
        head.truncate(count);
        const QString opened = QStringLiteral("/proc/self/fd/") + QString::number(descriptor);
        source = isHeifContent(head)   ? openHeifImage(opened)
                 : isJpegContent(head) ? openJpegImage(opened)
                                       : openQtImage(opened);
    }
    if (!source) {
        ::close(descriptor);
        return nullptr;
    }
    source->m_descriptor = descriptor;
    source->m_canvas = gifCanvas(head);
    return source;
}

ImageSource::~ImageSource() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

qint64 ImageSource::readBytes(const QSize& size) {
    // Decoded whole and scaled afterwards, both at four bytes a pixel.
    const QSize upright = uprightSize();
    return 4 * (qint64(upright.width()) * upright.height() + qint64(size.width()) * size.height());
}

QImage ImageSource::read(const QSize& size) {
    m_misread = {};
    // Asked before decoding: some of Qt's readers answer from where the file was left.
    const QSize stored = storedSize();
    const QSize upright = uprightSize();
    // A GIF whose canvas is larger than the frame the decoder reported would be decoded at the
    // canvas's size, however large: it is known to be misread before any decoding.
    if (m_canvas.isValid() && (m_canvas.width() > stored.width() || m_canvas.height() > stored.height())) {
        m_misread = m_canvas;
        return {};
    }
    QImage image = decode(size);
    if (image.isNull() || image.size() == size)
        return image;
    if (image.size() != upright) {
        const bool turned = upright != stored && upright == stored.transposed();
        m_misread = turned ? image.size().transposed() : image.size();
        return {};
    }
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
