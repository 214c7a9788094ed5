#include "platform/fileicons.h"

#include <QFileInfo>
#include <QIcon>
#include <QMimeType>

QIcon NamedFileIcons::icon(const QFileInfo& info) const {
    if (!info.isFile())
        return QFileIconProvider::icon(info); // folders and drives are told without reading
    const QIcon themed =
        QIcon::fromTheme(m_types.mimeTypeForFile(info, QMimeDatabase::MatchExtension).iconName());
    return themed.isNull() ? QFileIconProvider::icon(QFileIconProvider::File) : themed;
}

QString NamedFileIcons::type(const QFileInfo& info) const {
    if (!info.isFile())
        return QFileIconProvider::type(info);
    const QMimeType named = m_types.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    return named.comment().isEmpty() ? named.name() : named.comment();
}
