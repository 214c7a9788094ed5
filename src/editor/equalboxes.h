#pragma once

#include "core/pagesettings.h"

#include <QSizeF>

// Sets the common box to `centimetres` as its size fields show it and read it back.
void setTypedBox(PageSettings& settings, QSizeF centimetres);

// Equal boxes of `centimetres` with these margins, at most `count` to a page, filled or whole:
// the settings a template or the passport dialog proposes, the layout mode off.
PageSettings equalBoxes(PageSettings settings, QSizeF centimetres, qint64 margin, qint64 gap, qint64 count,
                        bool fill);
