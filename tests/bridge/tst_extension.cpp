// The extension the application folder carries is the one registration allows by default.
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// The APP_FOLDER macro gives the folder that both tests read the manifest and info.json from.
const QString appFolder = QStringLiteral(APP_FOLDER);

// Returns an empty object when the file cannot be opened or its contents are not a JSON object, so
// later lookups yield empty values instead of failing here.
QJsonObject readObject(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The browser names an extension after its key: the first 32 hex digits of the key's SHA-256,
// each written as a letter from a to p.
QString extensionIdOf(const QByteArray& publicKey) {
    // left(32) keeps the first 32 hex digits, which is the first 16 bytes of the digest.
    const QByteArray hex = QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).toHex().left(32);
    QString id;
    // Each hex digit is parsed as a number from 0 to 15 and added to 'a', so '3' becomes 'd' and
    // 'f' becomes 'p'.
    for (char digit : hex)
        id += QLatin1Char(char('a' + QByteArray(1, digit).toInt(nullptr, 16)));
    return id;
}

} // namespace

class TestExtension : public QObject {
    Q_OBJECT

private slots:
    void defaultIdentifierMatchesTheKey() {
        const QJsonObject manifest = readObject(appFolder + QStringLiteral("/share/extension/manifest.json"));
        // With AbortOnBase64DecodingErrors, any invalid character makes the result false, which
        // the next check catches.
        const auto key = QByteArray::fromBase64Encoding(manifest.value("key").toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(key);
        // A missing "key" decodes to empty bytes and fails here.
        QVERIFY(key.decoded.size() > 200);
        const QJsonObject info = readObject(appFolder + QStringLiteral("/share/info.json"));
        QCOMPARE(info.value("defaultExtensionId").toString(), extensionIdOf(key.decoded));
    }

    void extensionTalksToTheBridge() {
        const QJsonObject manifest = readObject(appFolder + QStringLiteral("/share/extension/manifest.json"));
        QCOMPARE(manifest.value("manifest_version").toInt(), 3);
        QVERIFY(manifest.value("permissions").toArray().contains(QJsonValue("nativeMessaging")));
        QCOMPARE(manifest.value("commands")
                     .toObject()
                     .value("pick-images")
                     .toObject()
                     .value("suggested_key")
                     .toObject()
                     .value("default")
                     .toString(),
                 QStringLiteral("Ctrl+Shift+Y"));
        // The file name is the failure message, so a missing file is named in the output.
        for (const char* file : {"background.js", "picker.js", "popup.html", "popup.js"})
            QVERIFY2(QFile::exists(appFolder + "/share/extension/" + file), file);
    }
};

QTEST_GUILESS_MAIN(TestExtension)
#include "tst_extension.moc"
