#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

// One image file opened for reading, whichever decoder understands its content: libjpeg for
// JPEG, libheif for the HEIF family (HEIC, AVIF), Qt's image readers for the rest. The format is told by the
// content, never by the file name, since the work's copies are all named "*.image".
class ImageSource {
public:
    // Null when the file cannot be opened, is no regular file (a FIFO is refused at once, never
    // waited on) or no decoder recognises its content.
    static std::unique_ptr<ImageSource> open(const QString& file);

    ImageSource() = default;
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;
    virtual ~ImageSource();

    // Pixel size as stored in the file, before its orientation; invalid when unreadable.
    virtual QSize storedSize() = 0;
    // Pixel size as the picture is shown, with its orientation applied.
    virtual QSize uprightSize() = 0;
    // The whole picture decoded upright at `size` (an upright size); null on failure. Null also
    // when the decoder gives a picture of another size than it reported (a GIF whose canvas is
    // larger than its first frame): misreadSize() then tells that size.
    QImage read(const QSize& size);
    // The most bytes of pixels that read(size) holds at once: what the decoder fills, and the
    // copies scaled and turned from it.
    virtual qint64 readBytes(const QSize& size);
    // The size, as stored, of the picture the last read() was given in place of storedSize();
    // invalid when the sizes agreed.
    QSize misreadSize() const { return m_misread; }

protected:
    // The picture decoded upright: at `size` when the decoder shrinks while decoding, else whole.
    virtual QImage decode(const QSize& size) = 0;

private:
    QSize m_misread;
    int m_descriptor = -1; // the file as opened; the decoders read it through /proc/self/fd
    QSize m_canvas;
};

// The decoders behind ImageSource::open.
std::unique_ptr<ImageSource> openQtImage(const QString& file);
std::unique_ptr<ImageSource> openHeifImage(const QString& file);
std::unique_ptr<ImageSource> openJpegImage(const QString& file);
bool isHeifContent(const QByteArray& head);
bool isJpegContent(const QByteArray& head);
