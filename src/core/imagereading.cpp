#include "core/imagereading.h"

#include <QImageReader>
#include <QLoggingCategory>
#include <QString>
#include <libheif/heif.h>
#include <utility>

namespace {

// Qt's JPEG reader logs libjpeg's warnings under this category and carries on.
constexpr char jpegCategory[] = "qt.gui.imageio.jpeg";

thread_local int listeners = 0;
thread_local bool damaged = false;
QtMessageHandler previousHandler = nullptr;
QLoggingCategory::CategoryFilter previousFilter = nullptr;

// libjpeg's warnings about the data itself, as opposed to unusual but harmless headers.
bool reportsDamage(const QString& message) {
    return message.startsWith(QLatin1String("Corrupt JPEG data")) ||
           message.startsWith(QLatin1String("Premature end of JPEG file"));
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (listeners > 0 && type == QtWarningMsg && context.category &&
        qstrcmp(context.category, jpegCategory) == 0 && reportsDamage(message)) {
        damaged = true; // the reader's caller reports it as the photo's failure
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// The JPEG reader's warnings stay on whatever the logging rules say, or damage goes unheard.
void filterCategory(QLoggingCategory* category) {
    if (previousFilter)
        previousFilter(category);
    if (qstrcmp(category->categoryName(), jpegCategory) == 0)
        category->setEnabled(QtWarningMsg, true);
}

} // namespace

void prepareImageReading() {
    // Qt refuses decoded images above 128 MB by default; a photo may have 40 megapixels, and
    // 16-bit channels decode to 8 bytes a pixel.
    constexpr qint64 largestImageBytes = 40'000'000LL * 8;
    constexpr qint64 megabyte = 1 << 20;
    QImageReader::setAllocationLimit(int((largestImageBytes + megabyte - 1) / megabyte));
    heif_init(nullptr);
    static bool listening = false;
    if (!std::exchange(listening, true)) {
        previousHandler = qInstallMessageHandler(handleMessage);
        previousFilter = QLoggingCategory::installFilter(filterCategory);
    }
}

DamageReports::DamageReports() : m_outer(damaged) {
    ++listeners;
    damaged = false;
}

DamageReports::~DamageReports() {
    --listeners;
    damaged = damaged || m_outer;
}

bool DamageReports::heard() const {
    return damaged;
}
