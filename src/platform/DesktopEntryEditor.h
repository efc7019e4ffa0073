#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

// A file in the desktop-entry format (".desktop", ".directory") kept line by line, so
// that changing one key leaves everything else as it was: other groups and keys,
// comments, blank lines, their order, line endings and bytes that are not UTF-8. Keys
// and groups are compared byte for byte; "Icon[de]" is a key of its own.
class DesktopEntryEditor final {
public:
    DesktopEntryEditor() = default;
    explicit DesktopEntryEditor(const QByteArray& bytes);

    // The value of the first line of key in the first group of that name, with the
    // spaces around it taken away; nothing when there is none.
    std::optional<QByteArray> value(const QByteArray& group, const QByteArray& key) const;

    // Every key and value of the group, in file order.
    QList<std::pair<QByteArray, QByteArray>> entries(const QByteArray& group) const;

    // Sets the key: its first line in the group is rewritten in place; a new key goes
    // after the group's last entry; a new group goes before the first group of the
    // file, or at its end when it has none.
    void setValue(const QByteArray& group, const QByteArray& key, const QByteArray& value);

    // Removes every line of key in the group; true when there was one.
    bool remove(const QByteArray& group, const QByteArray& key);

    // True while any group holds a key.
    bool hasKeys() const;

    // The file's bytes.
    QByteArray bytes() const;

private:
    struct Line {
        enum class Kind { other, group, entry };
        QByteArray text; // as read, without its '\n' (a '\r' before it stays)
        Kind kind = Kind::other;
        QByteArray name; // the group's name, or the entry's key
        QByteArray value;
    };

    static Line parse(const QByteArray& text);
    // The lines of the first group of that name: [header, end); nothing when missing.
    std::optional<std::pair<qsizetype, qsizetype>> groupRange(const QByteArray& group) const;

    QList<Line> m_lines;
    bool m_finalNewline = true;
};
