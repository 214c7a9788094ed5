#pragma once

#include "app/workspace.h"
#include "editor/imagefixture.h"
#include "editor/work.h"
#include "import/workimports.h"
#include "look/buttons.h"
#include "platform/dialogs.h"
#include "platform/filepanel.h"
#include "seams.h"
#include "store/workfiles.h"
#include "testsupport.h"
#include "window/documentwindow.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <memory>
#include <optional>

// A real workspace whose alerts and open panels are answered by the test.
struct ImportFixture {
    HermeticStorage storage;
    QTemporaryDir files; // the user's own files
    std::function<int(const dialogs::Alert&)> answer = [](const dialogs::Alert&) { return 0; };
    QList<dialogs::OpenPanel> panels;
    std::optional<QStringList> chosen; // the open panel's answer; nothing = cancelled
    Seams seams{answers()};
    QList<dialogs::Alert>& alerts = seams.alerts;
    std::unique_ptr<Workspace> workspace = std::make_unique<Workspace>();

    ImportFixture() {
        qputenv("VELLUMO_LANG", "tr"); // the buttons are found by their Turkish titles
    }
    ~ImportFixture() {
        workspace.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ImportFixture(const ImportFixture&) = delete;
    ImportFixture& operator=(const ImportFixture&) = delete;

    QStringList shownMessages() const {
        QStringList texts;
        for (const auto& alert : alerts)
            texts.append(alert.informativeText);
        return texts;
    }

    // The alerts and photo panels are answered by `answer` and `chosen` as they are when asked.
    Seams::Answers answers() {
        Seams::Answers given;
        given.alert = [this](const dialogs::Alert& alert) { return answer(alert); };
        given.open = [this](const dialogs::OpenPanel& panel) {
            panels.append(panel);
            return chosen;
        };
        return given;
    }

    DocumentWindow& windowOf(const Work* work) const { return *workspace->windowOf(*work); }

    QString write(const QString& name, const QByteArray& bytes) const {
        const QString path = files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
};

inline QByteArray pngChunk(const QByteArray& type, const QByteArray& content) {
    const QByteArray body = type + content;
    quint32 crc = 0xFFFFFFFFu;
    for (char c : body) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    const quint32 length = qToBigEndian(quint32(content.size()));
    const quint32 check = qToBigEndian(~crc);
    return QByteArray(reinterpret_cast<const char*>(&length), 4) + body +
           QByteArray(reinterpret_cast<const char*>(&check), 4);
}

// A PNG whose header claims `width` × `height` but holds no picture: enough for the pixel limit.
inline QByteArray pngHeaderOnly(quint32 width, quint32 height) {
    const quint32 size[2] = {qToBigEndian(width), qToBigEndian(height)};
    const QByteArray header =
        QByteArray(reinterpret_cast<const char*>(size), 8) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", {}) +
           pngChunk("IEND", {});
}

inline QAbstractButton* buttonTitled(const DocumentWindow& window, const QString& title) {
    for (ActionButton* button : window.findChildren<ActionButton*>()) {
        if (button->text() == title)
            return button;
    }
    qFatal("no button %s", qPrintable(title));
    return nullptr;
}

inline QStringList titlesOf(const Work& work) {
    QStringList titles;
    for (const Photo& photo : work.photos)
        titles.append(photo.title);
    return titles;
}

// The import service of a work the workspace made.
inline WorkImports& importsOf(const Work* work) {
    return *WorkImports::of(*work);
}

// Waits until the running import of `work` has ended.
#define WAIT_IDLE(work) QTRY_VERIFY_WITH_TIMEOUT(!(work)->busy, 30000)
