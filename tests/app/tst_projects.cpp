/*
 * Checks how the workspace opens project bundles: openProject, chooseProject, openFiles and the
 * saved-work chooser. Each test builds a fresh WorksFixture and points HOME at its support folder,
 * and cleanup puts HOME back. makeBundle saves a work with photos to a chosen path, closes it and
 * flushes deferred deletes, so only the bundle stays on disk. The dialogs are driven through the
 * fixture's chosen paths and scripted answers, or through Seams whose alertsAnsweredBy callback
 * reads the chooser's combo box. Each test then checks the open documents, statuses, messages and
 * folder snapshots.
 */
#include "worksfixture.h"

#include "store/fileops.h"
#include "store/projectstore.h"

#include <QComboBox>
#include <QFileInfo>

class ProjectsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WorksFixture> fixture;
    // Holds the caller's HOME between init and cleanup.
    QByteArray home;

    Workspace& workspace() { return *fixture->workspace; }

    // A bundle written by a work that is then closed away.
    QString makeBundle(const QString& path, int photos) {
        Work* work = workspace().newDocument();
        addPhotos(*work, photos);
        // Answers the save-as request with this path, so the bundle is written exactly where the
        // caller asked.
        fixture->chosen = {path};
        filesOf(*work).saveDocumentAs();
        // The save must finish before the work is closed, or the bundle could be left incomplete.
        waitIdle(*work);
        workspace().documentClosed(work);
        // Runs the pending deleteLater calls, so the closed work is really gone before the test
        // counts documents.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return path;
    }

