#include "core/imagesource.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QTransform>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
// jpeglib.h needs FILE and size_t declared before it, and jerror.h its configuration.
#include <jpeglib.h>

#include <jerror.h>

namespace {

bool isRestart(int marker) {
    return marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7;
}

// Warnings by which libjpeg says the coded pixels are corrupt, or that it ran out of them and
// fills the rest with grey. Bytes it skips before the marker that follows a scan lie outside the
// pixels, and the end of the file in place of the end marker after the last row loses none.
bool reportsDamage(const jpeg_error_mgr& manager) {
    switch (manager.msg_code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
        return true;
    case JWRN_EXTRANEOUS_DATA: // skipped inside a scan when the next marker is a restart
        return isRestart(manager.msg_parm.i[1]);
    default:
        return false;
    }
}

// Hears every message of one decompression, where libjpeg's own manager passes on only the
// first warning, and watches it between the rows it decodes. An error, or damage once the pixels
// are being decoded, ends the decompression.
struct Reporter {
    jpeg_error_mgr manager;   // first: libjpeg's pointer to the manager is a pointer to this
    jpeg_progress_mgr rows{}; // called by libjpeg before it decodes the next row
    std::jmp_buf exit;
    bool decodingPixels = false;
    unsigned scannedComponents = 0; // a bit for each component that a scan carried
};

Reporter* reporterOf(j_common_ptr info) {
    return reinterpret_cast<Reporter*>(info->err);
}

[[noreturn]] void giveUp(j_common_ptr info) {
    std::longjmp(reporterOf(info)->exit, 1);
}

void hear(j_common_ptr info, int level) {
    if (level < 0 && reporterOf(info)->decodingPixels && reportsDamage(*info->err))
        giveUp(info);
}

// The arithmetic decoder takes the marker after a scan's data for zero bits without a word, since
// its encoder leaves out the zero bytes at the end. Where the marker came more than a row of
// blocks before the scan's end, the rest of the picture is made of nothing: one flat colour. Only
// scans that carry the DC coefficients are judged; a scan of sparse AC bits ends early as it is.
void watchRows(j_common_ptr common) {
    Reporter* reporter = reporterOf(common);
    const auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (!reporter->decodingPixels)
        return;
    for (int i = 0; i < info->comps_in_scan; ++i)
        reporter->scannedComponents |= 1u << info->cur_comp_info[i]->component_index;
    if (info->arith_code && info->Ss == 0 && info->unread_marker && !isRestart(info->unread_marker) &&
        info->input_iMCU_row + 1 < info->total_iMCU_rows)
        giveUp(common);
}

void silence(j_common_ptr) {}

// The file read a block at a time; its end is reported as libjpeg's own sources report it.
struct FileSource {
    jpeg_source_mgr manager; // first, as above
    int descriptor = -1;
    std::array<JOCTET, 64 * 1024> buffer;
};

FileSource* sourceOf(j_decompress_ptr info) {
    return reinterpret_cast<FileSource*>(info->src);
}

void startReading(j_decompress_ptr) {}
void stopReading(j_decompress_ptr) {}

boolean fill(j_decompress_ptr info) {
    FileSource* source = sourceOf(info);
    ssize_t count;
    do
        count = ::read(source->descriptor, source->buffer.data(), source->buffer.size());
    while (count < 0 && errno == EINTR);
    if (count <= 0) {
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = 0xff; // an end-of-image marker in place of the missing data
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->manager.next_input_byte = source->buffer.data();
    source->manager.bytes_in_buffer = size_t(count);
    return TRUE;
}

void skip(j_decompress_ptr info, long count) {
    jpeg_source_mgr& manager = sourceOf(info)->manager;
    if (count <= 0)
        return;
    if (size_t(count) <= manager.bytes_in_buffer) {
        manager.next_input_byte += count;
        manager.bytes_in_buffer -= size_t(count);
        return;
    }
    // Past the end the next fill reports the file as cut short.
    ::lseek(sourceOf(info)->descriptor, off_t(size_t(count) - manager.bytes_in_buffer), SEEK_CUR);
    manager.bytes_in_buffer = 0;
}

// One pass of libjpeg over the file, from its start.
class Decompression {
public:
    explicit Decompression(const QString& file) {
        m_source.descriptor = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        info.err = jpeg_std_error(&m_reporter.manager);
        m_reporter.manager.error_exit = giveUp;
        m_reporter.manager.emit_message = hear;
        m_reporter.manager.output_message = silence;
        m_reporter.rows.progress_monitor = watchRows;
        m_source.manager.init_source = startReading;
        m_source.manager.fill_input_buffer = fill;
        m_source.manager.skip_input_data = skip;
        m_source.manager.resync_to_restart = jpeg_resync_to_restart;
        m_source.manager.term_source = stopReading;
        m_usable = m_source.descriptor >= 0;
        run([this](j_decompress_ptr) {
            jpeg_create_decompress(&info);
            info.src = &m_source.manager;
            info.progress = &m_reporter.rows;
        });
    }

    ~Decompression() {
        std::free(m_profile);
        jpeg_destroy_decompress(&info);
        if (m_source.descriptor >= 0)
            ::close(m_source.descriptor);
    }

    Decompression(const Decompression&) = delete;
    Decompression& operator=(const Decompression&) = delete;

    // The headers up to the first scan, keeping the segments of `markers` (APPn codes).
    bool readHeader(std::initializer_list<int> markers) {
        return run([&markers](j_decompress_ptr info) {
            for (const int marker : markers)
                jpeg_save_markers(info, marker, 0xffff);
            jpeg_read_header(info, TRUE);
        });
    }

    // Runs steps of libjpeg; false when it gave up on an error or on damage, or had before. The
    // steps hold nothing that needs destroying: giving up jumps straight out of them.
    template <typename Steps> bool run(Steps&& steps) {
        if (!m_usable)
            return false;
        if (setjmp(m_reporter.exit))
            return m_usable = false;
        steps(&info);
        return true;
    }

    // From here on, damage reported by the decoder ends the pass.
    void judgePixels() { m_reporter.decodingPixels = true; }

    // After the last row, before the end: whether every scan the picture needs came. A file cut
    // short between two scans ends without a word from the decoder, its picture short of components
    // (when they come in scans of their own) or of the later bits of its coefficients (progressive).
    bool scansComplete() const {
        if (!info.progressive_mode)
            return m_reporter.scannedComponents == (1u << info.num_components) - 1;
        for (int component = 0; component < info.num_components; ++component) {
            for (int k = 0; k < DCTSIZE2; ++k) {
                if (info.coef_bits[component][k] != 0)
                    return false;
            }
        }
        return true;
    }

    // The embedded colour profile, after readHeader() kept JPEG_APP0 + 2.
    QColorSpace colorSpace() {
        unsigned length = 0;
        if (!run([&](j_decompress_ptr) { jpeg_read_icc_profile(&info, &m_profile, &length); }) || !m_profile)
            return {};
        return QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char*>(m_profile), length));
    }

