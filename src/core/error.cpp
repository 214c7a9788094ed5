/*
 * Builds Error values for the program's own issues, errno values and Qt file devices.
 */
#include "core/error.h"

#include <QFileDevice>
#include <cstring>

// m_utf8 is built from m_description, declared before it, so what() can hand out its pointer.
Error::Error(QString domain, qint64 code, QString description)
    : m_domain(std::move(domain)), m_code(code), m_description(std::move(description)),
      m_utf8(m_description.toUtf8()) {}

Error issue(const QString& message) { return Error(QStringLiteral("Layvo"), 1, message); }

Error systemError(int errnoValue) {
    return Error(QStringLiteral("POSIX"), errnoValue, QString::fromLocal8Bit(std::strerror(errnoValue)));
}

Error fileError(const QFileDevice& device) {
    return Error(QStringLiteral("QFileDevice"), device.error(), device.errorString());
}
