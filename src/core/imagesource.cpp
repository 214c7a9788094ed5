#include "core/imagesource.h"

#include <QFile>

namespace {

// "GIF87a" or "GIF89a", then the logical screen's width and height, little-endian.
QSize gifCanvas(const QByteArray& head) {
    if (head.size() < 10 || !(head.startsWith("GIF87a") || head.startsWith("GIF89a")))
        return {};
    const auto word = [&head](int at) { return int(uchar(head[at])) | int(uchar(head[at + 1])) << 8; };
    return {word(6), word(8)};
}

} // namespace

std::unique_ptr<ImageSource> ImageSource::open(const QString& file) {
    QFile device(file);
    if (!device.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray head = device.read(64);
    if (isHeifContent(head))
        return openHeifImage(file);
    auto source = openQtImage(file);
    if (source)
        source->m_canvas = gifCanvas(head);
    return source;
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
