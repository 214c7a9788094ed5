#include "core/imagesource.h"

#include <QFile>
#include <libheif/heif.h>

namespace {

struct HeifRelease {
    void operator()(heif_context* context) const { heif_context_free(context); }
    void operator()(const heif_image_handle* handle) const { heif_image_handle_release(handle); }
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
template <typename T> using HeifPointer = std::unique_ptr<T, HeifRelease>;

bool ok(const heif_error& error) {
    return error.code == heif_error_Ok;
}

// libheif applies the file's own rotation, mirroring and crop (irot, imir, clap) while it
// decodes, and an EXIF orientation inside a HEIF file must not be applied on top of them.
// So the stored size is the coded size (ispe), and the upright size is what decoding gives.
class HeifImageSource final : public ImageSource {
public:
    explicit HeifImageSource(const QString& file) {
        const HeifPointer<heif_context> context(heif_context_alloc());
        if (!ok(heif_context_read_from_file(context.get(), QFile::encodeName(file).constData(), nullptr)))
            return;
        heif_image_handle* handle = nullptr;
        if (ok(heif_context_get_primary_image_handle(context.get(), &handle)))
            m_handle.reset(handle); // the handle keeps what it needs of the context
    }

    QSize storedSize() override {
        if (!m_handle)
            return {};
        const QSize coded(heif_image_handle_get_ispe_width(m_handle.get()),
                          heif_image_handle_get_ispe_height(m_handle.get()));
        return coded.isEmpty() ? uprightSize() : coded;
    }

    QSize uprightSize() override {
        if (!m_handle)
            return {};
        return {heif_image_handle_get_width(m_handle.get()), heif_image_handle_get_height(m_handle.get())};
    }

private:
    // HEVC has no scaled decoding: always whole.
    QImage decode(const QSize&) override {
        if (!m_handle)
            return {};
        const bool alpha = heif_image_handle_has_alpha_channel(m_handle.get());
        const HeifPointer<heif_decoding_options> options(heif_decoding_options_alloc());
        options->convert_hdr_to_8bit = 1;
        heif_image* decoded = nullptr;
        if (!ok(heif_decode_image(m_handle.get(), &decoded, heif_colorspace_RGB,
                                  alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                  options.get())))
            return {};
        int stride = 0;
        uchar* pixels = heif_image_get_plane(decoded, heif_channel_interleaved, &stride);
        const int width = heif_image_get_width(decoded, heif_channel_interleaved);
        const int height = heif_image_get_height(decoded, heif_channel_interleaved);
        if (!pixels || width <= 0 || height <= 0) {
            heif_image_release(decoded);
            return {};
        }
        // The image borrows libheif's buffer and releases it with its last copy.
        return QImage(
            pixels, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
            [](void* image) { heif_image_release(static_cast<heif_image*>(image)); }, decoded);
    }

    HeifPointer<const heif_image_handle> m_handle;
};

} // namespace

bool isHeifContent(const QByteArray& head) {
    // An ISO media file opens with its 'ftyp' box; libheif judges the brands (MP4 is refused).
    if (head.size() < 12 || head.mid(4, 4) != "ftyp")
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(head.constData());
    return heif_check_filetype(bytes, int(head.size())) != heif_filetype_no;
}

std::unique_ptr<ImageSource> openHeifImage(const QString& file) {
    return std::make_unique<HeifImageSource>(file);
}
