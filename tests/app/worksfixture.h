#pragma once

#include "appfixture.h"
#include "editor/imagefixture.h"
#include "foldersnapshot.h"

#include "store/manifest.h"
#include "store/projectstore.h"
#include "store/recovery.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QUndoStack>
#include <functional>
#include <memory>

// A workspace whose alerts and panels are answered by the test.
struct WorksFixture : AppFixture {
    std::unique_ptr<Workspace> workspace = std::make_unique<Workspace>();

    WorksFixture() {
        qputenv("VELLUMO_LANG", "tr"); // the save-status texts are compared in Turkish
    }
    ~WorksFixture() {
        workspace.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString support() const { return storage.path(); }
    QString library() const { return storage.path() + QStringLiteral("/Projects"); }
    DocumentWindow* window(const Work& work) const { return workspace->windowOf(work); }

    // The messages shown so far (the informative texts of the alerts), and forgets them.
    QStringList takeMessages() {
        QStringList texts;
        for (const dialogs::Alert& alert : std::as_const(alerts))
            texts.append(alert.informativeText.isEmpty() ? alert.message : alert.informativeText);
        alerts.clear();
        return texts;
    }
};

// The work's file service.
inline WorkFiles& filesOf(const Work& work) {
    return *WorkFiles::of(work);
}

// Adds `count` real photos to the work as an import would, with its change notice.
inline void addPhotos(Work& work, int count) {
    for (int i = 0; i < count; ++i)
        work.photos.append(importedPhoto(work, QStringLiteral("foto%1.png").arg(i + 1)));
    work.refresh();
    work.documentChanged();
}

// Waits until the work's background operation has ended.
inline bool waitIdle(const Work& work) {
    return QTest::qWaitFor([&work] { return !work.busy; }, 15000);
}
