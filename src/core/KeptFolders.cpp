#include "core/KeptFolders.h"

#include "core/KnownFolders.h"
#include "core/MailLayout.h"
#include "core/Volumes.h"
#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/FolderWalker.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QCoreApplication>
#include <QMap>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using Kept = KeptFolders::Kept;

struct Registry {
    struct Entry {
        const KeptFolders::Registration* owner;
        std::function<QStringList()> name;
        KeptFolders::Extent extent;
    };
    std::mutex mutex;
    std::vector<Entry> names;
};

// Never destroyed: a part may let go of its registration after the statics are gone.
Registry& registry()
{
    static Registry* const instance = new Registry;
    return *instance;
}

// The standardized absolute paths, each once.
QStringList standardizedOnce(const QStringList& paths)
{
    QStringList standard;
    for (const QString& path : paths) {
        if (!path.startsWith(u'/'))
            continue;
        const QString one = Paths::standardized(path);
        if (!standard.contains(one))
            standard.append(one);
    }
    return standard;
}

// The first mail store found below the folder (a store folder, or a mailbox of its
// own, hidden ones included), or nothing. A volume that may not answer mounted below
// is not entered, unless the folder lies on such a volume itself. A folder is asked
// whether it is a store only where the walk meets an entry that may make it one.
std::optional<QString> mailStoreBelow(const QString& folder)
{
    const bool onSuchVolume = Volumes::mayHangAsWritten(folder);
    std::optional<QString> found;
    FolderWalker::Options options;
    options.skipHidden = false;
    FolderWalker::walk(folder, options, [&](const FolderWalker::Entry& entry) {
        if (entry.isFolder() && !onSuchVolume && Volumes::mayHangAsWritten(entry.path()))
            return FolderWalker::Step::skipContents;
        if (MailLayout::marksStoreFolder(entry.nativeName())) {
            const QString holder = Paths::decode(entry.nativeFolder());
            if (holder != folder && MailLayout::isStoreFolder(holder, false)) {
                found = holder;
                return FolderWalker::Step::stop;
            }
        }
        const FolderWalker::Entry::Facts* facts = entry.isFile() ? entry.facts() : nullptr;
        if (facts && MailLayout::isMailboxFile(entry.path(), facts->size)) {
            found = entry.path();
            return FolderWalker::Step::stop;
        }
        return FolderWalker::Step::next;
    });
    return found;
}

// The MH store that ~/.mh_profile names ("Path: Mail", relative to the home folder),
// or nothing.
std::optional<QString> mhStore()
{
    const QString home = Paths::home();
    const UniqueFd fd(FileRead::openRegular(Paths::encode(home + QStringLiteral("/.mh_profile"))));
    if (!fd)
        return std::nullopt;
    const Expected<QByteArray> profile = FileRead::all(fd, 64 * 1024);
    if (!profile)
        return std::nullopt;
    for (const QByteArray& line : profile->split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.left(colon).trimmed().toLower() != "path")
            continue;
        const QString path = QString::fromUtf8(line.mid(colon + 1).trimmed());
        if (path.isEmpty())
            return std::nullopt;
        return Paths::standardized(path.startsWith(u'/') ? path : home + u'/' + path);
    }
    return std::nullopt;
}

} // namespace

struct KeptFolders::Data {
    QStringList written;
    QStringList stores;
    std::once_flag resolving;
    // Where the folders and stores really lie: each with every link resolved, and its
    // place with the folders above it resolved (the link itself, when one is a link).
    struct Form {
        QString path;
        Kept::Reason reason;
    };
    QList<Form> real;
    std::once_flag readingProfile;
    std::optional<QString> mh;

    // What the questions learnt of the folders they looked at: a walk asks of each
    // folder it meets, then of the folders in it, and the steps of a run ask of the same
    // folders above their items again and again, so each folder is listed and resolved
    // once, not once for every entry in it or every step. A set serves one run: what
    // the run changes on the disk, it tells (entered()); what it takes away changes no
    // answer (a folder is a store by what it holds, and nothing is taken out of one).
    // Only the last folders are kept.
    struct Learnt {
        std::optional<bool> storeFolder;
        std::optional<QString> real;
    };
    static constexpr qsizetype learntFolders = 4096;
    std::mutex learning;
    // Ordered, so that what lies below a folder is found together.
    QMap<QString, Learnt> learnt;

