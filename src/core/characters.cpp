/*
 * Counts and cuts text at grapheme boundaries, so each user-perceived character counts once.
 */
#include "core/characters.h"

#include <QTextBoundaryFinder>

qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString firstCharacters(const QString& text, qsizetype count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype taken = 0; taken < count; ++taken) {
        // Fewer characters than asked returns the whole text.
        if (finder.toNextBoundary() < 0)
            return text;
    }
    return text.left(finder.position());
}
