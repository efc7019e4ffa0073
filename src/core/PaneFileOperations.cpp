#include "core/PaneFileOperations.h"

#include "core/BrowserModel.h"
#include "core/FolderSizes.h"
#include "core/PaneWait.h"
#include "core/SendTo.h"
#include "core/TrashEmptying.h"
#include "core/Volumes.h"
#include "platform/Background.h"
#include "platform/Clipboard.h"
#include "platform/FileTree.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"
#include "platform/Spawn.h"
#include "platform/SystemError.h"
#include "platform/TextTrim.h"
#include "platform/Trash.h"
#include "platform/RunningWork.h"
#include "platform/ZipArchive.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace PaneFileOperations {

bool receivesNewItems(const QString& folder)
{
    return Trash::receivesNewItems(folder);
}

Expected<QString> makeNewFolder(const QString& folder)
{
    if (!receivesNewItems(folder))
        return Error::message(trashWritesNothingMessage);
    const Expected<QString> place = BrowserModel::uniqueURL(QStringLiteral("Neuer Ordner"), folder);
    if (!place)
        return place;
    if (Shutdown::requested())
        return Error::system(ECANCELED);
    if (::mkdir(Paths::encode(*place).constData(), 0777) != 0)
        return Error::system(errno);
    return place;
}

bool removeIfEmpty(const QString& path)
{
    const QByteArray encoded = Paths::encode(path);
    struct stat facts {};
    if (::lstat(encoded.constData(), &facts) != 0)
        return false;
    if (S_ISREG(facts.st_mode))
        return facts.st_size == 0 && ::unlink(encoded.constData()) == 0;
    // rmdir removes only an empty folder, and a link is no folder to it.
    return S_ISDIR(facts.st_mode) && ::rmdir(encoded.constData()) == 0;
}

namespace {

// Takes a free place for name in folder with make(path), which fails with EEXIST when
// something took that place meanwhile; the next free place is tried then.
Expected<QString> makeAtFreePlace(const QString& name, const QString& folder, const std::function<int(const QByteArray&)>& make)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const Expected<QString> place = BrowserModel::uniqueURL(name, folder);
        if (!place)
            return place;
        // The folder was looked at, perhaps after a long wait on its volume.
        if (Shutdown::requested())
            return Error::system(ECANCELED);
        const int error = make(Paths::encode(*place));
        if (error == 0)
            return place;
        if (error != EEXIST)
            return Error::system(error);
    }
    return Error::system(EEXIST);
}

} // namespace

Expected<QString> makeTextFile(const QString& folder)
{
    if (!receivesNewItems(folder))
        return Error::message(trashWritesNothingMessage);
    const QString name = QStringLiteral("Neues Textdokument.txt");
    const Expected<QString> made = makeAtFreePlace(name, folder, [](const QByteArray& path) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return errno;
        ::close(fd);
        return 0;
    });
    if (!made)
        return Error{made.errorCode(), QStringLiteral("„") + name + QStringLiteral("“ konnte nicht erstellt werden: ")
                                           + made.errorText()};
    return made;
}

namespace {

Error sendRefusal(const SendTarget& target, const Error& error)
{
    return Error{error.code, QStringLiteral("Ziel „") + Paths::display(target.name)
                                 + QStringLiteral("“ nicht erreichbar: ") + error.text};
}

} // namespace

Expected<QString> sendPlace(const SendTarget& target)
{
    if (!target.path.startsWith(u'/'))
        return sendRefusal(target, Error::system(ENOENT));
    const QString folder = Paths::standardized(target.path);
    if (!Volumes::isReachable(folder))
        return sendRefusal(target, Error::message(QStringLiteral("Das Laufwerk ist nicht verbunden.")));
    return folder;
}

Expected<QString> sendFolder(const SendTarget& target)
{
    const Expected<QString> folder = sendPlace(target);
    if (!folder)
        return folder;
    if (const Expected<void> made = FileTree::makePath(*folder); !made)
        return sendRefusal(target, made.error());
    return folder;
}

