/*
 * Exercises importing a print job file: a JSON job dropped into the support folder's Jobs inbox is
 * read into a work, and each photo is downloaded through a local test proxy. Each test builds a
 * job with jobOf and original, writes it with dropJob, runs readJob through take, and then checks
 * the work's photos, page settings, undo stack, status line and the alerts the fixture recorded.
 * The proxy's routes decide what each address answers. BrowserStandIn catches every address the
 * program opens in a browser. initTestCase installs the proxy, the download timing and the URL
 * handlers once, and cleanupTestCase undoes them in the opposite order.
 */
#include "importfixture.h"
#include "testproxy.h"

#include "core/imagereading.h"
#include "core/printjob.h"
#include "core/supportfolder.h"
#include "import/originaldownload.h"

#include <QDesktopServices>
#include <QDir>
#include <QUndoStack>
#include <sys/stat.h>

namespace {

// Expected when the job would take the work past 100 photos, as in the "10-onto-95" row, where 95
// + 10 = 105.
const QString tooMany = QStringLiteral("Bir çalışmada en fazla 100 fotoğraf olabilir.");
// The one message for a job file refused before its photos are looked at: outside the inbox, a
// name that is not an identifier, over the size cap, or not a regular file.
const QString invalidFile = QStringLiteral("Geçersiz aktarım dosyası.");
// Expected text when the source answers 403; the closing alert reuses it after the failure's
// position, as in "3. görsel: " followed by this text.
const QString forbidden =
    QStringLiteral("Kaynak site indirme isteğini reddetti (403). Fotoğrafı kaynak sitede "
                   "açabiliyorsanız kaydedip Fotoğraf ekle ile içe aktarın veya başka bir "
                   "kaynak seçin.");

// The address is on the host the proxy was prepared for, so a route keyed
// "photos.example.com/<path>" answers it; the preview is the fallback address the import may offer
// when the original fails.
PhotoRequest original(const QString& path, const QString& title,
                      std::optional<QString> preview = std::nullopt) {
    return {QStringLiteral("https://photos.example.com/") + path, title, QStringLiteral("original"),
            std::move(preview)};
}

// Defaults to A5 at two per page, which the new-work test expects the work to take over from the
// job.
PrintJob jobOf(QList<PhotoRequest> photos, const QString& paper = QStringLiteral("A5"), qint64 count = 2) {
    return {1, paper, count, std::move(photos)};
}

// Writes a job file into "Jobs" (or `folder`) under a new identifier name.
QString dropJob(const QByteArray& bytes, QString folder = {}, QString name = {}) {
    // The default is the Jobs inbox under the support folder; the "outside-jobs" row writes
    // elsewhere and shows readJob refuses such a file.
    if (folder.isEmpty())
        folder = supportFolder() + QStringLiteral("/Jobs");
    if (name.isEmpty())
        name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
    // mkpath creates the inbox if no earlier test made it, so the write below has a folder to land
    // in.
    QDir().mkpath(folder);
    QFile file(folder + u'/' + name);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    // The full path is what readJob takes, and tests later check whether it still exists.
    return file.fileName();
}

// A 200 reply with a PNG of the given size, so each photo can be told apart by its dimensions.
ProxyReply imageReply(const QSize& size) {
    return {200, {{"Content-Type", "image/png"}}, imageBytes(size, Qt::darkGreen)};
}

} // namespace

// Receives the addresses the program hands to the default browser.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    // Every address handed to the browser, in order; the failure test reads index 0 for the search
    // and index 1 for the address opened from the closing alert.
    QList<QUrl> opened;
public slots:
    // Must stay a slot named "open", the name passed to QDesktopServices::setUrlHandler.
    void open(const QUrl& url) { opened.append(url); }
};

class JobImportTest : public QObject {
    Q_OBJECT
    TestProxy proxy;
    // Registered as the http and https handler, so QDesktopServices::openUrl lands here and no
    // real browser starts.
    BrowserStandIn browser;
    // Recreated in init and destroyed in cleanup, so each test starts with a fresh workspace and
    // empty message records.
    std::unique_ptr<ImportFixture> fixture;
    // The timing in force before initTestCase, put back in cleanupTestCase so the shortened values
    // do not outlive this run.
    OriginalDownload::Timing previousTiming;

