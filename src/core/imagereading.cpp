#include "core/imagereading.h"

#include <QImageReader>
#include <libheif/heif.h>

void prepareImageReading() {
    // Qt refuses decoded images above 128 MB by default; a photo may have 40 megapixels, and
    // 16-bit channels decode to 8 bytes a pixel.
    constexpr qint64 largestImageBytes = 40'000'000LL * 8;
    constexpr qint64 megabyte = 1 << 20;
    QImageReader::setAllocationLimit(int((largestImageBytes + megabyte - 1) / megabyte));
    heif_init(nullptr);
}
