// Which locations and files the cleanup agent's walks may touch at all, and the small
// listings they share.

#include "agent/AgentFiles.h"

#include "core/KnownFolders.h"
#include "platform/FileTree.h"
#include "platform/FileTypes.h"
#include "platform/FolderWalker.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "platform/UniqueName.h"

#include <QHash>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// Folders of the operating system. "/tmp" is not among them: users keep downloads
// and scratch work there.
const QStringList& systemFolders()
{
    static const QStringList folders{
        QStringLiteral("/etc"),   QStringLiteral("/boot"),  QStringLiteral("/dev"),        QStringLiteral("/proc"),
        QStringLiteral("/sys"),   QStringLiteral("/run"),   QStringLiteral("/lib"),        QStringLiteral("/lib32"),
        QStringLiteral("/lib64"), QStringLiteral("/libx32"), QStringLiteral("/usr"),       QStringLiteral("/bin"),
        QStringLiteral("/sbin"),  QStringLiteral("/var"),   QStringLiteral("/srv"),        QStringLiteral("/opt"),
        QStringLiteral("/root"),  QStringLiteral("/snap"),  QStringLiteral("/lost+found"),
    };
    return folders;
}

QString runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QStringLiteral("/run/user/") + QString::number(::getuid()) : runtime;
}

// The Trash folders that volumes keep in their top folder: ".Trash" and ".Trash-1000".
bool namesATrash(const QString& path)
{
    for (const QStringView part : QStringView(path).split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".Trash")
            return true;
        if (part.startsWith(u".Trash-") && part.size() > 7
            && std::all_of(part.begin() + 7, part.end(), [](QChar c) { return c.isDigit(); }))
            return true;
    }
    return false;
}

// The path with every link resolved, also a dangling one and one below which nothing
// exists yet: the longest existing part is resolved by the system, a link that comes
// next is followed by hand, and the rest is appended. Empty for a loop of links.
QString resolvedPath(QString path)
{
    for (int hops = 0; hops < 40; ++hops) {
        QString head = path;
        QStringList tail;
        QString canonical;
        while (true) {
            canonical = FileTree::resolved(head);
            if (!canonical.isEmpty() || head == u"/")
                break;
            tail.prepend(Paths::fileName(head));
            head = Paths::parent(head);
        }
        if (canonical.isEmpty())
            canonical = QStringLiteral("/");
        if (!tail.isEmpty()) {
            if (const std::optional<QString> target = FileTree::linkTarget(Paths::appending(canonical, tail.first()))) {
                tail.removeFirst();
                path = tail.isEmpty() ? *target : *target + u'/' + tail.join(u'/');
                continue;
            }
            canonical = Paths::appending(canonical, tail.join(u'/'));
        }
        return Paths::standardized(canonical);
    }
    return {};
}

// The places a judgement compares against, in the same form as the judged path:
// either all as written or all with links resolved.
struct Places {
    QString home;
    QString iCloud;
    QStringList userData;
    QStringList volumeMounts;
};

Places placesAsWritten()
{
    // The user's real home folder, also in the demo edition.
    const QString home = Paths::home();
    Places places;
    places.home = home;
    places.iCloud = Paths::standardized(KnownFolders::iCloud());
    // Where programs keep their settings, data and caches (and the Trash), the
    // counterpart of a user's library folder.
    places.userData = {
        Paths::appending(home, QStringLiteral(".config")),
        Paths::appending(home, QStringLiteral(".local")),
        Paths::appending(home, QStringLiteral(".cache")),
        Paths::standardized(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)),
        Paths::standardized(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)),
        Paths::standardized(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)),
        Paths::standardized(Trash::homeTrash()),
    };
    places.userData.removeAll(QString());
    // Removable and network volumes appear below "/run", which is refused otherwise.
    places.volumeMounts = {QStringLiteral("/run/media"), Paths::appending(Paths::standardized(runtimeFolder()),
                                                                          QStringLiteral("gvfs"))};
    return places;
}

Places resolved(const Places& written)
{
    Places places;
    places.home = resolvedPath(written.home);
    places.iCloud = resolvedPath(written.iCloud);
    for (const QString& folder : written.userData)
        places.userData.append(resolvedPath(folder));
    for (const QString& folder : written.volumeMounts)
        places.volumeMounts.append(resolvedPath(folder));
    return places;
}

bool inside(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && Paths::isInside(path, folder, true);
}

bool judge(const QString& path, const Places& places)
{
    if (path.isEmpty() || path == u"/")
        return false;
    if (inside(path, places.iCloud))
        return true;
    if (namesATrash(path))
        return false;
    for (const QString& folder : places.userData) {
        if (inside(path, folder))
            return false;
    }
    // The user's own files are never system files, wherever the home folder lies.
    if (places.home != u"/" && inside(path, places.home))
        return true;
    for (const QString& folder : places.volumeMounts) {
        if (inside(path, folder))
            return true;
    }
    for (const QString& folder : systemFolders()) {
        if (inside(path, folder))
            return false;
    }
    return true;
}

