#include "core/KeptFolders.h"

#include "core/KnownFolders.h"
#include "core/Volumes.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::pair<const KeptFolders::Registration*, std::function<QStringList()>>> names;
};

// Never destroyed: a part may let go of its registration after the statics are gone.
Registry& registry()
{
    static Registry* const instance = new Registry;
    return *instance;
}

} // namespace

struct KeptFolders::Data {
    QStringList written;
    std::once_flag resolving;
    // Where the folders really lie: each folder with every link resolved, and its place
    // with the folders above it resolved (the link itself, when a kept folder is one).
    QStringList real;

    void resolve()
    {
        for (const QString& folder : std::as_const(written)) {
            // Such a volume is never asked; its folders are judged as written.
            if (folder == u"/" || Volumes::mayHang(folder))
                continue;
            const auto add = [this](const QString& form) {
                if (!form.isEmpty() && !real.contains(form))
                    real.append(form);
            };
            add(FileTree::resolved(folder));
            if (const QString above = FileTree::resolved(Paths::parent(folder)); !above.isEmpty())
                add(Paths::appending(above, Paths::fileName(folder)));
        }
    }
};

KeptFolders::Registration::Registration(std::function<QStringList()> name)
{
    Registry& kept = registry();
    const std::lock_guard lock(kept.mutex);
    kept.names.emplace_back(this, std::move(name));
}

KeptFolders::Registration::~Registration()
{
    Registry& kept = registry();
    const std::lock_guard lock(kept.mutex);
    std::erase_if(kept.names, [this](const auto& entry) { return entry.first == this; });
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
    Registry& kept = registry();
    const std::lock_guard lock(kept.mutex);
    for (const auto& entry : kept.names)
        folders += entry.second();
    return KeptFolders(folders);
}

KeptFolders::KeptFolders(const QStringList& folders)
    : m_data(std::make_shared<Data>())
{
    for (const QString& folder : folders) {
        if (!folder.startsWith(u'/'))
            continue;
        const QString standard = Paths::standardized(folder);
        if (!m_data->written.contains(standard))
            m_data->written.append(standard);
    }
}

QStringList KeptFolders::folders() const
{
    return m_data->written;
}

std::optional<QString> KeptFolders::keptWithin(const QString& path) const
{
    if (!path.startsWith(u'/'))
        return std::nullopt;
    const QString standard = Paths::standardized(path);
    for (const QString& folder : std::as_const(m_data->written)) {
        if (Paths::isInside(folder, standard, true))
            return folder;
    }
    // A file holds no folder; only a folder, or a link that stands where a kept folder
    // is reached another way, is looked at further.
    struct statx info {};
    if (::statx(AT_FDCWD, Paths::encode(standard).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE,
                &info)
            != 0
        || !(info.stx_mask & STATX_TYPE) || !(S_ISDIR(info.stx_mode) || S_ISLNK(info.stx_mode)))
        return std::nullopt;
    std::call_once(m_data->resolving, [this] { m_data->resolve(); });
    if (m_data->real.isEmpty())
        return std::nullopt;
    const QString above = FileTree::resolved(Paths::parent(standard));
    if (above.isEmpty())
        return std::nullopt;
    const QString real = Paths::appending(above, Paths::fileName(standard));
    // Named as it lies below the path asked.
    for (const QString& form : std::as_const(m_data->real)) {
        if (Paths::isInside(form, real, true))
            return form == real ? standard : Paths::appending(standard, Paths::below(form, real));
    }
    return std::nullopt;
}