private slots:
    void init() {
        fixture = std::make_unique<WorksFixture>();
        home = qgetenv("HOME");
        qputenv("HOME", fixture->support().toUtf8());
        // With launched set, openFiles opens at once instead of storing the paths, and
        // handedOverFiles switches it off to show the stored case.
        workspace().launched = true;
    }
    void cleanup() {
        fixture.reset();
        qputenv("HOME", home);
    }

    void openingPicksTheWork() {
        QTemporaryDir folder;
        const QString bundle = makeBundle(folder.path() + QStringLiteral("/Albüm.vellumo"), 3);
        const auto bundleBefore = folderSnapshot(bundle);

        // A fresh empty active work takes the bundle.
        Work* fresh = workspace().newDocument();
        workspace().openProject(bundle);
        QVERIFY(waitIdle(*fresh));
        QCOMPARE(workspace().documents.size(), 1);
        QCOMPARE(fresh->photos.size(), 3);
        QCOMPARE(fresh->documentName, QStringLiteral("Albüm"));
        QVERIFY(!isDirty(*fresh));
        QVERIFY(!fresh->undoStack()->canUndo());
        QCOMPARE(fresh->status(), QStringLiteral("Proje, asıl görselleri ve yerleşimiyle açıldı."));
        // The session's recovery record must point at the opened bundle, so a later start can find
        // it again.
        QCOMPARE(ProjectStore::readRecovery(fresh->sessionDirectory()).projectPath, bundle);
        QCOMPARE(folderSnapshot(bundle), bundleBefore); // opening never touches the bundle

        // Already open, also through a link: brought forward, nothing loaded.
        const QString link = folder.path() + QStringLiteral("/bağ.vellumo");
        // A symbolic link to the same bundle must resolve to the work already open, so the
        // document count stays at 1.
        QVERIFY(QFile::link(bundle, link));
        workspace().openProject(link);
        QCOMPARE(workspace().documents.size(), 1);

        // Asked again while it is still loading, in a new work: that work is brought forward.
        const QString again = makeBundle(folder.path() + QStringLiteral("/Yeniden.vellumo"), 20);
        workspace().openProject(again);
        QCOMPARE(workspace().documents.size(), 2);
        Work* loading = workspace().documents.last();
        // A second request while the bundle is loading, and a path with a "/./" segment, must both
        // reach the loading work instead of making a third one.
        workspace().openProject(again);
        workspace().openProject(link.left(link.lastIndexOf(u'/')) + QStringLiteral("/./Yeniden.vellumo"));
        QCOMPARE(workspace().documents.size(), 2);
        QVERIFY(waitIdle(*loading));
        QCOMPARE(loading->projectPath, again);
        workspace().documentClosed(loading);
        // Flushing deferred deletes after the close brings the count back to 1 before the next
        // step.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(workspace().documents.size(), 1);

        // A work with photos keeps them: a new work opens the bundle. Capitals open too.
        const QString upper = folder.path() + QStringLiteral("/İKİ.VELLUMO");
        // The rename comes after the save because makeBundle always writes a lower-case extension.
        QVERIFY(QDir().rename(makeBundle(folder.path() + QStringLiteral("/İKİ.vellumo"), 1), upper));
        workspace().openProject(upper);
        QCOMPARE(workspace().documents.size(), 2);
        QVERIFY(waitIdle(*workspace().documents.last()));
        QCOMPARE(workspace().documents.last()->photos.size(), 1);

        // Not a bundle: one alert, nothing else.
        workspace().openProject(folder.path() + QStringLiteral("/notlar.txt"));
        QCOMPARE(fixture->takeMessages(), QStringList{QStringLiteral("Bir .vellumo projesi seçin.")});
        QCOMPARE(workspace().documents.size(), 2);
    }

    void brokenBundleLeavesTheWork() {
        QTemporaryDir folder;
        const QString bundle = makeBundle(folder.path() + QStringLiteral("/Eksik.vellumo"), 2);
        const ProjectManifest manifest = ProjectStore::read(bundle);
        // Removing the last photo's asset file leaves a manifest that points at a missing file,
        // which makes the load fail.
        QVERIFY(QFile::remove(bundle + QStringLiteral("/Assets/") + manifest.photos.last().asset));
        const auto before = folderSnapshot(bundle);
        Work* work = workspace().newDocument();
        // Starting at true proves that the callback itself reported the failure.
        bool result = true;
        filesOf(*work).loadProject(bundle, [&result](bool loaded) { result = loaded; });
        QVERIFY(waitIdle(*work));
        QVERIFY(!result);
        // The alert's text starts with the status line followed by a newline, and its detail
        // follows after that.
        QVERIFY(fixture->takeMessages().last().startsWith(
            QStringLiteral("Proje açılamadı. Kaynak dosya değiştirilmedi.\n")));
        QCOMPARE(work->status(), QStringLiteral("Proje açılamadı. Kaynak dosya değiştirilmedi."));
        QVERIFY(work->photos.isEmpty());
        QVERIFY(!work->projectPath);
        QCOMPARE(folderSnapshot(bundle), before);
    }

    void chooseProjectOpensEachBundle() {
        QTemporaryDir folder;
        QStringList bundles;
        for (const QString& name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
            bundles.append(
                makeBundle(folder.path() + QLatin1Char('/') + name + QStringLiteral(".vellumo"), 1));
        Work* fresh = workspace().newDocument();
        fixture->chosen = bundles;
        fixture->requests.clear();
        // A single multi-select request is expected. The first bundle fills the empty fresh work,
        // and each further bundle gets a new work in the chosen order.
        workspace().chooseProject();
        QCOMPARE(fixture->requests.size(), 1);
        QCOMPARE(fixture->requests.first().title, QStringLiteral("Vellumo projesini aç"));
        QVERIFY(!fixture->requests.first().save && fixture->requests.first().multiple);
        QCOMPARE(workspace().documents.size(), 3); // the first fills the fresh work
        for (qsizetype i = 0; i < 3; ++i) {
            QVERIFY(waitIdle(*workspace().documents[i]));
            QCOMPARE(workspace().documents[i]->projectPath, bundles[i]);
        }
        QCOMPARE(workspace().documents.first(), fresh);
    }

    void handedOverFiles() {
        QTemporaryDir folder;
        const QString bundle = makeBundle(folder.path() + QStringLiteral("/Teslim.vellumo"), 1);
        workspace().launched = false;
        // Before launch, the paths are only stored in deferredFiles and no work is made.
        workspace().openFiles({bundle});
        QCOMPARE(workspace().deferredFiles, QStringList{bundle});
        QVERIFY(workspace().documents.isEmpty());
        workspace().launched = true;
        workspace().openFiles({bundle});
        QCOMPARE(workspace().documents.size(), 1);
        QVERIFY(waitIdle(*workspace().documents.first()));
        QCOMPARE(workspace().documents.first()->projectPath, bundle);
    }

    // Keys in the chooser and in its deletion question never delete; Escape closes the chooser.
    void keysInTheChooserDeleteNothing_data() {
        QTest::addColumn<QList<int>>("answers");
        // An answer of 2 picks the chooser's third button, which savedWorksChooser shows to be the
        // delete button.
        QTest::newRow("escape") << QList<int>{escapeKey};
        QTest::newRow("delete, escape") << QList<int>{2, escapeKey};
        QTest::newRow("delete, return") << QList<int>{2, returnKey};
    }
    void keysInTheChooserDeleteNothing() {
        QFETCH(QList<int>, answers);
        const QString bundle = makeBundle(fixture->library() + QStringLiteral("/Eski.vellumo"), 1);
        // The scripted answers are used first, and every later showing falls back to
        // fixture->answer.
        fixture->answers = answers;
        fixture->answer = escapeKey; // every further showing of the chooser
        fixture->alerts.clear();
        workspace().chooseSavedWork();
        QVERIFY(QFileInfo::exists(bundle + QStringLiteral("/project.json")));
        QVERIFY(workspace().documents.isEmpty()); // nothing was opened either
        // Escape alone shows the chooser once. In the other rows the alerts are the chooser, then
        // the deletion question, then the chooser again, so three in all.
        QCOMPARE(fixture->alerts.size(), answers.size() == 1 ? 1 : 3);
    }

    // Turkish letters in the Turkish order, numbers by value, the extension in any case. Names
    // are ordered with their extension, as the file manager shows them.
    void savedWorksOrder() {
        // The names are listed out of order, so the expected result checks the following rules:
        // dotless ı before i, lower case before upper case for the same letters, 2 before 10, and
        // the extension dropped from the shown text.
        const QStringList names = {QStringLiteral("izmir 2"), QStringLiteral("İpek"), QStringLiteral("iş 10"),
                                   QStringLiteral("Işık"),    QStringLiteral("ılık"), QStringLiteral("İZMİR"),
                                   QStringLiteral("iş 2"),    QStringLiteral("ipek")};
        for (const QString& name : names)
            makeBundle(fixture->library() + u'/' + name + QStringLiteral(".vellumo"), 1);
        // A bundle named by hand, its extension in capitals.
        QVERIFY(QDir().rename(makeBundle(fixture->library() + QStringLiteral("/Büyük.vellumo"), 1),
                              fixture->library() + QStringLiteral("/Büyük.VELLUMO")));
        QStringList listed;
        // These Seams live only within this test. The callback copies the combo box's items from
        // the alert showing the chooser.
        const Seams answers(alertsAnsweredBy([&listed](const dialogs::Alert& alert) {
            if (auto* list = qobject_cast<QComboBox*>(alert.accessory)) {
                for (int i = 0; i < list->count(); ++i)
                    listed.append(list->itemText(i));
            }
            return 1; // "Kapat"
        }));
        workspace().chooseSavedWork();
        QCOMPARE(listed,
                 (QStringList{QStringLiteral("Büyük"), QStringLiteral("ılık"), QStringLiteral("Işık"),
                              QStringLiteral("ipek"), QStringLiteral("İpek"), QStringLiteral("iş 2"),
                              QStringLiteral("iş 10"), QStringLiteral("izmir 2"), QStringLiteral("İZMİR")}));
    }

    void savedWorksChooser() {
        // Empty library.
        workspace().chooseSavedWork();
        QCOMPARE(fixture->alerts.size(), 1);
        QCOMPARE(
            fixture->alerts.first().informativeText,
            QStringLiteral("Henüz kayıtlı çalışma yok. Kaydet düğmesiyle ilk çalışmanı ekleyebilirsin."));
        QCOMPARE(fixture->alerts.first().buttons, QStringList{QStringLiteral("Kapat")});
        fixture->alerts.clear();

        const QString library = fixture->library();
        makeBundle(library + QStringLiteral("/İş 10.vellumo"), 1);
        makeBundle(library + QStringLiteral("/İş 2.vellumo"), 1);
        // A dot-named folder with the bundle extension is left out, since the expected list holds
        // only the two saved works.
        QDir().mkpath(library + QStringLiteral("/.Vellumo-X.vellumo"));
        QStringList listed;
        int showings = 0;
        // Each part of the test answers the chooser its own way.
        std::optional<Seams> answers;
        answers.emplace(alertsAnsweredBy([&](const dialogs::Alert& alert) {
            fixture->alerts.append(alert);
            if (auto* list = qobject_cast<QComboBox*>(alert.accessory)) {
                ++showings;
                listed.clear();
                for (int i = 0; i < list->count(); ++i)
                    listed.append(list->itemText(i));
                // The current index is appended to the list, so "0" shows that the first item is
                // selected when the chooser opens.
                listed.append(QString::number(list->currentIndex()));
                return 1; // "Kapat"
            }
            // Alerts without a combo box are answered with their first button.
            return 0;
        }));
        workspace().chooseSavedWork();
        QCOMPARE(listed, (QStringList{QStringLiteral("İş 2"), QStringLiteral("İş 10"), QStringLiteral("0")}));
        QCOMPARE(
            fixture->alerts.last().buttons,
            (QStringList{QStringLiteral("Çalışmayı aç"), QStringLiteral("Kapat"), QStringLiteral("Sil…")}));

        // Delete the second; the first is open and cannot be deleted.
        Work* open = workspace().newDocument();
        filesOf(*open).loadProject(library + QStringLiteral("/İş 2.vellumo"));
        QVERIFY(waitIdle(*open));
        QList<int> script = {2 /* İş 2: Sil… */, -2 /* its "Bu çalışma açık" */, 2 /* İş 10: Sil… */,
                             1 /* "Sil" */, 1 /* Kapat */};
        fixture->alerts.clear();
        QStringList selections;
        answers.emplace(alertsAnsweredBy([&](const dialogs::Alert& alert) {
            fixture->alerts.append(alert);
            if (auto* list = qobject_cast<QComboBox*>(alert.accessory)) {
                selections.append(list->currentText());
                // The size check runs before takeFirst, so at the second showing of the chooser 3
                // answers are left, and only then is İş 10 selected.
                if (script.size() == 3)
                    list->setCurrentIndex(1);
            }
            const int answer = script.takeFirst();
            // Negative entries only mark answers to alerts other than the chooser, and they are
            // returned as the first button.
            return answer < 0 ? 0 : answer;
        }));
        workspace().chooseSavedWork();
        QVERIFY(script.isEmpty());
        // The alerts come in this order: chooser, open-work warning, chooser, deletion question,
        // chooser. This gives indices 1 and 3 for the two questions.
        QCOMPARE(fixture->alerts[1].message, QStringLiteral("Bu çalışma açık"));
        QCOMPARE(fixture->alerts[1].informativeText,
                 QStringLiteral("Silmek için önce çalışma penceresini kapat."));
        QCOMPARE(fixture->alerts[3].informativeText, QStringLiteral("“İş 10” Çöp Sepeti’ne taşınacak."));
        QCOMPARE(fixture->alerts[3].buttons, (QStringList{QStringLiteral("Vazgeç"), QStringLiteral("Sil")}));
        // The remembered item stays selected after "Bu çalışma açık"; after deleting, the first.
        QCOMPARE(selections,
                 (QStringList{QStringLiteral("İş 2"), QStringLiteral("İş 2"), QStringLiteral("İş 2")}));
        QVERIFY(!QFileInfo::exists(library + QStringLiteral("/İş 10.vellumo")));
        QVERIFY(QFileInfo::exists(library + QStringLiteral("/İş 2.vellumo")));

        // "Çalışmayı aç" opens the chosen one.
        answers.emplace(); // every alert answered with its first button
        const qsizetype before = workspace().documents.size();
        workspace().chooseSavedWork();
        // İş 2, the only work left in the library, is already open, so choosing it brings its
        // window forward and opens no new work.
        QCOMPARE(workspace().documents.size(), before); // already open: brought forward
    }
};

QTEST_MAIN(ProjectsTest)
#include "tst_projects.moc"
