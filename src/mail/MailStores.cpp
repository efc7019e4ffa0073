#include "mail/MailStores.h"

#include "core/Maildir.h"
#include "core/Mbox.h"
#include "mail/MailText.h"
#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace MailStores {

namespace {

// Subfolders deeper than this are not looked at: no real mail program nests so far,
// and a loop of bind mounts cannot keep the walk going.
constexpr int kDepthLimit = 12;

// The Maildir stores, in the order they are looked at: the folder below the home
// folder, and the name of the account when the store is one.
struct MaildirRoot {
    const char16_t* folder;
    const char16_t* account;
};
constexpr MaildirRoot maildirRoots[] = {
    {u"/Maildir", u"Maildir"},
    {u"/Mail", u"Mail"},
    {u"/.mail", u"mail"},
    {u"/.local/share/evolution/mail/local", u"Auf diesem Computer"},
    {u"/.local/share/local-mail", u"Lokale Ordner"},
};
constexpr char16_t thunderbirdFolder[] = u"/.thunderbird";

// A folder, itself no link.
bool isFolder(const QString& path)
{
    return FileTree::typeAt(Paths::encode(path)) == S_IFDIR;
}

// A Maildir folder, itself no link.
bool isMaildir(const QString& path)
{
    return isFolder(path) && Maildir::holdsParts(path);
}

// The names in a folder (without "." and ".."), in plain order.
QStringList entries(const QString& folder)
{
    QStringList names;
    DIR* dir = ::opendir(Paths::encode(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name != ".")
            if (name != "..")
                names.append(Paths::decode(name));
    }
    ::closedir(dir);
    names.sort();
    return names;
}

void sortBoxes(QList<Box>& boxes)
{
    std::stable_sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
        const bool aInbox = MailText::isInboxName(a.name);
        if (aInbox != MailText::isInboxName(b.name))
            return aInbox;
        return a.name < b.name;
    });
}

// Walks the stores. With firstOnly set it ends as soon as one mailbox is known.
class Finder final {
public:
    explicit Finder(bool firstOnly)
        : m_firstOnly(firstOnly)
    {
    }

    bool done() const { return m_firstOnly && m_found; }
    QList<Account> take() { return std::move(m_accounts); }

    void maildirRoot(const QString& root, const QString& name)
    {
        if (done() || !isFolder(root))
            return;
        if (isSingleAccount(root)) {
            maildirAccount(root, name);
            return;
        }
        for (const QString& entry : entries(root)) {
            if (done())
                return;
            const QString path = root + u'/' + entry;
            if (!entry.startsWith(u'.') && isFolder(path))
                maildirAccount(path, entry);
        }
    }

    void thunderbird(const QString& home)
    {
        const QString base = home + QStringView(thunderbirdFolder);
        for (const QString& profile : profiles(base)) {
            if (done())
                return;
            if (!isFolder(profile))
                continue;
            // The names matter only for a full listing.
            const QHash<QString, QString> names = m_firstOnly ? QHash<QString, QString>() : serverNames(profile);
            for (const QString& kind : {QStringLiteral("Mail"), QStringLiteral("ImapMail")}) {
                const QString top = profile + u'/' + kind;
                if (!isFolder(top))
                    continue;
                for (const QString& entry : entries(top)) {
                    if (done())
                        return;
                    const QString path = top + u'/' + entry;
                    if (entry.startsWith(u'.') || !isFolder(path))
                        continue;
                    Account account;
                    account.name = names.value(Paths::standardized(path), entry);
                    account.path = path;
                    account.layout = Layout::thunderbird;
                    account.profile = profile;
                    account.imapCache = kind == u"ImapMail";
                    thunderbirdBoxes(path, QString(), account.boxes, 0);
                    add(std::move(account));
                }
            }
        }
    }

private:
    // A store that is one account: it is a Maildir itself, holds Maildir++ folders,
    // or holds an inbox folder ("INBOX", "inbox" …) directly.
    static bool isSingleAccount(const QString& root)
    {
        if (isMaildir(root))
            return true;
        const QStringList names = entries(root);
        return std::any_of(names.cbegin(), names.cend(), [&root](const QString& name) {
            const bool candidate = name.startsWith(u'.') ? name.size() > 1 : name.compare(u"inbox", Qt::CaseInsensitive) == 0;
            return candidate && isMaildir(root + u'/' + name);
        });
    }

    void maildirAccount(const QString& top, const QString& name)
    {
        Account account;
        account.name = name;
        account.path = top;
        account.layout = Layout::plain;
        const QStringList names = entries(top);
        const bool plus = std::any_of(names.cbegin(), names.cend(), [&top](const QString& entry) {
            return entry.size() > 1 && entry.startsWith(u'.') && isMaildir(top + u'/' + entry);
        });
        if (isMaildir(top))
            account.boxes.append(Box{QStringLiteral("INBOX"), top, Format::maildir});
        if (plus) {
            account.layout = Layout::maildirPlus;
            for (const QString& entry : names) {
                const QString path = top + u'/' + entry;
                if (entry.size() > 1 && entry.startsWith(u'.') && isMaildir(path))
                    account.boxes.append(Box{entry.mid(1).replace(u'.', u'/'), path, Format::maildir});
            }
        }
        // Plain Maildir subfolders count in both layouts: an archive made before the
        // account had its first dot-folder stays one of its mailboxes.
        plainBoxes(top, QString(), account.boxes, 0);
        add(std::move(account));
    }

