#include "core/FileItem.h"

#include "core/Volumes.h"
#include "platform/Background.h"
#include "platform/ByteCount.h"
#include "platform/Clock.h"
#include "platform/FileTree.h"
#include "platform/FileTypes.h"
#include "platform/FolderEntries.h"
#include "platform/FreshMemory.h"
#include "platform/Paths.h"
#include "platform/TagAttribute.h"

#include <QHashFunctions>
#include <QtConcurrent/QtConcurrentMap>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

// A folder of 100,000 entries holds 100,000 of these: keep the flags together.
static_assert(sizeof(void*) != 8 || sizeof(FileItem) <= 120, "FileItem grew: mind the padding");

namespace {

constexpr unsigned kStatxMask = STATX_TYPE | STATX_SIZE | STATX_MTIME;

// From this many entries on, a folder is read by several threads.
constexpr size_t kParallelListing = 2048;
constexpr size_t kListingChunk = 1024;

// A piece of a text that shares its memory: a listing keeps its names in a few big
// texts instead of one allocation apiece. Either may change later; the other keeps
// its copy. The piece must be followed by a zero in the text, as every QString is.
QString sharedPiece(const QString& text, qsizetype from, qsizetype length)
{
    QString::DataPointer piece = text.data_ptr(); // one more owner of the same text
    if (!piece.d_ptr())
        return text.mid(from, length);
    piece.ptr += from;
    piece.size = length;
    return QString(std::move(piece));
}

// Links are shown as what they point to; a dangling link is shown as itself.
bool statEntry(int dirFd, const char* name, struct statx& info)
{
    if (statx(dirFd, name, AT_NO_AUTOMOUNT, kStatxMask, &info) == 0)
        return true;
    if (errno != ENOENT && errno != ELOOP)
        return false;
    return statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &info) == 0;
}

// How a listing read an entry: a link read as the link itself is `link`.
enum class Listed { failed, read, link, unresolvedLink, unresolvedMount };

// Reads an entry as a listing does: from the folder itself first, so that what is not
// a link costs one call as before. A link is read as what it points to (a dangling one
// as itself), unless that lies on a volume that may not answer: then the link itself
// is all that is read, and nothing waits on that volume. Asked to, it reads every
// link as itself and never looks at what it points to. path() gives the entry's full
// path, asked for links only.
template <typename Path>
Listed statListed(int dirFd, const char* name, struct statx& info, const Path& path, FileItem::Links links)
{
    if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &info) != 0)
        return Listed::failed;
    if (!(info.stx_mask & STATX_TYPE) || !S_ISLNK(info.stx_mode))
        return Listed::read;
    if (links == FileItem::Links::asLinks)
        return Listed::link;
    if (Volumes::mayHang(path()))
        return Listed::unresolvedLink;
    struct statx target {};
    if (statx(dirFd, name, AT_NO_AUTOMOUNT, kStatxMask, &target) == 0) {
        info = target;
        return Listed::read;
    }
    return errno == ENOENT || errno == ELOOP ? Listed::read : Listed::failed;
}

// The names in the open folder where a volume that may not answer is mounted, in the
// file system's encoding: reading such an entry asks that volume what its top is.
// Mount points are known by their real paths, as the kernel names the open folder.
std::vector<QByteArray> hangingMountsIn(int dirFd)
{
    std::vector<QByteArray> names;
    const QString folder = FileTree::openedPath(dirFd);
    if (folder.isEmpty())
        return names;
    for (const QString& name : Volumes::mountsThatMayHangIn(folder))
        names.push_back(Paths::encode(name));
    return names;
}

} // namespace

// Makes entries from what was read about them.
struct FileItemFacts {
    // place: the folder's path with its last "/"; name: the file name.
    static FileItem make(const QString& place, QString name, bool isFolder, qint64 size,
                         std::optional<qint64> modifiedMs, QStringList tags)
    {
        FileItem item;
        item.isFolder = isFolder;
        item.isHidden = name.startsWith(u'.');
        item.size = isFolder ? 0 : size;
        item.modified = modifiedMs ? QDateTime::fromMSecsSinceEpoch(*modifiedMs, Qt::UTC) : Clock::distantPast();
        item.kind = item.isFolder ? QStringLiteral("Ordner") : FileTypes::kind(name);
        item.tags = std::move(tags);
        if (!item.tags.isEmpty()) {
            // The entries of a folder mostly carry the same few tags: equal lists
            // read one after another share one copy.
            thread_local QStringList lastTags;
            if (item.tags == lastTags)
                item.tags = lastTags;
            else
                lastTags = item.tags;
        }
        item.m_place = place;
        item.name = std::move(name);
        return item;
    }

