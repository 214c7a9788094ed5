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
