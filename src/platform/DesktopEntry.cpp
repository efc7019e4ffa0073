/*
 * Turns a desktop entry on disk into the name and icon a file list shows, provided the file may be
 * started. program() judges the path and file mode first and reads the contents only after that,
 * through keys(), which lets DesktopEntryEditor split the lines and then unescapes the values.
 */
#include "platform/DesktopEntry.h"

#include "platform/DesktopEntryEditor.h"
#include "platform/FileRead.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Entries with every language of the desktop run to some tens of kilobytes.
constexpr qint64 kMaxEntrySize = 256 * 1024;

// The general escapes of a value: \s, \n, \t, \r and \\.
QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        // Stepping over the escaped character keeps it from being read twice: two backslashes
        // followed by n give one backslash and an n, not a line break.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case u's': out.append(u' '); break;
        case u'n': out.append(u'\n'); break;
        case u't': out.append(u'\t'); break;
        case u'r': out.append(u'\r'); break;
        case u'\\': out.append(u'\\'); break;
        default:
            out.append(c);
            out.append(next);
        }
    }
    return out;
}

} // namespace

QHash<QString, QString> DesktopEntry::keys(const QString& path)
{
    QHash<QString, QString> keys;
    const std::unique_ptr<QFile> file = FileRead::device(path);
    if (!file)
        return keys;
    // A longer file is cut at the limit without an error, so its last line may be incomplete.
    const DesktopEntryEditor entry(file->read(kMaxEntrySize));
    for (const auto& [rawKey, value] : entry.entries("Desktop Entry")) {
        const QString key = QString::fromUtf8(rawKey);
        // insert() would replace the value, so this test is what lets the first line of a repeated
        // key win.
        if (!keys.contains(key))
            keys.insert(key, unescapeValue(QString::fromUtf8(value)));
    }
    return keys;
}

bool DesktopEntry::isInApplicationsFolder(const QString& path)
{
    if (!path.endsWith(u".desktop"))
        return false;
    const QString folder = Paths::parent(Paths::standardized(path));
    const QStringList roots = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& root : roots) {
        if (Paths::isInside(folder, Paths::standardized(root), true))
            return true;
    }
    return false;
}

bool DesktopEntry::isTrusted(const QString& path)
{
    if (isInApplicationsFolder(path))
        return true;
    if (!path.endsWith(u".desktop"))
        return false;
    const QByteArray encoded = Paths::encode(path);
    // lstat() looks at the link itself; stat() would follow it, and a link to any executable file
    // would pass the mode test below.
    struct stat info {};
    if (::lstat(encoded.constData(), &info) != 0)
        return false;
    // A link counts as what it points at when that is an installed program's entry
    // (a launcher put on the desktop that way); any other link is no launcher.
    if (S_ISLNK(info.st_mode)) {
        const QString target = QFileInfo(path).canonicalFilePath();
        return !target.isEmpty() && isInApplicationsFolder(target);
    }
    if (!S_ISREG(info.st_mode))
        return false;
    // A file of mode 0744 owned by someone else has an execute bit, yet access() refuses it to an
    // ordinary user.
    return (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 && ::access(encoded.constData(), X_OK) == 0;
}

std::optional<DesktopEntry> DesktopEntry::program(const QString& path)
{
    if (!isTrusted(path))
        return std::nullopt;
    const QHash<QString, QString> values = keys(path);
    if (values.value(QStringLiteral("Type")) != u"Application")
        return std::nullopt;
    DesktopEntry entry;
    // An empty value counts as missing: with Name[de] empty, the plain Name is taken.
    for (const char16_t* key : {u"Name[de_DE]", u"Name[de]", u"Name"}) {
        entry.name = values.value(QString::fromUtf16(key));
        if (!entry.name.isEmpty())
            break;
    }
    if (entry.name.isEmpty())
        return std::nullopt;
    entry.icon = values.value(QStringLiteral("Icon"));
    return entry;
}

QString DesktopEntry::kind()
{
    return QStringLiteral("Programm");
}
