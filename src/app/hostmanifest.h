#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The browsers' record of the bridge as a native-messaging host: "com.layvo.bridge.json" in the
// user-level host folders of Chrome and of Chromium, both written alike.
namespace hostmanifest {

inline const QString hostName = QStringLiteral("com.layvo.bridge");
// Largest existing record that is read back.
constexpr qint64 maxSize = 65536;

// The record in every browser's folder, in the user's own configuration folder.
QStringList paths();
// The bridge program in the application folder.
QString bridgePath();
// Exactly 32 letters from a to p.
bool isExtensionId(const QString& text);
// The extension origins of our own record at `path`, in order; none when there is no file or it
// is another host's. Throws when the file cannot be read, is too large or no plain file, or is
// not JSON.
QStringList existingOrigins(const QString& path);
// The record allowing `origins`, which are sorted and made unique here.
QByteArray manifestJson(QStringList origins, const QString& bridge);
// Allows `id` in every record besides that record's own origins; replaces all records or, when
// anything fails, none. Throws.
void save(const QString& id, const QStringList& paths, const QString& bridge);
// Deletes every record that exists, or none when one cannot be or is no plain file (nor a link
// to one). Throws.
void remove(const QStringList& paths);

} // namespace hostmanifest
