/*
 * Recognises files and folders by device, inode and birth time, and maintains the list of those
 * remembered after an undo. An entry starts with at(), which reads the identity from the file
 * system, and adding() puts it into the list. A scan passes the list and its sources to sort(),
 * which reads the disk again to see what is still there. Between runs the entries travel as JSON,
 * and fromJson() rejects any that are incomplete.
 */
#include "agent/UndoneItem.h"

#include "agent/ItemFacts.h"

#include "platform/FileTree.h"
#include "platform/JsonFields.h"
#include "platform/Paths.h"

#include <QHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Device, inode and birth as one hash key.
QString identity(const UndoneItem& item)
{
    // The colons keep the numbers apart: without them device 1 with inode 23 and device 12 with
    // inode 3 would give the same key.
    return QString::number(item.device) + u':' + QString::number(item.inode) + u':' + QString::number(item.born);
}

} // namespace

std::optional<UndoneItem> UndoneItem::at(const QString& path)
{
    struct statx info {};
    if (::statx(AT_FDCWD, Paths::encode(path).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_INO | STATX_MTIME | STATX_BTIME, &info)
        != 0)
        return std::nullopt;
    // Asking for the birth time does not guarantee it, so the mask decides. With the fallback, an
    // item modified later no longer counts as the same.
    const struct statx_timestamp& time = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    UndoneItem item;
    item.path = path;
    item.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    item.inode = info.stx_ino;
    item.born = FileTree::nanoseconds(time);
    return item;
}

bool UndoneItem::sameItem(const UndoneItem& other) const
{
    return device == other.device && inode == other.inode && born == other.born;
}

UndoneItem::Sorted UndoneItem::sort(const QList<UndoneItem>& remembered, const QStringList& sources)
{
    Sorted sorted;
    if (remembered.isEmpty())
        return sorted;
    // Maps each identity met to its source, so the remembered items need one lookup each instead
    // of a comparison with every source.
    QHash<QString, QString> met;
    for (const QString& source : sources) {
        if (const std::optional<UndoneItem> item = at(source))
            met.insert(identity(*item), source);
    }
    for (UndoneItem item : remembered) {
        const auto found = met.constFind(identity(item));
        if (found != met.cend()) {
            sorted.held.insert(*found);
            item.path = *found;
            sorted.kept.append(item);
            continue;
        }
        // No source matched, so the old path is checked; another file lying there now fails
        // sameItem() and the entry is dropped.
        const std::optional<UndoneItem> there = at(item.path);
        if (there && there->sameItem(item))
            sorted.kept.append(item);
    }
    return sorted;
}

QList<UndoneItem> UndoneItem::adding(QList<UndoneItem> remembered, const QList<UndoneItem>& added)
{
    for (const UndoneItem& item : added) {
        remembered.removeIf([&item](const UndoneItem& known) { return known.sameItem(item); });
        remembered.append(item);
    }
    // New entries stand at the end, so the oldest are cut from the front: 1003 entries lose the
    // first 3.
    if (remembered.size() > maxRemembered)
        remembered.remove(0, remembered.size() - maxRemembered);
    return remembered;
}

QJsonObject UndoneItem::toJson() const
{
    return {
        {QStringLiteral("path"), path},
        {QStringLiteral("device"), QString::number(device)},
        {QStringLiteral("inode"), QString::number(inode)},
        {QStringLiteral("born"), QString::number(born)},
    };
}

std::optional<UndoneItem> UndoneItem::fromJson(const QJsonObject& object)
{
    const std::optional<QString> path = JsonFields::string(object.value(QStringLiteral("path")));
    const std::optional<std::uint64_t> device = ItemFacts::unsignedFromJson(object.value(QStringLiteral("device")));
    const std::optional<std::uint64_t> inode = ItemFacts::unsignedFromJson(object.value(QStringLiteral("inode")));
    const std::optional<qint64> born = ItemFacts::signedFromJson(object.value(QStringLiteral("born")));
    // A missing number must not become 0, as that would form an identity nobody read from disk.
    if (!path || path->isEmpty() || !device || !inode || !born)
        return std::nullopt;
    return UndoneItem{*path, *device, *inode, *born};
}