Expected<QString> makeAlias(const QString& url, const QString& folder)
{
    if (!receivesNewItems(folder))
        return Error::message(trashWritesNothingMessage);
    const QString item = Paths::standardized(url);
    const QString name = Paths::fileName(item);
    // A link to nothing would be a broken alias.
    struct stat info {};
    if (::lstat(Paths::encode(item).constData(), &info) != 0) {
        const int error = errno;
        return Error{error, SystemError::itemLine(Paths::display(name), error)};
    }
    const QByteArray target = Paths::encode(item);
    return makeAtFreePlace(name + QStringLiteral(" – Verknüpfung"), folder, [&](const QByteArray& path) {
        return ::symlink(target.constData(), path.constData()) == 0 ? 0 : errno;
    });
}

namespace {

// Why the item keeps its name: nothing when it may be renamed; an empty text when the
// command is simply off (a trashed item keeps the name its ".trashinfo" is filed
// under); else what the pane says (a Trash's own folders, and one holding the home
// Trash, stay as they are). On a volume that may not answer only the path is judged:
// the disk is asked where the rename itself runs, on a worker.
std::optional<QString> keepsName(const QString& url, bool askDisk)
{
    const QString folder = Paths::parent(Paths::standardized(url));
    if (askDisk ? !receivesNewItems(folder) : Trash::placeByPath(folder) != Trash::Place::outside)
        return QString();
    if (askDisk && Trash::takesTrashAlong(url)) {
        return QStringLiteral("„") + Paths::display(Paths::fileName(Paths::standardized(url)))
            + QStringLiteral("“ kann nicht umbenannt werden: ") + Trash::staysInPlaceMessage();
    }
    return std::nullopt;
}

bool renamable(BrowserModel& pane, const QString& url)
{
    const std::optional<QString> kept = keepsName(url, !PaneWait::mayHang({url}));
    if (kept && !kept->isEmpty())
        pane.setErrorMessage(*kept);
    return !kept;
}

} // namespace

void beginRenameSelection(BrowserModel& pane)
{
    const QSet<QString>& selection = pane.selection();
    if (!std::all_of(selection.cbegin(), selection.cend(), [&pane](const QString& url) { return renamable(pane, url); }))
        return;
    if (selection.size() < 2) {
        const QList<FileItem> selected = pane.selectedItems();
        if (selected.size() == 1)
            pane.beginRename(selected.first());
        return;
    }
    QStringList urls;
    for (const FileItem& item : pane.displayedItems()) {
        if (selection.contains(item.url()))
            urls.append(item.url());
    }
    pane.setBatchRename(urls);
}

void commitRename(BrowserModel& pane, std::function<void()> refused)
{
    if (!pane.renameTarget())
        return;
    const FileItem item = *pane.renameTarget();
    pane.setRenameTarget(std::nullopt);
    const auto refuse = [&refused] {
        if (refused)
            refused();
    };
    if (!renamable(pane, item.url()))
        return refuse();

    const QString name = TextTrim::horizontally(pane.renameText());
    const QString oldName = Paths::fileName(item.url());
    if (name.isEmpty() || name == oldName)
        return;
    if (name.contains(u'/') || name.contains(u':')) {
        pane.setErrorMessage(QStringLiteral("Der Name darf keine Zeichen „/“ oder „:“ enthalten."));
        return refuse();
    }
    // The entry stays in its own folder, which need not be the pane's (a search hit).
    // "." and ".." name the folders themselves: no-replace refuses them like any taken name.
    const QString url = item.url();
    const QString dest = Paths::appending(Paths::parent(url), name);
    // Empty: renamed; else why not.
    auto rename = [url, dest]() -> std::optional<QString> {
        if (const std::optional<QString> kept = keepsName(url, true))
            return kept;
        if (Shutdown::requested())
            return QString(); // quitting: the entry keeps its name, and nothing is said
        if (const Expected<void> renamed = FileTree::renameNoReplace(url, dest); !renamed)
            return renamed.errorText();
        return std::nullopt;
    };
    PaneWait::run(pane, {url}, std::move(rename),
                  [pane = &pane, dest, refused = std::move(refused)](const std::optional<QString>& failure) {
        if (failure) {
            if (!failure->isEmpty())
                pane->setErrorMessage(*failure);
            if (refused)
                refused();
            return;
        }
        FolderSizes::shared().contentsChanged({Paths::parent(dest)});
        pane->reload();
        pane->setSelection({dest});
    });
}

