/*
 * Tests how UpdatePayload decodes and encodes its JSON record, and how
 * UpdateOffers::handleUpdateIfNeeded decides whether an offer reaches the update window.
 * ShownOffers swaps the shared AutoUpdater's window and exitProcess for recorders, so each test
 * sees every prompt, the thread it ran on and how often the process would have exited. offer()
 * builds complete offers with a fixed address and digest, which tests then strip or repeat. The
 * tests cover which offers are complete enough to show, that an optional version is shown once per
 * UpdateOffers instance while a mandatory one shows every time and ends the process, and that a
 * call from a worker thread reaches the window on the main thread.
 */
#include "updater/autoupdater.h"
#include "updater/updateoffers.h"
#include "testsupport.h"

#include <QTest>
#include <QThread>

// Records what reaches the update window instead of showing it.
struct ShownOffers {
    QList<UpdatePrompt> shown;
    // Holds the QThread::currentThreadId of each prompt, in the same order as shown.
    QList<Qt::HANDLE> threads;
    // Counts exitProcess calls, one for each time the process would have ended.
    int exits = 0;
    ShownOffers() {
        AutoUpdater& updater = AutoUpdater::shared();
        updater.window = [this](const UpdatePrompt& prompt) {
            shown.append(prompt);
            threads.append(QThread::currentThreadId());
            return false;
        };
        updater.exitProcess = [this] { ++exits; };
    }
    ~ShownOffers() { AutoUpdater::shared().window = nullptr; }
    QStringList versions() const {
        QStringList list;
        for (const UpdatePrompt& prompt : shown)
            list.append(prompt.version);
        return list;
    }
};

// JSON written with single quotes, to keep the test's tables readable.
QByteArray json(const char* text) {
    // For example, json("{'a':1}") gives {"a":1}. Every single quote is replaced, so these texts
    // cannot contain an apostrophe.
    return QByteArray(text).replace('\'', '"');
}

UpdatePayload offer(const QString& version, bool mandatory = false) {
    // mandatory is set only as true; when it is not requested it is left absent rather than false.
    return UpdatePayload{true,
                         mandatory ? std::optional<bool>(true) : std::nullopt,
                         version,
                         std::nullopt,
                         QStringLiteral("https://127.0.0.1/u.zip"),
                         QStringLiteral("ab"),
                         std::nullopt};
}

// Registering the type lets a QTest data column hold an UpdatePayload.
Q_DECLARE_METATYPE(UpdatePayload)

