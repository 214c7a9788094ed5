#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

// Cells of a sheet in millimetres (origin top-left, y down), one per photo, in photo order.
// The floating-point steps keep a fixed order so that screen, print and checks agree exactly.

// The n-up grid of `count` equal cells; returns the first `used`. Throws an Error.
QList<QRectF> cells(QSizeF sheet, double margin, double gap, qint64 count, qint64 used);

// Justified rows keeping every photo whole in its own proportions; `pixels` are the
// displayed pixel sizes in photo order. Throws an Error.
QList<QRectF> naturalPhotoCells(QSizeF sheet, double margin, double gap, const QList<QSizeF>& pixels);