    // The fact of the folder that read gives, learnt once.
    template <typename T, typename Read>
    T recall(const QString& folder, std::optional<T> Learnt::*fact, Read read)
    {
        {
            const std::lock_guard lock(learning);
            if (const auto known = learnt.constFind(folder); known != learnt.cend() && (*known).*fact)
                return *((*known).*fact);
        }
        // Read without the lock: the walk's other threads ask meanwhile.
        T value = read(folder);
        const std::lock_guard lock(learning);
        if (learnt.size() >= learntFolders && !learnt.contains(folder))
            learnt.clear();
        learnt[folder].*fact = value;
        return value;
    }

    // Forgets what was learnt of the place and of everything below it.
    void forget(const QString& place)
    {
        learnt.remove(place);
        const QString below = place == u"/" ? place : place + u'/';
        for (auto entry = learnt.lowerBound(below); entry != learnt.end() && entry.key().startsWith(below);)
            entry = learnt.erase(entry);
    }

    // True when the folder is a store its mail program keeps whole. The home and the
    // folders the desktop needs hold the user's own files: mailboxes lying loose
    // there (mutt's and mailx's ~/mbox) are each kept alone.
    bool isStoreFolder(const QString& folder) const
    {
        return MailLayout::isStoreFolder(folder, !written.contains(folder));
    }

    // The mail store the item at path is, or lies in, judged by what is on the disk:
    // the folder itself one its mail program keeps whole, or anything in one. With
    // Look::met only the item and the folder it lies in are looked at.
    bool partOfMailStore(const QString& path, bool isFolder, KeptFolders::Look look)
    {
        const auto storeFolder = [this](const QString& folder) { return isStoreFolder(folder); };
        if (isFolder && recall(path, &Learnt::storeFolder, storeFolder))
            return true;
        for (QString item = path; item != u"/";) {
            const QString above = Paths::parent(item);
            if (recall(above, &Learnt::storeFolder, storeFolder))
                return true;
            if (look == KeptFolders::Look::met)
                return false;
            item = above;
        }
        return false;
    }

    // The named stores and the MH store.
    QStringList allStores()
    {
        std::call_once(readingProfile, [this] { mh = mhStore(); });
        return mh && !stores.contains(*mh) ? stores + QStringList{*mh} : stores;
    }

    void resolve()
    {
        const auto resolveAll = [this](const QStringList& folders, Kept::Reason reason) {
            for (const QString& folder : folders) {
                // Such a volume is never asked; its folders are judged as written.
                if (folder == u"/" || Volumes::mayHang(folder))
                    continue;
                const auto add = [&](const QString& form) {
                    if (!form.isEmpty() && std::none_of(real.cbegin(), real.cend(), [&](const Form& known) {
                            return known.path == form && known.reason == reason;
                        }))
                        real.append({form, reason});
                };
                add(FileTree::resolved(folder));
                if (const QString above = FileTree::resolved(Paths::parent(folder)); !above.isEmpty())
                    add(Paths::appending(above, Paths::fileName(folder)));
            }
        };
        resolveAll(written, Kept::Reason::needed);
        resolveAll(allStores(), Kept::Reason::mailStore);
    }
};

KeptFolders::Registration::Registration(std::function<QStringList()> name, Extent extent)
{
    Registry& kept = registry();
    const std::lock_guard lock(kept.mutex);
    kept.names.push_back({this, std::move(name), extent});
}

KeptFolders::Registration::~Registration()
{
    Registry& kept = registry();
    const std::lock_guard lock(kept.mutex);
    std::erase_if(kept.names, [this](const Registry::Entry& entry) { return entry.owner == this; });
}

KeptFolders KeptFolders::now()
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    // The real home also in the demo edition, whose home is the persona's; the standard
    // folders as the program shows them (the desktop's defaults without user-dirs.dirs),
    // and as the file names them, also those the program does not show.
    QStringList folders{Paths::home(),
                        KnownFolders::home(),
                        KnownFolders::desktop(),
                        KnownFolders::documents(),
                        KnownFolders::userDocuments(),
                        KnownFolders::downloads(),
                        KnownFolders::pictures(),
                        KnownFolders::music(),
                        KnownFolders::movies(),
                        KnownFolders::photoLibrary()};
    folders += KnownFolders::userDirs();
    QStringList stores;
    Registry& kept = registry();
    const std::lock_guard lock(kept.mutex);
    for (const Registry::Entry& entry : kept.names)
        (entry.extent == Extent::mailStore ? stores : folders) += entry.name();
    return KeptFolders(folders, stores);
}

