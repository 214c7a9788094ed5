/*
 * Checks `auditLayout`, which steps a window through three sizes, measures the print button, the
 * remove button and the inspector pane, and writes a JSON report. On a pass it sets the work's
 * passing status; at the first failing size it throws an `Error` and writes nothing. Most tests
 * use a bare `QMainWindow` whose content places its controls by a rule taken from a `Placement`,
 * so each data row puts exactly one control out of bounds and names the size where the audit must
 * stop. Other tests cover a small second screen, the real document window, an unwritable report
 * and running the program with `--layout-check`.
 */
#include "window/workwindow.h"

#include "checks/checks.h"
#include "core/error.h"

#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <functional>

namespace {

// Status text expected after a passing audit.
const QString passed = QStringLiteral("Küçük ve büyük pencere kontrolleri geçti.");
// Frame sizes the audit tries, in this order; a failure leaves the window at the failing size.
const QList<QSize> sizes = {{1100, 600}, {1280, 720}, {1320, 800}};

// How the fixture provides the widget named "library-remove".
enum class Remove {
    Button,              // a button carrying the name
    Missing,             // a button without the name
    NameOnNonButton,     // a frame carrying the name, holding a named button
    NonButtonThenButton, // that frame, then a named button beside it
};

// Where the fixture puts the measured controls, in the content's coordinates.
struct Placement {
    // With content height 560, the centre sits at 280 − 200 = 80 and the top at 61.
    QRect print = {900, -200, 160, 38}; // y: offset of the button's centre from the content's middle
    // 0 turns the drop off; otherwise, from this width on, the centre moves to three quarters of
    // the height.
    int dropAt = 0;                     // from this content width on, the print button sits low
    Remove remove = Remove::Button;
    // A width of −1 makes the button one pixel narrower than its text needs.
    QRect removeRect = {20, 400, 0, 38}; // width: added to the button's size hint
};

// Content that places its children by a rule of its own size, as a layout would.
class PlacedContent : public QWidget {
public:
    std::function<void(const QSize&)> place;

protected:
    // The audit resizes the window, and this reapplies the placement rule at every new content
    // size.
    void resizeEvent(QResizeEvent*) override {
        if (place)
            place(size());
    }
};

QPushButton* removeButton(QWidget* parent, bool named) {
    auto* button = new QPushButton(QStringLiteral("Seçili fotoğrafı kaldır"), parent);
    if (named)
        button->setObjectName(QStringLiteral("library-remove"));
    return button;
}

QWidget* namedFrame(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("library-remove"));
    // The frame holds a named button of its own, so the frame's name and a named button are both
    // present.
    removeButton(frame, true)->resize(200, 38);
    return frame;
}

// The widget the remove rectangle applies to.
QWidget* addRemove(QWidget* content, Remove kind) {
    switch (kind) {
    case Remove::Button:
        return removeButton(content, true);
    case Remove::Missing:
        return removeButton(content, false);
    case Remove::NameOnNonButton:
        return namedFrame(content);
    case Remove::NonButtonThenButton:
        // The frame is moved out of the way at y 300; the rectangle rule then applies to the
        // button that follows it.
        namedFrame(content)->setGeometry(20, 300, 200, 38);
        return removeButton(content, true);
    }
    // Not reached for any declared `Remove` value.
    return nullptr;
}

// A work and a window holding only what the layout check measures.
struct PlacedWork {
    // Supplies the status the audit sets.
    Work work;
    QMainWindow window;
    QPushButton* printAction = nullptr;
    QScrollArea* inspectorPane = nullptr;
};

