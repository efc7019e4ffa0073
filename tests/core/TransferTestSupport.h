#pragma once

// What the tests of the transfer engine look at on disk.
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QStandardPaths>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>

namespace {

inline QString xattrText(const QString& path)
{
    char names[4096];
    const ssize_t size = ::llistxattr(Paths::encode(path).constData(), names, sizeof names);
    QStringList parts;
    for (ssize_t at = 0; at < size;) {
        const char* name = names + at;
        at += ssize_t(strlen(name)) + 1;
        if (!QByteArray(name).startsWith("user."))
            continue;
        char value[4096];
        const ssize_t length = ::lgetxattr(Paths::encode(path).constData(), name, value, sizeof value);
        parts.append(QString::fromUtf8(name) + u'=' + QString::fromUtf8(value, qMax<ssize_t>(length, 0)));
    }
    parts.sort();
    return parts.join(u',');
}

// Everything the copy must keep, one line per entry below root, sorted.
inline QStringList describe(const QString& root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct statx info {};
        statx(AT_FDCWD, Paths::encode(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info);
        QString line = path.mid(root.size()) + QStringLiteral(" mode=") + QString::number(info.stx_mode, 8)
            + QStringLiteral(" mtime=") + QString::number(info.stx_mtime.tv_sec) + u'.'
            + QString::number(info.stx_mtime.tv_nsec) + QStringLiteral(" uid=") + QString::number(info.stx_uid)
            + QStringLiteral(" xattrs=") + xattrText(path);
        if (S_ISLNK(info.stx_mode)) {
            char target[4096];
            const ssize_t length = ::readlink(Paths::encode(path).constData(), target, sizeof target);
            line += QStringLiteral(" link=") + Paths::decode(QByteArray(target, qMax<ssize_t>(length, 0)));
        }
        else if (S_ISREG(info.stx_mode))
            line += QStringLiteral(" sha=")
                + QString::fromLatin1(
                    QCryptographicHash::hash(TestSupport::readFile(path), QCryptographicHash::Sha256).toHex());
        lines.append(line);
    }
    lines.sort();
    return lines;
}

// Every hidden temporary copy below root.
inline QStringList temporaries(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (Paths::fileName(path).startsWith(QStringLiteral(".orvalis-kopie-")))
            found.append(path);
    }
    return found;
}

// The records of files taken aside that the program keeps (a file kept aside beside
// one saved to its name keeps its record).
inline QStringList asideRecords()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                + QStringLiteral("/Orvalis/Beiseitegelegt"))
        .entryList(QDir::Files | QDir::Hidden);
}

// Paths below root that a move gave a file it compared.
inline QStringList takenAside(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (Paths::fileName(path).contains(QStringLiteral(" (verschieben ")))
            found.append(path);
    }
    return found;
}

// True for a read of a source a move compares: through the private name it has then.
inline bool comparedAside(const QString& path)
{
    return path.contains(QStringLiteral(" (verschieben "));
}

// An exFAT volume (TestSupport::ExfatVolume) and a second file system to move off it
// onto (TestSupport::SecondVolume); missing() says what could not be had, for QSKIP.
struct StickAndDisk {
    TestSupport::ExfatVolume stick;
    TestSupport::SecondVolume disk;

    QString missing() const
    {
        if (stick.folder.isEmpty())
            return QStringLiteral("no exFAT volume: ") + stick.reason;
        if (disk.folder.isEmpty())
            return QStringLiteral("no second file system: ") + disk.reason;
        return {};
    }
};

} // namespace
