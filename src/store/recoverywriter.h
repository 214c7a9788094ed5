#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QThreadPool;

// Writes one work's recovery record on its own serial worker, in the order the writes were
// handed over. Each write replaces the whole file atomically.
class RecoveryWriter {
public:
    using Completion = std::function<void(const std::optional<Error>&)>;

    explicit RecoveryWriter(const QString& sessionFolder);
    // Waits for the queued writes; completions not yet delivered are dropped.
    ~RecoveryWriter();
    RecoveryWriter(const RecoveryWriter&) = delete;
    RecoveryWriter& operator=(const RecoveryWriter&) = delete;

    // Queues a write and returns at once; the completion runs later on the main thread.
    void submit(const QByteArray& bytes, Completion completion);
    // Writes after every earlier write and waits for it; throws its error.
    void flush(const QByteArray& bytes);
    // Waits until every write queued before has finished.
    void drain();

    const QString& file() const { return m_file; }

private:
    void runAndWait(std::function<void()> task);

    QString m_file;
    std::unique_ptr<QThreadPool> m_queue;
    std::unique_ptr<QObject> m_mainThread; // delivers completions; dropped with the writer
};
