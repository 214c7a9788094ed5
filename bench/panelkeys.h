#pragma once

// The real file panels answered with keys, as a clerk answers them.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <functional>

// Answers the real photo or project panel with keys once it shows: into `folder` first when one is
// given; once its list shows `rows` items, the name typed, or with none every file chosen by
// Ctrl+A in the list; then Return, with `pressing` run just before.
inline void answerPanel(int rows, const QString& typed, const std::function<void()>& pressing,
                        const QString& folder = QString()) {
    auto* poll = new QTimer;
    bool moved = folder.isEmpty();
    QObject::connect(poll, &QTimer::timeout, poll, [=]() mutable {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* list = panel ? panel->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
        auto* name = panel ? panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!list || !name || !panel->isVisible())
            return;
        if (!moved) {
            panel->setDirectory(folder);
            moved = true;
        }
        if (list->model()->rowCount(list->rootIndex()) < rows)
            return;
        poll->deleteLater();
        if (typed.isEmpty())
            QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        else
            name->setText(typed);
        pressing();
        QTest::keyClick(name, Qt::Key_Return);
    });
    poll->start(10);
}
