// The file panels as the clerk meets them: the real program on a virtual X server, the panels
// answered with keys typed by xdotool.
#include "inotifywatches.h"
#include "killfixture.h"
#include "testsupport.h"
#include "xwindows.h"

#include "store/manifest.h"
#include "store/projectstore.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <memory>

namespace {

constexpr int waitMs = 20000;

// The program's windows on the screen, one id each.
QStringList shownWindows(const QProcess& program) {
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(program.processId())})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void keys(const QStringList& names) {
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + names);
}

// xdotool types a letter the keyboard map lacks by remapping a key for it, which a busy program
// may read after the map changed back: what is typed here is plain ASCII.
void type(const QString& text) {
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

// An empty project bundle whose work is called `title`.
void makeBundle(const QString& folder, const QString& title) {
    ProjectManifest manifest;
    manifest.title = title;
    ProjectStore::save(manifest, {}, folder + QLatin1Char('/') + title + QStringLiteral(".vellumo"));
}

} // namespace

class PanelScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<HermeticStorage> storage;
    std::unique_ptr<QTemporaryDir> files; // the clerk's folders, the settings, where the program starts
    std::unique_ptr<QProcess> program;
    QString window; // the first work's window

    QString folder(const QString& name) const {
        const QString path = files->filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // The program in Turkish with settings of its own, started in a folder of its own.
    bool start() {
        program = startLayvo(QStringLiteral(LAYVO_BINARY), storage->path(), QStringLiteral("xcb"), {},
                             [this](QProcess& process) {
                                 QProcessEnvironment environment = process.processEnvironment();
                                 environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                                                    folder(QStringLiteral("ayarlar")));
                                 process.setProcessEnvironment(environment);
                                 process.setWorkingDirectory(folder(QStringLiteral("baslangic")));
                             });
        window = focusWindow(QStringLiteral("^Adsız çalışma 1 · "), waitMs);
        return !window.isEmpty();
    }

    // Waits for the panel of that title to have the keyboard.
    bool panelShown(const QString& title) {
        return !focusWindow(QLatin1Char('^') + title + QLatin1Char('$'), waitMs).isEmpty();
    }

    bool panelGone(const QString& title) {
        return QTest::qWaitFor(
            [&] { return visibleWindows(QLatin1Char('^') + title + QLatin1Char('$')).isEmpty(); }, waitMs);
    }

    // "Dosyadan aç…" from the menu bar.
    void openFromFileMenu() {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        keys({QStringLiteral("alt+d"), QStringLiteral("Down"), QStringLiteral("Down"),
              QStringLiteral("Return")});
    }

