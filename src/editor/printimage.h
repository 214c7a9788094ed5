#pragma once

#include <QImage>
#include <QSizeF>

struct Photo;

// The image that print and PDF output draw for a photo whose image rectangle covers about
// `drawnPixels` device pixels. Throws when the image file cannot be read again.
QImage printImage(const Photo& photo, QSizeF drawnPixels);