    void plainBoxes(const QString& folder, const QString& prefix, QList<Box>& boxes, int depth)
    {
        if (depth > kDepthLimit)
            return;
        for (const QString& entry : entries(folder)) {
            if (done())
                return;
            const QString path = folder + u'/' + entry;
            if (entry.startsWith(u'.') || Maildir::isPartName(entry) || !isFolder(path))
                continue;
            const QString name = prefix.isEmpty() ? entry : prefix + u'/' + entry;
            if (isMaildir(path)) {
                boxes.append(Box{name, path, Format::maildir});
                m_found = true;
            }
            plainBoxes(path, name, boxes, depth + 1);
        }
    }

    void thunderbirdBoxes(const QString& folder, const QString& prefix, QList<Box>& boxes, int depth)
    {
        if (depth > kDepthLimit)
            return;
        for (const QString& entry : entries(folder)) {
            if (done())
                return;
            const QString path = folder + u'/' + entry;
            if (entry.startsWith(u'.'))
                continue;
            if (entry.endsWith(QStringLiteral(".sbd")) && entry.size() > 4 && isFolder(path)) {
                const QString parent = entry.chopped(4);
                thunderbirdBoxes(path, prefix.isEmpty() ? parent : prefix + u'/' + parent, boxes, depth + 1);
                continue;
            }
            const QString name = prefix.isEmpty() ? entry : prefix + u'/' + entry;
            if (isMaildir(path)) {
                boxes.append(Box{name, path, Format::maildir});
                m_found = true;
            } else if (Mbox::isMailbox(path)) {
                boxes.append(Box{name, path, Format::mbox});
                m_found = true;
            }
        }
    }

    // The profile folders profiles.ini names, in its order, each once.
    static QStringList profiles(const QString& base)
    {
        // A pipe or device in a file's place is passed over, never waited on.
        const UniqueFd fd(
            FileRead::openRegular(Paths::encode(base + QStringLiteral("/profiles.ini")), FileRead::Links::refuse));
        if (!fd)
            return {};
        const Expected<QByteArray> data = FileRead::all(fd, 1 << 20);
        if (!data)
            return {};
        QStringList found;
        QString path;
        bool relative = true;
        bool inProfile = false;
        const auto flush = [&] {
            if (inProfile && !path.isEmpty()) {
                const QString full = Paths::standardized(relative ? base + u'/' + path : path);
                if (!found.contains(full))
                    found.append(full);
            }
            path.clear();
            relative = true;
        };
        for (const QByteArray& rawLine : data->split('\n')) {
            const QString line = Paths::decode(rawLine.trimmed());
            if (line.startsWith(u'[')) {
                flush();
                inProfile = line.startsWith(QStringLiteral("[Profile"));
            } else if (line.startsWith(QStringLiteral("Path="))) {
                path = line.mid(5);
            } else if (line.startsWith(QStringLiteral("IsRelative="))) {
                relative = line.mid(11) != u"0";
            }
        }
        flush();
        return found;
    }

    // The names Thunderbird shows for its account folders, by folder path.
    static QHash<QString, QString> serverNames(const QString& profile)
    {
        QHash<QString, QString> names;
        const UniqueFd fd(
            FileRead::openRegular(Paths::encode(profile + QStringLiteral("/prefs.js")), FileRead::Links::refuse));
        if (!fd)
            return names;
        const Expected<QByteArray> data = FileRead::all(fd, 16 << 20);
        if (!data)
            return names;
        static const QRegularExpression pref(QStringLiteral(
            R"re(^\s*user_pref\("mail\.server\.([^".]+)\.(name|directory|directory-rel)",\s*"((?:[^"\\]|\\.)*)"\);)re"));
        QHash<QString, QString> serverName;
        QHash<QString, QString> serverFolder;
        for (const QByteArray& rawLine : data->split('\n')) {
            const QRegularExpressionMatch match = pref.match(QString::fromUtf8(rawLine));
            if (!match.hasMatch())
                continue;
            QString value = match.captured(3);
            value.replace(QStringLiteral("\\\\"), QStringLiteral("\\")).replace(QStringLiteral("\\\""),
                                                                               QStringLiteral("\""));
            const QString key = match.captured(2);
            if (key == u"name")
                serverName.insert(match.captured(1), value);
            else if (key == u"directory")
                serverFolder.insert(match.captured(1), value);
            else if (value.startsWith(QStringLiteral("[ProfD]")))
                serverFolder.insert(match.captured(1), profile + u'/' + value.mid(7));
        }
        for (auto it = serverFolder.cbegin(); it != serverFolder.cend(); ++it) {
            if (serverName.contains(it.key()))
                names.insert(Paths::standardized(*it), serverName.value(it.key()));
        }
        return names;
    }

    void add(Account account)
    {
        if (account.boxes.isEmpty())
            return;
        m_found = true;
        sortBoxes(account.boxes);
        // A second mailbox of an equal name (".Archiv" beside "Archiv") gets " (2)",
        // so each can be chosen.
        QSet<QString> boxNames;
        for (Box& box : account.boxes) {
            const QString wantedName = box.name;
            for (int n = 2; boxNames.contains(box.name); ++n)
                box.name = wantedName + QStringLiteral(" (%1)").arg(n);
            boxNames.insert(box.name);
        }
        const QString wanted = account.name;
        for (int n = 2; m_names.contains(account.name); ++n)
            account.name = wanted + QStringLiteral(" (%1)").arg(n);
        m_names.insert(account.name);
        m_accounts.append(std::move(account));
    }

    bool m_firstOnly;
    bool m_found = false;
    QSet<QString> m_names;
    QList<Account> m_accounts;
};

