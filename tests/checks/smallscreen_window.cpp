// A work's window on a laptop-sized X screen (the screen is chosen by the test's xvfb-run line),
// empty as it opens and with photos: it fits the screen's available area, its size limits agree,
// the cards need no scroller at the opening size, the inspector's right column is never cut by a
// scroller, and the layout check passes. VELLUMO_SCREENSHOT names an optional
// image of the window for a person to look at.
#include "checks/checks.h"
#include "editor/work.h"
#include "import/workimports.h"
#include "look/buttons.h"
#include "store/workfiles.h"
#include "testsupport.h"
#include "window/checkmode.h"
#include "window/documentwindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

QImage samplePhoto(QSize size, QColor sky) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(sky);
    return image;
}

// The visible scrollers of a card's scroll area, its own hidden bar and the photo list's aside.
QList<QScrollBar*> shownScrollers(const QScrollArea& pane) {
    QList<QScrollBar*> shown;
    for (QScrollBar* bar : pane.findChildren<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (bar->orientation() == Qt::Vertical && bar->isVisible())
            shown.append(bar);
    return shown;
}

const QLabel* shortcutNote(const QScrollArea& library) {
    for (const QLabel* label : library.widget()->findChildren<QLabel*>()) {
        if (label->text() == QLatin1String("WhatsApp: Ctrl + Shift + Y"))
            return label;
    }
    return nullptr;
}

// Every visible control of the inspector ends inside the inspector's view.
void verifyColumnUncut(const DocumentControls& shown) {
    const QWidget* view = shown.inspectorPane->viewport();
    QCOMPARE(shown.inspectorPane->widget()->width(), view->width());
    for (const QWidget* control : shown.inspectorPane->widget()->findChildren<QWidget*>()) {
        if (!control->isVisible() || !(qobject_cast<const QAbstractButton*>(control) ||
                                       qobject_cast<const QTabWidget*>(control)))
            continue;
        const QPoint end = control->mapTo(view, QPoint(control->width(), 0));
        QVERIFY2(end.x() <= view->width(),
                 qPrintable(control->objectName() + QLatin1Char(' ') +
                            (qobject_cast<const QAbstractButton*>(control)
                                 ? qobject_cast<const QAbstractButton*>(control)->text()
                                 : QString()) +
                            QStringLiteral(" ends at %1 of %2").arg(end.x()).arg(view->width())));
    }
    // Each tab's content asks for no more width than the view has.
    for (int i = 0; i < shown.toolTabs->count(); ++i)
        QVERIFY(shown.toolTabs->widget(i)->minimumSizeHint().width() <= view->width());
}

// The window's frame and size limits, for a failure message.
QString describe(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    return QStringLiteral("frame %1,%2 %3×%4, client %5×%6, minimum %7×%8, maximum %9×%10")
        .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
        .arg(window.width()).arg(window.height())
        .arg(window.minimumWidth()).arg(window.minimumHeight())
        .arg(window.maximumWidth()).arg(window.maximumHeight());
}

// At a desktop's usual font size the cards need no scroller when the window opens.
void verifyRoomyOpening(const DocumentWindow& window) {
    const DocumentControls& shown = window.controls();
    const int statusLines = std::min(2 * shown.status->fontMetrics().lineSpacing(),
                                     shown.status->heightForWidth(shown.status->width()));
    QCOMPARE(shown.status->height(), statusLines);
    auto* library = window.findChild<QScrollArea*>(QStringLiteral("library-scroll"));
    QVERIFY(library);
    QVERIFY(shownScrollers(*library).isEmpty());
    QVERIFY(shownScrollers(*shown.inspectorPane).isEmpty());
    auto* preview = window.findChild<QScrollArea*>(QStringLiteral("preview-scroll"));
    QVERIFY(preview);
    QVERIFY(shownScrollers(*preview).isEmpty());
    const QLabel* note = shortcutNote(*library);
    QVERIFY(note);
    QVERIFY(library->viewport()->rect().contains(
        QRect(note->mapTo(library->viewport(), QPoint(0, 0)), note->size())));
}

bool largeFonts() {
    return qEnvironmentVariableIsSet("QT_FONT_DPI");
}

} // namespace

