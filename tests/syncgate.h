#pragma once

#include "core/filewrite.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>
#include <atomic>
#include <functional>
#include <memory>

// Holds each disk sync (or write) of a file whose path ends with `ending` until the main thread
// has run `look`, so a test sees what the program showed while the disk was busy. A main thread
// that itself waits for the step, or makes it, never runs `look`; the step then goes on after a
// long pause and deadlocked() says so.
class SyncGate {
public:
    SyncGate(const QString& ending, std::function<void()> look, DiskStep held = DiskStep::Sync)
        : m_state(std::make_shared<State>()) {
        m_state->look = std::move(look);
        setDiskObserver([state = m_state, ending, held](const QString& path, DiskStep step) {
            if (step != held || !path.endsWith(ending) || state->deadlocked)
                return;
            auto looked = std::make_shared<QSemaphore>();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [state, looked] {
                    if (!state->gone)
                        state->look();
                    looked->release();
                },
                Qt::QueuedConnection);
            if (!looked->tryAcquire(1, 10000))
                state->deadlocked = true;
            ++state->held;
        });
    }
    ~SyncGate() {
        setDiskObserver({});
        m_state->gone = true; // a late look would see a test that has ended
    }
    SyncGate(const SyncGate&) = delete;
    SyncGate& operator=(const SyncGate&) = delete;

    int held() const { return m_state->held; }
    bool deadlocked() const { return m_state->deadlocked; }

private:
    struct State {
        std::function<void()> look;
        std::atomic<int> held = 0;
        std::atomic<bool> deadlocked = false;
        bool gone = false; // main thread only
    };
    std::shared_ptr<State> m_state;
};