QStringList trashable(const QStringList& urls)
{
    // Selected items mostly share their folder: each folder is looked at once.
    QHash<QString, bool> folderHoldsTrashed;
    QStringList kept;
    for (const QString& url : urls) {
        const QString folder = Paths::parent(Paths::standardized(url));
        auto found = folderHoldsTrashed.constFind(folder);
        if (found == folderHoldsTrashed.cend())
            found = folderHoldsTrashed.insert(folder, Trash::holdsTrashedItems(folder));
        if (!*found)
            kept.append(url);
    }
    return kept;
}

void trash(BrowserModel& pane, const QStringList& requested)
{
    struct Outcome {
        bool tried = false; // some item was not in a Trash already
        QString failure;    // the last one, empty when none
    };
    auto put = [requested] {
        Outcome outcome;
        const QStringList urls = trashable(requested);
        outcome.tried = !urls.isEmpty();
        for (const QString& url : urls) {
            // Quitting while this waited on the volume: the rest stays where it is.
            if (Shutdown::requested())
                break;
            const Expected<Trash::Location> result = Trash::moveToTrash(url);
            if (!result)
                outcome.failure = result.errorText();
        }
        return outcome;
    };
    PaneWait::run(pane, requested, std::move(put), [pane = &pane](const Outcome& outcome) {
        if (!outcome.tried)
            return;
        if (!outcome.failure.isEmpty())
            pane->setErrorMessage(outcome.failure);
        pane->setSelection({});
        pane->reload();
    });
}

void emptyTrash(BrowserModel& pane, const QList<Trash::Item>& items)
{
    // Our own freedesktop code, nothing inside the Trash followed. Exactly what the
    // Trash view lists goes, each item known by its identity: items that the view
    // leaves out (hidden ones, while they are not shown) or that came after the
    // listing, under whatever name, were never seen by the user who confirmed. A large
    // Trash takes a while, so it goes on a worker and the pane says what it is doing
    // meanwhile.
    if (items.isEmpty())
        return;
    const QString busy = BrowserModel::emptyTrashText();
    const bool started = TrashEmptying::shared().start(items, [pane = QPointer<BrowserModel>(&pane), busy](const Trash::EmptyResult& result) {
        if (!pane)
            return;
        // Another job of the pane may have put up its own text meanwhile.
        if (pane->busyMessage() == busy)
            pane->setBusyMessage(std::nullopt);
        if (!result.ok())
            pane->setErrorMessage(QStringLiteral("Papierkorb konnte nicht geleert werden: ") + result.failures.join(u'\n'));
        pane->reload();
    });
    if (started)
        pane.setBusyMessage(busy);
}

