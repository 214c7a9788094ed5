// Copies: the prints of one photo are photos of their own sharing a copy group.
#include "editor/work.h"

#include <QRegularExpression>

namespace {

constexpr qint64 maxPrints = 100;
constexpr qint64 maxPhotos = 100;

// Like a text field's integer value: the leading whole number, 0 when there is none.
qint64 integerValue(const QString& text) {
    static const QRegularExpression leading(QStringLiteral("\\A\\s*([+-]?[0-9]+)"));
    const QRegularExpressionMatch match = leading.match(text);
    bool ok = false;
    const qint64 value = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
    return ok ? value : 0;
}

QList<qint64> membersOf(const QList<Photo>& photos, const QUuid& group) {
    QList<qint64> members;
    for (qint64 i = 0; i < photos.size(); ++i) {
        if (photos[i].groupKey() == group)
            members.append(i);
    }
    return members;
}

// A print is read from its own copy of the image file, so it stays when the source goes.
Photo makeCopy(const Photo& source, const QUuid& group, const QString& folder) {
    Photo copy = Photo::readCopy(source.file, source.title, folder);
    copy.copyGroup = group;
    copy.fitEntireImage = source.fitEntireImage;
    copy.quarterTurns = source.quarterTurns;
    return copy;
}

// The selected photo stays first, then the other members in list order up to n.
QList<Photo> withoutSurplus(const QList<Photo>& photos, const QList<qint64>& members, qint64 selected,
                            qint64 n) {
    QList<qint64> kept = {selected};
    for (const qint64 member : members) {
        if (member != selected && kept.size() < n)
            kept.append(member);
    }
    QList<Photo> result;
    for (qint64 i = 0; i < photos.size(); ++i) {
        if (!members.contains(i) || kept.contains(i))
            result.append(photos[i]);
    }
    return result;
}

qint64 indexOfId(const QList<Photo>& photos, const QUuid& id) {
    for (qint64 i = 0; i < photos.size(); ++i) {
        if (photos[i].id == id)
            return i;
    }
    return 0;
}

} // namespace

void Work::applyCopies(const QString& text) {
    if (busy || !hasSelection())
        return;
    const qint64 n = integerValue(text);
    if (n < 1 || n > maxPrints) {
        warn(QStringLiteral("Baskı adedi 1–100 arasında olmalı."));
        emit inspectorChanged();
        return;
    }
    const Photo source = photos[selectedPhoto];
    const QUuid group = source.groupKey();
    const QList<qint64> members = membersOf(photos, group);
    if (photos.size() - members.size() + n > maxPhotos) {
        warn(QStringLiteral("Bir çalışmada kopyalar dahil en fazla 100 fotoğraf olabilir."));
        emit inspectorChanged();
        return;
    }
    if (members.size() == n)
        return;

    const DocumentSnapshot before = snapshot();
    QList<Photo> copies;
    try {
        const QString folder = temporary();
        while (members.size() + copies.size() < n)
            copies.append(makeCopy(source, group, folder));
    } catch (const Error& error) {
        warn(QStringLiteral("Kopyalar oluşturulamadı: ") + error.description());
        return;
    }
    for (const qint64 member : members)
        photos[member].copyGroup = group;
    if (copies.isEmpty()) {
        photos = withoutSurplus(photos, members, selectedPhoto, n);
    } else {
        // The new prints follow the group's last member, in the order they were made.
        qint64 at = members.last() + 1;
        for (const Photo& copy : std::as_const(copies))
            photos.insert(at++, copy);
    }
    selectedPhoto = indexOfId(photos, source.id);
    clearManualLayout();
    page = selectedPhoto / perPage();
    recordSnapshot(before, QStringLiteral("Baskı adedi"));
    refresh();
    documentChanged();
}