    static FileItem make(const QString& place, QString name, const struct statx& info, QStringList tags)
    {
        const bool isFolder = (info.stx_mask & STATX_TYPE) && S_ISDIR(info.stx_mode);
        const qint64 size = (info.stx_mask & STATX_SIZE) ? static_cast<qint64>(info.stx_size) : 0;
        std::optional<qint64> modified;
        if (info.stx_mask & STATX_MTIME)
            modified = static_cast<qint64>(info.stx_mtime.tv_sec) * 1000 + info.stx_mtime.tv_nsec / 1000000;
        return make(place, std::move(name), isFolder, size, modified, std::move(tags));
    }

    // An entry as a listing read it.
    static FileItem make(const QString& place, QString name, const struct statx& info, Listed listed, QStringList tags)
    {
        if (listed == Listed::unresolvedMount) {
            FileItem item = make(place, std::move(name), true, 0, std::nullopt, {});
            item.unresolved = true;
            return item;
        }
        FileItem item = make(place, std::move(name), info, std::move(tags));
        if (listed == Listed::link)
            item.kind = FileItem::linkKind(); // its size is the link's own
        if (listed == Listed::unresolvedLink) {
            item.unresolved = true;
            item.isFolder = true;
            item.size = 0;
            item.kind = FileItem::linkKind();
        }
        return item;
    }
};

QString FileItem::url() const
{
    return m_shownAs ? m_place : m_place + name;
}

bool FileItem::hasUrl(QStringView path) const
{
    if (m_shownAs)
        return path == m_place;
    return path.size() == m_place.size() + name.size() && path.startsWith(m_place) && path.endsWith(name);
}

bool FileItem::sameUrl(const FileItem& other) const
{
    if (m_shownAs || other.m_shownAs)
        return url() == other.url();
    return name == other.name && m_place == other.m_place;
}

bool FileItem::sharesFolderWith(const FileItem& other) const
{
    return !m_shownAs && !other.m_shownAs && m_place.constData() == other.m_place.constData()
        && m_place.size() == other.m_place.size();
}

QStringView FileItem::fileName() const
{
    return m_shownAs ? fileNameOf(m_place) : QStringView(name);
}

