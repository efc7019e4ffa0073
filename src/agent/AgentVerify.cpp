#include "agent/AgentVerify.h"

#include "agent/PoolWork.h"

#include "core/TransferEngine.h"
#include "core/TransferState.h"
#include "platform/FileDigest.h"
#include "platform/FileTree.h"
#include "platform/FolderWalker.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "platform/UniqueFd.h"
#include "platform/VolumeId.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace {

using EntryKind = FolderWalker::Kind;

// One entry below a folder as far as the check cares: what it is, the size of a file
// and where a link points.
struct Node {
    EntryKind kind = EntryKind::other;
    qint64 size = 0;
    QByteArray linkTarget;

    friend bool operator==(const Node&, const Node&) = default;
};

// Relative path ("/" followed by the path below the folder) to node, sorted by path.
using Tree = std::map<QByteArray, Node>;

// The hidden view-settings file that folders copied from other computers often bring
// along is no content of the user's.
const QByteArray kViewSettingsFile = QByteArrayLiteral(".DS_Store");

QByteArray readLink(const QByteArray& path)
{
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
    if (length < 0)
        return {};
    target.truncate(length);
    return target;
}

// Everything below the folder: files, folders (so empty ones count too), links and
// other entries, hidden ones included, links not followed. Nothing when the folder
// cannot be opened.
std::optional<Tree> describe(const QString& folder)
{
    Tree tree;
    const qsizetype rootLength = Paths::encode(folder).size();
    FolderWalker::Options options;
    options.skipHidden = false;
    const bool opened = FolderWalker::walk(folder, options, [&](const FolderWalker::Entry& entry) {
        if (entry.isFile() && entry.nativeName() == kViewSettingsFile)
            return FolderWalker::Step::next;
        const QByteArray path = entry.nativePath();
        Node node;
        node.kind = entry.kind();
        if (node.kind == EntryKind::file) {
            const FolderWalker::Entry::Facts* facts = entry.facts();
            node.size = facts ? facts->size : 0;
        } else if (node.kind == EntryKind::link) {
            node.linkTarget = readLink(path);
        }
        tree.emplace(path.mid(rootLength), node);
        return FolderWalker::Step::next;
    });
    if (!opened)
        return std::nullopt;
    return tree;
}

// Files at least this large have their two sides hashed at once, one on the pool.
constexpr qint64 kParallelHashBytes = 16 * 1024 * 1024;

// Two digests match only when both files could be read and gave the same digest.
bool sameDigest(const QString& a, const QString& b, qint64 size)
{
    std::optional<QString> digests[2];
    PoolWork::forEach(2, size < kParallelHashBytes ? 0 : 1,
                      [&](qsizetype i) { digests[i] = FileDigest::sha256(i == 0 ? a : b); });
    return digests[0] && digests[0] == digests[1];
}

bool verifyFolder(const QString& source, const QString& copy)
{
    const std::optional<Tree> original = describe(source);
    const std::optional<Tree> copied = describe(copy);
    if (!original || !copied || *original != *copied)
        return false;
    qint64 hashed = 0;
    for (const auto& [key, node] : *original) {
        if (node.kind != EntryKind::file)
            continue;
        if (hashed >= AgentVerify::kHashBudget)
            break;
        // The file that crosses the budget is still hashed.
        hashed += node.size;
        const QString relative = Paths::decode(key);
        if (!sameDigest(source + relative, copy + relative, node.size))
            return false;
    }
    return true;
}

} // namespace

namespace AgentVerify {

bool verifyCopy(const QString& source, const QString& copy)
{
    const QString a = Paths::standardized(source);
    const QString b = Paths::standardized(copy);
    struct stat first {};
    struct stat second {};
    if (::lstat(Paths::encode(a).constData(), &first) != 0
        || ::lstat(Paths::encode(b).constData(), &second) != 0)
        return false;
    if ((first.st_mode & S_IFMT) != (second.st_mode & S_IFMT))
        return false;
    if (S_ISDIR(first.st_mode))
        return verifyFolder(a, b);
    if (S_ISLNK(first.st_mode)) {
        const QByteArray target = readLink(Paths::encode(a));
        return !target.isEmpty() && target == readLink(Paths::encode(b));
    }
    if (!S_ISREG(first.st_mode) || first.st_size != second.st_size)
        return false;
    if (first.st_size > kHashBudget)
        return true;
    return sameDigest(a, b, first.st_size);
}

FileOperations FileOperations::standard()
{
    FileOperations operations;
    operations.sameVolume = [](const QString& item, const QString& folder) {
        return VolumeId::same(item, folder);
    };
    operations.copy = [](const QString& src, const QString& dst) -> Expected<void> {
        TransferState state;
        return TransferEngine::copy(src, dst, state);
    };
    operations.place = TransferEngine::placeTemporary;
    return operations;
}

Expected<void> copyChecked(const QString& source, const QString& target, const FileOperations& operations,
                           const QString& mismatch, FileTree::Seen* placed)
{
    const QString temporary =
        Paths::appending(Paths::parent(target), TransferEngine::temporaryName(Paths::fileName(target)));
    if (const Expected<void> copied = operations.copy(source, temporary); !copied)
        return copied.error();
    // The copy stays locked while it is checked, so no cleanup takes it for a leftover.
    if (!verifyCopy(source, temporary)) {
        TransferEngine::dropTemporary(temporary);
        return Error::message(mismatch);
    }
    // What the copy is, seen where nobody else puts anything, and held by a descriptor
    // through its placement.
    UniqueFd copy;
    if (placed) {
        Expected<FileTree::Seen> seen = FileTree::see(temporary);
        copy.reset(::open(Paths::encode(temporary).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!seen || !copy) {
            const Error failure = seen ? Error::system(errno) : seen.error();
            TransferEngine::dropTemporary(temporary);
            return failure;
        }
        *placed = std::move(*seen);
    }
    if (Expected<void> done = (operations.place ? operations.place : TransferEngine::placeTemporary)(temporary, target);
        !done)
        return done;
    if (placed) {
        // The placement moved its status change time, and nothing else of it.
        struct statx now {};
        if (::statx(copy.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, FileTree::Seen::kStatxMask, &now) == 0)
            placed->changed = FileTree::Seen::of(placed->name, now).changed;
        placed->name = Paths::encode(Paths::fileName(target));
    }
    return {};
}

void putAwayCopy(const QString& copy, const QString& original)
{
    if (Trash::moveToTrash(copy).ok())
        return;
    if (verifyCopy(original, copy))
        (void)FileTree::remove(copy, FileTree::Removal::makeWritable);
}

} // namespace AgentVerify