class UpdateOffersTest : public QObject {
    Q_OBJECT

private slots:
    void decodesTheRecordStrictly_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error"); // empty: decodes
        QTest::newRow("minimal") << json("{'available':false}") << QString();
        QTest::newRow("nulls-and-extra-keys")
            << json("{'available':true,'mandatory':null,'version':null,'sha256':null,'x':[1]}") << QString();
        QTest::newRow("no-available") << json("{'version':'2.0'}") << QStringLiteral("available");
        QTest::newRow("available-as-text") << json("{'available':'true'}") << QStringLiteral("available");
        QTest::newRow("mandatory-as-number") << json("{'available':true,'mandatory':1}")
                                             << QStringLiteral("mandatory");
        QTest::newRow("version-as-number") << json("{'available':true,'version':2}")
                                           << QStringLiteral("version");
        QTest::newRow("not-an-object") << QByteArray("[]") << QStringLiteral("JSON");
    }
    void decodesTheRecordStrictly() {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        // Only whether an error was thrown is checked, not its text, so the error column's wording
        // never reaches a comparison.
        const QString thrown = errorOf([&] { UpdatePayload::fromJson(json); });
        if (error.isEmpty())
            QVERIFY2(thrown.isEmpty(), qPrintable(thrown));
        else
            QVERIFY2(!thrown.isEmpty(), "decoded");
    }

    void nullMandatoryIsAnOptionalOffer() {
        const UpdatePayload payload = UpdatePayload::fromJson(
            json("{'available':true,'mandatory':null,'version':'2.0','downloadUrl':'https://h/u.zip','sha256':'AB','releaseNotes':'Notlar'}"));
        // A null mandatory decodes as absent, not as false.
        QCOMPARE(payload.mandatory, std::nullopt);
        QCOMPARE(payload.sha256, QStringLiteral("AB"));
        QCOMPARE(payload.releaseNotes, QStringLiteral("Notlar"));
    }

    void writesOnlyPresentFieldsAndReadsThemBack() {
        UpdatePayload payload = offer(QStringLiteral("2.0"), true);
        payload.releaseNotes = QString(); // present though empty
        const QByteArray written = payload.toJson();
        // Absent optional fields are left out of the output rather than written as null.
        QVERIFY(!written.contains("minRequiredVersion"));
        QVERIFY(written.contains(json("'releaseNotes':''")));
        QCOMPARE(UpdatePayload::fromJson(written), payload);
        // A default payload writes only available:false.
        QCOMPARE(UpdatePayload{}.toJson(), json("{'available':false}"));
    }

    void incompleteOffersShowNothing_data() {
        QTest::addColumn<UpdatePayload>("payload");
        UpdatePayload unavailable = offer(QStringLiteral("2.0"));
        unavailable.available = false;
        UpdatePayload noVersion = offer(QStringLiteral("2.0"));
        noVersion.version.reset();
        UpdatePayload noAddress = offer(QStringLiteral("2.0"), true);
        noAddress.downloadUrl.reset();
        UpdatePayload noDigest = offer(QStringLiteral("2.0"), true);
        noDigest.sha256.reset();
        QTest::newRow("not-available") << unavailable;
        QTest::newRow("no-version") << noVersion;
        QTest::newRow("no-address") << noAddress;
        QTest::newRow("no-digest") << noDigest;
    }
    void incompleteOffersShowNothing() {
        QFETCH(UpdatePayload, payload);
        ShownOffers offers;
        UpdateOffers receiver;
        // The prompted version is preset to 1.0 and must be unchanged afterwards, so an incomplete
        // offer is not recorded as prompted.
        receiver.updatePromptedVersion = QStringLiteral("1.0");
        receiver.handleUpdateIfNeeded(payload);
        // No payload at all also shows nothing.
        receiver.handleUpdateIfNeeded(std::nullopt);
        QVERIFY(offers.shown.isEmpty());
        QCOMPARE(receiver.updatePromptedVersion, QStringLiteral("1.0"));
    }

    void emptyTextsPassAndNotesDefaultToEmpty() {
        ShownOffers offers;
        UpdateOffers receiver;
        // Empty version and address strings still count as present, so this offer is shown, with
        // mandatory given explicitly as false.
        receiver.handleUpdateIfNeeded(UpdatePayload{true, false, QString(), QStringLiteral("9"), QString(), QString(),
                                                    std::nullopt});
        QCOMPARE(offers.shown.size(), 1);
        QCOMPARE(offers.shown[0].version, QString());
        QVERIFY(offers.shown[0].notes.isEmpty());
        QVERIFY(!offers.shown[0].mandatory);
    }

    void optionalOfferIsShownOncePerVersionAndProcess() {
        ShownOffers offers;
        UpdateOffers receiver;
        const QString running = QStringLiteral("1.1.2"); // the running version is not compared
        // The input running, running, 2.0, 2.0, 2.1, 2.0 is shown as running, 2.0, 2.1, 2.0. Only
        // a repeat of the last prompted version is suppressed, so 2.0 shows again once 2.1 came
        // between.
        for (const QString& version : {running, running, QStringLiteral("2.0"), QStringLiteral("2.0"),
                                       QStringLiteral("2.1"), QStringLiteral("2.0")})
            receiver.handleUpdateIfNeeded(offer(version));
        QCOMPARE(offers.versions(), QStringList({running, QStringLiteral("2.0"), QStringLiteral("2.1"),
                                                 QStringLiteral("2.0")}));
        UpdateOffers restarted; // a new start remembers nothing
        restarted.handleUpdateIfNeeded(offer(QStringLiteral("2.0")));
        // The four earlier prompts plus the new instance's 2.0 make five.
        QCOMPARE(offers.shown.size(), 5);
        QCOMPARE(offers.exits, 0);
    }

    void mandatoryOfferIsShownEveryTimeAndEndsTheProcess() {
        ShownOffers offers;
        UpdateOffers receiver;
        receiver.handleUpdateIfNeeded(offer(QStringLiteral("2.0"), true));
        receiver.handleUpdateIfNeeded(offer(QStringLiteral("2.0"), true));
        QCOMPARE(receiver.updatePromptedVersion, QStringLiteral("2.0"));
        receiver.handleUpdateIfNeeded(offer(QStringLiteral("2.0"))); // remembered from the mandatory one
        // Both mandatory offers were shown and each counted an exit, while the optional 2.0 that
        // followed was suppressed.
        QCOMPARE(offers.shown.size(), 2);
        QVERIFY(offers.shown[0].mandatory);
        QCOMPARE(offers.exits, 2); // left without installing, each time
    }

    void workerThreadWaitsForTheWindowOnTheMainThread() {
        ShownOffers offers;
        UpdateOffers receiver;
        bool returned = false;
        QThread* worker = QThread::create([&] {
            receiver.handleUpdateIfNeeded(offer(QStringLiteral("3.0")));
            returned = true;
        });
        worker->start();
        // QTRY_VERIFY spins the main thread's event loop while it polls, which lets the window run
        // on the main thread while the worker waits for it.
        QTRY_VERIFY(worker->isFinished());
        delete worker;
        QVERIFY(returned);
        // Exactly one prompt was recorded, and it ran on the main thread, not on the worker.
        QCOMPARE(offers.threads, QList<Qt::HANDLE>({QThread::currentThreadId()}));
    }
};

QTEST_GUILESS_MAIN(UpdateOffersTest)
#include "tst_updateoffers.moc"
