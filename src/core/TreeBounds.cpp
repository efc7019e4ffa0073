/*
 * Decides which folders a tree walk may enter, by path and by file system. The constructor judges
 * the root and notes its device; mayEnter() then compares each folder's device with it and looks
 * closer only where they differ. Those verdicts are kept per device under m_lock, since several
 * threads may ask at once.
 */
#include "core/TreeBounds.h"

#include "core/Volumes.h"
#include "platform/Paths.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace {

// A failed statfs() counts as an ordinary file system.
bool isPseudoFileSystem(const QByteArray& path)
{
    struct statfs info {};
    if (::statfs(path.constData(), &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case 0x62656570: // configfs
    case 0x19800202: // mqueue
    case BINFMTFS_MAGIC:
    case EFIVARFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case NSFS_MAGIC:
    case AUTOFS_SUPER_MAGIC:
    case HUGETLBFS_MAGIC:
        return true;
    default:
        return false;
    }
}

std::uint64_t deviceOf(const struct statx& info)
{
    // The major number fills the upper half, so 8:1 becomes 0x800000001 and no two devices share a
    // value. mayEnter() compares it with the device in an entry's facts, which must be packed
    // alike.
    return (std::uint64_t(info.stx_dev_major) << 32) | info.stx_dev_minor;
}

} // namespace

TreeBounds::TreeBounds(const QString& root)
    : m_root(Paths::standardized(root))
{
    const QByteArray native = Paths::encode(m_root);
    if (m_root.isEmpty() || isKernelTree(m_root) || isPseudoFileSystem(native))
        return;
    struct statx info {};
    if (::statx(AT_FDCWD, native.constData(), AT_STATX_DONT_SYNC, STATX_INO, &info) != 0)
        return;
    m_rootDevice = deviceOf(info);
    m_walkable = true;
}

bool TreeBounds::isKernelTree(const QString& path)
{
    for (const char* tree : {"/proc", "/sys", "/dev"}) {
        if (Paths::isInside(path, QString::fromLatin1(tree), /*orSame=*/true))
            return true;
    }
    if (!Paths::isInside(path, QStringLiteral("/run"), /*orSame=*/true))
        return false;
    // Volumes mounted below /run hold the user's files.
    for (const QString& place : Volumes::volumePlaces()) {
        // The place itself must lie below /run; otherwise a volume mounted at "/" would open all
        // of /run.
        if (Paths::isInside(place, QStringLiteral("/run")) && Paths::isInside(path, place, /*orSame=*/true))
            return false;
    }
    return true;
}

bool TreeBounds::mayEnter(const FolderWalker::Entry& folder)
{
    // The kernel's trees below "/" are met first at depth 1; deeper, they are known by
    // their file systems.
    if (m_root == u"/" && folder.depth() == 1 && isKernelTree(u'/' + folder.name()))
        return false;
    const FolderWalker::Entry::Facts* facts = folder.facts();
    // Without facts the device is unknown, so the folder is left out.
    if (!facts)
        return false;
    // Needs no lock: m_rootDevice is not written after construction.
    if (facts->id.device == m_rootDevice)
        return true;
    // Held while judging too, so threads meeting the same new device wait for one verdict.
    std::lock_guard guard(m_lock);
    auto it = m_enterDevice.constFind(facts->id.device);
    if (it == m_enterDevice.cend()) {
        // Asked only once another file system turns up: most trees have none.
        if (!m_rootIsLocal)
            m_rootIsLocal = Volumes::isLocal(m_root);
        const QByteArray path = folder.nativePath();
        // From a local root a share is refused; from a root on a share, only pseudo file systems
        // are.
        const bool enter = !isPseudoFileSystem(path) && (!*m_rootIsLocal || Volumes::isLocal(Paths::decode(path)));
        it = m_enterDevice.insert(facts->id.device, enter);
    }
    return *it;
}
