/*
 * Records what stands at a path, checks later whether it is still the same, and carries the record
 * through JSON. Reading starts with one statx call; at content depth it adds a digest whose making
 * depends on the kind of item. The later check reads the path again at the recorded depth and
 * compares only the fields that stay meaningful for that depth and kind. A failed read yields no
 * facts, so the check then answers no.
 */
#include "agent/ItemFacts.h"

#include "agent/AgentVerify.h"

#include "platform/FileDigest.h"
#include "platform/FileTree.h"
#include "platform/FolderWalker.h"
#include "platform/JsonFields.h"
#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QList>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

using Kind = ItemFacts::Kind;

// Where a link points, as its bytes; empty when it cannot be read.
QByteArray linkTarget(const QString& path)
{
    const std::optional<QString> target = FileTree::linkTarget(path);
    return target ? Paths::encode(*target) : QByteArray();
}

// One line per entry below the folder (hidden ones included, links not followed):
// its path, kind, size and modification time, and a link's target; hashed in path
// order, so that the digest changes when anything below the folder is added, removed,
// renamed or written.
std::optional<QString> treeDigest(const QString& folder)
{
    QList<QByteArray> lines;
    // The folder's own path is cut off each line, so the digest survives a move of the folder:
    // below "/a/b" (length 4), the entry "/a/b/c.txt" is recorded as "/c.txt".
    const qsizetype rootLength = Paths::encode(folder).size();
    FolderWalker::Options options;
    // Hidden entries have to count, or a change to a dot file would leave the digest as it was.
    options.skipHidden = false;
    const bool opened = FolderWalker::walk(folder, options, [&](const FolderWalker::Entry& entry) {
        const QByteArray path = entry.nativePath();
        QByteArray line = path.mid(rootLength);
        // A zero byte cannot occur in a path, so it separates the fields without doubt about where
        // the name ends.
        line += '\0' + QByteArray::number(int(entry.kind()));
        if (entry.kind() == FolderWalker::Kind::file) {
            // Size and time stand in for the content, so no file below the folder is read. A file
            // whose facts cannot be had still contributes its path and kind.
            if (const FolderWalker::Entry::Facts* facts = entry.facts())
                line += '\0' + QByteArray::number(facts->size) + '\0'
                    + QByteArray::number(FileTree::nanoseconds(facts->modified));
        } else if (entry.kind() == FolderWalker::Kind::link) {
            line += '\0' + linkTarget(entry.path());
        }
        lines.append(line);
        return FolderWalker::Step::next;
    });
    // A folder that cannot be opened must not get the digest of an empty list, which is what an
    // empty folder has.
    if (!opened)
        return std::nullopt;
    // The order in which a walk meets entries is not a property of the tree; sorting the raw bytes
    // makes equal trees hash alike.
    std::sort(lines.begin(), lines.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray& line : std::as_const(lines)) {
        hash.addData(line);
        hash.addData(QByteArrayView("\n", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString kindText(Kind kind)
{
    // These words are the stored form of the kinds: changing one makes facts written earlier
    // unreadable.
    switch (kind) {
    case Kind::file: return QStringLiteral("file");
    case Kind::folder: return QStringLiteral("folder");
    case Kind::link: return QStringLiteral("link");
    case Kind::other: return QStringLiteral("other");
    }
    return {};
}

std::optional<Kind> kindFromText(const QString& text)
{
    // Reading goes back through the writing function, so the words stand in one place. A new kind
    // has to be added to this list as well, or it is written but never read back.
    for (Kind kind : {Kind::file, Kind::folder, Kind::link, Kind::other}) {
        if (kindText(kind) == text)
            return kind;
    }
    return std::nullopt;
}

} // namespace

std::optional<ItemFacts> ItemFacts::read(const QString& path, Depth depth)
{
    const QByteArray native = Paths::encode(path);
    struct statx info {};
    // The link itself is examined, not its target, and the look does not trigger an automount.
    if (::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME, &info)
        != 0)
        return std::nullopt;
    ItemFacts facts;
    facts.depth = depth;
    facts.kind = S_ISREG(info.stx_mode) ? Kind::file
        : S_ISDIR(info.stx_mode)        ? Kind::folder
        : S_ISLNK(info.stx_mode)        ? Kind::link
                                        : Kind::other;
    facts.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    facts.inode = info.stx_ino;
    // The size the system reports for a folder or link says nothing about its content, so it is
    // left at 0 and compares equal later.
    facts.size = facts.kind == Kind::file ? qint64(info.stx_size) : 0;
    facts.modified = FileTree::nanoseconds(info.stx_mtime);
    // Identity needs nothing beyond the statx result, so its cost does not grow with the size of
    // the item.
    if (depth == Depth::identity)
        return facts;
    switch (facts.kind) {
    case Kind::file:
        // A file above the budget keeps an empty digest and is still a successful read. At or
        // below the budget a failed hash fails the read, so that a missing digest is not mistaken
        // for a large file.
        if (facts.size <= AgentVerify::kHashBudget) {
            facts.digest = FileDigest::sha256(path);
            if (!facts.digest)
                return std::nullopt;
        }
        break;
    case Kind::folder:
        facts.digest = treeDigest(path);
        if (!facts.digest)
            return std::nullopt;
        break;
    case Kind::link:
        // A link's digest is its target spelled in hexadecimal, not a hash: the target "ab" gives
        // "6162".
        facts.digest = QString::fromLatin1(linkTarget(path).toHex());
        break;
    case Kind::other:
        break;
    }
    return facts;
}

bool ItemFacts::stillAt(const QString& path) const
{
    // Reading at the recorded depth keeps the digests comparable; the other depth would set a
    // digest against none.
    const std::optional<ItemFacts> now = read(path, depth);
    if (!now || now->kind != kind)
        return false;
    // All four have to match: an inode number can be used again after its item is gone, and size
    // and time then still tell the two apart.
    if (depth == Depth::identity)
        return now->device == device && now->inode == inode && now->size == size && now->modified == modified;
    // A copy moved back across volumes keeps its content, not its inode; a folder's
    // own time changes with its entries, which its digest covers.
    if (kind == Kind::folder || kind == Kind::link)
        return now->digest == digest;
    // For a large file both digests are empty and compare equal, so size and time decide. A file
    // rewritten with the same bytes but a new time counts as changed.
    return now->size == size && now->modified == modified && now->digest == digest;
}

std::optional<std::uint64_t> ItemFacts::unsignedFromJson(const QJsonValue& value)
{
    const std::optional<QString> text = JsonFields::string(value);
    if (!text)
        return std::nullopt;
    // The flag is needed because 0 is both a valid number and what the conversion returns on
    // failure, for example on text beyond 64 bits.
    bool ok = false;
    const std::uint64_t number = text->toULongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

std::optional<qint64> ItemFacts::signedFromJson(const QJsonValue& value)
{
    const std::optional<QString> text = JsonFields::string(value);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 number = text->toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

QJsonObject ItemFacts::toJson() const
{
    // A JSON number read as a double is exact only up to 2^53: an inode of 9007199254740993 would
    // come back as 9007199254740992, hence the text.
    QJsonObject object{
        {QStringLiteral("depth"), depth == Depth::identity ? QStringLiteral("identity") : QStringLiteral("content")},
        {QStringLiteral("kind"), kindText(kind)},
        {QStringLiteral("device"), QString::number(device)},
        {QStringLiteral("inode"), QString::number(inode)},
        {QStringLiteral("size"), QString::number(size)},
        {QStringLiteral("modified"), QString::number(modified)},
    };
    if (digest)
        object.insert(QStringLiteral("digest"), *digest);
    return object;
}

std::optional<ItemFacts> ItemFacts::fromJson(const QJsonObject& object)
{
    const std::optional<QString> depth = JsonFields::string(object.value(QStringLiteral("depth")));
    const std::optional<QString> kindName = JsonFields::string(object.value(QStringLiteral("kind")));
    const std::optional<std::uint64_t> device = unsignedFromJson(object.value(QStringLiteral("device")));
    const std::optional<std::uint64_t> inode = unsignedFromJson(object.value(QStringLiteral("inode")));
    const std::optional<std::uint64_t> size = unsignedFromJson(object.value(QStringLiteral("size")));
    const std::optional<qint64> modified = signedFromJson(object.value(QStringLiteral("modified")));
    // The depth is checked against both words here because the assignment below takes everything
    // but "identity" for content.
    if (!depth || (*depth != u"identity" && *depth != u"content") || !kindName || !device || !inode || !size
        || !modified)
        return std::nullopt;
    const std::optional<Kind> kind = kindFromText(*kindName);
    if (!kind)
        return std::nullopt;
    ItemFacts facts;
    facts.depth = *depth == u"identity" ? Depth::identity : Depth::content;
    facts.kind = *kind;
    facts.device = *device;
    facts.inode = *inode;
    facts.size = qint64(*size);
    facts.modified = *modified;
    // A missing digest is legitimate, as for identity facts or a large file; one that is present
    // but not text fails the facts.
    if (!JsonFields::isMissing(object, QStringLiteral("digest"))) {
        facts.digest = JsonFields::string(object.value(QStringLiteral("digest")));
        if (!facts.digest)
            return std::nullopt;
    }
    return facts;
}