// A placed work's window, shown on `screen`.
std::unique_ptr<PlacedWork> placedWork(const Placement& placement, QScreen* screen = nullptr) {
    auto work = std::make_unique<PlacedWork>();
    auto* content = new PlacedContent;
    work->window.setCentralWidget(content);
    QPushButton* print = new QPushButton(QStringLiteral("Yazdır / PDF  →"), content);
    work->printAction = print;
    // A frameless pane 300 high with no horizontal bar, holding a 240 × 900 widget, so the report
    // reads a viewport height of 300 and a content height of 900.
    work->inspectorPane = new QScrollArea(content);
    work->inspectorPane->setFrameShape(QFrame::NoFrame);
    work->inspectorPane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    work->inspectorPane->setGeometry(300, 100, 260, 300);
    auto* inspector = new QWidget;
    inspector->setFixedSize(240, 900);
    work->inspectorPane->setWidget(inspector);
    QWidget* remove = addRemove(content, placement.remove);
    // Captures `placement` by value, so the rule outlives the caller's argument; `print` and
    // `remove` are children of `content`.
    content->place = [=](const QSize& size) {
        const QRect p = placement.print;
        // E.g. with dropAt 1200, the 1100 size keeps the set offset and the 1280 size drops low,
        // so the audit stops at the second size.
        const bool low = placement.dropAt > 0 && size.width() >= placement.dropAt;
        const int centre = size.height() / 2 + (low ? size.height() / 4 : p.y());
        print->setGeometry(p.x(), centre - p.height() / 2, p.width(), p.height());
        const QRect r = placement.removeRect;
        // The width follows the button's size hint plus the row's extra width, so the limit moves
        // with the text and font.
        remove->setGeometry(r.x(), r.y(), remove->sizeHint().width() + r.width(), r.height());
    };
    if (screen) {
        // `winId` creates the native window so `windowHandle` is not null before the screen is
        // set.
        work->window.winId();
        work->window.windowHandle()->setScreen(screen);
    }
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    // Starts at 1000 × 580, below every tested size, 100 in from the screen's corner.
    work->window.setGeometry(QRect(origin + QPoint(100, 100), QSize(1000, 580)));
    work->window.show();
    return work;
}

// Returns an empty array when the file is missing or does not hold a JSON array.
QJsonArray readReport(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(in.readAll()).array();
}

// Frame geometry includes the window decorations, matching the sizes the audit sets.
QSize frameSize(const QMainWindow& window) {
    return window.frameGeometry().size();
}

QSize reportedSize(const QJsonValue& entry) {
    return {entry[QLatin1String("width")].toInt(), entry[QLatin1String("height")].toInt()};
}

// The layout check of a placed work's window; throws.
void audit(PlacedWork& work, const QString& file) {
    auditLayout(work.work, {&work.window, work.printAction, work.inspectorPane}, file);
}

// An empty string means the audit passed; any `Error` becomes its description.
QString auditError(const std::function<void()>& audit) {
    try {
        audit();
    } catch (const Error& error) {
        return error.description();
    }
    return {};
}

QString auditError(PlacedWork& work, const QString& file) {
    return auditError([&] { audit(work, file); });
}

QString auditError(DocumentWindow& window, const QString& file) {
    return auditError([&] { auditLayout(window, file); });
}

} // namespace

// Lets `Placement` serve as a QTest data column.
Q_DECLARE_METATYPE(Placement)

class LayoutAuditTest : public QObject {
    Q_OBJECT

    QTemporaryDir storage;

private slots:
    void initTestCase() {
        // Sends standard paths and the storage variable into this test's temporary folder.
        QStandardPaths::setTestModeEnabled(true);
        qputenv("VELLUMO_TEST_STORAGE", storage.filePath(QStringLiteral("support")).toUtf8());
        // The tested sizes fit on a screen this wide without being shrunk, so the audit works at
        // the exact sizes.
        QVERIFY2(QGuiApplication::primaryScreen()->availableGeometry().width() >= 1920,
                 "the test needs its large offscreen screen");
    }

