#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSemaphore>
#include <QTest>
#include <atomic>
#include <thread>

// Holds the lock of a settings file, as another program writing it would. A window that waits
// for the file's writer would wait for ever: the lock then goes by itself after ten seconds.
class HeldLock {
public:
    explicit HeldLock(const QString& settings) : m_lock(settings + QStringLiteral(".lock")) {
        QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
        QVERIFY(m_lock.tryLock(0));
        m_breaker = std::thread([this, path = m_lock.fileName()] {
            if (!m_done.tryAcquire(1, 10000)) {
                m_broken = true;
                QFile::remove(path);
            }
        });
    }
    ~HeldLock() {
        m_done.release();
        if (m_breaker.joinable())
            m_breaker.join();
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool held() const { return !m_broken && m_lock.isLocked(); }
    void release() { m_lock.unlock(); }

private:
    QLockFile m_lock;
    QSemaphore m_done;
    std::atomic<bool> m_broken = false;
    std::thread m_breaker;
};
