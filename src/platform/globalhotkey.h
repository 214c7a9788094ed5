#pragma once

#include <QObject>

// Control+Shift+Y taken from the whole desktop, but only while it is registered, so that other
// applications keep the combination the rest of the time.
class GlobalHotkey : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // Starts listening for presses; 0, or the desktop's error code.
    virtual int install() = 0;
    // Takes the combination; 0, or the desktop's error code (another client holds it).
    virtual int registerKey() = 0;
    virtual void unregisterKey() = 0;

signals:
    // Once per press; holding the keys down does not repeat it.
    void pressed();
};
