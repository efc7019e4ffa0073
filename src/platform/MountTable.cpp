/*
 * Turns the kernel's mount table into a list of mounts and answers questions about paths and
 * file-system types from it. Text goes through parse(), which splits lines into fields, undoes
 * their escapes and marks network types. read() does this afresh for a given file, while now()
 * keeps one descriptor and the last list in a cache shared by all threads and parses again only
 * after a change. innermost() and mountPointsInside() each work on one copy of that list, so a
 * mount made meanwhile does not disturb them.
 */
#include "platform/MountTable.h"

#include "platform/FileRead.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QMutex>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace MountTable {

namespace {

// Proc files report no size, so they are read in chunks until the end.
QByteArray readAll(const QString& file)
{
    const UniqueFd fd(::open(Paths::encode(file).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return {};
    // A failed read gives empty text, which parse() turns into an empty list.
    return FileRead::all(fd).valueOr({});
}

// The system's table as last read, with the descriptor the kernel marks (POLLPRI)
// once something was mounted or unmounted since.
struct Cache {
    // Guards both members below; now() holds it from the poll until the list is copied out.
    QMutex lock;
    UniqueFd fd;
    QList<Mount> mounts;
};

// Never destroyed: removals run until the very end of the process (a test's home goes
// after static data).
Cache& cache()
{
    static Cache* instance = new Cache;
    return *instance;
}

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

} // namespace

// Works on bytes in a single pass, so decoded output is never decoded again: "\134040" becomes the
// four characters "\040", not a blank.
QByteArray unescape(const QByteArray& field)
{
    if (!field.contains('\\'))
        return field;
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // The bound keeps all three digits inside the field; a backslash without them is copied as
        // it stands.
        if (c == '\\' && i + 3 < field.size() && isOctal(field.at(i + 1)) && isOctal(field.at(i + 2))
            && isOctal(field.at(i + 3))) {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
            const int value = (field.at(i + 1) - '0') * 64 + (field.at(i + 2) - '0') * 8 + (field.at(i + 3) - '0');
            // Three octal digits reach 511 ("\777"), which does not fit a byte; such a sequence
            // stays as written.
            if (value <= 0xff) {
                out.append(static_cast<char>(value));
                // With the loop's own step this passes over all four characters of the escape.
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QList<Mount> parse(const QByteArray& text)
{
    QList<Mount> mounts;
    for (const QByteArray& line : text.split('\n')) {
        // id parent major:minor root mountpoint options [optional fields…] - type source superoptions
        const QList<QByteArray> fields = line.split(' ');
        // The number of optional fields varies, so the lone "-" is searched for, from index 6
        // because the six fields before it are fixed. In "25 1 8:2 / / rw shared:1 - ext4
        // /dev/sda2 rw" it is at 7, with the type at 8 and the source at 9.
        const qsizetype separator = fields.indexOf(QByteArray("-"), 6);
        // Type and source must both exist after the separator. The empty piece behind the last
        // line feed is dropped here as well.
        if (fields.size() < 7 || separator < 0 || separator + 2 >= fields.size())
            continue;
        // Escapes are undone only after the split, as a decoded blank would otherwise cut the
        // mount point in two.
        const QByteArray point = unescape(fields.at(4));
        if (!point.startsWith('/'))
            continue;
        Mount mount;
        mount.id = fields.at(0).toULongLong();
        mount.path = Paths::standardized(Paths::decode(point));
        mount.type = QString::fromUtf8(unescape(fields.at(separator + 1)));
        mount.source = Paths::decode(unescape(fields.at(separator + 2)));
        mount.options = QString::fromUtf8(fields.at(5)).split(u',', Qt::SkipEmptyParts);
        mount.network = isNetworkType(mount.type);
        mounts.append(mount);
    }
    return mounts;
}

QList<Mount> read(const QString& file)
{
    return parse(readAll(file));
}

QList<Mount> now()
{
    Cache& table = cache();
    QMutexLocker locker(&table.lock);
    bool stale = !table.fd;
    if (stale) {
        table.fd.reset(::open(systemFile, O_RDONLY | O_CLOEXEC));
    } else {
        // The zero timeout makes this a mere look, without waiting. The kernel remembers per open
        // descriptor which changes it has reported, so the descriptor has to stay open between
        // calls. A mount made after this look is reported by the next one.
        pollfd changed{table.fd.get(), POLLPRI, 0};
        const int ready = ::poll(&changed, 1, 0);
        // POLLERR and POLLNVAL arrive without being asked for. A failed poll counts as a change,
        // so that an old list is not trusted.
        stale = ready < 0 || (changed.revents & (POLLPRI | POLLERR | POLLNVAL)) != 0;
    }
    if (stale) {
        // Cleared first, so that a failure below leaves an empty list rather than an outdated one.
        table.mounts.clear();
        // The kernel writes the table anew for each read from its start.
        if (table.fd && ::lseek(table.fd.get(), 0, SEEK_SET) == 0)
            table.mounts = parse(FileRead::all(table.fd).valueOr({}));
        else
            table.fd.reset(); // asked again next time
    }
    return table.mounts;
}

std::optional<Mount> innermost(const QString& path)
{
    const QList<Mount> mounts = now();
    const Mount* holder = nullptr;
    for (const Mount& mount : mounts) {
        // All mount points that hold path lie on one line of ancestors, so the longest is the
        // innermost: for "/home/a/x", "/home" beats "/". Equal lengths mean the same place, where
        // ">=" lets the later mount win.
        if (Paths::isInside(path, mount.path, true) && (!holder || mount.path.size() >= holder->path.size()))
            holder = &mount;
    }
    // Copied out, because holder points into the local list.
    return holder ? std::optional(*holder) : std::nullopt;
}

QStringList mountPointsInside(const QString& folder)
{
    const QList<Mount> mounts = now();
    QStringList inside;
    for (const Mount& mount : mounts) {
        // Several mounts stacked on one place have a line each, but the place is listed once.
        if (Paths::isInside(mount.path, folder) && !inside.contains(mount.path))
            inside.append(mount.path);
    }
    return inside;
}

bool mayHang(const Mount& mount)
{
    const auto removable = [&mount](const QString& place) { return Paths::isInside(mount.path, place); };
    // The prefix has no dot, so plain "fuse" and "fuseblk" count here although isNetworkType()
    // does not take them as network types.
    return mount.network || mount.type.startsWith(u"fuse") || mount.type == u"autofs"
        || removable(QStringLiteral("/media")) || removable(QStringLiteral("/run/media"));
}

// Compares whole names, case included, so a type missing from both lists counts as local.
bool isNetworkType(const QString& type)
{
    static const QStringList kernelTypes = {
        QStringLiteral("nfs"),     QStringLiteral("nfs4"),      QStringLiteral("cifs"),
        QStringLiteral("smb3"),    QStringLiteral("smbfs"),     QStringLiteral("ncpfs"),
        QStringLiteral("ncp"),     QStringLiteral("9p"),        QStringLiteral("afs"),
        QStringLiteral("coda"),    QStringLiteral("ceph"),      QStringLiteral("glusterfs"),
        QStringLiteral("lustre"),  QStringLiteral("beegfs"),    QStringLiteral("orangefs"),
        QStringLiteral("pvfs2"),   QStringLiteral("gpfs"),      QStringLiteral("davfs"),
        QStringLiteral("sshfs"),   QStringLiteral("ftpfs"),     QStringLiteral("afpfs"),
    };
    // FUSE file systems carry the daemon's name after "fuse.".
    static const QStringList fuseTypes = {
        QStringLiteral("sshfs"),      QStringLiteral("davfs"),     QStringLiteral("davfs2"),
        QStringLiteral("gvfsd-fuse"), QStringLiteral("rclone"),    QStringLiteral("s3fs"),
        QStringLiteral("curlftpfs"),  QStringLiteral("smbnetfs"),  QStringLiteral("glusterfs"),
        QStringLiteral("ceph-fuse"),  QStringLiteral("cephfs"),    QStringLiteral("afpfs"),
        QStringLiteral("afpfs-ng"),   QStringLiteral("gcsfuse"),   QStringLiteral("goofys"),
        QStringLiteral("blobfuse"),   QStringLiteral("blobfuse2"), QStringLiteral("onedriver"),
        QStringLiteral("kio-fuse"),   QStringLiteral("9pfs"),      QStringLiteral("nfs"),
    };
    if (kernelTypes.contains(type))
        return true;
    if (type.startsWith(QStringLiteral("fuse.")))
        return fuseTypes.contains(QStringView(type).mid(5).toString());
    return false;
}

// An autofs mount is virtual here and may also hang by mayHang(). tmpfs is not listed, so a mount
// kept in memory does not count as virtual.
bool isVirtualType(const QString& type)
{
    static const QStringList types = {
        QStringLiteral("proc"),        QStringLiteral("sysfs"),      QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),     QStringLiteral("devpts"),     QStringLiteral("devtmpfs"),
        QStringLiteral("mqueue"),      QStringLiteral("debugfs"),    QStringLiteral("tracefs"),
        QStringLiteral("securityfs"),  QStringLiteral("pstore"),     QStringLiteral("bpf"),
        QStringLiteral("configfs"),    QStringLiteral("fusectl"),    QStringLiteral("hugetlbfs"),
        QStringLiteral("binfmt_misc"), QStringLiteral("autofs"),     QStringLiteral("rpc_pipefs"),
        QStringLiteral("nsfs"),        QStringLiteral("efivarfs"),   QStringLiteral("selinuxfs"),
        QStringLiteral("cpuset"),      QStringLiteral("pipefs"),     QStringLiteral("sockfs"),
    };
    return types.contains(type);
}

} // namespace MountTable
