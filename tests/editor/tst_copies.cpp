/*
 * Tests Work::applyCopies and Work::layoutPreset on works built from short token layouts, then
 * reads the result back as tokens. listed() builds a Work whose photos all carry a set frame and
 * zoom. It links tokens that share a prefix through copyGroup. It gives the selected photo a real
 * import, a missing path, a text file or a named pipe as its source. Listed::layout() names each
 * photo by the token it was created under, or by its group plus ".+" if the command added it, so a
 * whole result compares as one string. The data-driven test checks layout, new files in the work's
 * temporary folder, alerts, inspector signals and the undo stack.
 */
#include "imagefixture.h"
#include "shownwork.h"

#include "seams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>
#include <sys/stat.h>

namespace {

// A photo list written as tokens "group.n"; a print made by the command reads "group.+".
struct Listed {
    std::unique_ptr<Work> work = openWork();
    // Token each photo was created under, keyed by its id; prints added later by the command are
    // absent, which is how layout() tells them apart.
    QHash<QUuid, QString> names;
    QHash<QUuid, QString> groups; // group key → group name

    QString layout() const {
        QStringList tokens;
        for (const Photo& photo : std::as_const(work->photos))
            tokens.append(names.value(photo.id, groups.value(photo.groupKey()) + QStringLiteral(".+")));
        return tokens.join(u' ');
    }
    // Goes through value(), so an index outside the list yields a default Photo instead of reading
    // out of range.
    QString selected() const { return names.value(work->photos.value(work->selectedPhoto).id); }
};

// The selected token's photo is read from `source`: "image", "missing" (no file), "junk" or
// "fifo" (a named pipe in the file's place).
// Every photo starts with a manual frame and zoom, which the command must clear.
std::unique_ptr<Listed> listed(const QString& layout, const QString& selected, const QString& source) {
    auto list = std::make_unique<Listed>();
    Work& work = *list->work;
    work.automaticLayout = false;
    QHash<QString, QUuid> keys;
    QHash<QString, int> sizes;
    const QStringList tokens = layout.split(u' ');
    for (const QString& token : tokens) {
        // Only the selected token with source "image" gets a real imported file; every other
        // photo, and the selected one for the other sources, is a 400×300 sample.
        Photo photo = token == selected && source == QLatin1String("image") ? importedPhoto(work)
                                                                            : samplePhoto(400, 300);
        // Puts a named pipe, mode 0600, where the source file would be; the temporary folder is
        // created first so mkfifo has a directory to write into.
        if (token == selected && source == QLatin1String("fifo")) {
            photo.file = work.temporary() + QStringLiteral("/fifo.image");
            QDir().mkpath(work.temporary());
            ::mkfifo(QFile::encodeName(photo.file).constData(), 0600);
        }
        // Writes a short text file under the temporary folder, so the source exists but does not
        // hold an image.
        if (token == selected && source == QLatin1String("junk")) {
            photo.file = work.temporary() + QStringLiteral("/junk.image");
            QDir().mkpath(work.temporary());
            QFile junk(photo.file);
            junk.open(QIODevice::WriteOnly);
            junk.write("not an image");
        }
        // Non-default turns and fit let the test check that new prints take these values from the
        // source.
        if (token == selected) {
            photo.quarterTurns = 1;
            photo.fitEntireImage = true;
        }
        // Every photo gets this frame and zoom 2 so that clearing them by the command, and
        // restoring them by undo, can be observed.
        photo.frame = QRectF(1, 2, 3, 4);
        photo.zoom = 2;
        const QString group = token.section(u'.', 0, 0);
        // The first photo of a group supplies its key: value() falls back to this photo's id only
        // while the group is unseen. For "a.0 b.0 a.1", a.0's id becomes a's key and a.1 reuses
        // it.
        keys.insert(group, keys.value(group, photo.id));
        ++sizes[group];
        list->names.insert(photo.id, token);
        // Maps the key back to the group name so layout() can spell new prints.
        list->groups.insert(keys.value(group), group);
        work.photos.append(photo);
    }
    // A second pass, because a group's size is known only after all tokens are read; a group of
    // one gets no copyGroup, as with b.0 in "a.0 b.0 a.1".
    for (Photo& photo : work.photos) {
        const QString group = list->names.value(photo.id).section(u'.', 0, 0);
        if (sizes.value(group) > 1)
            photo.copyGroup = keys.value(group);
    }
    // Index of the selected token in the list, or -1 if the layout does not contain it.
    work.selectedPhoto = tokens.indexOf(selected);
    work.refresh();
    return list;
}

// Counts what QDir lists under QDir::Files; the test compares counts before and after the call to
// find files the command made.
qsizetype filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files).size();
}