    // Runs readJob on `work` and returns the completion's answers.
    QList<bool> take(Work* work, const QString& file, bool append) {
        // Gets one entry per completion call: a refusal or a finished job gives one, and a work
        // closed mid-job gives none.
        QList<bool> answers;
        importsOf(work).readJob(file, append, [&answers](bool value) { answers.append(value); });
        // A refusal answers synchronously and never sets busy, so the wait is skipped; otherwise
        // it polls for up to 30 s, and a timeout shows up in the caller's comparisons.
        if (work->busy)
            (void)QTest::qWaitFor([&] { return !work->busy; }, 30000);
        return answers;
    }

private slots:
    void initTestCase() {
        // Image reading is set up once for the whole run, before any photo is decoded.
        prepareImageReading();
        // The proxy must accept both hosts the jobs use: the photo host and the host that serves
        // the page.png thumbnail.
        QVERIFY(proxy.prepare(
            {QStringLiteral("photos.example.com"), QStringLiteral("encrypted-tbn0.gstatic.com")}));
        // Once installed, the program's requests go through the proxy: routes choose the replies
        // and requests records each one.
        proxy.install();
        // Shortens the download timing; the callback scales seconds by ten, so 2.5 gives 25.
        previousTiming =
            OriginalDownload::setTiming({3000, 30000, [](double seconds) { return int(seconds * 10); }});
        // Qt now calls browser.open with the QUrl for every http or https address the program
        // opens.
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");
    }
    void cleanupTestCase() {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        OriginalDownload::setTiming(previousTiming);
        TestProxy::uninstall();
    }
    void init() {
        fixture = std::make_unique<ImportFixture>();
        // The proxy lives as long as the test object, so routes and recorded requests from the
        // previous test are dropped here.
        proxy.requests.clear();
        proxy.routes.clear();
        browser.opened.clear();
    }
    void cleanup() { fixture.reset(); }

    void refusals_data() {
        QTest::addColumn<QString>("where"); // "jobs", "elsewhere", "badname" or "pipe"
        QTest::addColumn<QByteArray>("bytes");
        // Photos already in the work before the job, 95 in the last row.
        QTest::addColumn<int>("present");
        QTest::addColumn<QString>("message");
        const QByteArray two = jobOf({original(QStringLiteral("a.png"), QStringLiteral("a")),
                                      original(QStringLiteral("b.png"), QStringLiteral("b"))})
                                   .toJson();
        // 101 copies of one request, one more than 100.
        QList<PhotoRequest> many;
        for (int i = 0; i < 101; ++i)
            many.append(original(QStringLiteral("m.png"), QStringLiteral("m")));
        // The first ten, which fit on their own but not on top of 95.
        QList<PhotoRequest> ten = many.mid(0, 10);
        QTest::newRow("outside-jobs") << "elsewhere" << two << 0 << invalidFile;
        QTest::newRow("not-a-uuid-name") << "badname" << two << 0 << invalidFile;
        // 8'388'609 is 8 × 1024 × 1024 + 1 bytes, one byte past the cap, so the file is refused
        // without being parsed.
        QTest::newRow("over-8-mb") << "jobs" << QByteArray(8'388'609, ' ') << 0 << invalidFile;
        QTest::newRow("pipe") << "pipe" << two << 0 << invalidFile;
        // An empty list and a list of 101 both get the address message rather than the limit
        // message.
        QTest::newRow("no-photos") << "jobs" << jobOf({}).toJson() << 0
                                   << QStringLiteral("Asıl görsel veya önizleme adresi geçersiz.");
        QTest::newRow("101-photos") << "jobs" << jobOf(many).toJson() << 0
                                    << QStringLiteral("Asıl görsel veya önizleme adresi geçersiz.");
        QTest::newRow("10-onto-95") << "jobs" << jobOf(ten).toJson() << 95 << tooMany;
    }
    void refusals() {
        QFETCH(QString, where);
        QFETCH(QByteArray, bytes);
        QFETCH(int, present);
        QFETCH(QString, message);
        Work* work = fixture->workspace->newDocument();
        // Filler 10 × 10 photos with no file bring the work to the wanted count cheaply.
        for (int i = 0; i < present; ++i) {
            Photo photo;
            photo.width = photo.height = 10;
            work->photos.append(photo);
        }
        // "elsewhere" writes into the fixture's own folder, "badname" writes into the inbox as
        // job.json, and every other row gets an identifier name in the inbox.
        const QString file =
            where == QLatin1String("elsewhere")
                ? dropJob(bytes, fixture->files.path())
                : dropJob(bytes, {},
                          where == QLatin1String("badname") ? QStringLiteral("job.json") : QString());
        if (where == QLatin1String("pipe")) { // a writer-less pipe would block a plain read forever
            // The written file is swapped for a FIFO at the same path, so the name and folder pass
            // and only the file type can cause the refusal.
            QVERIFY(QFile::remove(file));
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        }
        // Each refusal answers false exactly once, shows one message, leaves the file where it
        // was, adds no photos and no undo step, and leaves the work idle.
        QCOMPARE(take(work, file, true), QList<bool>{false});
        QCOMPARE(fixture->shownMessages(), QStringList{message});
        QVERIFY(QFile::exists(file));
        QVERIFY(!work->busy);
        QCOMPARE(work->photos.size(), present);
        QCOMPARE(work->undoStack()->count(), 0);
    }

