#include "store/recoverywriter.h"

#include "store/fileops.h"

#include <QDir>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <future>

RecoveryWriter::RecoveryWriter(const QString& sessionFolder)
    : m_file(QDir(sessionFolder).filePath(QStringLiteral("recovery.json"))),
      m_queue(std::make_unique<QThreadPool>()), m_mainThread(std::make_unique<QObject>()) {
    // One thread taking tasks in the order they came: a serial queue. It never retires, so the
    // order holds across pauses as well.
    m_queue->setMaxThreadCount(1);
    m_queue->setExpiryTimeout(-1);
    m_queue->setThreadPriority(QThread::LowPriority);
}

RecoveryWriter::~RecoveryWriter() {
    m_queue->waitForDone();
}

void RecoveryWriter::submit(const QByteArray& bytes, Completion completion) {
    QObject* mainThread = m_mainThread.get();
    const QString file = m_file;
    m_queue->start([bytes, file, mainThread, completion = std::move(completion)] {
        std::optional<Error> failure;
        try {
            fileops::writeAtomically(file, bytes);
        } catch (const Error& error) {
            failure = error;
        }
        // Posted while the writer still exists (its destructor waits for this task); a writer
        // destroyed before delivery takes the call with it.
        QMetaObject::invokeMethod(
            mainThread, [completion, failure] { completion(failure); }, Qt::QueuedConnection);
    });
}

void RecoveryWriter::flush(const QByteArray& bytes) {
    std::optional<Error> failure;
    const QString file = m_file;
    runAndWait([&] {
        try {
            fileops::writeAtomically(file, bytes);
        } catch (const Error& error) {
            failure = error;
        }
    });
    if (failure)
        throw *failure;
}

void RecoveryWriter::drain() {
    runAndWait([] {});
}

void RecoveryWriter::runAndWait(std::function<void()> task) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    m_queue->start([&task, &done] {
        task();
        done.set_value();
    });
    finished.wait();
}
