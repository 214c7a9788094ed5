#pragma once

#include <QString>

// Counting and cutting by user-perceived characters, so an emoji or an accented letter made of
// several code points is never split or counted twice.
qsizetype characterCount(const QString& text);
QString firstCharacters(const QString& text, qsizetype count);