QStringView FileItem::fileNameOf(QStringView path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

void FileItem::setUrl(const QString& path)
{
    const qsizetype tail = path.lastIndexOf(u'/') + 1;
    m_place = path.left(tail);
    name = path.mid(tail);
    m_shownAs = false;
}

void FileItem::showAs(const QString& shown)
{
    if (!m_shownAs) {
        m_place = url();
        m_shownAs = true;
    }
    name = shown;
}

QString FileItem::sizeText() const
{
    return isFolder ? QString() : ByteCount::format(size);
}

FileItem FileItem::fromFacts(const QString& url, QString name, bool isFolder, qint64 size,
                             std::optional<qint64> modifiedMs, QStringList tags)
{
    const qsizetype tail = url.lastIndexOf(u'/') + 1;
    if (QStringView(url).mid(tail) != name) {
        FileItem item = FileItemFacts::make(url.left(tail), url.mid(tail), isFolder, size, modifiedMs, std::move(tags));
        item.showAs(name);
        return item;
    }
    return FileItemFacts::make(url.left(tail), std::move(name), isFolder, size, modifiedMs, std::move(tags));
}

std::optional<FileItem> FileItem::read(const QString& path)
{
    const QByteArray encoded = Paths::encode(path);
    struct statx info {};
    if (!statEntry(AT_FDCWD, encoded.constData(), info))
        return std::nullopt;
    const qsizetype tail = path.lastIndexOf(u'/') + 1;
    FileItem item = FileItemFacts::make(path.left(tail), path.mid(tail), info, TagAttribute::readEncoded(encoded.constData()));
    if (path == u"/")
        item.showAs(path); // the root folder is shown as "/"
    return item;
}

std::optional<FileItem> FileItem::readAt(int folderFd, const char* entry, const QString& path, QByteArrayView folderPath)
{
    struct statx info {};
    const Listed listed = statListed(folderFd, entry, info, [&path] { return path; }, Links::follow);
    if (listed == Listed::failed)
        return std::nullopt;
    const qsizetype tail = path.lastIndexOf(u'/') + 1;
    return FileItemFacts::make(path.left(tail), path.mid(tail), info, listed,
                               TagAttribute::readAt(folderFd, entry, folderPath));
}

QString FileItem::linkKind()
{
    return QStringLiteral("Verknüpfung");
}

Expected<QList<FileItem>> FileItem::list(const QString& folder, Hidden hidden, Links links)
{
    QList<FileItem> items;
    const QByteArray encodedFolder = Paths::encode(folder);
    const int dirFd = ::open(encodedFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return Error::system(errno);
    // The names first: reading the folder is cheap, the statx and attribute read per
    // entry are not. They go into one block, each ended by a zero byte, rather than one
    // text apiece.
    QByteArray nameBlock;
    std::vector<qsizetype> names;
    FolderEntries::read(dirFd, [&](const char* raw, size_t length, unsigned char) {
        if (raw[0] == '.' && hidden == Hidden::skip)
            return;
        names.push_back(nameBlock.size());
        nameBlock.append(raw, qsizetype(length) + 1);
    });

    // Every entry shares this one text of the folder's path.
    const QString place = folder.endsWith(u'/') ? folder : folder + u'/';
    const std::vector<QByteArray> hanging = hangingMountsIn(dirFd);
    // The entries are made where the list keeps them, each reader filling its own
    // range; those that vanished meanwhile leave a gap, closed afterwards.
    items.reserve(qsizetype(names.size()));
    FreshMemory::prepare(items.constData(), names.size() * sizeof(FileItem));
    items.resize(qsizetype(names.size()));
    FileItem* const slots = items.data();
    std::vector<char> found(names.size(), 0);
    auto readRange = [&](size_t begin, size_t end) {
        if (begin == end)
            return;
        // The range's names decoded into one text, each ended by a zero; every name
        // is a piece of it, which costs its characters and no allocation of its own.
        // A name has no more characters than bytes, so the text is never made bigger
        // than it has to be: all of it stays as long as one of its names.
        const qsizetype bytes = (end < names.size() ? names[end] : nameBlock.size()) - names[begin];
        QString decoded;
        decoded.reserve(bytes);
        std::vector<qsizetype> starts;
        starts.reserve(end - begin + 1);
        for (size_t i = begin; i < end; ++i) {
            starts.push_back(decoded.size());
            const QByteArrayView raw(nameBlock.constData() + names[i]);
            if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
                decoded.append(QLatin1StringView(raw.data(), raw.size())); // the same in every encoding
            else
                decoded.append(Paths::decode(raw));
            decoded.append(QChar(0));
        }
        starts.push_back(decoded.size());
        for (size_t i = begin; i < end; ++i) {
            struct statx info {};
            const char* raw = nameBlock.constData() + names[i];
            const size_t k = i - begin;
            QString name = sharedPiece(decoded, starts[k], starts[k + 1] - starts[k] - 1);
            const bool mounted = !hanging.empty() && std::find(hanging.cbegin(), hanging.cend(), raw) != hanging.cend();
            const Listed listed = mounted ? Listed::unresolvedMount
                                          : statListed(dirFd, raw, info, [&] { return place + name; }, links);
            if (listed == Listed::failed)
                continue; // vanished between reading the names and statx
            slots[i] = FileItemFacts::make(place, std::move(name), info, listed,
                                           mounted ? QStringList() : TagAttribute::readAt(dirFd, raw, encodedFolder));
            found[i] = 1;
        }
    };
    if (names.size() < kParallelListing) {
        readRange(0, names.size());
    } else {
        // Big folders are read on all cores; the entries keep their directory order.
        // A share that stops answering holds the pool for files, not the one the
        // window's painting waits on.
        QList<std::pair<size_t, size_t>> chunks;
        for (size_t begin = 0; begin < names.size(); begin += kListingChunk)
            chunks.append({begin, std::min(names.size(), begin + kListingChunk)});
        QtConcurrent::blockingMap(&Background::filePool(), chunks,
                                  [&](const std::pair<size_t, size_t>& chunk) { readRange(chunk.first, chunk.second); });
    }
    ::close(dirFd);

    if (std::find(found.cbegin(), found.cend(), 0) != found.cend()) {
        qsizetype kept = 0;
        for (size_t i = 0; i < found.size(); ++i) {
            if (!found[i])
                continue;
            if (kept != qsizetype(i))
                slots[kept] = std::move(slots[i]);
            ++kept;
        }
        items.resize(kept);
    }
    return items;
}

size_t qHash(const FileItem& item, size_t seed)
{
    QtPrivate::QHashCombine hash;
    seed = hash(seed, item.url());
    seed = hash(seed, item.name);
    seed = hash(seed, item.isFolder);
    seed = hash(seed, item.isHidden);
    seed = hash(seed, item.size);
    seed = hash(seed, item.modified);
    seed = hash(seed, item.kind);
    seed = hash(seed, item.tags.size());
    for (const QString& tag : item.tags)
        seed = hash(seed, tag);
    return seed;
}

namespace ViewModes {

QString toText(ViewMode mode)
{
    switch (mode) {
    case ViewMode::details: return QStringLiteral("details");
    case ViewMode::icons: return QStringLiteral("icons");
    }
    return {};
}

std::optional<ViewMode> fromText(const QString& text)
{
    for (ViewMode mode : allCases) {
        if (toText(mode) == text)
            return mode;
    }
    return std::nullopt;
}

} // namespace ViewModes
