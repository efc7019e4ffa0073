#include "core/FileItem.h"

#include "platform/ByteCount.h"
#include "platform/Clock.h"
#include "platform/FileTypes.h"
#include "platform/Paths.h"
#include "platform/TagAttribute.h"

#include <QHashFunctions>
#include <QtConcurrent/QtConcurrentMap>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned kStatxMask = STATX_TYPE | STATX_SIZE | STATX_MTIME;

// From this many entries on, a folder is read by several threads.
constexpr size_t kParallelListing = 2048;
constexpr size_t kListingChunk = 1024;

// The name as the tail of the path's text, sharing its memory: a listing keeps one
// text per entry instead of two. Either may change later; the other keeps its copy.
QString sharedTail(const QString& path, qsizetype from)
{
    QString::DataPointer tail = path.data_ptr(); // one more owner of the same text
    if (!tail.d_ptr())
        return path.mid(from);
    tail.ptr += from;
    tail.size -= from;
    return QString(std::move(tail));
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

FileItem makeItem(QString url, QString name, const struct statx& info, const char* encodedPath)
{
    const bool isFolder = (info.stx_mask & STATX_TYPE) && S_ISDIR(info.stx_mode);
    const qint64 size = (info.stx_mask & STATX_SIZE) ? static_cast<qint64>(info.stx_size) : 0;
    std::optional<qint64> modified;
    if (info.stx_mask & STATX_MTIME)
        modified = static_cast<qint64>(info.stx_mtime.tv_sec) * 1000 + info.stx_mtime.tv_nsec / 1000000;
    return FileItem::fromFacts(std::move(url), std::move(name), isFolder, size, modified, encodedPath);
}

} // namespace

FileItem FileItem::fromFacts(QString url, QString name, bool isFolder, qint64 size, std::optional<qint64> modifiedMs,
                             const char* encodedPath)
{
    FileItem item;
    item.isFolder = isFolder;
    item.isHidden = name.startsWith(u'.');
    item.size = isFolder ? 0 : size;
    item.modified = modifiedMs ? QDateTime::fromMSecsSinceEpoch(*modifiedMs, Qt::UTC) : Clock::distantPast();
    item.kind = item.isFolder ? QStringLiteral("Ordner") : FileTypes::kind(name);
    item.tags = TagAttribute::readEncoded(encodedPath);
    item.url = std::move(url);
    item.name = std::move(name);
    return item;
}

QString FileItem::sizeText() const
{
    return isFolder ? QString() : ByteCount::format(size);
}

std::optional<FileItem> FileItem::read(const QString& path)
{
    const QByteArray encoded = Paths::encode(path);
    struct statx info {};
    if (!statEntry(AT_FDCWD, encoded.constData(), info))
        return std::nullopt;
    QString name = path == u"/" ? path : sharedTail(path, path.lastIndexOf(u'/') + 1);
    return makeItem(path, std::move(name), info, encoded.constData());
}

Expected<QList<FileItem>> FileItem::list(const QString& folder, Hidden hidden)
{
    QList<FileItem> items;
    const QByteArray encodedFolder = Paths::encode(folder);
    const int dirFd = ::open(encodedFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return Error::system(errno);
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        const int error = errno;
        ::close(dirFd);
        return Error::system(error);
    }
    // The names first: readdir is cheap, the statx and attribute read per entry are not.
    // They go into one block, each ended by a zero byte, rather than one text apiece.
    QByteArray nameBlock;
    std::vector<qsizetype> names;
    while (const dirent* entry = readdir(dir)) {
        const char* raw = entry->d_name;
        if (raw[0] == '.' && (hidden == Hidden::skip || raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        names.push_back(nameBlock.size());
        nameBlock.append(raw, qsizetype(std::strlen(raw)) + 1);
    }

    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    QByteArray folderPath = encodedFolder;
    if (!folderPath.endsWith('/'))
        folderPath.append('/');
    std::vector<std::optional<FileItem>> read(names.size());
    auto readRange = [&](size_t begin, size_t end) {
        QByteArray path = folderPath;
        const qsizetype prefixLength = path.size();
        for (size_t i = begin; i < end; ++i) {
            struct statx info {};
            const char* raw = nameBlock.constData() + names[i];
            if (!statEntry(dirFd, raw, info))
                continue; // vanished between readdir and statx
            path.truncate(prefixLength);
            path.append(raw);
            QString url = prefix + Paths::decode(QByteArrayView(raw));
            QString name = sharedTail(url, prefix.size());
            read[i] = makeItem(std::move(url), std::move(name), info, path.constData());
        }
    };
    if (names.size() < kParallelListing) {
        readRange(0, names.size());
    } else {
        // Big folders are read on all cores; the entries keep their directory order.
        QList<std::pair<size_t, size_t>> chunks;
        for (size_t begin = 0; begin < names.size(); begin += kListingChunk)
            chunks.append({begin, std::min(names.size(), begin + kListingChunk)});
        QtConcurrent::blockingMap(chunks, [&](const std::pair<size_t, size_t>& chunk) { readRange(chunk.first, chunk.second); });
    }
    closedir(dir);

    items.reserve(qsizetype(read.size()));
    for (std::optional<FileItem>& item : read) {
        if (item)
            items.append(std::move(*item));
    }
    return items;
}

size_t qHash(const FileItem& item, size_t seed)
{
    QtPrivate::QHashCombine hash;
    seed = hash(seed, item.url);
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