    void testsEachSize_data() {
        QTest::addColumn<Placement>("placement");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QSize>("stoppedAt");
        const QString print = QStringLiteral("Yazdırma düğmesi görünür alanın dışında: ");
        const QString clipped = QStringLiteral("Kaldır düğmesi kesiliyor: ");
        const QString missing = QStringLiteral("Kaldır düğmesi bulunamadı.");
        // The error names the window size with one decimal place.
        const QString first = QStringLiteral("(1100.0, 600.0)");
        const QSize last(1320, 800);
        using P = Placement;

        QTest::newRow("usable") << P{} << QString() << last;
        // 150 × 30 still passes; one pixel narrower or a height of 28 fails.
        QTest::newRow("print just large enough") << P{{900, -200, 150, 30}} << QString() << last;
        QTest::newRow("named non-button before the button")
            << P{.remove = Remove::NonButtonThenButton} << QString() << last;
        // The print button's centre must be above the middle of the content; at the middle or
        // below it fails.
        QTest::newRow("print in the lower half") << P{{900, 100, 160, 38}} << print + first << sizes[0];
        QTest::newRow("print centred on the middle") << P{{900, 0, 160, 38}} << print + first << sizes[0];
        QTest::newRow("print too narrow") << P{{900, -200, 149, 38}} << print + first << sizes[0];
        QTest::newRow("print too low") << P{{900, -200, 160, 28}} << print + first << sizes[0];
        // 1000 + 160 reaches past the right edge of the content at the first size.
        QTest::newRow("print past the right edge") << P{{1000, -200, 160, 38}} << print + first << sizes[0];
        QTest::newRow("print drops at 1280")
            << P{.dropAt = 1200} << print + QStringLiteral("(1280.0, 720.0)") << sizes[1];
        QTest::newRow("print drops at 1320")
            << P{.dropAt = 1300} << print + QStringLiteral("(1320.0, 800.0)") << sizes[2];
        // Both rows fail with the same message: a named frame does not count as the remove button.
        QTest::newRow("no remove button") << P{.remove = Remove::Missing} << missing << sizes[0];
        QTest::newRow("name on a non-button") << P{.remove = Remove::NameOnNonButton} << missing << sizes[0];
        QTest::newRow("remove narrower than its title")
            << P{.removeRect = {20, 400, -1, 38}} << clipped + first << sizes[0];
        // A height of 29 clips the button; the default 38 passes.
        QTest::newRow("remove too low") << P{.removeRect = {20, 400, 0, 29}} << clipped + first << sizes[0];
        // y 570 plus a height of 38 reaches below the content at the 600-high size.
        QTest::newRow("remove below the content")
            << P{.removeRect = {20, 570, 0, 38}} << clipped + first << sizes[0];
    }
    void testsEachSize() {
        QFETCH(Placement, placement);
        QFETCH(QString, error);
        QFETCH(QSize, stoppedAt);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("layout.json"));
        auto work = placedWork(placement);

