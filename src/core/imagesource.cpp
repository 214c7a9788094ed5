#include "core/imagesource.h"

#include <QFile>

std::unique_ptr<ImageSource> ImageSource::open(const QString& file) {
    QFile device(file);
    if (!device.open(QIODevice::ReadOnly))
        return nullptr;
    if (isHeifContent(device.read(64)))
        return openHeifImage(file);
    return openQtImage(file);
}

QImage ImageSource::read(const QSize& size) {
    m_misread = {};
    // Asked before decoding: some of Qt's readers answer from where the file was left.
    const QSize stored = storedSize();
    const QSize upright = uprightSize();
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