    jpeg_decompress_struct info{};

private:
    Reporter m_reporter{};
    FileSource m_source{};
    JOCTET* m_profile = nullptr;
    bool m_usable = false;
};

// The orientation (1 to 8) of the EXIF segment among the markers, 1 without one.
int exifOrientation(jpeg_saved_marker_ptr marker) {
    for (; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 14 ||
            std::memcmp(marker->data, "Exif\0\0", 6) != 0)
            continue;
        const JOCTET* tiff = marker->data + 6;
        const size_t length = marker->data_length - 6;
        const bool little = tiff[0] == 'I' && tiff[1] == 'I';
        if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
            return 1;
        const auto word = [&](size_t at) {
            return little ? unsigned(tiff[at]) | unsigned(tiff[at + 1]) << 8
                          : unsigned(tiff[at]) << 8 | unsigned(tiff[at + 1]);
        };
        const auto longWord = [&](size_t at) {
            return little ? word(at) | word(at + 2) << 16 : word(at) << 16 | word(at + 2);
        };
        const size_t directory = longWord(4);
        if (word(2) != 42 || directory > length - 2)
            return 1;
        const unsigned entries = word(directory);
        for (size_t entry = directory + 2, i = 0; i < entries && entry + 12 <= length; ++i, entry += 12) {
            constexpr unsigned orientationTag = 0x0112, shortType = 3;
            if (word(entry) == orientationTag && word(entry + 2) == shortType) {
                const unsigned orientation = word(entry + 8);
                return orientation >= 1 && orientation <= 8 ? int(orientation) : 1;
            }
        }
        return 1;
    }
    return 1;
}

// The picture as stored, turned and mirrored upright by its EXIF orientation.
QImage upright(const QImage& image, int orientation) {
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.mirrored(true, false).transformed(QTransform().rotate(270));
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

// libjpeg's colour conversion for a picture, and the image format that takes its rows as
// they come; false for colours it cannot convert.
bool chooseOutput(jpeg_decompress_struct& info, QImage::Format& format) {
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        info.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
        return true;
    case JCS_YCbCr:
    case JCS_RGB:
        // Rows in the byte order of QImage's 32-bit pixels.
        info.out_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
        format = QImage::Format_RGB32;
        return true;
    case JCS_CMYK:
    case JCS_YCCK:
        info.out_color_space = JCS_CMYK; // turned into RGB row by row
        format = QImage::Format_RGB32;
        return true;
    default:
        return false;
    }
}