    void aNewWorkTakesTheJobsPageAndUndoesInOneStep() {
        Work* work = fixture->workspace->newDocument();
        const PageSettings before = work->currentSettings();
        // Route keys are host plus path without the scheme; the two sizes differ so any mixing up
        // of the photos would show.
        proxy.routes[QStringLiteral("photos.example.com/a.png")] = {imageReply({30, 20})};
        proxy.routes[QStringLiteral("photos.example.com/b.png")] = {imageReply({20, 30})};
        const QString file = dropJob(jobOf({original(QStringLiteral("a.png"), QStringLiteral("Deniz")),
                                            original(QStringLiteral("b.png"), QStringLiteral("Dağ"))})
                                         .toJson());
        // Passing false for append makes a new work take the job's page settings.
        QCOMPARE(take(work, file, false), QList<bool>{true});
        // A job that completes is removed from the inbox so it is not read again.
        QVERIFY(!QFile::exists(file));
        QCOMPARE(titlesOf(*work), (QStringList{QStringLiteral("Deniz"), QStringLiteral("Dağ")}));
        const PageSettings settings = work->currentSettings();
        QCOMPARE(settings.paper, QStringLiteral("A5"));
        QCOMPARE(settings.count, 2);
        // After the job the layout is automatic and the sizes unequal, while paper and count come
        // from the job.
        QCOMPARE(settings.automaticLayout, std::optional<bool>(true));
        QCOMPARE(settings.equalSize, std::optional<bool>(false));
        QVERIFY(!work->photos[0].frame);
        QCOMPARE(work->status(), QStringLiteral("2 kaynak fotoğraf hazır. Yerleşimi kontrol edip yazdırın."));
        QVERIFY(fixture->alerts.isEmpty());
        // The whole job is a single undo step, so one undo removes both photos and also restores
        // the page settings the work had before.
        QCOMPARE(work->undoStack()->count(), 1);
        QCOMPARE(work->undoStack()->undoText(), QStringLiteral("Fotoğraf ekleme"));
        work->undoEdit();
        QVERIFY(work->photos.isEmpty());
        QCOMPARE(work->currentSettings(), before);
    }

    void appendingKeepsTheWorksPageAndFrames() {
        Work* work = fixture->workspace->newDocument();
        // A framed photo with automatic layout off is the state an appended job must leave alone.
        Photo framed = Photo::read(fixture->write(QStringLiteral("f.png"), imageBytes({8, 8}, Qt::red)),
                                   QStringLiteral("f"));
        framed.frame = QRectF(10, 10, 50, 50);
        work->photos.append(framed);
        work->automaticLayout = false;
        work->refresh();
        const PageSettings before = work->currentSettings();
        proxy.routes[QStringLiteral("photos.example.com/a.png")] = {imageReply({30, 20})};
        // With append true the work keeps its own page, so jobOf's A5 and two per page must not be
        // applied.
        QCOMPARE(take(work, dropJob(jobOf({original(QStringLiteral("a.png"), QStringLiteral("a"))}).toJson()),
                      true),
                 QList<bool>{true});
        QCOMPARE(work->photos.size(), 2);
        QCOMPARE(work->currentSettings(), before);
        QCOMPARE(work->photos[0].frame, std::optional<QRectF>(QRectF(10, 10, 50, 50)));
    }

