#pragma once

#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// Changes another program may make to an item between its copy and the removal of
// its source, each leaving the size and the modification time as they were: only the
// status change time (and, for an entry made anew, the birth time) tells them apart.
namespace QuietChange {

enum class Kind {
    rewritten,      // other bytes of the same length written in place, times put back
    madeAnew,       // deleted and made again with the same size and times
    modeChanged,    // chmod 600
    tagged,         // user.xdg.tags set
    folderMadeAnew, // a folder deleted and made again, its files with their sizes and times
};

inline struct statx facts(const QString& path)
{
    struct statx info {};
    ::statx(AT_FDCWD, Paths::encode(path).constData(), AT_SYMLINK_NOFOLLOW,
            STATX_BASIC_STATS | STATX_BTIME, &info);
    return info;
}

inline qint64 nanoseconds(const struct statx_timestamp& time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// A file system that stamps with a coarse clock may give a change right after the
// entry was made that very time: wait until its clock has moved past it.
inline bool waitPastStatusChange(const QString& path)
{
    const qint64 before = nanoseconds(facts(path).stx_ctime);
    const QString probe = Paths::parent(path) + QStringLiteral("/.zeitprobe");
    const QDeadlineTimer deadline(TestSupport::kPatience);
    while (!deadline.hasExpired()) {
        TestSupport::writeFile(probe, "p");
        const qint64 now = nanoseconds(facts(probe).stx_ctime);
        ::unlink(Paths::encode(probe).constData());
        if (now > before)
            return true;
    }
    return false;
}

inline bool putTimesBack(const QString& path, const struct statx& old)
{
    const struct timespec times[2] = {{old.stx_atime.tv_sec, old.stx_atime.tv_nsec},
                                      {old.stx_mtime.tv_sec, old.stx_mtime.tv_nsec}};
    return ::utimensat(AT_FDCWD, Paths::encode(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// The same number of bytes, each one different.
inline QByteArray otherBytes(const QByteArray& content)
{
    QByteArray result = content;
    for (char& byte : result)
        byte = char(byte ^ 0x20);
    return result;
}

// Makes the file at path again with other bytes of its size and its old times.
inline bool makeFileAnew(const QString& path)
{
    const struct statx old = facts(path);
    const QByteArray content = otherBytes(TestSupport::readFile(path));
    if (::unlink(Paths::encode(path).constData()) != 0)
        return false;
    TestSupport::writeFile(path, content);
    return putTimesBack(path, old);
}

// Makes the change; false when this file system cannot hold it (no extended
// attributes), with nothing changed.
inline bool apply(const QString& path, Kind kind)
{
    if (!waitPastStatusChange(path))
        return false;
    const QByteArray native = Paths::encode(path);
    switch (kind) {
    case Kind::rewritten: {
        const struct statx old = facts(path);
        const QByteArray content = otherBytes(TestSupport::readFile(path));
        const int fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC);
        const bool written = fd >= 0 && ::pwrite(fd, content.constData(), size_t(content.size()), 0) == content.size();
        if (fd >= 0)
            ::close(fd);
        return written && putTimesBack(path, old);
    }
    case Kind::madeAnew:
        return makeFileAnew(path);
    case Kind::modeChanged:
        return ::chmod(native.constData(), 0600) == 0;
    case Kind::tagged:
        return ::setxattr(native.constData(), "user.xdg.tags", "Rot", 3, 0) == 0;
    case Kind::folderMadeAnew: {
        const struct statx folder = facts(path);
        const QStringList names = QDir(path).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QList<QByteArray> contents;
        QList<struct statx> times;
        for (const QString& name : names) {
            contents.append(otherBytes(TestSupport::readFile(path + u'/' + name)));
            times.append(facts(path + u'/' + name));
        }
        if (!FileTree::remove(path) || ::mkdir(native.constData(), folder.stx_mode & 07777) != 0)
            return false;
        for (qsizetype i = 0; i < names.size(); ++i) {
            TestSupport::writeFile(path + u'/' + names.at(i), contents.at(i));
            if (!putTimesBack(path + u'/' + names.at(i), times.at(i)))
                return false;
        }
        return putTimesBack(path, folder);
    }
    }
    return false;
}

} // namespace QuietChange