// The real path of a standardized absolute path, as resolvedPath gives it, with the
// folder above it resolved once for all its entries: an entry that is not a link is
// its folder's real path and its name.
QString realPath(QHash<QString, QString>& realFolders, const QString& standard)
{
    if (standard == u"/")
        return standard;
    const QString folder = Paths::parent(standard);
    auto real = realFolders.constFind(folder);
    if (real == realFolders.cend())
        real = realFolders.insert(folder, resolvedPath(folder));
    if (real->isEmpty())
        return {};
    const QString inReal = Paths::appending(*real, Paths::fileName(standard));
    struct stat info {};
    if (::lstat(Paths::encode(inReal).constData(), &info) == 0 && S_ISLNK(info.st_mode))
        return resolvedPath(standard);
    return inReal;
}

} // namespace

namespace AgentFiles {

struct PlaceCheck::Data {
    Places written;
    Places real;
    QString currentFolder;
    QHash<QString, QString> realFolders;
    // Whether a folder holds trashed items, by folder.
    QHash<QString, bool> trashFolders;

    // A relative path means what it would mean to the walk: relative to the current folder.
    QString absolute(const QString& path) const { return Paths::absolute(path, currentFolder); }
};

PlaceCheck::PlaceCheck()
    : m_data(std::make_unique<Data>())
{
    m_data->written = placesAsWritten();
    m_data->real = resolved(m_data->written);
    m_data->currentFolder = Paths::currentFolder();
}

PlaceCheck::~PlaceCheck() = default;

bool PlaceCheck::isAllowed(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString absolute = m_data->absolute(path);
    if (!judge(absolute, m_data->written))
        return false;
    // A link in the home folder that points into a system folder must not let a walk in.
    return judge(realPath(m_data->realFolders, absolute), m_data->real);
}

bool PlaceCheck::mayReceive(const QString& path)
{
    if (!isAllowed(path))
        return false;
    // Never inside a Trash (Trash::isInside, asked once per folder).
    const QString absolute = m_data->absolute(path);
    if (absolute == u"/")
        return true;
    const QString folder = Paths::parent(absolute);
    auto trash = m_data->trashFolders.constFind(folder);
    if (trash == m_data->trashFolders.cend())
        trash = m_data->trashFolders.insert(folder, Trash::holdsTrashedItems(folder));
    return !*trash;
}

bool isAllowed(const QString& path)
{
    return PlaceCheck().isAllowed(path);
}

bool mayReceive(const QString& path)
{
    return PlaceCheck().mayReceive(path);
}

QString refusedTargetMessage(const QString& path)
{
    return u"Das Ziel „" + Paths::display(path) + u"“ liegt an einem Ort, den der Agent nicht verändert";
}

Expected<QStringList> makeFolders(const QString& path)
{
    QStringList missing;
    for (QString folder = Paths::standardized(path); !FileTree::exists(folder); folder = Paths::parent(folder)) {
        missing.prepend(folder);
        if (folder == u"/")
            break;
    }
    QStringList made;
    for (const QString& folder : std::as_const(missing)) {
        if (::mkdir(Paths::encode(folder).constData(), 0777) == 0) {
            made.append(folder);
            continue;
        }
        // Made by someone else meanwhile: theirs, not ours to remove later.
        if (errno == EEXIST && AgentFiles::isFolder(folder))
            continue;
        const Error failed = Error::system(errno);
        removeEmptyFolders(made);
        return failed;
    }
    // What stands in the way as a file, or a link to a folder, is judged by the caller.
    if (const Expected<void> there = FileTree::makePath(path); !there) {
        removeEmptyFolders(made);
        return there.error();
    }
    return made;
}

QStringList removeEmptyFolders(const QStringList& folders)
{
    QStringList left;
    for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder) {
        // rmdir removes only an empty folder, and never follows a link.
        if (::rmdir(Paths::encode(*folder).constData()) != 0 && errno != ENOENT)
            left.prepend(*folder);
    }
    return left;
}

