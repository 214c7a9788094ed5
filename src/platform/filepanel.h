#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace dialogs {

// An open panel for existing files.
struct OpenPanel {
    QString title;
    QStringList nameFilters; // e.g. "Görseller (*.jpg *.png)"; empty lets every file through
    bool multiple = true;
    QString folder = QString();      // where the panel opens; empty leaves it to the toolkit
    QByteArray state = QByteArray(); // the panel's memory from an earlier run, taken when it is made
    std::function<void(const QByteArray&)> keepState = {}; // given the panel's memory after each run
};

// Runs the open panel application-modally; the chosen files in the panel's order, or nothing
// when it was cancelled.
std::optional<QStringList> chooseFiles(const OpenPanel& panel);

using OpenHandler = std::function<std::optional<QStringList>(const OpenPanel& panel)>;
// Replaces the panel behind chooseFiles(); an empty handler restores it. Returns the one before.
OpenHandler setOpenHandler(OpenHandler handler);

} // namespace dialogs
