#pragma once

#include "core/printjob.h"

#include <QByteArray>
#include <QJsonObject>
#include <functional>
#include <optional>

class Error;

// One native-messaging exchange per run: a length-prefixed JSON request on standard input,
// a ping answered or a job dropped into the inbox, one framed reply on standard output.
namespace Bridge {

// Largest request body the browser may send.
constexpr qint64 maxLength = 8388608;

// A read(2)-like source: bytes read into the buffer, 0 at the end of input, -1 with errno set.
using Source = std::function<qint64(char* buffer, qint64 max)>;
Source descriptor(int fd);

// Exactly `count` bytes, asking for no more than are missing, so nothing after the message is
// consumed; throws "Eksik aktarım." when the input ends first. No bytes for a count of 0 or less.
QByteArray read(const Source& input, qint64 count);

// The request: nothing for a ping, else the decoded and validated job. Throws.
std::optional<PrintJob> request(const Source& input);

QJsonObject pingReply();
// Writes the job into "Jobs", starts the application, waits a few seconds at most for it to
// take the job and wakes it; the job-queued reply. Throws, with the job file removed again.
QJsonObject queue(const PrintJob& job);
QJsonObject errorReply(const Error& error);
// The whole exchange with `input`; every failure becomes the error reply.
QJsonObject exchange(const Source& input);

// The length in native byte order followed by the compact body.
QByteArray frame(const QJsonObject& reply);
// Writes the framed reply to standard output; a failure is dropped.
void reply(const QJsonObject& reply);

} // namespace Bridge
