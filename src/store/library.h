#pragma once

#include <QList>
#include <QString>

class Work;

// The library of saved works, "Projects" in the support folder.
QString libraryFolder();

// Whether a bundle path lies directly in the library.
bool inLibrary(const QString& bundle);

// The works open beside `work` in its workspace (itself included), in creation order.
// The workspace owns its works as children; a work that has closed is no longer counted.
QList<Work*> openWorks(const Work& work);

// The same path once both are made absolute and clean.
bool samePath(const QString& a, const QString& b);

// A bundle path by which two paths of one bundle compare equal: its real path when it exists,
// else the absolute, clean one.
QString resolvedPath(const QString& path);
