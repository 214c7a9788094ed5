/*
 * Builds a throw-away certificate authority and a server certificate with its EC key, using the
 * openssl command in a temporary folder, then loads them as Qt objects. The constructor writes an
 * extensions file for the server certificate, then runs three openssl steps: it makes the
 * self-signed authority, makes a server key and signing request, and signs that request with the
 * authority. Each step runs only if the one before it exited with status 0. On any failure it
 * warns and leaves the members null, which isValid() reports.
 */
#pragma once

// A certificate authority made for one test run with the openssl tool, and a server
// certificate it signed for the given subject names ("IP:127.0.0.1", "DNS:example.com").
// Clients trust it through QSslConfiguration::addCaCertificates; no TLS error is ignored.
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTemporaryDir>

struct TestCa {
    // Holds every file the openssl steps make; they are removed with the object, so the path from
    // caFile() is readable only while it lives.
    QTemporaryDir dir;
    QSslCertificate ca;
    QSslCertificate server;
    QSslKey key;

    explicit TestCa(const QStringList& names = {QStringLiteral("IP:127.0.0.1")}) {
        // The x509 signing step reads this file through -extfile to mark the server certificate as
        // no authority, for server use, with the given names as alternative names.
        QFile extensions(dir.filePath(QStringLiteral("server.cnf")));
        if (extensions.open(QIODevice::WriteOnly))
            extensions.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" +
                             names.join(u',').toLatin1() + "\n");
        extensions.close();
        // Each step makes a new P-256 EC key left unencrypted by -nodes, so QSslKey can read it
        // without a passphrase.
        const QStringList curve{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        const QString subject = QStringLiteral("/CN=") + names.value(0).section(u':', 1);
        // The && chain stops at the first failing openssl run, so no later step works on a file an
        // earlier one did not make.
        const bool made =
            run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + curve +
                QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                            QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                            QStringLiteral("-subj"), QStringLiteral("/CN=Vellumo Test CA"),
                            QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                            QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}) &&
            run(QStringList{QStringLiteral("req")} + curve +
                QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                            QStringLiteral("server.csr"), QStringLiteral("-subj"), subject}) &&
            run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                 QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                 QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                 QStringLiteral("server.cnf")});
        if (!made) {
            qWarning("openssl could not make the test certificates");
            return;
        }
        // fromPath returns a list; value(0) gives a null certificate when the file holds none, and
        // isValid() then reports it.
        ca = QSslCertificate::fromPath(caFile()).value(0);
        server = QSslCertificate::fromPath(dir.filePath(QStringLiteral("server.pem"))).value(0);
        // Read as an EC key, matching the key type the requests asked openssl to make.
        QFile keyFile(dir.filePath(QStringLiteral("server.key")));
        if (keyFile.open(QIODevice::ReadOnly))
            key = QSslKey(&keyFile, QSsl::Ec);
    }

    // False after any failed openssl step, because the members are then left null.
    bool isValid() const { return !ca.isNull() && !server.isNull() && !key.isNull(); }
    QString caFile() const { return dir.filePath(QStringLiteral("ca.pem")); }

private:
    // Runs one openssl command in the certificate folder with its output thrown away. It succeeds
    // only if the command ends within 30 seconds, normally and with exit code 0. A program that
    // never starts makes waitForFinished return false.
    bool run(const QStringList& arguments) {
        QProcess openssl;
        openssl.setWorkingDirectory(dir.path());
        openssl.setStandardErrorFile(QProcess::nullDevice());
        openssl.setStandardOutputFile(QProcess::nullDevice());
        openssl.start(QStringLiteral("openssl"), arguments);
        return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit &&
               openssl.exitCode() == 0;
    }
};
