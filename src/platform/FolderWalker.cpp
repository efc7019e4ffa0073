#include "platform/FolderWalker.h"

#include <QFile>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

constexpr unsigned kFactsMask = STATX_TYPE | STATX_SIZE | STATX_INO | STATX_MTIME | STATX_BTIME;

FolderWalker::Kind kindOfMode(unsigned mode)
{
    if (S_ISREG(mode))
        return FolderWalker::Kind::file;
    if (S_ISDIR(mode))
        return FolderWalker::Kind::folder;
    if (S_ISLNK(mode))
        return FolderWalker::Kind::link;
    return FolderWalker::Kind::other;
}

struct Listed {
    QByteArray name;
    unsigned char type;
};

// Reads a whole folder first so that the descriptor of the listing is released before
// the walk descends; only the folder's own descriptor stays open for statx and openat.
bool listFolder(int fd, std::vector<Listed>& out)
{
    const int listFd = ::dup(fd);
    if (listFd < 0)
        return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        out.push_back({QByteArray(name), entry->d_type});
    }
    ::closedir(dir);
    return true;
}

} // namespace

class FolderWalker::Walk {
public:
    Walk(const FolderWalker::Options& options, const FolderWalker::Visitor& visitor)
        : m_options(options)
        , m_visitor(visitor)
    {
    }

    // False once the visitor asked to stop.
    bool visit(int fd, const QByteArray& folder, int depth)
    {
        struct statx self {};
        if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO, &self) == 0) {
            // A bind mount can show a folder inside itself; enter each folder once.
            const FileId id{makeDevice(self.stx_dev_major, self.stx_dev_minor), self.stx_ino};
            if (m_visited.contains(id))
                return true;
            m_visited.insert(id);
        }
        std::vector<Listed> listed;
        if (!listFolder(fd, listed))
            return true;
        FolderWalker::Entry entry;
        entry.m_dirFd = fd;
        entry.m_folder = &folder;
        entry.m_depth = depth;
        for (Listed& item : listed) {
            if (m_options.skipHidden && item.name.startsWith('.'))
                continue;
            entry.m_name = std::move(item.name);
            entry.m_factsRead = false;
            entry.m_factsValid = false;
            entry.m_kind = kindOfType(item.type);
            if (item.type == DT_UNKNOWN) {
                // Some file systems do not fill in the type; ask for it.
                const FolderWalker::Entry::Facts* facts = entry.facts();
                if (!facts)
                    continue;
            }
            const FolderWalker::Step step = m_visitor(entry);
            if (step == FolderWalker::Step::stop)
                return false;
            if (step == FolderWalker::Step::skipContents || entry.m_kind != FolderWalker::Kind::folder
                || !m_options.recursive || depth >= FolderWalker::kMaxDepth)
                continue;
            // O_NOFOLLOW: a folder swapped for a link since the listing is not entered.
            const int child = ::openat(fd, entry.m_name.constData(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                continue;
            const QByteArray childPath = joined(folder, entry.m_name);
            const bool goOn = visit(child, childPath, depth + 1);
            ::close(child);
            if (!goOn)
                return false;
        }
        return true;
    }

    static QByteArray joined(const QByteArray& folder, const QByteArray& name)
    {
        if (folder.endsWith('/'))
            return folder + name;
        return folder + '/' + name;
    }

    static std::uint64_t makeDevice(std::uint32_t major, std::uint32_t minor)
    {
        return (std::uint64_t(major) << 32) | minor;
    }

private:
    static FolderWalker::Kind kindOfType(unsigned char type)
    {
        switch (type) {
        case DT_REG:
            return FolderWalker::Kind::file;
        case DT_DIR:
            return FolderWalker::Kind::folder;
        case DT_LNK:
            return FolderWalker::Kind::link;
        default:
            return FolderWalker::Kind::other;
        }
    }

    const FolderWalker::Options& m_options;
    const FolderWalker::Visitor& m_visitor;
    QSet<FileId> m_visited;
};

QByteArray FolderWalker::Entry::nativePath() const
{
    return Walk::joined(*m_folder, m_name);
}

QString FolderWalker::Entry::name() const
{
    return QFile::decodeName(m_name);
}

QString FolderWalker::Entry::path() const
{
    return QFile::decodeName(nativePath());
}

const FolderWalker::Entry::Facts* FolderWalker::Entry::facts() const
{
    if (!m_factsRead) {
        m_factsRead = true;
        struct statx buffer {};
        if (::statx(m_dirFd, m_name.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, kFactsMask, &buffer) == 0
            && (buffer.stx_mask & STATX_TYPE)) {
            m_factsValid = true;
            // The listing's type may be stale; the statx answer is the one to trust.
            m_kind = kindOfMode(buffer.stx_mode);
            m_facts.size = (buffer.stx_mask & STATX_SIZE) ? std::int64_t(buffer.stx_size) : 0;
            m_facts.id = {Walk::makeDevice(buffer.stx_dev_major, buffer.stx_dev_minor), buffer.stx_ino};
            m_facts.modified = buffer.stx_mtime;
            if (buffer.stx_mask & STATX_BTIME)
                m_facts.birth = buffer.stx_btime;
            else
                m_facts.birth.reset();
        }
    }
    return m_factsValid ? &m_facts : nullptr;
}

QDateTime FolderWalker::Entry::toDateTime(const struct statx_timestamp& time)
{
    return QDateTime::fromMSecsSinceEpoch(time.tv_sec * 1000 + time.tv_nsec / 1'000'000, Qt::UTC);
}

bool FolderWalker::walk(const QString& folder, const Options& options, const Visitor& visitor)
{
    const QByteArray native = QFile::encodeName(folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    Walk walk(options, visitor);
    walk.visit(fd, native, 1);
    ::close(fd);
    return true;
}
