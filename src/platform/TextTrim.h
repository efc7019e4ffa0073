#pragma once

#include <QString>

// Trimming that keeps line breaks: names typed by the user and lines of text files
// lose the blanks around them, never the line structure.
namespace TextTrim {

// Tabs and every Unicode space separator (the blank, the no-break space …).
inline bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Only the blank and the tab.
inline bool isBlankOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The text without the characters at both ends for which trim(c) is true.
template <typename Trim>
QString trimmed(const QString& text, Trim trim)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && trim(text.at(begin)))
        ++begin;
    while (end > begin && trim(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

inline QString horizontally(const QString& text)
{
    return trimmed(text, isHorizontalSpace);
}

} // namespace TextTrim