    void failedOriginalsAreOfferedFromTheirPreviewsOrSkipped() {
        Work* work = fixture->workspace->newDocument();
        proxy.routes[QStringLiteral("photos.example.com/ok.png")] = {imageReply({30, 20})};
        // Three ways for an original to fail: a 403, an HTML page in place of a picture, and a PNG
        // content type over bytes that do not decode.
        proxy.routes[QStringLiteral("photos.example.com/closed.png")] = {{403, {}, "no"}};
        proxy.routes[QStringLiteral("photos.example.com/page.png")] = {
            {200, {{"Content-Type", "text/html"}}, "<p>"}};
        proxy.routes[QStringLiteral("photos.example.com/notimage.png")] = {
            {200, {{"Content-Type", "image/png"}}, "garbage"}};
        // Answers the page.png request's thumbnail with a 16 × 12 image, giving that failure a
        // picture to offer.
        proxy.routes[QStringLiteral("encrypted-tbn0.gstatic.com/images?q=tbn:x")] = {imageReply({16, 12})};
        // An inline data URL preview, 24 × 18, which needs no download.
        const QString inline_ = QStringLiteral("data:image/png;base64,") +
                                QString::fromLatin1(imageBytes({24, 18}, Qt::blue).toBase64());
        const QString thumbnail = QStringLiteral("https://encrypted-tbn0.gstatic.com/images?q=tbn:x");
        // No address at all, with the inline image as its only source.
        PhotoRequest unresolved{QString(), QStringLiteral("Köprü"), QStringLiteral("unresolved"), inline_};
        QList<QStringList> buttons;
        QStringList informative;
        QList<QSize> pictures;
        QList<bool> returnChoosesFirst;
        // Use the inline preview, search once for another source, skip the rest, then open the
        // first failure in the browser from the closing alert.
        const QList<int> replies{0, 0, 2, 1, 1};
        // Records each alert's buttons, text, picture size and Return flag, and answers from
        // replies by position, -1 past the end. Five alerts consume 0, 0, 2, 1, 1 for Köprü,
        // Kapalı, Sayfa, Bozuk and the closing alert.
        fixture->answer = [&](const dialogs::Alert& alert) {
            buttons.append(alert.buttons);
            informative.append(alert.informativeText);
            pictures.append(alert.picture.size());
            returnChoosesFirst.append(alert.returnChoosesFirst);
            return replies.value(buttons.size() - 1, -1);
        };
        // Positions 1 to 5 in this order, so the failures are 3, 4 and 5 and the closing alert
        // speaks of "3.".
        const QString file =
            dropJob(jobOf({original(QStringLiteral("ok.png"), QStringLiteral("Bir")), unresolved,
                           original(QStringLiteral("closed.png"), QStringLiteral("Kapalı")),
                           original(QStringLiteral("page.png"), QStringLiteral("Sayfa"), thumbnail),
                           original(QStringLiteral("notimage.png"), QStringLiteral("Bozuk"))})
                        .toJson());
        QCOMPARE(take(work, file, false), QList<bool>{true});

        // Only ok.png and the inline preview were added; the preview's title gets the " ·
        // önizleme" suffix.
        QCOMPARE(titlesOf(*work), (QStringList{QStringLiteral("Bir"), QStringLiteral("Köprü · önizleme")}));
        QCOMPARE(buttons.size(), 5); // four dialogs and the closing alert
        // Questions do not let Return pick their first button; the closing alert does.
        QCOMPARE(returnChoosesFirst, (QList<bool>{false, false, false, false, true}));
        QCOMPARE(buttons[0],
                 (QStringList{QStringLiteral("Eldeki görseli kullan"), QStringLiteral("Başka kaynak ara"),
                              QStringLiteral("Bu görseli atla")}));
        // The question gives the inline copy's size, 24 × 18, the same as the picture shown with
        // it.
        QCOMPARE(informative[0],
                 QStringLiteral("Asıl görsel adresi bulunamadı.\n\nEldeki kopya 24 × 18 piksel. "
                                "Baskıda daha az ayrıntı görünebilir."));
        QCOMPARE(pictures[0], QSize(24, 18));
        // The 403 request has no preview, so it gets no button for using a held image: two buttons
        // instead of three.
        QCOMPARE(buttons[1],
                 (QStringList{QStringLiteral("Başka kaynak ara"), QStringLiteral("Bu görseli atla")}));
        QCOMPARE(informative[1], forbidden);
        QCOMPARE(buttons[2].size(), 3); // the thumbnail arrived
        QVERIFY(
            informative[2].startsWith(QStringLiteral("Kaynak site fotoğraf dosyası yerine bir web sayfası")));
        QVERIFY(informative[3].startsWith(QStringLiteral("Alınan dosya okunabilir bir görsel değil.")));
        // Search once for another source: the search engine with the request's title.
        QCOMPARE(browser.opened.value(0).path(), QStringLiteral("/search"));
        // The search query is the request's title plus udm=2, compared fully decoded so the
        // Turkish letters match as written.
        QCOMPARE(browser.opened.value(0).query(QUrl::FullyDecoded), QStringLiteral("q=Kapalı&udm=2"));

        // Two added (ok.png and the preview) and three failed (Kapalı, Sayfa and Bozuk), even
        // though a search was opened for Kapalı.
        QCOMPARE(fixture->alerts.last().message, QStringLiteral("2 görsel eklendi, 3 görsel alınamadı."));
        // The second button names the first failure by its position in the job.
        QCOMPARE(buttons[4],
                 (QStringList{QStringLiteral("Tamam"), QStringLiteral("3. görseli tarayıcıda aç")}));
        // The first paragraph is the first failure: its position followed by the 403 text.
        QCOMPARE(fixture->alerts.last().informativeText.split(QStringLiteral("\n\n")).first(),
                 QStringLiteral("3. görsel: ") + forbidden);
        // The closing reply of 1 opened the failed original's own address.
        QCOMPARE(browser.opened.value(1), QUrl(QStringLiteral("https://photos.example.com/closed.png")));
        QCOMPARE(work->status(),
                 QStringLiteral("2 kaynak fotoğraf hazır. 3 görsel alınamadı; hata listesini kontrol edin."));
        // Only the two photos' files remain: unused previews and unreadable downloads are gone.
        QCOMPARE(QDir(work->temporary()).entryList(QDir::Files).size(), 2);
    }

