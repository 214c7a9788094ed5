#include "core/imagesource.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
// jpeglib.h needs FILE and size_t declared before it, and jerror.h its configuration.
#include <jpeglib.h>

#include <jerror.h>
#include <jpegint.h>

namespace {

bool isRestart(int marker) {
    return marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7;
}

// The file read a block at a time; its end is reported as libjpeg's own sources report it.
struct FileSource {
    jpeg_source_mgr manager; // first: libjpeg's pointer to the manager is a pointer to this
    int descriptor = -1;
    off_t bufferEnd = 0; // where in the file the bytes in the buffer end
    std::array<JOCTET, 64 * 1024> buffer;

    // Where in the file libjpeg reads next.
    off_t position() const { return bufferEnd - off_t(manager.bytes_in_buffer); }
};

FileSource* sourceOf(j_decompress_ptr info) {
    return reinterpret_cast<FileSource*>(info->src);
}

// The last of the `count` bytes libjpeg skipped before the marker it has just found, read again
// from the file: they end where the marker and its fill bytes begin, at or after the place it
// reads next. Some of them may already have gone into the decoder's bits.
std::vector<JOCTET> skippedBytes(const FileSource& source, long count) {
    constexpr off_t sample = 4096; // the end of a long stretch tells as much as all of it
    std::array<JOCTET, 4096> window;
    off_t end = -1;
    for (off_t at = source.position(), fills = 0;
         end < 0 && at < source.position() + count + off_t(window.size());) {
        const ssize_t got = ::pread(source.descriptor, window.data(), window.size(), at);
        if (got < 2)
            return {};
        for (ssize_t i = 0; i + 1 < got; ++i) {
            fills = window[size_t(i)] == 0xff ? fills + 1 : 0;
            if (fills && window[size_t(i) + 1] != 0 && window[size_t(i) + 1] != 0xff) {
                end = at + i + 1 - fills;
                break;
            }
        }
        at += got - 1; // the last byte again, first in the next window
    }
    if (end < 0)
        return {};
    const off_t start = std::max<off_t>(0, end - std::min<off_t>(count, sample));
    std::vector<JOCTET> bytes(size_t(end - start));
    if (::pread(source.descriptor, bytes.data(), bytes.size(), start) != ssize_t(bytes.size()))
        return {};
    return bytes;
}

// Whether bytes skipped after a scan are the rest of its coded data, cut loose by a decoder that
// lost its place in corrupt data and ended early, rather than padding or stray bytes after
// complete data. Padding is zeros and stray bytes mostly text, where coded data spreads over every
// byte value; a few bytes that are not zeros could be either, and are taken for coded data.
bool looksCoded(const std::vector<JOCTET>& bytes) {
    const auto plain = [](JOCTET b) { return b == 0 || (b >= 0x20 && b < 0x7f); };
    if (bytes.empty())
        return true;
    if (std::all_of(bytes.begin(), bytes.end(), [](JOCTET b) { return b == 0; }))
        return false;
    return bytes.size() < 8 ||
           std::count_if(bytes.begin(), bytes.end(), plain) * 4 < qsizetype(bytes.size()) * 3;
}

// Warnings by which libjpeg says the coded pixels are corrupt, or that it ran out of them and
// fills the rest with grey. Bytes it skips before the marker that follows a scan are judged by
// what they hold, and the end of the file in place of the end marker after the last row loses none.
bool reportsDamage(j_common_ptr info) {
    const jpeg_error_mgr& manager = *info->err;
    switch (manager.msg_code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
        return true;
    case JWRN_EXTRANEOUS_DATA: // inside a scan when the next marker is a restart
        return isRestart(manager.msg_parm.i[1]) ||
               looksCoded(
                   skippedBytes(*sourceOf(reinterpret_cast<j_decompress_ptr>(info)), manager.msg_parm.i[0]));
    default:
        return false;
    }
}

// Hears every message of one decompression, where libjpeg's own manager passes on only the
// first warning, and watches it between the rows it decodes. An error, or damage once the pixels
// are being decoded, ends the decompression.
struct Reporter {
    jpeg_error_mgr manager;   // first, as above
    jpeg_progress_mgr rows{}; // called by libjpeg before it decodes the next row
    std::jmp_buf exit;
    bool decodingPixels = false;
    bool endMissing = false;        // the file ended where a marker should have come
    unsigned scannedComponents = 0; // a bit for each component that a scan carried
    // The inverse DCT of each component that libjpeg chose, and the largest DC term (in
    // quantisation steps) that an 8-bit picture gives.
    std::array<inverse_DCT_method_ptr, MAX_COMPONENTS> transforms{};
    std::array<int, MAX_COMPONENTS> largestDc{};
};

Reporter* reporterOf(j_common_ptr info) {
    return reinterpret_cast<Reporter*>(info->err);
}

[[noreturn]] void giveUp(j_common_ptr info) {
    std::longjmp(reporterOf(info)->exit, 1);
}

void hear(j_common_ptr info, int level) {
    Reporter* reporter = reporterOf(info);
    if (level >= 0 || !reporter->decodingPixels)
        return;
    reporter->endMissing = reporter->endMissing || info->err->msg_code == JWRN_JPEG_EOF;
    if (reportsDamage(info))
        giveUp(info);
}

// The arithmetic decoder takes the marker after a scan's data for zero bits without a word, since
// its encoder leaves out the zero bytes at the end. Where the marker came more than a row of
// blocks before the scan's end, the rest of the picture is made of nothing: one flat colour. Scans
// that carry the DC coefficients are judged, and every scan where the file itself ended; a scan of
// sparse AC bits ends early before the next marker as it is. A restart marker in a picture without
// restart intervals is corrupt data in any scan.
void watchRows(j_common_ptr common) {
    Reporter* reporter = reporterOf(common);
    const auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (!reporter->decodingPixels)
        return;
    for (int i = 0; i < info->comps_in_scan; ++i)
        reporter->scannedComponents |= 1u << info->cur_comp_info[i]->component_index;
    const int marker = info->unread_marker;
    if (marker && isRestart(marker) && info->restart_interval == 0)
        giveUp(common);
    if (info->arith_code && (info->Ss == 0 || reporter->endMissing) && marker && !isRestart(marker) &&
        info->input_iMCU_row + 1 < info->total_iMCU_rows)
        giveUp(common);
}

// Every block on its way to the pixels. The DC term of 8-bit samples stays within ±1,024, and no
// encoder codes one past that by a quantisation step. Corrupt data that the decoder passes over in
// step with the blocks often leaves such a term: a DC difference that shifts every later block of
// its component. The DC term alone is judged, the one term decoded for every picture size, so that
// the preview and the full picture are judged alike.
void checkedTransform(j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR block,
                      JSAMPARRAY output, JDIMENSION column) {
    Reporter* reporter = reporterOf(reinterpret_cast<j_common_ptr>(info));
    const auto index = size_t(component->component_index);
    if (std::abs(int(block[0])) > reporter->largestDc[index])
        giveUp(reinterpret_cast<j_common_ptr>(info));
    reporter->transforms[index](info, component, block, output, column);
}

// Puts checkedTransform() before libjpeg's inverse DCT of each component, once it chose them.
void checkCoefficients(j_decompress_ptr info) {
    Reporter* reporter = reporterOf(reinterpret_cast<j_common_ptr>(info));
    constexpr int dcRange = 1024;
    for (int c = 0; c < info->num_components; ++c) {
        const jpeg_component_info& component = info->comp_info[c];
        if (!component.quant_table || component.component_index < 0 ||
            component.component_index >= MAX_COMPONENTS)
            continue;
        const int step = std::max(1, int(component.quant_table->quantval[0]));
        reporter->largestDc[size_t(component.component_index)] = (dcRange + step) / step;
        reporter->transforms[size_t(component.component_index)] = info->idct->inverse_DCT[c];
        info->idct->inverse_DCT[c] = checkedTransform;
    }
}

void silence(j_common_ptr) {}

void startReading(j_decompress_ptr) {}
void stopReading(j_decompress_ptr) {}

boolean fill(j_decompress_ptr info) {
    FileSource* source = sourceOf(info);
    ssize_t count;
    do
        count = ::read(source->descriptor, source->buffer.data(), source->buffer.size());
    while (count < 0 && errno == EINTR);
    if (count > 0) {
        source->bufferEnd += count;
    } else {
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
    FileSource* source = sourceOf(info);
    jpeg_source_mgr& manager = source->manager;
    if (count <= 0)
        return;
    if (size_t(count) <= manager.bytes_in_buffer) {
        manager.next_input_byte += count;
        manager.bytes_in_buffer -= size_t(count);
        return;
    }
    // Past the end the next fill reports the file as cut short.
    source->bufferEnd = ::lseek(source->descriptor, off_t(size_t(count) - manager.bytes_in_buffer), SEEK_CUR);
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

    // After the last row, before the end: whether every scan the picture needs came. Each component
    // needs a scan of its own (sequential) or of its DC coefficients (progressive). A progressive
    // scan script may leave later bits of the coefficients unsent, but a file without its end
    // marker that is short of them was cut between two scans, which the decoder passes in silence.
    bool scansComplete() const {
        if (!info.progressive_mode)
            return m_reporter.scannedComponents == (1u << info.num_components) - 1;
        for (int component = 0; component < info.num_components; ++component) {
            if (info.coef_bits[component][0] < 0)
                return false;
            for (int k = 0; m_reporter.endMissing && k < DCTSIZE2; ++k) {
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
            checkCoefficients(info);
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
