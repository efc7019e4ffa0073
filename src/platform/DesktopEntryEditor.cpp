/*
 * Splits a file into lines, answers questions and makes changes on that list, and joins it again.
 * The constructor has parse() classify each line once; lookups find their group through
 * groupRange() on every call, so no index has to be kept up when lines are inserted or removed.
 * bytes() writes only the raw text of a line, while searches use its parsed name and value, so an
 * edit must set both alike.
 */
#include "platform/DesktopEntryEditor.h"

namespace {

QByteArray withoutCarriageReturn(const QByteArray& text)
{
    return text.endsWith('\r') ? text.chopped(1) : text;
}

// A key is a name, optionally followed by one locale in brackets ("Name[de]"); a
// bracket anywhere else ("Name[de", "Name]", "Name[a][b]") makes the line no entry.
bool isKey(const QByteArray& key)
{
    // For "Name[de]" open is 4 and close is 7, the last of 8 characters; "Name[]" fails because
    // close, 5, is not above open + 1.
    const qsizetype open = key.indexOf('[');
    const qsizetype close = key.indexOf(']');
    if (open < 0 && close < 0)
        return true;
    // The first "]" is the last character, so it is the only one.
    return open > 0 && close == key.size() - 1 && close > open + 1 && key.lastIndexOf('[') == open;
}

} // namespace

DesktopEntryEditor::DesktopEntryEditor(const QByteArray& bytes)
{
    // Splitting nothing would still give one empty line; returning here keeps the list empty and
    // m_finalNewline at its default, true.
    if (bytes.isEmpty())
        return;
    QList<QByteArray> texts = bytes.split('\n');
    // "a\nb\n" splits into a, b and an empty piece that is only the final newline.
    m_finalNewline = bytes.endsWith('\n');
    if (m_finalNewline)
        texts.removeLast();
    m_lines.reserve(texts.size());
    for (const QByteArray& text : texts)
        m_lines.append(parse(text));
}

DesktopEntryEditor::Line DesktopEntryEditor::parse(const QByteArray& text)
{
    Line line{text, Line::Kind::other, {}, {}};
    const QByteArray content = withoutCarriageReturn(text).trimmed();
    if (content.isEmpty() || content.startsWith('#'))
        return line;
    if (content.startsWith('[')) {
        // A header without its "]" stays Kind::other and so ends no group: the keys below it count
        // to the group above.
        if (content.endsWith(']')) {
            line.kind = Line::Kind::group;
            line.name = content.mid(1, content.size() - 2);
        }
        return line;
    }
    // Only the first "=" separates, so "Exec=env A=b" has the value "env A=b".
    const qsizetype equals = content.indexOf('=');
    if (equals <= 0)
        return line;
    const QByteArray key = content.left(equals).trimmed();
    if (!isKey(key))
        return line;
    line.kind = Line::Kind::entry;
    line.name = key;
    line.value = content.mid(equals + 1).trimmed();
    return line;
}

std::optional<std::pair<qsizetype, qsizetype>> DesktopEntryEditor::groupRange(const QByteArray& group) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines.at(i).kind != Line::Kind::group || m_lines.at(i).name != group)
            continue;
        // Any header ends the group, also a second one of the same name, whose keys are therefore
        // never found.
        qsizetype end = i + 1;
        while (end < m_lines.size() && m_lines.at(end).kind != Line::Kind::group)
            ++end;
        return std::pair{i, end};
    }
    return std::nullopt;
}

std::optional<QByteArray> DesktopEntryEditor::value(const QByteArray& group, const QByteArray& key) const
{
    const auto range = groupRange(group);
    if (!range)
        return std::nullopt;
    for (qsizetype i = range->first + 1; i < range->second; ++i) {
        const Line& line = m_lines.at(i);
        if (line.kind == Line::Kind::entry && line.name == key)
            return line.value;
    }
    return std::nullopt;
}

QList<std::pair<QByteArray, QByteArray>> DesktopEntryEditor::entries(const QByteArray& group) const
{
    QList<std::pair<QByteArray, QByteArray>> result;
    const auto range = groupRange(group);
    if (!range)
        return result;
    for (qsizetype i = range->first + 1; i < range->second; ++i) {
        const Line& line = m_lines.at(i);
        if (line.kind == Line::Kind::entry)
            result.append({line.name, line.value});
    }
    return result;
}

// The text is stored as given, so the caller passes a value that is already escaped and holds no
// line break.
void DesktopEntryEditor::setValue(const QByteArray& group, const QByteArray& key, const QByteArray& value)
{
    const QByteArray text = key + '=' + value;
    const Line entry{text, Line::Kind::entry, key, value};
    if (const auto range = groupRange(group)) {
        // Starts right below the header for a group without entries and moves past each entry
        // seen, so comments and blank lines at the group's end stay behind the new key.
        qsizetype after = range->first + 1;
        for (qsizetype i = range->first + 1; i < range->second; ++i) {
            Line& line = m_lines[i];
            if (line.kind != Line::Kind::entry)
                continue;
            if (line.name == key) {
                // A line ending in "\r\n" keeps its ending.
                line.text = line.text.endsWith('\r') ? text + '\r' : text;
                line.value = value;
                return;
            }
            after = i + 1;
        }
        m_lines.insert(after, entry);
        return;
    }
    const Line header{'[' + group + ']', Line::Kind::group, group, {}};
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines.at(i).kind == Line::Kind::group) {
            // Each insertion at i pushes the earlier ones down, so the reverse order here yields
            // header, entry, blank line.
            m_lines.insert(i, Line{});
            m_lines.insert(i, entry);
            m_lines.insert(i, header);
            return;
        }
    }
    if (!m_lines.isEmpty() && !withoutCarriageReturn(m_lines.last().text).trimmed().isEmpty())
        m_lines.append(Line{});
    m_lines.append(header);
    m_lines.append(entry);
    m_finalNewline = true;
}

bool DesktopEntryEditor::remove(const QByteArray& group, const QByteArray& key)
{
    const auto range = groupRange(group);
    if (!range)
        return false;
    bool removed = false;
    // Backwards, because removing a line shifts only those after it, which are already checked;
    // the header at range->first is never reached.
    for (qsizetype i = range->second - 1; i > range->first; --i) {
        const Line& line = m_lines.at(i);
        if (line.kind == Line::Kind::entry && line.name == key) {
            m_lines.removeAt(i);
            removed = true;
        }
    }
    return removed;
}

bool DesktopEntryEditor::hasKeys() const
{
    return std::any_of(m_lines.cbegin(), m_lines.cend(),
                       [](const Line& line) { return line.kind == Line::Kind::entry; });
}

QByteArray DesktopEntryEditor::bytes() const
{
    QByteArray out;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        out.append(m_lines.at(i).text);
        // Without edits this gives back the bytes read: "a\nb" ends without a newline, "a\nb\n"
        // with one.
        if (i + 1 < m_lines.size() || m_finalNewline)
            out.append('\n');
    }
    return out;
}