// CMYK as Adobe writes it (inverted), as a row of RGB pixels.
void cmykToRgb(const JOCTET* cmyk, QRgb* rgb, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4) {
        const int black = cmyk[3];
        rgb[x] = qRgb(black * cmyk[0] / 255, black * cmyk[1] / 255, black * cmyk[2] / 255);
    }
}

// libjpeg's JPEG decoder, used directly so that every warning it gives about the data is heard:
// a picture whose data is cut short or corrupt is refused, never filled with grey.
class JpegImageSource final : public ImageSource {
public:
    explicit JpegImageSource(const QString& file) : m_file(file) {
        Decompression pass(file);
        if (!pass.readHeader({JPEG_APP0 + 1}))
            return;
        m_stored = QSize(int(pass.info.image_width), int(pass.info.image_height));
        m_orientation = exifOrientation(pass.info.marker_list);
    }

    QSize storedSize() override { return m_stored; }
    QSize uprightSize() override { return turned() ? m_stored.transposed() : m_stored; }

    qint64 readBytes(const QSize& size) override {
        const QSize stored = turned() ? size.transposed() : size;
        // The rows libjpeg decodes, shrunk as decode() shrinks them, then the picture scaled to
        // the size asked and, when the file says so, turned upright in a copy of its own.
        QSize decoded = m_stored;
        for (const int denominator : {8, 4, 2, 1}) {
            decoded = QSize((m_stored.width() + denominator - 1) / denominator,
                            (m_stored.height() + denominator - 1) / denominator);
            if (decoded.width() >= stored.width() && decoded.height() >= stored.height())
                break;
        }
        const qint64 result = 4 * qint64(size.width()) * size.height();
        return 4 * qint64(decoded.width()) * decoded.height() + (decoded != stored ? result : 0) +
               (m_orientation != 1 ? result : 0);
    }

private:
    QImage decode(const QSize& size) override {
        const QSize stored = turned() ? size.transposed() : size;
        Decompression pass(m_file);
        QImage::Format format = QImage::Format_Invalid;
        if (!pass.readHeader({JPEG_APP0 + 2}) || !chooseOutput(pass.info, format))
            return {};
        const QColorSpace colorSpace = pass.colorSpace();
        // libjpeg shrinks by eighths while decoding; the largest shrink that keeps the size asked.
        jpeg_decompress_struct& info = pass.info;
        for (const unsigned denominator : {8u, 4u, 2u, 1u}) {
            info.scale_num = 1;
            info.scale_denom = denominator;
            if (!pass.run(jpeg_calc_output_dimensions))
                return {};
            if (int(info.output_width) >= stored.width() && int(info.output_height) >= stored.height())
                break;
        }
        constexpr qint64 megabyte = 1 << 20;
        if (qint64(info.output_width) * info.output_height * 4 > QImageReader::allocationLimit() * megabyte)
            return {};
        QImage image(int(info.output_width), int(info.output_height), format);
        std::vector<JOCTET> cmyk(info.out_color_space == JCS_CMYK ? size_t(info.output_width) * 4 : 0);
        if (image.isNull() || !decodeRows(pass, image, cmyk.data()))
            return {};
        if (image.size() != stored)
            image = image.scaled(stored, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image = upright(image, m_orientation);
        image.setColorSpace(colorSpace);
        return image;
    }

    // Every row of the picture into `image`, or false.
    static bool decodeRows(Decompression& pass, QImage& image, JOCTET* cmyk) {
        bool whole = false;
        pass.judgePixels();
        const bool decoded = pass.run([&](j_decompress_ptr info) {
            jpeg_start_decompress(info);
            while (info->output_scanline < info->output_height) {
                const JDIMENSION y = info->output_scanline;
                JSAMPROW row = cmyk ? cmyk : image.scanLine(int(y));
                if (jpeg_read_scanlines(info, &row, 1) != 1)
                    return;
                if (cmyk)
                    cmykToRgb(cmyk, reinterpret_cast<QRgb*>(image.scanLine(int(y))), info->output_width);
            }
            whole = pass.scansComplete(); // asked before the end frees what it reads
            jpeg_finish_decompress(info);
        });
        return decoded && whole;
    }

    // EXIF orientations 5 to 8 all include a quarter turn.
    bool turned() const { return m_orientation >= 5; }

    QString m_file;
    QSize m_stored;
    int m_orientation = 1;
};

} // namespace

bool isJpegContent(const QByteArray& head) {
    return head.startsWith("\xff\xd8");
}

std::unique_ptr<ImageSource> openJpegImage(const QString& file) {
    return std::make_unique<JpegImageSource>(file);
}
