#pragma once

#include <QStringList>

// The test photos among a folder's entry names, in the order they are read: names compared
// by Unicode scalar values after canonical composition (so "10.png" before "2.png" and
// capitals first), keeping only those whose extension is exactly "png".
QStringList testPhotoOrder(QStringList names);
