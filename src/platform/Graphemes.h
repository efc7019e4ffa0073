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

// The first n user-perceived characters of a text; a shorter text stays as it is.
inline QString left(const QString& text, qsizetype n)
{
    if (text.size() <= n)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        end = next;
    }
    return text.left(end);
}

// The longest start of a text whose UTF-8 form takes at most maxBytes bytes, cut
// between user-perceived characters.
inline QString leftBytes(const QString& text, qsizetype maxBytes)
{
    if (text.size() * 3 <= maxBytes || text.toUtf8().size() <= maxBytes)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    qsizetype bytes = 0;
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        const qsizetype more = QStringView(text).mid(end, next - end).toUtf8().size();
        if (bytes + more > maxBytes)
            break;
        bytes += more;
        end = next;
    }
    return text.left(end);
}

} // namespace Graphemes