void find(Finder& finder, const QString& home)
{
    for (const MaildirRoot& root : maildirRoots)
        finder.maildirRoot(home + QStringView(root.folder), QString::fromUtf16(root.account));
    finder.thunderbird(home);
}

// A folder that must be a folder of its own: made when missing, refused when
// something else (a file, a link) is in its place.
Expected<void> ensureFolder(const QString& path)
{
    if (::mkdir(Paths::encode(path).constData(), 0700) != 0 && errno != EEXIST)
        return Error::system(errno);
    if (!isFolder(path))
        return Error::system(ENOTDIR);
    return {};
}

} // namespace

QStringList searchedPlaces()
{
    QStringList places;
    for (const MaildirRoot& root : maildirRoots)
        places.append(u'~' + QString::fromUtf16(root.folder));
    places.append(u'~' + QString::fromUtf16(thunderbirdFolder));
    return places;
}

bool isArchiveName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.startsWith(u'.') || name.contains(u'/'))
        return false;
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QList<Account> accounts(const QString& home)
{
    Finder finder(false);
    find(finder, home);
    return finder.take();
}

bool anyMailbox(const QString& home)
{
    Finder finder(true);
    find(finder, home);
    return finder.done();
}

Expected<Box> archive(const Account& account, const QString& name)
{
    const auto invalid = [&name] {
        return Error::message(QStringLiteral("„%1“ ist kein gültiger Name für einen Archiv-Ordner.").arg(name));
    };
    if (!isArchiveName(name))
        return invalid();
    const bool mbox = account.layout == Layout::thunderbird
        && std::any_of(account.boxes.cbegin(), account.boxes.cend(),
                       [](const Box& box) { return box.format == Format::mbox; });
    if (mbox) {
        const QString path = account.path + u'/' + name;
        // Without waiting: a pipe in the archive's place with no reader fails at once.
        const UniqueFd fd(
            ::open(Paths::encode(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
        if (!fd)
            return Error::system(errno);
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0)
            return Error::system(errno);
        if (!S_ISREG(st.st_mode))
            return Error::system(S_ISDIR(st.st_mode) ? EISDIR : FileRead::kNotRegular);
        return Box{name, path, Format::mbox};
    }
    // One archive folder per account, kept: the one it has already, in either
    // spelling (a plain "Archiv" made before the account had dot-folders stays the
    // archive once it has them); else a new one in the account's layout. An account
    // whose top is its inbox and that has no other folder yet follows the Maildir++
    // rule of such stores (".Archiv", as Dovecot, Courier, mutt and mblaze read it).
    const QString plainPath = account.path + u'/' + name;
    const QString plusPath = account.path + QStringLiteral("/.") + name;
    const bool topOnly = account.layout == Layout::plain && account.boxes.size() == 1
        && account.boxes.first().path == account.path;
    bool plus = false;
    if (account.layout == Layout::maildirPlus && isMaildir(plusPath))
        plus = true;
    else if (isMaildir(plainPath))
        plus = false;
    else
        plus = account.layout == Layout::maildirPlus || (topOnly && !name.contains(u'.'));
    // In Maildir++ a dot parts subfolders: "Belege.2024" would be "Belege/2024".
    if (plus && name.contains(u'.'))
        return invalid();
    const QString path = plus ? plusPath : plainPath;
    // Thunderbird makes a Maildir folder with cur/ and tmp/ alone; new/ is made when
    // a mail goes there.
    QStringList folders{path, path + QStringLiteral("/cur"), path + QStringLiteral("/tmp")};
    if (account.layout != Layout::thunderbird)
        folders.insert(2, path + QStringLiteral("/new"));
    for (const QString& folder : std::as_const(folders)) {
        if (Expected<void> made = ensureFolder(folder); !made)
            return made.error();
    }
    if (plus) {
        // Dovecot and Courier mark a Maildir++ subfolder with this empty file.
        const UniqueFd marker(::open(Paths::encode(path + QStringLiteral("/maildirfolder")).constData(),
                                     O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    }
    return Box{name, path, Format::maildir};
}

} // namespace MailStores
