#include "editor/work.h"

#include "core/jsonread.h"
#include "core/supportfolder.h"

#include <QLocale>
#include <QUndoStack>
#include <algorithm>
#include <cmath>
#include <utility>

Work::Work(QObject* parent)
    : QObject(parent), m_undoStack(new QUndoStack(this)),
      m_status(QStringLiteral("Chrome’da fotoğraf seçmek için Chrome bağlantısını bir kez kurun. "
                              "Bilgisayardaki fotoğrafları da ekleyebilirsiniz.")) {
    // What the settings controls show before anyone chooses: whole photos, no equal boxes.
    settings.equalSize = false;
    settings.photoWidth = 100.0;
    settings.photoHeight = 140.0;
    settings.cropToFill = false;
    // A renumbering that no step took (an edit never recorded) is not handed to a later one.
    connect(m_undoStack, &QUndoStack::indexChanged, this, [this] { m_beforeRenumbering.reset(); });
}

Work::~Work() = default;

QString Work::sessionDirectory() const {
    return supportFolder() + QStringLiteral("/Sessions/") +
           (sessionFolderName.isEmpty() ? jsonread::uuidText(sessionID) : sessionFolderName);
}

QString Work::temporary() const {
    return sessionDirectory() + QStringLiteral("/Assets");
}

QUndoStack* Work::undoStack() const {
    return m_undoStack;
}

void Work::refresh() {
    const qint64 total = photos.size();
    if (total == 0)
        selectedPhoto = -1;
    else if (!hasSelection())
        selectedPhoto = 0;
    page = std::clamp<qint64>(page, 0, pageCount() - 1);
    emit changed();
    emit documentStateChanged();
}

void Work::documentChanged() {
    // Applying stored state is not a change; a closed work records nothing more.
    if (restoring || closed)
        return;
    emit documentStateChanged();
    emit edited();
}

void Work::setBusy(bool value) {
    busy = value;
    emit busyChanged(value);
}

void Work::setStatus(const QString& text) {
    m_status = text;
    emit statusChanged(text);
}

void Work::takeTyping(bool quietly) {
    const bool before = std::exchange(m_quietRefusals, quietly);
    emit typingWanted();
    m_quietRefusals = before;
}

void Work::warn(const QString& message) {
    emit warning(message);
}

void Work::finishClosed() {
    closed = true;
    emit closingFinished();
}

QString centimetreText(double millimetres) {
    const double centimetres = millimetres / 10;
    // 17 decimals hold every centimetre value a person types; anything else keeps its own digits.
    for (int decimals = 0; decimals <= 17; ++decimals) {
        const QString text = QString::number(centimetres, 'f', decimals);
        if (text.toDouble() * 10 == millimetres)
            return text;
    }
    return QString::number(centimetres, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> typedLength(const QString& text) {
    // The program writes lengths with a point, Turkish writes them with a comma.
    QString number = text;
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double centimetresOf(const QString& text) {
    return typedLength(text).value_or(0);
}