class SmallScreenWindow : public QObject {
    Q_OBJECT

    HermeticStorage storage;
    QTemporaryDir photos;

private slots:
    void initTestCase() {
        QVERIFY(samplePhoto(QSize(400, 300), QColor(0x7E, 0xC8, 0xE3)).save(photos.filePath("a.png"), "PNG"));
        QVERIFY(samplePhoto(QSize(300, 400), QColor(0x2E, 0x6B, 0x3A)).save(photos.filePath("b.png"), "PNG"));
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QVERIFY2(screen.width() <= 1366 && screen.height() <= 768, "the test wants a laptop-sized screen");
    }

    void windowFitsAndKeepsItsColumn_data() {
        QTest::addColumn<bool>("withPhotos");
        QTest::newRow("empty work") << false;
        QTest::newRow("two photos") << true;
    }
    void windowFitsAndKeepsItsColumn() {
        QFETCH(bool, withPhotos);
        Work work;
        QVERIFY(QDir().mkpath(work.temporary()));
        auto* files = new WorkFiles(work);
        auto* imports = new WorkImports(work, *files);
        auto opened = std::make_unique<DocumentWindow>(work, *files, *imports);
        DocumentWindow& window = *opened;
        window.show();
        window.raise();
        window.activateWindow();
        const DocumentControls& shown = window.controls();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (withPhotos) {
            runCheckArguments(work, {QStringLiteral("Layvo"), QStringLiteral("--test-photos"), photos.path()},
                              {});
            QCOMPARE(work.photos.size(), 2);
        }
        shown.toolTabs->setCurrentIndex(0);
        QTest::qWait(200);
        // The status line takes the lines its text needs at its width (two at most), and the cards
        // have the rest: at the opening size neither scrolls and the shortcut note shows whole.
        // Large desktop fonts leave the window too little room for that; the layout check below
        // then finds every control whole or in a pane that scrolls.
        if (!largeFonts())
            verifyRoomyOpening(window);
        if (QTest::currentTestFailed())
            return;

        const QRect available = window.screen()->availableGeometry();
        QVERIFY2(window.minimumSize().height() <= window.maximumSize().height() &&
                     window.minimumSize().width() <= window.maximumSize().width(),
                 "the window's minimum size exceeds its maximum");
        QTRY_VERIFY2(available.contains(window.frameGeometry()), qPrintable(describe(window)));

        // At its smallest the window still fits, and a scroller, if any, cuts nothing.
        for (const QSize size : {window.size(), window.minimumSize()}) {
            window.resize(size);
            QTest::qWait(100);
            QTRY_VERIFY2(available.contains(window.frameGeometry()), qPrintable(describe(window)));
            verifyColumnUncut(shown);
            const bool needed = shown.inspectorPane->widget()->height() > shown.inspectorPane->viewport()->height();
            QCOMPARE(!shownScrollers(*shown.inspectorPane).isEmpty(), needed);
        }

        // A chosen template keeps its title clear of the tick.
        shown.readyButtons.value(1)->click();
        QTest::qWait(100);

        const QString output = qEnvironmentVariable("VELLUMO_SCREENSHOT");
        if (!output.isEmpty()) {
            window.resize(window.maximumSize());
            QTest::qWait(300);
            QDir().mkpath(QFileInfo(output).absolutePath());
            QVERIFY(window.screen()->grabWindow(window.winId()).toImage().save(output, "PNG"));
        }

        QTemporaryDir reports;
        const QString file = reports.filePath(QStringLiteral("layout.json"));
        try {
            auditLayout(window, file);
        } catch (const std::exception& failure) {
            QFAIL(failure.what());
        }
        QCOMPARE(shown.status->text(), QStringLiteral("Küçük ve büyük pencere kontrolleri geçti."));
        QFile report(file);
        QVERIFY(report.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(report.readAll()).array().size(), 3);
        QVERIFY(available.contains(window.frameGeometry()));
        verifyColumnUncut(shown);
    }
};

QTEST_MAIN(SmallScreenWindow)
#include "smallscreen_window.moc"
