#include "core/FileItem.h"

#include "platform/Background.h"
#include "platform/ByteCount.h"
#include "platform/Clock.h"
#include "platform/FileTypes.h"
#include "platform/FolderEntries.h"
#include "platform/FreshMemory.h"
#include "platform/Paths.h"
#include "platform/TagAttribute.h"

#include <QHashFunctions>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

// A folder of 100,000 entries holds 100,000 of these: keep the flags together.
static_assert(sizeof(void*) != 8 || sizeof(FileItem) <= 120, "FileItem grew: mind the padding");

namespace {

constexpr unsigned kStatxMask = STATX_TYPE | STATX_SIZE | STATX_MTIME;

// A big folder is read by several threads, this many entries each at a time.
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
    if (!statEntry(folderFd, entry, info))
        return std::nullopt;
    const qsizetype tail = path.lastIndexOf(u'/') + 1;
    return FileItemFacts::make(path.left(tail), path.mid(tail), info, TagAttribute::readAt(folderFd, entry, folderPath));
}

namespace {

// What was read about an entry, before it is made.
struct EntryFacts {
    bool found = false; // false: vanished between reading the names and statx
    bool isFolder = false;
    qint64 size = 0;
    std::optional<qint64> modifiedMs;
    QStringList tags;
};

// A run of names read from the folder, and what was read about them.
struct NameRun {
    qsizetype first = 0; // the position of the run's first name in the listing
    QByteArray raw; // the names in the file system's encoding, each ended by a zero
    std::vector<qsizetype> offsets; // where each name starts in raw
    QString decoded; // the names as texts, each ended by a zero
    std::vector<qsizetype> starts; // where each name starts in decoded, and its end
    std::vector<EntryFacts> facts;

    qsizetype count() const { return qsizetype(offsets.size()); }

    void read(int dirFd, QByteArrayView folderPath)
    {
        // Every name is a piece of one text, which costs its characters and no
        // allocation of its own. A name has no more characters than bytes, so the text
        // is never made bigger than it has to be: all of it stays as long as one of its
        // names.
        decoded.reserve(raw.size());
        starts.reserve(offsets.size() + 1);
        for (qsizetype offset : offsets) {
            starts.push_back(decoded.size());
            const QByteArrayView name(raw.constData() + offset);
            if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
                decoded.append(QLatin1StringView(name.data(), name.size())); // the same in every encoding
            else
                decoded.append(Paths::decode(name));
            decoded.append(QChar(0));
        }
        starts.push_back(decoded.size());
        facts.resize(offsets.size());
        for (size_t k = 0; k < offsets.size(); ++k) {
            struct statx info {};
            const char* name = raw.constData() + offsets[k];
            if (!statEntry(dirFd, name, info))
                continue;
            EntryFacts& entry = facts[k];
            entry.found = true;
            entry.isFolder = (info.stx_mask & STATX_TYPE) && S_ISDIR(info.stx_mode);
            entry.size = (info.stx_mask & STATX_SIZE) ? static_cast<qint64>(info.stx_size) : 0;
            if (info.stx_mask & STATX_MTIME)
                entry.modifiedMs = static_cast<qint64>(info.stx_mtime.tv_sec) * 1000 + info.stx_mtime.tv_nsec / 1000000;
            entry.tags = TagAttribute::readAt(dirFd, name, folderPath);
        }
    }

    QString name(size_t k) const { return sharedPiece(decoded, starts[k], starts[k + 1] - starts[k] - 1); }
};

} // namespace

Expected<QList<FileItem>> FileItem::list(const QString& folder, Hidden hidden)
{
    QList<FileItem> items;
    const QByteArray encodedFolder = Paths::encode(folder);
    const int dirFd = ::open(encodedFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return Error::system(errno);
    // Reading the names is cheap, the statx and attribute read per entry are not. A big
    // folder's names are handed out in runs as they come, each run read on a thread of
    // its own while the next names are still being read; the runs keep the directory's
    // order. A share that stops answering holds the pool for files, not the one the
    // window's painting waits on.
    std::deque<NameRun> runs;
    runs.emplace_back();
    std::vector<QFuture<void>> reading;
    qsizetype count = 0;
    FolderEntries::read(dirFd, [&](const char* raw, size_t length, unsigned char) {
        if (raw[0] == '.' && hidden == Hidden::skip)
            return;
        NameRun& run = runs.back();
        run.offsets.push_back(run.raw.size());
        run.raw.append(raw, qsizetype(length) + 1);
        ++count;
        if (run.count() < qsizetype(kListingChunk))
            return;
        reading.push_back(QtConcurrent::run(&Background::filePool(), [&run, dirFd, &encodedFolder] {
            run.read(dirFd, encodedFolder);
        }));
        runs.emplace_back();
        runs.back().first = count;
    });
    runs.back().read(dirFd, encodedFolder); // the rest: a small folder's all
    for (QFuture<void>& run : reading)
        run.waitForFinished();
    ::close(dirFd);

    // The entries are made where the list keeps them, side by side for a big folder;
    // those that vanished leave a gap, closed afterwards. Every entry shares this one
    // text of the folder's path.
    const QString place = folder.endsWith(u'/') ? folder : folder + u'/';
    items.reserve(count);
    FreshMemory::prepare(items.constData(), size_t(count) * sizeof(FileItem));
    items.resize(count);
    FileItem* const slots = items.data();
    auto make = [&](NameRun& run) {
        for (size_t k = 0; k < run.facts.size(); ++k) {
            EntryFacts& entry = run.facts[k];
            if (entry.found) {
                slots[run.first + qsizetype(k)] = FileItemFacts::make(place, run.name(k), entry.isFolder, entry.size,
                                                                      entry.modifiedMs, std::move(entry.tags));
            }
        }
    };
    if (runs.size() == 1)
        make(runs.front());
    else
        QtConcurrent::blockingMap(&Background::filePool(), runs, make);
    const bool vanished = std::any_of(runs.cbegin(), runs.cend(), [](const NameRun& run) {
        return std::any_of(run.facts.cbegin(), run.facts.cend(), [](const EntryFacts& entry) { return !entry.found; });
    });
    if (vanished) {
        qsizetype kept = 0;
        for (const NameRun& run : runs) {
            for (size_t k = 0; k < run.facts.size(); ++k) {
                if (!run.facts[k].found)
                    continue;
                const qsizetype at = run.first + qsizetype(k);
                if (kept != at)
                    slots[kept] = std::move(slots[at]);
                ++kept;
            }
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
