#pragma once

#include <QString>
#include <QTextBoundaryFinder>

namespace Graphemes {

// The number of user-perceived characters of a text: "Ä" written as "A" and a
// combining mark counts once, and so does an emoji made of two UTF-16 units.
inline qsizetype count(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace Graphemes