// A single photo in a work of `others` + 1 photos.
QString crowd(int others) {
    // Only a.0 can gain prints, since every other token is alone in its group; crowd(2) gives "a.0
    // p0.0 p1.0".
    QStringList tokens = {QStringLiteral("a.0")};
    for (int i = 0; i < others; ++i)
        tokens.append(QStringLiteral("p%1.0").arg(i));
    return tokens.join(u' ');
}

} // namespace

class CopiesTest : public QObject {
    Q_OBJECT
    HermeticStorage storage;

private slots:
    void applyCopies_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("expected"); // the layout afterwards
        // Files the command should leave behind in the work's temporary folder.
        QTest::addColumn<qsizetype>("newFiles");
        QTest::addColumn<QString>("message"); // empty: none; ending in ": " a prefix
        QTest::addColumn<QString>("field");   // the count field after a refusal

        const QString range = QStringLiteral("Baskı adedi 1–100 arasında olmalı.");
        const QString limit = QStringLiteral("Bir çalışmada kopyalar dahil en fazla 100 fotoğraf olabilir.");
        const QString failed = QStringLiteral("Kopyalar oluşturulamadı: ");
        // A single photo asked for four gains three prints right after itself, each with its own
        // file.
        QTest::newRow("four-of-a-single") << "b.0 a.0 c.0"
                                          << "a.0"
                                          << "image"
                                          << "4"
                                          << "b.0 a.0 a.+ a.+ a.+ c.0" << qsizetype(3) << ""
                                          << "";
        // The new print goes after the group's last member, not after the selected one.
        QTest::newRow("more-after-the-last-member") << "a.0 b.0 a.1"
                                                    << "a.0"
                                                    << "image"
                                                    << "3"
                                                    << "a.0 b.0 a.1 a.+" << qsizetype(1) << ""
                                                    << "";
        // Shrinking a group of five to two keeps a.0 and the selected a.2 and drops a.1, a.3 and
        // a.4, with no net change in the file count.
        QTest::newRow("two-of-five-third-selected") << "b.0 a.0 a.1 c.0 a.2 a.3 a.4"
                                                    << "a.2"
                                                    << "image"
                                                    << "2"
                                                    << "b.0 a.0 c.0 a.2" << qsizetype(0) << ""
                                                    << "";
        // Shrinking reads no source file, so it succeeds even though the file is missing.
        QTest::newRow("one-of-three") << "a.0 a.1 a.2"
                                      << "a.1"
                                      << "missing"
                                      << "1"
                                      << "a.1" << qsizetype(0) << ""
                                      << "";
        // Asking for the group's current size changes nothing and raises no alert.
        QTest::newRow("as-many-as-now") << "a.0 a.1"
                                        << "a.0"
                                        << "missing"
                                        << "2"
                                        << "a.0 a.1" << qsizetype(0) << ""
                                        << "";
        // Out-of-range and non-numeric counts are refused with the range message, and the count
        // field shows the group's current size again: 2 here, 1 in the next two rows.
        QTest::newRow("zero") << "a.0 a.1"
                              << "a.0"
                              << "image"
                              << "0"
                              << "a.0 a.1" << qsizetype(0) << range << "2";
        QTest::newRow("101") << "a.0"
                             << "a.0"
                             << "image"
                             << "101"
                             << "a.0" << qsizetype(0) << range << "1";
        QTest::newRow("not-a-number") << "a.0"
                                      << "a.0"
                                      << "image"
                                      << "iki"
                                      << "a.0" << qsizetype(0) << range << "1";
        // crowd(97) is 98 photos; three more would make 101, past the 100 limit, so the whole
        // request is refused.
        QTest::newRow("work-of-98") << crowd(97) << "a.0"
                                    << "image"
                                    << "4" << crowd(97) << qsizetype(0) << limit << "1";
        // crowd(96) is 97 photos; three prints reach exactly 100, which is allowed.
        QTest::newRow("work-of-97-reaches-100")
            << crowd(96) << "a.0"
            << "image"
            << "4" << crowd(96).replace(QStringLiteral("a.0"), QStringLiteral("a.0 a.+ a.+ a.+"))
            << qsizetype(3) << ""
            << "";
        // Copy failures alert with this prefix plus further text and, unlike refusals, emit no
        // inspectorChanged.
        QTest::newRow("source-file-gone") << "a.0 b.0"
                                          << "a.0"
                                          << "missing"
                                          << "3"
                                          << "a.0 b.0" << qsizetype(0) << failed << "";
        QTest::newRow("source-is-a-fifo") << "a.0 b.0"
                                          << "a.0"
                                          << "fifo"
                                          << "3"
                                          << "a.0 b.0" << qsizetype(0) << failed << "";
        // This row expects one more file in the folder even though no print is added and the
        // layout stays as it was.
        QTest::newRow("copy-unreadable") << "a.0 b.0"
                                         << "a.0"
                                         << "junk"
                                         << "3"
                                         << "a.0 b.0" << qsizetype(1) << failed << "";
    }
    void applyCopies() {
        QFETCH(QString, layout);
        QFETCH(QString, selected);
        QFETCH(QString, source);
        QFETCH(QString, wanted);
        QFETCH(QString, expected);
        QFETCH(qsizetype, newFiles);
        QFETCH(QString, message);
        QFETCH(QString, field);
        const auto list = listed(layout, selected, source);
        Work& work = *list->work;
        const QString assets = work.temporary();
        const qsizetype filesBefore = filesIn(assets);
        // Copy of the source as it was, for comparing inherited fields after the command has
        // changed the list.
        const Photo original = work.photos[work.selectedPhoto];
        // Collects the alerts raised during the call; their informativeText is checked below.
        Seams alerts;
        QSignalSpy inspectorShown(&work, &Work::inspectorChanged);

        work.applyCopies(wanted);

        QCOMPARE(list->layout(), expected);
        QCOMPARE(filesIn(assets) - filesBefore, newFiles);
        QCOMPARE(alerts.alerts.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            const QString shown = alerts.alerts.first().informativeText;
            // A message ending in ": " is a prefix: the shown text must start with it and carry
            // more after it. Any other message must match exactly.
            QVERIFY2(message.endsWith(QStringLiteral(": ")) ? shown.startsWith(message) && shown != message
                                                            : shown == message,
                     qPrintable(shown));
        }
        // After a refusal the window shows the photo's own count again.
        QCOMPARE(inspectorShown.count(), field.isEmpty() ? 0 : 1);
        // An unchanged layout means a refusal, a failure or a no-op, so nothing may reach the undo
        // stack and frames stay as listed() set them.
        if (expected == layout) {
            QCOMPARE(work.undoStack()->count(), 0);
            QVERIFY(work.photos.first().frame == QRectF(1, 2, 3, 4)); // nothing was cleared
            return;
        }

        QCOMPARE(list->selected(), selected);
        // Every photo in the work, not only the group, has its frame and zoom reset. Group members
        // share the source's group key as copyGroup. New prints, having no token, copy its title,
        // turns and fit, live in the temporary folder, sit at layer 0 and have scanEnhance off.
        for (const Photo& photo : std::as_const(work.photos)) {
            QVERIFY(!photo.frame);
            QCOMPARE(photo.zoom, 1.0);
            if (photo.groupKey() != original.groupKey())
                continue;
            QCOMPARE(photo.copyGroup, std::optional(original.groupKey()));
            if (list->names.contains(photo.id))
                continue;
            QCOMPARE(photo.title, original.title);
            QCOMPARE(photo.quarterTurns, original.quarterTurns);
            QCOMPARE(photo.fitEntireImage, original.fitEntireImage);
            QCOMPARE(QFileInfo(photo.file).absolutePath(), assets);
            QCOMPARE(photo.layerOrder, 0);
            QVERIFY(!photo.scanEnhance);
        }

        // The whole change is one undo step; undo restores layout, selection and the cleared
        // frames, and redo brings the prints back.
        QCOMPARE(work.undoStack()->count(), 1);
        QCOMPARE(work.undoStack()->undoText(), QStringLiteral("Baskı adedi"));
        work.undoStack()->undo();
        QCOMPARE(list->layout(), layout);
        QCOMPARE(list->selected(), selected);
        QVERIFY(work.photos.first().frame == QRectF(1, 2, 3, 4));
        work.undoStack()->redo();
        QCOMPARE(list->layout(), expected);
        QCOMPARE(list->selected(), selected);
    }

    void pageFollowsTheSelection() {
        // Four per page: the source keeps index 4, so the work shows page 1.
        const auto list =
            listed(QStringLiteral("b.0 b.1 b.2 b.3 a.0"), QStringLiteral("a.0"), QStringLiteral("image"));
        Work& work = *list->work;
        work.page = 0;
        work.applyCopies(QStringLiteral("5"));
        // Four b photos plus a.0 and its four new prints give 9.
        QCOMPARE(work.photos.size(), 9);
        QCOMPARE(work.selectedPhoto, 4);
        QCOMPARE(work.page, 1);
    }

    void layoutPresetFillsThePageWithPrints() {
        const auto list = listed(QStringLiteral("a.0"), QStringLiteral("a.0"), QStringLiteral("image"));
        Work& work = *list->work;
        // A four-per-page preset on a single photo yields a four-print group, recorded as a layout
        // step followed by a copies step.
        work.layoutPreset(4);
        QCOMPARE(list->layout(), QStringLiteral("a.0 a.+ a.+ a.+"));
        QCOMPARE(work.undoStack()->count(), 2);
        QCOMPARE(work.undoStack()->text(0), QStringLiteral("Sayfa düzeni"));
        QCOMPARE(work.undoStack()->text(1), QStringLiteral("Baskı adedi"));
    }

    void refusedLayoutMakesNoPrints() {
        const auto list = listed(QStringLiteral("a.0"), QStringLiteral("a.0"), QStringLiteral("image"));
        Work& work = *list->work;
        // A5 with margin 30 and gap 20 makes the 36-per-page preset fail, so the preset is refused
        // before any prints are asked for.
        work.settings.paper = QStringLiteral("A5");
        work.settings.count = 1;
        work.settings.margin = 30;
        work.settings.gap = 20;
        work.refresh();
        Seams alerts;
        QSignalSpy inspectorShown(&work, &Work::inspectorChanged);
        work.layoutPreset(36);
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts[0].informativeText, QStringLiteral("Boşluklar kâğıt için çok büyük."));
        QCOMPARE(QString::number(work.settings.count), QStringLiteral("1"));
        QCOMPARE(list->layout(), QStringLiteral("a.0"));
        QCOMPARE(inspectorShown.count(), 0); // no prints asked for: the field keeps its count
        QCOMPARE(work.undoStack()->count(), 0);
    }

    void refusedWhileBusyOrWithoutSelection() {
        // A busy work and a work with no selection both ignore the command without an alert: "0"
        // would otherwise raise the range message and "3" would add prints.
        for (const bool busy : {true, false}) {
            const auto list = listed(QStringLiteral("a.0"), QStringLiteral("a.0"), QStringLiteral("image"));
            Work& work = *list->work;
            work.busy = busy;
            if (!busy)
                work.selectedPhoto = -1;
            Seams alerts;
            work.applyCopies(QStringLiteral("0"));
            work.applyCopies(QStringLiteral("3"));
            QCOMPARE(work.photos.size(), 1);
            QVERIFY(alerts.alerts.isEmpty());
        }
    }
};

QTEST_MAIN(CopiesTest)
#include "tst_copies.moc"
