#pragma once

#include <QString>
#include <exception>

// The one error type of the system. Operations that can fail throw it; callers show
// description() unchanged. Errors the program detects itself come from issue() (domain
// "Layvo", code 1); platform failures keep their own domain, code and description.
class Error : public std::exception {
public:
    Error(QString domain, qint64 code, QString description);

    const QString& domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_domain;
    qint64 m_code;
    QString m_description;
    QByteArray m_utf8;
};

// A failure detected by the system itself, carrying one finished Turkish sentence.
Error issue(const QString& message);

// A failure reported by the operating system through errno.
Error systemError(int errnoValue);

class QFileDevice;
// A failure reported by a Qt file device, with Qt's own description.
Error fileError(const QFileDevice& device);