KeptFolders::KeptFolders(const QStringList& folders, const QStringList& mailStores)
    : m_data(std::make_shared<Data>())
{
    m_data->written = standardizedOnce(folders);
    m_data->stores = standardizedOnce(mailStores);
}

QStringList KeptFolders::folders() const
{
    return m_data->written;
}

QStringList KeptFolders::mailStores() const
{
    return m_data->stores;
}

std::optional<QString> KeptFolders::keptWithin(const QString& path) const
{
    const std::optional<Kept> kept = keeps(path);
    return kept ? std::optional(kept->folder) : std::nullopt;
}

bool KeptFolders::isMailbox(const QString& path, qint64 size)
{
    return MailLayout::isMailboxFile(path, size);
}

bool KeptFolders::isMailStore(const QString& path, Look look) const
{
    const std::optional<Kept> kept = keeps(path, look == Look::whole ? Look::notBelow : look);
    return kept && kept->isMailStore(path);
}

std::optional<KeptFolders::Kept> KeptFolders::keeps(const QString& path, Look look) const
{
    if (!path.startsWith(u'/'))
        return std::nullopt;
    const QString standard = Paths::standardized(path);
    for (const QString& folder : std::as_const(m_data->written)) {
        if (Paths::isInside(folder, standard, true))
            return Kept{Kept::Reason::needed, folder};
    }
    // A named mail store is kept with everything in it, and so is what holds it.
    for (const QString& store : m_data->allStores()) {
        if (Paths::isInside(standard, store, true))
            return Kept{Kept::Reason::mailStore, standard};
        if (Paths::isInside(store, standard))
            return Kept{Kept::Reason::mailStore, store};
    }
    const mode_t type = FileTree::typeAt(Paths::encode(standard));
    if (!type)
        return std::nullopt;
    const bool isFolder = type == S_IFDIR;
    // A mail store met on the disk, or a part of one, or a mailbox of its own.
    if (m_data->partOfMailStore(standard, isFolder, look)
        || (type == S_IFREG && MailLayout::isMailboxFile(standard)))
        return Kept{Kept::Reason::mailStore, standard};
    // A file holds no folder; only a folder, or a link that stands where a kept folder
    // is reached another way, is looked at further.
    if (!isFolder && type != S_IFLNK)
        return std::nullopt;
    std::call_once(m_data->resolving, [this] { m_data->resolve(); });
    if (!m_data->real.isEmpty()) {
        if (const QString above = m_data->recall(Paths::parent(standard), &Data::Learnt::real, FileTree::resolved);
            !above.isEmpty()) {
            const QString real = Paths::appending(above, Paths::fileName(standard));
            // Named as it lies below the path asked.
            for (const Data::Form& form : std::as_const(m_data->real)) {
                if (Paths::isInside(form.path, real, true))
                    return Kept{form.reason,
                                form.path == real ? standard : Paths::appending(standard, Paths::below(form.path, real))};
                if (form.reason == Kept::Reason::mailStore && Paths::isInside(real, form.path))
                    return Kept{form.reason, standard};
            }
        }
    }
    // What a folder holds is its own: a mail store below goes nowhere with it.
    if (isFolder && look == Look::whole) {
        if (const std::optional<QString> below = mailStoreBelow(standard))
            return Kept{Kept::Reason::mailStore, *below};
    }
    return std::nullopt;
}

void KeptFolders::entered(const QString& path) const
{
    const QString standard = Paths::standardized(path);
    if (!standard.startsWith(u'/') || standard == u"/")
        return;
    const QString folder = Paths::parent(standard);
    // Asked of the entry before the lock: the walk's other threads ask meanwhile.
    const bool mayMark = MailLayout::mayMakeStore(folder, Paths::fileName(standard));
    const std::lock_guard lock(m_data->learning);
    m_data->forget(standard);
    if (!mayMark)
        return;
    // The folder it came into, and the one above: a mailbox there may be a Maildir
    // folder, which the entry may have made one.
    for (const QString& changed : {folder, Paths::parent(folder)}) {
        if (const auto known = m_data->learnt.find(changed); known != m_data->learnt.end())
            known->storeFolder.reset();
    }
}
