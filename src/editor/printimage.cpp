#include "editor/printimage.h"

#include "core/photo.h"
#include "editor/printsession.h"

// In a print run the run's session supplies the images, decoded ahead of the painter at 300
// pixels per inch; drawn elsewhere, the image has the pixels that the device shows.
QImage printImage(const Photo& photo, QSizeF drawnPixels) {
    if (PrintSession* session = PrintSession::current())
        return session->image(photo, drawnPixels);
    return decodeForPrint(photo, drawnPixels);
}
