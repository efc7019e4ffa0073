#include "core/MailLayout.h"

#include "core/Maildir.h"
#include "core/Mbox.h"
#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/FileTypes.h"
#include "platform/FolderEntries.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace MailLayout {

namespace {

// What a file is as a mailbox.
enum class Mailbox { none, empty, withMail };

// The file called name in the open folder as a mailbox: an mbox file holding mail, an
// empty file that may be a mailbox without mail, or none. Never waits on a pipe.
Mailbox mailboxAt(int folderFd, const QByteArray& name)
{
    const QString decoded = Paths::decode(name);
    if (!mayBeMailbox(decoded, 1))
        return Mailbox::none;
    const UniqueFd fd(FileRead::openRegularAt(folderFd, name.constData(), FileRead::Links::refuse));
    if (!fd)
        return Mailbox::none;
    const Expected<QByteArray> start = FileRead::all(fd, Mbox::kStartBytes);
    if (!start)
        return Mailbox::none;
    if (start->isEmpty())
        return Mailbox::empty;
    return Mbox::beginsMailbox(*start) ? Mailbox::withMail : Mailbox::none;
}

// A dbox store: its folder of mailboxes beside the store's UID validity, as Dovecot
// writes it (hexadecimal digits), or beside mdbox's storage with its map index.
bool isDboxStore(int folderFd)
{
    if (FileTree::typeAt(folderFd, "mailboxes") != S_IFDIR)
        return false;
    if (const UniqueFd fd(FileRead::openRegularAt(folderFd, "dovecot-uidvalidity", FileRead::Links::refuse)); fd) {
        const Expected<QByteArray> text = FileRead::all(fd, 17);
        if (text) {
            const QByteArray number = text->trimmed();
            if (!number.isEmpty() && number.size() <= 16
                && std::all_of(number.cbegin(), number.cend(), [](char c) { return std::isxdigit(uchar(c)); }))
                return true;
        }
    }
    return FileTree::typeAt(folderFd, "storage/dovecot.map.index.log") == S_IFREG
        || FileTree::typeAt(folderFd, "storage/dovecot.map.index") == S_IFREG;
}

} // namespace

bool mayBeMailbox(const QString& name, qint64 size)
{
    if (size <= 0)
        return false;
    const QString extension = Paths::extension(name).toLower();
    return extension.isEmpty() || extension == u"mbox" || FileTypes::category(name) == FileTypes::Category::Sonstiges;
}

bool isMailboxFile(const QString& path, qint64 size)
{
    return mayBeMailbox(Paths::fileName(path), size) && Mbox::isMailbox(path);
}

bool isMailboxFile(const QString& path)
{
    struct stat info {};
    if (::lstat(Paths::encode(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return isMailboxFile(path, info.st_size);
}

bool isStoreFolder(const QString& folder, bool looseMailboxes)
{
    const UniqueFd fd(::open(Paths::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return false;
    bool maildir = false;
    bool mh = false;
    bool dbox = false;
    bool dovecotMbox = false;
    QList<QByteArray> mailboxMarks;
    // Files that may be mailboxes: read only when the folder's layout asks.
    QList<QByteArray> files;
    FolderEntries::read(fd.get(), [&](const char* name, std::size_t length, unsigned char type) {
        const QByteArrayView entry(name, qsizetype(length));
        maildir = maildir || entry == "cur";
        mh = mh || entry == ".mh_sequences";
        dbox = dbox || entry == "mailboxes";
        dovecotMbox = dovecotMbox || entry == ".imap" || entry == ".subscriptions";
        if (Mbox::isMarkName(entry))
            mailboxMarks.append(entry.toByteArray());
        else if ((type == DT_REG || type == DT_UNKNOWN) && !entry.startsWith('.'))
            files.append(entry.toByteArray());
    });
    if (maildir && Maildir::holdsParts(folder))
        return true;
    if (mh && FileTree::typeAt(fd.get(), ".mh_sequences") == S_IFREG)
        return true;
    if (std::any_of(mailboxMarks.cbegin(), mailboxMarks.cend(), [&folder](const QByteArray& mark) {
            return Mbox::isPartOfMailbox(folder, Paths::decode(mark));
        }))
        return true;
    if (dbox && isDboxStore(fd.get()))
        return true;
    // Dovecot's marks beside any mailbox, or two mailboxes side by side.
    if (dovecotMbox
        && (FileTree::typeAt(fd.get(), ".imap") == S_IFDIR || FileTree::typeAt(fd.get(), ".subscriptions") == S_IFREG)) {
        for (const QByteArray& file : std::as_const(files)) {
            if (mailboxAt(fd.get(), file) != Mailbox::none)
                return true;
        }
        return false;
    }
    if (!looseMailboxes)
        return false;
    int mailboxes = 0;
    bool mail = false;
    for (const QByteArray& file : std::as_const(files)) {
        const Mailbox found = mailboxAt(fd.get(), file);
        if (found == Mailbox::none)
            continue;
        ++mailboxes;
        mail = mail || found == Mailbox::withMail;
        if (mailboxes >= 2 && mail)
            return true;
    }
    return false;
}

bool marksStoreFolder(QByteArrayView name)
{
    return name == "cur" || name == "mailboxes" || name == ".imap" || name == ".mh_sequences"
        || name == ".subscriptions" || Mbox::isMarkName(name);
}

bool mayMakeStore(const QString& folder, const QString& name)
{
    if (name.startsWith(u'.') || name.startsWith(u"dovecot") || name == u"storage" || Maildir::isPartName(name)
        || marksStoreFolder(Paths::encode(name)))
        return true;
    const QByteArray path = Paths::encode(Paths::appending(folder, name));
    if (FileTree::typeAt(path + ".msf") != 0 || FileTree::typeAt(path + ".sbd") != 0)
        return true;
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || !mayBeMailbox(name, 1))
        return false;
    // A mailbox with its mail, or an empty file that may be a mailbox without mail.
    return info.st_size == 0 || isMailboxFile(Paths::decode(path), info.st_size);
}

} // namespace MailLayout
