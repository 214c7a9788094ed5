#pragma once

#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

// The real program's windows on a virtual X server, found and typed into with xdotool.

// Skips the calling test where there is no X server or no xdotool to drive it.
#define SKIP_WITHOUT_SCREEN()                                                                      \
    do {                                                                                           \
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||                 \
            qEnvironmentVariableIsEmpty("DISPLAY"))                                                \
            QSKIP("needs xdotool and an X server");                                                \
    } while (false)

// The output of one xdotool command; empty when it failed or timed out.
inline QString xdotool(const QStringList& arguments, int timeoutMs = 5000) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return QString();
    }
    return tool.exitCode() == 0 ? QString::fromUtf8(tool.readAllStandardOutput()).trimmed() : QString();
}

// The first visible window whose title matches, waited for up to `timeoutMs`, with the keyboard
// focus given to it; empty when none came.
inline QString focusWindow(const QString& title, int timeoutMs = 20000) {
    const QString found = xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                                   QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title},
                                  timeoutMs)
                              .section(QLatin1Char('\n'), 0, 0);
    if (!found.isEmpty())
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), found});
    return found;
}

// The visible windows whose title matches, found at once, one a line.
inline QString visibleWindows(const QString& title) {
    return xdotool(
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title});
}

// The alert in front other than `answered` (the one last answered), waited for; empty when none
// came. Every alert is titled with the program's name.
inline QString nextAlert(const QString& answered, int timeoutMs = 20000) {
    QString alert;
    const bool shown = QTest::qWaitFor(
        [&] {
            const QStringList found =
                visibleWindows(QStringLiteral("^Vellumo$")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString& window : found) {
                if (window != answered)
                    alert = window;
            }
            return !alert.isEmpty();
        },
        timeoutMs);
    return shown ? alert : QString();
}

// Brings the window forward and types `key` into it.
inline void typeInto(const QString& window, const QString& key) {
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("key"), key});
}

// Moves the pointer to the middle of the window, where a work's window shows its page.
inline void pointAtMiddle(const QString& window) {
    const QStringList geometry =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
            .split(QLatin1Char('\n'));
    QHash<QString, int> values;
    for (const QString& line : geometry)
        values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    xdotool(
        {QStringLiteral("mousemove"), QStringLiteral("--sync"),
         QString::number(values.value(QStringLiteral("X")) + values.value(QStringLiteral("WIDTH")) / 2),
         QString::number(values.value(QStringLiteral("Y")) + values.value(QStringLiteral("HEIGHT")) / 2)});
}