bool isUserDocument(const QString& path)
{
    static const QSet<QString> codeAndConfiguration{
        QStringLiteral("ts"),   QStringLiteral("tsx"),    QStringLiteral("js"),   QStringLiteral("jsx"),
        QStringLiteral("mjs"),  QStringLiteral("cjs"),    QStringLiteral("css"),  QStringLiteral("scss"),
        QStringLiteral("less"), QStringLiteral("html"),   QStringLiteral("htm"),  QStringLiteral("vue"),
        QStringLiteral("svelte"), QStringLiteral("py"),   QStringLiteral("sh"),   QStringLiteral("swift"),
        QStringLiteral("kt"),   QStringLiteral("java"),   QStringLiteral("rb"),   QStringLiteral("php"),
        QStringLiteral("go"),   QStringLiteral("rs"),     QStringLiteral("c"),    QStringLiteral("h"),
        QStringLiteral("cpp"),  QStringLiteral("m"),      QStringLiteral("sql"),  QStringLiteral("yml"),
        QStringLiteral("yaml"), QStringLiteral("toml"),   QStringLiteral("lock"), QStringLiteral("map"),
        QStringLiteral("md"),
    };
    static const QSet<QString> documents{
        QStringLiteral("doc"),  QStringLiteral("docx"),  QStringLiteral("xls"),  QStringLiteral("xlsx"),
        QStringLiteral("ppt"),  QStringLiteral("pptx"),  QStringLiteral("pages"), QStringLiteral("numbers"),
        QStringLiteral("key"),  QStringLiteral("odt"),   QStringLiteral("ods"),  QStringLiteral("rtf"),
        QStringLiteral("heic"), QStringLiteral("dng"),   QStringLiteral("raw"),  QStringLiteral("cr2"),
        QStringLiteral("nef"),  QStringLiteral("psd"),   QStringLiteral("ai"),   QStringLiteral("indd"),
        QStringLiteral("epub"),
    };
    const QString extension = Paths::extension(Paths::fileName(path)).toLower();
    if (codeAndConfiguration.contains(extension))
        return false;
    if (documents.contains(extension))
        return true;
    using FileTypes::Conformance;
    const FileTypes::Conformances type = FileTypes::conformances(extension);
    if (type.testAnyFlags(Conformance::SourceCode | Conformance::Script | Conformance::Json | Conformance::Xml))
        return false;
    if (type.testAnyFlags(Conformance::Image | Conformance::Movie | Conformance::Audio | Conformance::Pdf))
        return true;
    return type.testFlag(Conformance::Archive);
}

const QSet<QString>& skipDirs()
{
    static const QSet<QString> names{
        QStringLiteral("node_modules"), QStringLiteral(".git"),         QStringLiteral("build"),
        QStringLiteral("dist"),         QStringLiteral(".next"),        QStringLiteral(".nuxt"),
        QStringLiteral("vendor"),       QStringLiteral("Pods"),         QStringLiteral("DerivedData"),
        QStringLiteral(".venv"),        QStringLiteral("venv"),         QStringLiteral("__pycache__"),
        QStringLiteral("site-packages"), QStringLiteral(".build"),      QStringLiteral("target"),
        QStringLiteral(".gradle"),      QStringLiteral("bower_components"), QStringLiteral(".svn"),
        QStringLiteral(".cache"),       QStringLiteral("Carthage"),
    };
    return names;
}

bool shouldSkipDir(const QString& path)
{
    const QString name = Paths::fileName(path);
    return skipDirs().contains(name) || name.startsWith(u'.');
}

bool isMedia(const QString& path)
{
    using FileTypes::Conformance;
    return FileTypes::conformances(Paths::extension(Paths::fileName(path)).toLower())
        .testAnyFlags(Conformance::Image | Conformance::Movie | Conformance::Audio);
}

bool isFolder(const QString& path)
{
    return FileTree::typeAt(Paths::encode(path)) == S_IFDIR;
}

namespace {

// What the pick gives for the visible entries directly in a folder, in listing order;
// an empty text leaves the entry out.
template <typename Pick>
QStringList listed(const QString& folder, Pick pick)
{
    QStringList picked;
    FolderWalker::Options options;
    options.recursive = false;
    FolderWalker::walk(folder, options, [&](const FolderWalker::Entry& entry) {
        if (QString text = pick(entry); !text.isEmpty())
            picked.append(std::move(text));
        return FolderWalker::Step::next;
    });
    return picked;
}

} // namespace

QStringList subfolderNames(const QString& folder)
{
    return listed(folder, [](const FolderWalker::Entry& entry) { return entry.isFolder() ? entry.name() : QString(); });
}

QStringList subfolders(const QString& folder)
{
    return listed(folder, [](const FolderWalker::Entry& entry) { return entry.isFolder() ? entry.path() : QString(); });
}

QStringList looseFiles(const QString& folder)
{
    return listed(folder, [](const FolderWalker::Entry& entry) { return entry.isFile() ? entry.path() : QString(); });
}

QStringList entries(const QString& folder)
{
    return listed(folder, [](const FolderWalker::Entry& entry) { return entry.path(); });
}

Expected<QString> unique(const QString& path)
{
    const QString standard = Paths::standardized(path);
    return UniqueName::uniqueURL(Paths::fileName(standard), Paths::parent(standard));
}

} // namespace AgentFiles
