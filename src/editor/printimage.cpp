#include "editor/printimage.h"

#include "core/photo.h"

QImage printImage(const Photo& photo, QSizeF drawnPixels) {
    Q_UNUSED(drawnPixels)
    return photo.fullImage();
}
