#pragma once

#include <QObject>
#include <QString>
#include <optional>

// The application whose window the user works in.
struct RunningApplication {
    QString identifier; // the desktop's name for the application; empty when it gives none
    qint64 pid = 0;     // 0 when the window does not say
};

// Which application is frontmost, and a notice whenever that may have changed.
class FrontmostApplication : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // Nothing when no window is active.
    virtual std::optional<RunningApplication> current() = 0;

signals:
    void activated();
};
