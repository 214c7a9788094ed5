#pragma once

#include "appfixture.h"
#include "editor/imagefixture.h"
#include "foldersnapshot.h"
#include "platform/panels.h"

#include "store/manifest.h"
#include "store/projectstore.h"
#include "store/recovery.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QUndoStack>
#include <functional>
#include <memory>

// A workspace whose alerts and panels are answered by the test: `answers` are used in turn
// (then `answer`), `typed` goes into an alert's text field, `chosen` is what a panel returns.
struct WorksFixture : AppFixture {
    QList<int> answers;
    std::optional<QString> typed;
    QStringList chosen;
    QList<panels::Request> requests;
    panels::Handler previousPanels;
    std::unique_ptr<Workspace> workspace = std::make_unique<Workspace>();

    WorksFixture() {
        qputenv("VELLUMO_LANG", "tr"); // the save-status texts are compared in Turkish
        dialogs::setHandler([this](const dialogs::Alert& alert) {
            alerts.append(alert);
            if (auto* field = qobject_cast<QLineEdit*>(alert.accessory); field && typed)
                field->setText(*typed);
            return pressed(alert, answers.isEmpty() ? answer : answers.takeFirst());
        });
        previousPanels = panels::setHandler([this](const panels::Request& request) {
            requests.append(request);
            return chosen;
        });
    }
    ~WorksFixture() {
        workspace.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        panels::setHandler(previousPanels);
    }

    QString support() const { return storage.path(); }
    QString library() const { return storage.path() + QStringLiteral("/Projects"); }

    // The messages shown so far (the informative texts of the alerts), and forgets them.
    QStringList takeMessages() {
        QStringList texts;
        for (const dialogs::Alert& alert : std::as_const(alerts))
            texts.append(alert.informativeText.isEmpty() ? alert.message : alert.informativeText);
        alerts.clear();
        return texts;
    }
};

// Adds `count` real photos to the work as an import would, with its change notice.
inline void addPhotos(Controller& work, int count) {
    for (int i = 0; i < count; ++i)
        work.photos.append(importedPhoto(work, QStringLiteral("foto%1.png").arg(i + 1)));
    work.refresh();
    work.documentChanged();
}

// Waits until the work's background operation has ended.
inline bool waitIdle(const Controller& work) {
    return QTest::qWaitFor([&work] { return !work.busy; }, 15000);
}
