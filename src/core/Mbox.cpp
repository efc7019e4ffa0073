#include "core/Mbox.h"

#include "core/Maildir.h"
#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <sys/stat.h>

#include <optional>
#include <utility>

namespace Mbox {

namespace {

// The marks beside a mailbox: its index and the folder of its sub-mailboxes.
constexpr char indexSuffix[] = ".msf";
constexpr char subfoldersSuffix[] = ".sbd";
constexpr qsizetype suffixSize = 4;

// A mailbox of a store of this layout: an mbox file, or a Maildir folder; no link.
bool isStoredMailbox(const QString& path)
{
    switch (FileTree::typeAt(Paths::encode(path))) {
    case S_IFREG:
        return isMailbox(path);
    case S_IFDIR:
        return Maildir::holdsParts(path);
    default:
        return false;
    }
}

// For the name of a mailbox's index or folder of sub-mailboxes: the mailbox's name
// and the type the entry must have. Nothing for other names.
std::optional<std::pair<QString, mode_t>> mailboxOf(const QString& name)
{
    if (name.size() <= suffixSize)
        return std::nullopt;
    if (name.endsWith(QLatin1StringView(indexSuffix)))
        return std::pair(name.chopped(suffixSize), mode_t(S_IFREG));
    if (name.endsWith(QLatin1StringView(subfoldersSuffix)))
        return std::pair(name.chopped(suffixSize), mode_t(S_IFDIR));
    return std::nullopt;
}

} // namespace

bool beginsMailbox(QByteArrayView start)
{
    if (!start.startsWith("From "))
        return false;
    const qsizetype end = start.indexOf('\n');
    if (end < 0)
        return false;
    // The field's name: printable characters up to the colon, no blank.
    qsizetype at = end + 1;
    const qsizetype nameStart = at;
    while (at < start.size() && start[at] > ' ' && start[at] <= '~' && start[at] != ':')
        ++at;
    return at > nameStart && at < start.size() && start[at] == ':';
}

bool isMailbox(const QString& path)
{
    const QByteArray native = Paths::encode(path);
    const UniqueFd fd(FileRead::openRegular(native, FileRead::Links::refuse));
    if (!fd)
        return false;
    const Expected<QByteArray> start = FileRead::all(fd, kStartBytes);
    if (!start)
        return false;
    if (start->isEmpty())
        return FileTree::typeAt(native + indexSuffix) == S_IFREG;
    return beginsMailbox(*start);
}

bool isPartOfMailbox(const QString& folder, const QString& name)
{
    const QString path = Paths::appending(folder, name);
    // The index or the folder of sub-mailboxes beside its mailbox.
    if (const auto mailbox = mailboxOf(name))
        return FileTree::typeAt(Paths::encode(path)) == mailbox->second
            && isStoredMailbox(Paths::appending(folder, mailbox->first));
    // The mailbox beside its index or its folder of sub-mailboxes.
    const QByteArray native = Paths::encode(path);
    const bool beside = FileTree::typeAt(native + indexSuffix) == S_IFREG
        || FileTree::typeAt(native + subfoldersSuffix) == S_IFDIR;
    return beside && isStoredMailbox(path);
}

bool isMarkName(QByteArrayView name)
{
    return name.size() > suffixSize && (name.endsWith(indexSuffix) || name.endsWith(subfoldersSuffix));
}

} // namespace Mbox
