#pragma once

#include <QFileIconProvider>
#include <QMimeDatabase>

// Icons and type names of files told by their names alone. Qt's own provider names a file whose
// name does not settle its type by reading the file's first bytes, and its file models ask for
// that on the GUI thread for every file of every folder they list: on a busy disk each such read
// held the window for up to a second and a half.
class NamedFileIcons : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    QMimeDatabase m_types;
};
