#include "core/imagesource.h"

#include <QImageReader>

namespace {

// Qt's readers: size() and transformation() come from the header alone, and a scaled size lets
// a decoder that can shrink while decoding do so instead of decoding everything first.
class QtImageSource final : public ImageSource {
public:
    explicit QtImageSource(const QString& file) : m_reader(file) {
        m_reader.setDecideFormatFromContent(true);
        m_reader.setAutoTransform(true);
    }

    bool recognised() { return m_reader.canRead(); }
    QSize storedSize() override { return m_reader.size(); }
    QSize uprightSize() override { return turned() ? storedSize().transposed() : storedSize(); }

private:
    QImage decode(const QSize& size) override {
        // Qt scales in the stored frame and turns afterwards. A decoder that cannot shrink while
        // decoding is left to decode whole: Qt would scale its result and so hide a picture of
        // another size than the header said.
        const QSize stored = turned() ? size.transposed() : size;
        if (stored != storedSize() && m_reader.supportsOption(QImageIOHandler::ScaledSize))
            m_reader.setScaledSize(stored);
        return m_reader.read();
    }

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
