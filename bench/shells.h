#pragma once

// Other programs' work beside a benchmark: shell loops that load the machine or change its files.
#include <QFile>
#include <QProcess>
#include <memory>
#include <signal.h>
#include <unistd.h>

inline double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

// A shell script in a process group of its own, so that ending it ends what it started.
inline std::unique_ptr<QProcess> started(const QString& script) {
    auto process = std::make_unique<QProcess>();
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    process->waitForStarted();
    return process;
}

// Ends the script and all it started.
inline void end(QProcess& process) {
    ::kill(-pid_t(process.processId()), SIGKILL);
    process.waitForFinished();
}