namespace {

// Packs the names (relative to folder) into the archive on a worker; the pane says so
// meanwhile and offers to cancel it.
void compress(BrowserModel& pane, const QString& folder, const QString& archive, const QStringList& names)
{
    // The pane's "Abbrechen" and quitting stop zip alike: it ends at once, and neither
    // the archive nor its work file stays. The ticket ends with the worker's work, the
    // tidying after a stop included, also when the pane is gone by then.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    const auto stop = [stopped] { stopped->store(true); };
    pane.setBusyMessage(QStringLiteral("Komprimiere …"), stop);
    auto ticket = std::make_shared<RunningWork::Ticket>(RunningWork::shared().begin(
        QStringLiteral("„%1“ erstellen").arg(Paths::display(Paths::fileName(archive))), stop));
    // The pane does other work too: only this worker and its zip are the archive's.
    const RunningWork::Serving serving(*ticket);
    Background::run(
        &pane,
        [folder, archive, names, ticket, stopped] {
            return ZipArchive::create(folder, archive, names, [stopped] { return stopped->load(); });
        },
        [pane = &pane, folder, archive](const Expected<QString>& made) {
            pane->setBusyMessage(std::nullopt);
            // The folder holds the archive now: its size and its ancestors' are due again
            // wherever they are shown, as after every other change of the program's.
            FolderSizes::shared().contentsChanged({folder});
            // Cancelled, nothing is left to report.
            if (!made && made.errorCode() != ECANCELED) {
                pane->setErrorMessage(QStringLiteral("„") + Paths::fileName(archive)
                                      + QStringLiteral("“ konnte nicht erstellt werden: ") + made.errorText());
            }
            pane->reload();
            // Under the name it got: the next free one when another program took the
            // planned one meanwhile.
            Q_EMIT pane->compressFinished(made ? *made : archive, made.ok());
        },
        PaneWait::mayHang({folder}) ? Background::volumePool() : Background::pool());
}

} // namespace

void compressSelection(BrowserModel& pane)
{
    const QList<FileItem> items = pane.selectedItems();
    if (items.isEmpty())
        return;
    const QString name =
        items.size() == 1 ? Paths::fileName(items.first().url()) + QStringLiteral(".zip") : QStringLiteral("Archiv.zip");
    const QString folder = pane.current();
    // Entries are named relative to the folder; a search hit from a subfolder keeps
    // its path below it, so the archiver finds it.
    QStringList names;
    for (const FileItem& item : items) {
        const QString path = Paths::standardized(item.url());
        names.append(Paths::isInside(path, folder) ? Paths::below(path, folder) : Paths::fileName(path));
    }
    // The archive's free name, or why there is none; nothing in a Trash folder. Looked
    // for on a worker where the folder may not answer.
    auto place = [folder, name]() -> std::optional<Expected<QString>> {
        if (!receivesNewItems(folder))
            return std::nullopt;
        return BrowserModel::uniqueURL(name, folder);
    };
    PaneWait::run(pane, {folder}, std::move(place),
                  [pane = &pane, folder, names](const std::optional<Expected<QString>>& archive) {
        if (!archive)
            return;
        if (!archive->ok())
            return pane->setErrorMessage(archive->errorText());
        compress(*pane, folder, **archive, names);
    });
}

void beginRename(BrowserModel& pane, const FileItem& item)
{
    if (!renamable(pane, item.url()))
        return;
    pane.setRenameText(Paths::fileName(item.url()));
    pane.setRenameTarget(item);
}

void copyPathOfSelection(BrowserModel& pane)
{
    const QStringList paths = pane.selection().isEmpty() ? QStringList{pane.current()} : pane.selection().values();
    // Text to read and paste elsewhere: an undecodable byte shows as the replacement mark.
    Clipboard::shared().writeText(Paths::display(paths.join(u'\n')));
}

void reveal(BrowserModel& pane, const QStringList& urls, bool windowListens)
{
    QList<std::pair<QString, QStringList>> folders;
    QHash<QString, qsizetype> index;
    for (const QString& url : urls.isEmpty() ? QStringList{pane.current()} : urls) {
        const QString path = Paths::standardized(url);
        const QString folder = Paths::parent(path);
        auto found = index.constFind(folder);
        if (found == index.cend()) {
            found = index.insert(folder, folders.size());
            folders.append({folder, {}});
        }
        if (path != folder)
            folders[*found].second.append(path);
    }
    for (const auto& [folder, items] : std::as_const(folders)) {
        if (windowListens)
            Q_EMIT pane.revealRequested(folder, items);
        else
            Opener::reveal(items.isEmpty() ? folder : items.first());
    }
}

void openTerminal(const QString& folder)
{
    // The desktop's chosen terminal, started in the folder; no shell sees the path.
    (void)Spawn::detached(QStringLiteral("x-terminal-emulator"), {}, folder);
}

} // namespace PaneFileOperations