    void aJobWhoseEveryPhotoFailsLeavesTheWorkAsItWas() {
        Work* work = fixture->workspace->newDocument();
        const PageSettings before = work->currentSettings();
        // Picks the last button of each download-failed question and the first button of any other
        // alert, the closing one included.
        fixture->answer = [](const dialogs::Alert& alert) {
            return alert.message == QStringLiteral("Asıl fotoğraf alınamadı") ? int(alert.buttons.size()) - 1
                                                                              : 0;
        };
        QList<PhotoRequest> requests;
        // Seven distinct addresses that have no route.
        for (int i = 0; i < 7; ++i)
            requests.append(original(QStringLiteral("gone%1.png").arg(i), QStringLiteral("g")));
        QCOMPARE(take(work, dropJob(jobOf(requests).toJson()), false), QList<bool>{true});
        QVERIFY(work->photos.isEmpty());
        QCOMPARE(work->currentSettings(), before);
        QCOMPARE(work->undoStack()->count(), 0);
        QCOMPARE(work->status(),
                 QStringLiteral("0 kaynak fotoğraf hazır. 7 görsel alınamadı; hata listesini kontrol edin."));
        QCOMPARE(fixture->alerts.last().message, QStringLiteral("0 görsel eklendi, 7 görsel alınamadı."));
        // The closing alert's text has six blank-line-separated paragraphs for the seven failures.
        QCOMPARE(fixture->alerts.last().informativeText.split(QStringLiteral("\n\n")).size(), 6);
    }

