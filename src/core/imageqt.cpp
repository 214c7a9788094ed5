#include "core/imagesource.h"

#include <QImageReader>

namespace {

// Qt's readers: size() and transformation() come from the header alone, and a scaled size
// lets the JPEG decoder shrink while decoding instead of decoding everything first.
class QtImageSource final : public ImageSource {
public:
    explicit QtImageSource(const QString& file) : m_reader(file) {
        m_reader.setDecideFormatFromContent(true);
        m_reader.setAutoTransform(true);
    }

    bool recognised() { return m_reader.canRead(); }
    QSize storedSize() override { return m_reader.size(); }
    QSize uprightSize() override { return turned() ? storedSize().transposed() : storedSize(); }

    QImage read(const QSize& size) override {
        // Qt scales in the stored frame and turns afterwards.
        const QSize stored = turned() ? size.transposed() : size;
        if (stored != storedSize())
            m_reader.setScaledSize(stored);
        return m_reader.read();
    }

private:
    // EXIF orientations 5 to 8 all include a quarter turn.
    bool turned() { return m_reader.transformation() & QImageIOHandler::TransformationRotate90; }

    QImageReader m_reader;
};

} // namespace

std::unique_ptr<ImageSource> openQtImage(const QString& file) {
    auto source = std::make_unique<QtImageSource>(file);
    if (!source->recognised())
        return nullptr;
    return source;
}
