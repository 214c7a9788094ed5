#include "core/testphotos.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// UTF-16 order puts characters beyond the Basic Multilingual Plane before U+E000..U+FFFF;
// scalar values do not.
QList<uint> scalars(const QString& name) {
    return name.normalized(QString::NormalizationForm_C).toUcs4();
}

} // namespace

QStringList testPhotoOrder(QStringList names) {
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const QList<uint> x = scalars(QFileInfo(a).fileName());
        const QList<uint> y = scalars(QFileInfo(b).fileName());
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
    });
    names.removeIf([](const QString& name) { return QFileInfo(name).suffix() != QLatin1String("png"); });
    return names;
}