        QCOMPARE(auditError(*work, file), error);
        // The window keeps the size at which the audit stopped, or the last size on a pass.
        QCOMPARE(frameSize(work->window), stoppedAt);
        // The passing status and the report appear only on a pass.
        QCOMPARE(work->work.status() == passed, error.isEmpty());
        QCOMPARE(QFile::exists(file), error.isEmpty());
    }

    void reportMeasuresEachSize() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("layout.json"));
        auto work = placedWork({});
        audit(*work, file);

        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const QJsonArray report = QJsonDocument::fromJson(bytes).array();
        // The report must be exactly the indented form `QJsonDocument` writes, so it reads back to
        // the same bytes.
        QCOMPARE(QJsonDocument(report).toJson(QJsonDocument::Indented), bytes);
        QCOMPARE(report.size(), sizes.size());
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            const QJsonObject entry = report.at(i).toObject();
            // width, height, printVisible, printX, printY, inspectorContentHeight and
            // inspectorViewportHeight.
            QCOMPARE(entry.size(), 7);
            QCOMPARE(reportedSize(entry), sizes.at(i));
            QCOMPARE(entry[QLatin1String("printVisible")], QJsonValue(true));
            QCOMPARE(entry[QLatin1String("printX")].toDouble(), 900.0);
            QCOMPARE(entry[QLatin1String("inspectorContentHeight")].toDouble(), 900.0);
            QCOMPARE(entry[QLatin1String("inspectorViewportHeight")].toDouble(), 300.0);
        }
        // The window keeps the last size; printY counts up from the content's bottom edge.
        const QWidget* content = work->window.centralWidget();
        const QRect print = work->printAction->geometry();
        // Measured at the last size, so it is checked against the final geometry.
        QCOMPARE(report.last()[QLatin1String("printY")].toDouble(),
                 double(content->height() - print.y() - print.height()));
    }

    void smallScreenRecordsTheFittedSizes() {
        const QList<QScreen*> screens = QGuiApplication::screens();
        // The test setup has exactly two screens; the second is the small one.
        QCOMPARE(screens.size(), 2);
        QScreen* small = screens.at(1);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("layout.json"));
        auto work = placedWork({}, small);
        audit(*work, file);

        const QJsonArray report = readReport(file);
        QCOMPARE(report.size(), 3);
        // The small screen is 1240 × 700; the window stays 8 inside each of its edges.
        QCOMPARE(reportedSize(report.at(0)), QSize(1100, 600));
        // The last two sizes are both fitted to 1240 − 16 by 700 − 16; the first already fits and
        // stays as asked.
        QCOMPARE(reportedSize(report.at(1)), QSize(1224, 684));
        QCOMPARE(reportedSize(report.at(2)), QSize(1224, 684));
        QVERIFY(small->availableGeometry().contains(work->window.frameGeometry()));
    }

    void unwritableReportFails() {
        QTemporaryDir dir;
        auto work = placedWork({});
        const QString before = work->work.status();
        // A missing parent folder makes the report write fail; the status then stays as it was.
        QVERIFY(!auditError(*work, dir.filePath(QStringLiteral("missing/layout.json"))).isEmpty());
        QCOMPARE(work->work.status(), before);
    }

    void documentWindowPasses() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("layout.json"));
        WorkWindow work;
        work.window->show();
        // The real window has exactly one button with the name the audit looks for.
        QCOMPARE(work.window->findChildren<QAbstractButton*>(QStringLiteral("library-remove")).size(), 1);

        QCOMPARE(auditError(*work.window, file), QString());
        QCOMPARE(work.controls().status->text(), passed);
        QCOMPARE(frameSize(*work.window), sizes.last());
        const QJsonArray report = readReport(file);
        QCOMPARE(report.size(), sizes.size());
        // A window whose content needs more room than a tested size keeps the larger frame.
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            const QSize reported = reportedSize(report.at(i));
            QVERIFY(reported.width() >= sizes.at(i).width() && reported.height() >= sizes.at(i).height());
            QVERIFY(report.at(i)[QLatin1String("inspectorViewportHeight")].toDouble() > 0);
        }
    }

    void commandLineWritesTheReport() {
#ifndef LAYVO_PROGRAM
        QSKIP("the application is not part of this build");
#else
        QTemporaryDir home;
        const QString file = home.filePath(QStringLiteral("layout.json"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELLUMO_TEST_STORAGE"), home.filePath(QStringLiteral("support")));
        // A temporary home and no XDG variables keep the program's settings and data inside
        // `home`.
        environment.insert(QStringLiteral("HOME"), home.path());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.remove(QString::fromLatin1(name));
        // No session bus: the run must not reach an instance that is already running.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        QProcess layvo;
        layvo.setProcessEnvironment(environment);
        layvo.start(QStringLiteral(LAYVO_PROGRAM), {QStringLiteral("--layout-check"), file});
        QVERIFY(layvo.waitForStarted());

        // The application stays open after the check; the report is what it leaves behind.
        QVERIFY(QTest::qWaitFor([&file] { return readReport(file).size() == 3; }, 20000));
        for (const QJsonValue entry : readReport(file))
            QCOMPARE(entry[QLatin1String("printVisible")], QJsonValue(true));
        // The program keeps running after the check, so it must be killed.
        layvo.kill();
        layvo.waitForFinished();
#endif
    }
};

QTEST_MAIN(LayoutAuditTest)
#include "tst_layoutaudit.moc"