    void aClosingWindowStopsTheDownloadChain() {
        Work* work = fixture->workspace->newDocument();
        // A route for slow.png whose reply has both trailing flags set; the test relies on it to
        // keep the download open until the window closes.
        proxy.routes[QStringLiteral("photos.example.com/slow.png")] = {ProxyReply{200, {}, {}, true, true}};
        QList<bool> answers;
        importsOf(work).readJob(
            dropJob(jobOf({original(QStringLiteral("slow.png"), QStringLiteral("s"))}).toJson()), false,
            [&answers](bool value) { answers.append(value); });
        // Waits until the download has reached the proxy, so the close comes mid-chain.
        QTRY_COMPARE(proxy.requests.size(), 1);
        // QPointer turns null once the Work is deleted, the sign that the close really finished.
        const QPointer<Work> guard(work);
        // A busy work refuses an ordinary close; quitting closes it all the same.
        WorkFiles::of(*work)->setCloseApproved(true);
        fixture->windowOf(work).close();
        QTRY_VERIFY(!guard);
        // A 600 ms grace period, so a late completion or alert would still be recorded before the
        // checks.
        QTest::qWait(600);
        // Closing the window calls no completion at all, unlike stopJob in the next test, which
        // answers false.
        QVERIFY(answers.isEmpty());
        QVERIFY(fixture->alerts.isEmpty());
    }

    // A job stopped halfway (a quit that nobody watches), while its second photo downloads or
    // while the question for it is open: the work is back as it was before the job, with no step
    // to undo, and the job file is back in the inbox under its name, whole, for the next start.
    void aStoppedJobGoesBackWhole_data() {
        QTest::addColumn<bool>("asking");
        QTest::newRow("downloading") << false;
        QTest::newRow("question open") << true;
    }
    void aStoppedJobGoesBackWhole() {
        QFETCH(bool, asking);
        Work* work = fixture->workspace->newDocument();
        const PageSettings before = work->currentSettings();
        proxy.routes[QStringLiteral("photos.example.com/a.png")] = {imageReply({30, 20})};
        // When asking is true, b.png answers 403 so a question opens; otherwise the open-ended
        // reply keeps b.png downloading.
        proxy.routes[QStringLiteral("photos.example.com/b.png")] = {
            asking ? ProxyReply{403, {}, "no"} : ProxyReply{200, {}, {}, true, true}};
        const QByteArray bytes = jobOf({original(QStringLiteral("a.png"), QStringLiteral("a")),
                                        original(QStringLiteral("b.png"), QStringLiteral("b"))})
                                     .toJson();
        const QString file = dropJob(bytes);
        // Called only when a question opens, which happens only in the asking row.
        fixture->answer = [&](const dialogs::Alert& alert) {
            // The quit comes while the question is on the screen, which it then closes as Escape.
            importsOf(work).stopJob();
            return dialogs::escapeChoice(alert);
        };
        QList<bool> answers;
        importsOf(work).readJob(file, false, [&answers](bool value) { answers.append(value); });
        // Without a question, it waits for the second request, when a.png is already in the work,
        // and stops there.
        if (!asking) {
            QTRY_COMPARE(proxy.requests.size(), 2);
            QCOMPARE(work->photos.size(), 1);
            importsOf(work).stopJob();
        }
        QTRY_VERIFY(!work->busy);
        QTest::qWait(300); // nothing of the stopped job comes after
        // A stopped job answers false once, in both rows.
        QCOMPARE(answers, QList<bool>{false});
        // Only the question that was open is recorded; no closing summary follows a stop.
        QCOMPARE(fixture->alerts.size(), asking ? 1 : 0);
        // The photo added from a.png is taken out again, and the work is neither changed nor
        // dirty.
        QVERIFY(work->photos.isEmpty());
        QCOMPARE(work->currentSettings(), before);
        QCOMPARE(work->undoStack()->count(), 0);
        QVERIFY(!isDirty(*work));
        // The inbox holds just the job file, under its original name and with its original bytes.
        QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files),
                 QStringList{QFileInfo(file).fileName()});
        QCOMPARE(fileContents(file), bytes);
    }
};

// QTEST_MAIN builds the application and runs every private slot; the moc include is needed because
// the Q_OBJECT classes live in this .cpp.
QTEST_MAIN(JobImportTest)
#include "tst_jobimport.moc"