private slots:
    void initTestCase() { SKIP_WITHOUT_SCREEN(); }
    void init() {
        storage = std::make_unique<HermeticStorage>();
        files = std::make_unique<QTemporaryDir>();
    }
    void cleanup() {
        if (program && program->state() != QProcess::NotRunning)
            killNow(*program);
        program.reset();
        files.reset();
        storage.reset();
    }

    // A photo chosen by typing its name and Return, while the name field lists its completions:
    // the panel leaves nothing over the window, the clerk's first click on the work acts, and the
    // hidden panel does not watch the folder.
    void typedChoiceLeavesNothingOnTheScreen() {
        const QString photos = folder(QStringLiteral("Fotograflar"));
        QImage image(120, 80, QImage::Format_RGB32);
        for (int i = 0; i < 30; ++i) {
            image.fill(QColor::fromHsv(i * 12, 200, 200));
            QVERIFY(
                image.save(photos + QStringLiteral("/foto%1.png").arg(i, 2, 10, QLatin1Char('0')), "PNG"));
        }
        QVERIFY2(start(), "no work window");
        keys({QStringLiteral("ctrl+shift+o")});
        QVERIFY2(panelShown(QStringLiteral("Yeni iş için fotoğraf seç")), "no photo panel");
        type(photos + QLatin1Char('/'));
        keys({QStringLiteral("Return")});
        type(QStringLiteral("foto03.png"));
        QVERIFY2(QTest::qWaitFor([&] { return shownWindows(*program).size() == 3; }, waitMs),
                 "no completions were listed");
        keys({QStringLiteral("Return")});
        QVERIFY(panelGone(QStringLiteral("Yeni iş için fotoğraf seç")));
        QVERIFY2(QTest::qWaitFor([&] { return !visibleWindows(QStringLiteral(R"(\*$)")).isEmpty(); }, waitMs),
                 "the photo did not come in");
        QTest::qWait(300);
        const QStringList left = shownWindows(*program);

        // A right-click on the page opens the photo's menu.
        pointAtMiddle(window);
        xdotool({QStringLiteral("click"), QStringLiteral("3")});
        const bool menu = QTest::qWaitFor(
            [&] {
                const QStringList shown = shownWindows(*program);
                return shown.size() == 2 && shown.contains(window);
            },
            3000);
        keys({QStringLiteral("Escape")});
        QVERIFY2(left == QStringList{window}, qPrintable(QStringLiteral("%1 windows left").arg(left.size())));
        QVERIFY2(menu, "the first click after the choice did not act");
        QVERIFY2(!watchesForChanges(program->processId(), photos),
                 "the hidden panel watches the photos' folder");
    }

    // A project panel takes a typed path: the save panel saves where a full path says, the next
    // project panel opens there, and a folder typed into the open panel is opened. No hidden
    // panel watches a folder it showed.
    void projectPanelsFollowTypedPaths() {
        const QString saved = folder(QStringLiteral("Kayitlar"));
        const QString other = folder(QStringLiteral("Baska"));
        makeBundle(saved, QStringLiteral("Yanindaki"));
        makeBundle(other, QStringLiteral("Digeri"));
        QVERIFY2(start(), "no work window");

        keys({QStringLiteral("ctrl+shift+s")});
        QVERIFY2(panelShown(QStringLiteral("Çalışmayı dosyaya kaydet")), "no save panel");
        keys({QStringLiteral("ctrl+a")});
        type(saved + QStringLiteral("/Siparis.vellumo"));
        keys({QStringLiteral("Return")});
        QVERIFY(panelGone(QStringLiteral("Çalışmayı dosyaya kaydet")));
        QVERIFY2(
            QTest::qWaitFor([&] { return !visibleWindows(QStringLiteral("^Siparis · ")).isEmpty(); }, waitMs),
            "the work was not saved");
        QVERIFY(QFile::exists(saved + QStringLiteral("/Siparis.vellumo/project.json")));

        // The open panel opens where the work went: the bundle beside it is there by its name.
        openFromFileMenu();
        QVERIFY2(panelShown(QStringLiteral("Vellumo projesini aç")), "no open panel");
        type(QStringLiteral("Yanindaki.vellumo"));
        keys({QStringLiteral("Return")});
        QVERIFY2(!focusWindow(QStringLiteral("^Yanindaki · "), 5000).isEmpty(),
                 "the open panel did not open where the work was saved");

        // A folder typed and Return: the panel shows it, so a bundle there is there by its name.
        openFromFileMenu();
        QVERIFY2(panelShown(QStringLiteral("Vellumo projesini aç")), "no open panel");
        type(other);
        keys({QStringLiteral("Return")});
        QTest::qWait(300);
        type(QStringLiteral("Digeri.vellumo"));
        keys({QStringLiteral("Return")});
        QVERIFY2(!focusWindow(QStringLiteral("^Digeri · "), 5000).isEmpty(),
                 "the typed folder was not opened");
        for (const QString& shown : {saved, other, files->filePath(QStringLiteral("baslangic"))})
            QVERIFY2(!watchesForChanges(program->processId(), shown), qPrintable(shown));
    }
};

QTEST_MAIN(PanelScreenTest)
#include "panelscreen.moc"
