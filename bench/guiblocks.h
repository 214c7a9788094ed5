#pragma once

// The GUI thread's longest blocks, for the benchmarks that drive a real window: a 5 ms timer
// that records how late it fires, and the longest events the loop handed out (not those sent
// from inside another), named by receiver and event type, beside the longest stretches of work
// done between two events without the loop waiting in between (a print's pages are drawn so).
#include "editor/work.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QTimer>
#include <algorithm>
#include <cstdio>

class TimedApplication : public QApplication {
public:
    TimedApplication(int& argc, char** argv) : QApplication(argc, argv) {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { m_since.invalidate(); });
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { m_since.start(); });
    }

    struct Block {
        qint64 ms = -1;
        QString what;
    };
    QList<Block> longest; // the three longest, longest first

    void record(bool on) {
        m_recording = on;
        m_since.start();
        m_last = QStringLiteral("the start");
        if (on)
            longest.clear();
    }

    void print(const char* indent = "  ") const {
        for (const auto& block : std::as_const(longest))
            std::printf("%slongest: %lld ms, %s\n", indent, block.ms, qPrintable(block.what));
    }

    bool notify(QObject* receiver, QEvent* event) override {
        if (!m_recording || m_depth > 0)
            return QApplication::notify(receiver, event);
        if (m_since.isValid())
            note({m_since.elapsed(), QStringLiteral("work between events, after ") + m_last});
        const QString what = QString::fromLatin1(receiver->metaObject()->className()) + u' ' +
                             receiver->objectName() + QStringLiteral(" event ") +
                             QString::number(event->type());
        ++m_depth;
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        note({clock.elapsed(), what});
        m_last = what;
        m_since.start();
        return handled;
    }

private:
    void note(const Block& block) {
        longest.append(block);
        std::sort(longest.begin(), longest.end(), [](const Block& a, const Block& b) { return a.ms > b.ms; });
        if (longest.size() > 3)
            longest.removeLast();
    }

    bool m_recording = false;
    int m_depth = 0;
    QElapsedTimer m_since; // since the last event ended or the loop woke, while it has not waited
    QString m_last;
};

// A 5 ms timer recording the worst lateness with which it fires: the longest GUI block.
class LatenessTicker {
public:
    LatenessTicker() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    }
    void start() {
        worst = 0;
        m_since.start();
        m_timer.start(5);
    }
    void stop() {
        tick();
        m_timer.stop();
    }
    void tick() {
        worst = std::max(worst, m_since.elapsed() - 5);
        m_since.start();
    }
    qint64 worst = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_since;
};

// Turns the event loop for a while: deferred deletions and a work's last steps get their turn.
inline void settle(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

inline void waitWhileBusy(const Work& work) {
    while (work.busy)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
