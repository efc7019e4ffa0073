#include "photos/FolderPhotoLibrary.h"

#include "photos/PhotoIndex.h"

#include "core/FolderSizes.h"
#include "core/KnownFolders.h"
#include "core/Volumes.h"

#include "platform/Background.h"
#include "platform/FileDigest.h"
#include "platform/FileTree.h"
#include "platform/FileTypes.h"
#include "platform/FolderWalker.h"
#include "platform/ImageMetadata.h"
#include "platform/NewFile.h"
#include "platform/Paths.h"
#include "platform/Thumbnailer.h"
#include "platform/Trash.h"
#include "platform/UniqueName.h"
#include "platform/VideoFrame.h"
#include "platform/VideoMetadata.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// A picture drawn first, before the final one, when both are asked for.
constexpr int kQuickEdge = 64;

std::optional<PhotoAsset::MediaType> mediaTypeOf(const QString& path)
{
    using FileTypes::Conformance;
    const FileTypes::Conformances type = FileTypes::conformances(Paths::extension(Paths::fileName(path)).toLower());
    if (type.testFlag(Conformance::Movie))
        return PhotoAsset::MediaType::video;
    if (type.testFlag(Conformance::Image))
        return PhotoAsset::MediaType::image;
    return std::nullopt;
}

// What a file in the library folder shows, read from its metadata; nothing decoded.
// A file without a date of its own counts as taken when it came into the library.
PhotoIndex::NewAsset describe(const QString& folder, const QString& path, PhotoAsset::MediaType type,
                              const QString& originalName)
{
    PhotoIndex::NewAsset entry;
    entry.relativePath = Paths::fileName(path);
    if (Paths::isInside(path, folder))
        entry.relativePath = path.mid(folder.size() + (folder.endsWith(u'/') ? 0 : 1));
    entry.originalName = originalName;
    PhotoAsset& asset = entry.asset;
    asset.mediaType = type;
    asset.addedDate = QDateTime::currentDateTime();
    if (type == PhotoAsset::MediaType::video) {
        if (const auto facts = VideoMetadata::read(path)) {
            asset.creationDate = facts->created;
            if (facts->location)
                asset.location = VideoMetadata::parseISO6709(*facts->location);
            asset.duration = facts->duration;
            asset.pixelSize = facts->pixelSize;
        }
    } else if (const auto facts = ImageMetadata::read(path)) {
        asset.creationDate = facts->captured;
        asset.location = facts->position;
        asset.pixelSize = facts->pixelSize;
        entry.screenshot = ImageMetadata::looksLikeScreenshot(*facts);
    }
    if (type == PhotoAsset::MediaType::image && !asset.pixelSize.isValid())
        asset.pixelSize = Thumbnailer::pictureSize(path);
    if (!asset.creationDate)
        asset.creationDate = asset.addedDate;
    return entry;
}

std::function<void()>& lookupObserver()
{
    static std::function<void()> observer;
    return observer;
}

// Tells the test's observer, if any, that a lookup holds its connection to the index.
void observeLookup()
{
    if (const std::function<void()>& observer = lookupObserver())
        observer();
}

Error closedError()
{
    return Error::message(QStringLiteral("Die Fotos-Mediathek wurde geschlossen."));
}

// What a walk of the folder did to the index.
enum class Synced { unchanged, changed, damaged };

// Brings the index in line with the folder: new pictures and videos indexed, entries
// whose file is gone dropped. An index whose content does not hold together (checked
// here, away from the window, as it reads every entry) is left alone: damaged.
Expected<Synced> syncFolder(const QString& folder, bool checkContent, const std::atomic<bool>& closed)
{
    Expected<std::unique_ptr<PhotoIndex>> opened = PhotoIndex::open(folder, PhotoIndex::Damaged::fail);
    if (!opened)
        return opened.error();
    PhotoIndex& index = **opened;
    if (checkContent && !index.contentHolds())
        return Synced::damaged;
    // Work files of an import that was killed: hidden, so never indexed, and gone now.
    NewFile::removeLeftovers(folder);
    QHash<QString, QString> indexed = index.files();
    QList<PhotoIndex::NewAsset> found;
    FolderWalker::walk(folder, {}, [&](const FolderWalker::Entry& entry) {
        if (closed.load(std::memory_order_relaxed))
            return FolderWalker::Step::stop;
        if (!entry.isFile())
            return FolderWalker::Step::next;
        const QString path = entry.path();
        const QString relative = path.mid(folder.size() + 1);
        if (indexed.remove(relative) > 0)
            return FolderWalker::Step::next;
        if (const auto type = mediaTypeOf(path))
            found.append(describe(folder, path, *type, entry.name()));
        return FolderWalker::Step::next;
    });
    // A walk cut short has not seen every file: it drops nothing.
    if (closed)
        return closedError();
    if (!found.isEmpty())
        if (Expected<QStringList> added = index.insert(found); !added)
            return added.error();
    if (!indexed.isEmpty())
        if (Expected<void> removed = index.remove(indexed.values()); !removed)
            return removed.error();
    return !found.isEmpty() || !indexed.isEmpty() ? Synced::changed : Synced::unchanged;
}

// Copies source to path by way of a work file beside it, compares the copy with the
// source and only then gives it its name, never over an existing file: a failed or
// killed write leaves nothing under that name.
Expected<void> writeVerified(const QString& source, const QString& path, WorkLocks::Patience* patience)
{
    return NewFile::write(
        path,
        [&source](int fd, const QString& workPath) -> Expected<void> {
            if (Expected<void> copied = NewFile::copyData(source, fd); !copied)
                return copied;
            const std::optional<QString> original = FileDigest::sha256(source);
            const std::optional<QString> copy = FileDigest::sha256(workPath);
            if (!original || !copy || *original != *copy)
                return Error::message(QStringLiteral("Die Kopie stimmt nicht mit dem Original überein."));
            return {};
        },
        NewFile::Existing::keep, 0644, patience);
}

// Copies the files into the folder under free names and indexes them in one
// transaction; on any failure the copies made are removed again.
Expected<QStringList> importFiles(const QString& folder, const QStringList& files)
{
    if (Expected<void> made = FileTree::makePath(folder); !made)
        return made.error();
    Expected<std::unique_ptr<PhotoIndex>> opened = PhotoIndex::open(folder, PhotoIndex::Damaged::setAside);
    if (!opened)
        return opened.error();
    // Work files of an import that was killed.
    NewFile::removeLeftovers(folder);
    QStringList copies;
    QList<PhotoIndex::NewAsset> assets;
    const auto undo = [&copies](Error error) -> Expected<QStringList> {
        for (const QString& copy : std::as_const(copies))
            (void)FileTree::remove(copy);
        return error;
    };
    for (const QString& file : files) {
        const PhotoAsset::MediaType type = mediaTypeOf(file).value_or(PhotoAsset::MediaType::image);
        const QString name = PhotoAsset::safeFileName(Paths::fileName(file), type,
                                                      Paths::extension(Paths::fileName(file)));
        const Expected<QString> target = UniqueName::uniqueURL(name, folder);
        if (!target)
            return undo(target.error());
        // The copy gets its name only once it is whole.
        const Expected<void> copied =
            NewFile::write(*target, [&file](int fd, const QString&) { return NewFile::copyData(file, fd); });
        if (!copied)
            return undo(Error{copied.errorCode(), Paths::fileName(file) + QStringLiteral(": ") + copied.errorText()});
        copies << *target;
        assets.append(describe(folder, *target, type, name));
    }
    Expected<QStringList> ids = (*opened)->insert(assets);
    if (!ids)
        return undo(ids.error());
    return ids;
}

} // namespace

QString FolderPhotoLibrary::userFolder()
{
    return KnownFolders::photoLibrary();
}

Background::AtQuit FolderPhotoLibrary::atQuitFor(const QString& folder)
{
    return Volumes::mayHang(folder) ? Background::AtQuit::leave : Background::AtQuit::wait;
}

// The library's work on workers that opens the index, and the lookups of original
// files it handed out: what runs when the library goes or the program quits is waited
// for (a walk of the folder stops at its next entry), and what has not started by then
// does not start, so no connection to the index outlives the library, nor the
// application's event loop.
struct FolderPhotoLibrary::IndexWork {
    explicit IndexWork(Background::AtQuit atQuit) : atQuit(atQuit) {}

    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    std::atomic<bool> closed = false;
    // What quitting does with the library's pools: a library on a volume that may not
    // answer is left, and its work waited for only as long as quitting waits for it.
    const Background::AtQuit atQuit;

    // Runs work while the library lives; refused stands in otherwise.
    template <typename Work, typename Result = std::invoke_result_t<Work&>>
    Result admit(Work& work, const Result& refused)
    {
        {
            std::lock_guard lock(mutex);
            if (closed)
                return refused;
            ++running;
        }
        const auto done = qScopeGuard([this] {
            std::lock_guard lock(mutex);
            if (--running == 0)
                idle.notify_all();
        });
        return work();
    }

    // work wrapped to run only while the library lives; refused stands in otherwise.
    template <typename Work, typename Result = std::invoke_result_t<Work&>>
    static auto guarded(std::shared_ptr<IndexWork> gate, Work work, Result refused)
    {
        return [gate = std::move(gate), work = std::move(work), refused = std::move(refused)]() mutable -> Result {
            return gate->admit(work, refused);
        };
    }

    void close()
    {
        std::unique_lock lock(mutex);
        closed = true;
        const QDeadlineTimer until = Background::quitDeadline(atQuit);
        if (until.isForever())
            idle.wait(lock, [this] { return running == 0; });
        else
            idle.wait_until(lock, until.deadline<std::chrono::steady_clock>(), [this] { return running == 0; });
    }
};

FolderPhotoLibrary::FolderPhotoLibrary(QString folder, QObject* parent)
    : PhotoLibrary(parent)
    , m_folder(Paths::standardized(folder))
    , m_changes(Background::ownPool(1, atQuitFor(m_folder)))
    , m_reads(Background::ownPool(1, atQuitFor(m_folder)))
    , m_work(std::make_shared<IndexWork>(atQuitFor(m_folder)))
{
    // The program's own library is never destroyed: its work ends when the event loop
    // does, before the application object and the database drivers go.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [work = m_work] { work->close(); });
}

FolderPhotoLibrary::~FolderPhotoLibrary()
{
    m_work->close();
}

PhotoIndex* FolderPhotoLibrary::index() const
{
    if (!m_index && FileTree::isFolder(m_folder)) {
        Expected<std::unique_ptr<PhotoIndex>> opened = Error::message(QString());
        if (m_checked)
            opened = PhotoIndex::openChecked(m_folder);
        // While a worker opens the index, setting it aside is that worker's.
        if (!opened)
            opened = PhotoIndex::open(m_folder, m_opening ? PhotoIndex::Damaged::fail : PhotoIndex::Damaged::setAside);
        if (opened) {
            m_index = std::move(*opened);
            startSync(Walk::checkingContent);
        }
    }
    return m_index.get();
}

void FolderPhotoLibrary::whenOpen(QObject* context, std::function<void()> then)
{
    if (m_index) {
        if (then)
            then();
        return;
    }
    m_whenOpen.append(Waiter{context, std::move(then), 0});
    if (m_opening)
        return;
    m_opening = true;
    Background::run(
        this,
        IndexWork::guarded(
            m_work,
            [folder = m_folder] {
                return FileTree::isFolder(folder) && PhotoIndex::open(folder, PhotoIndex::Damaged::setAside).ok();
            },
            false),
        [this](bool checked) {
            m_opening = false;
            if (checked) {
                m_checked = true;
                index();
            }
            // Who waits for the end of the sync learns that none runs.
            if (!m_syncing)
                Q_EMIT synced();
            const QList<Waiter> waiting = std::exchange(m_whenOpen, {});
            for (const Waiter& waiter : waiting)
                if (waiter.context && waiter.done)
                    waiter.done();
        },
        m_reads);
}

void FolderPhotoLibrary::startSync(Walk walk) const
{
    auto* self = const_cast<FolderPhotoLibrary*>(this);
    m_syncing = true;
    const quint64 number = ++m_syncsStarted;
    const bool checkContent = walk == Walk::checkingContent;
    Background::run(
        self,
        IndexWork::guarded(
            m_work,
            [folder = m_folder, checkContent, work = m_work] { return syncFolder(folder, checkContent, work->closed); },
            Expected<Synced>(closedError())),
        [self, number](Expected<Synced> synced) {
            self->m_syncing = false;
            if (synced && *synced == Synced::damaged && self->rebuildIndex())
                return;
            if (synced && *synced == Synced::changed)
                Q_EMIT self->libraryChanged();
            Q_EMIT self->synced();
            // Those who asked before this walk began are served; those who asked
            // while it ran get a walk of their own.
            QList<Waiter> served;
            for (qsizetype i = 0; i < self->m_waiters.size();) {
                if (self->m_waiters.at(i).after <= number)
                    served.append(self->m_waiters.takeAt(i));
                else
                    ++i;
            }
            if (!self->m_waiters.isEmpty())
                self->startSync();
            for (const Waiter& waiter : std::as_const(served)) {
                if (waiter.context)
                    waiter.done();
            }
        },
        m_changes);
}

bool FolderPhotoLibrary::rebuildIndex()
{
    // Once per library: an index built anew that fails again is not set aside again.
    if (m_rebuilt)
        return false;
    m_rebuilt = true;
    m_index.reset();
    // The new index is made with its schema, by a full opening.
    m_checked = false;
    if (!PhotoIndex::setAside(m_folder))
        return false;
    Q_EMIT libraryChanged();
    // The new index is filled by the walk its opening starts; those waiting for a walk
    // are served by that one. Without a new index they are served as without a rebuild.
    if (!index())
        return false;
    for (Waiter& waiter : m_waiters)
        waiter.after = std::min(waiter.after, m_syncsStarted);
    return true;
}

void FolderPhotoLibrary::lookAgain(QObject* context, std::function<void()> done)
{
    const bool wasOpen = m_index != nullptr;
    whenOpen(context, [this, context, wasOpen, done = std::move(done)]() mutable {
        if (!m_index) {
            PhotoLibrary::lookAgain(context, std::move(done));
            return;
        }
        // Opening the index for the first time starts a walk of its own, which is
        // enough.
        const bool justStarted = m_syncing && !wasOpen;
        const quint64 after = justStarted ? m_syncsStarted : m_syncsStarted + 1;
        m_waiters.append(Waiter{context, done ? std::move(done) : [] {}, after});
        if (!m_syncing)
            startSync();
    });
}

void FolderPhotoLibrary::fetchAssetsLater(const FetchOptions& options, QObject* context,
                                          std::function<void(QList<PhotoAsset>)> done, QList<PhotoAsset> storage)
{
    readLater<QList<PhotoAsset>>(
        context,
        [options, storage = std::move(storage)](const PhotoIndex& reader) mutable {
            return reader.fetch(options, std::move(storage));
        },
        std::move(done));
}

template <typename Result>
void FolderPhotoLibrary::readLater(QObject* context, std::function<Result(const PhotoIndex&)> read,
                                   std::function<void(Result)> done)
{
    // The first use opens the index and starts the walk of the folder.
    whenOpen(context, [this, context, read = std::move(read), done = std::move(done)]() mutable {
        if (!m_index) {
            QTimer::singleShot(0, context, [done = std::move(done)] { done(Result()); });
            return;
        }
        Background::run(
            context,
            IndexWork::guarded(
                m_work,
                [folder = m_folder, read = std::move(read)] {
                    const Expected<std::unique_ptr<PhotoIndex>> reader = PhotoIndex::openForReading(folder);
                    return reader ? read(**reader) : Result();
                },
                Result()),
            std::move(done), m_reads);
    });
}

void FolderPhotoLibrary::fetchAlbumsLater(bool smart, PhotoAlbum::Subtype subtype, QObject* context,
                                          std::function<void(QList<PhotoAlbum>)> done)
{
    // The smart albums are the folder library's own, with no reading.
    if (smart) {
        PhotoLibrary::fetchAlbumsLater(smart, subtype, context, std::move(done));
        return;
    }
    readLater<QList<PhotoAlbum>>(
        context, [](const PhotoIndex& reader) { return reader.userAlbums(); }, std::move(done));
}

PhotoLibrary::AuthorizationStatus FolderPhotoLibrary::authorizationStatus() const
{
    // Not made yet: an empty library, made on the first import.
    if (!FileTree::exists(m_folder))
        return AuthorizationStatus::authorized;
    const QByteArray native = Paths::encode(m_folder);
    if (FileTree::isFolder(m_folder) && ::access(native.constData(), R_OK | W_OK | X_OK) == 0)
        return AuthorizationStatus::authorized;
    return AuthorizationStatus::denied;
}

void FolderPhotoLibrary::requestAuthorization(QObject* context, std::function<void(AuthorizationStatus)> done)
{
    // There is nobody to ask: the folder's permissions are the answer.
    QTimer::singleShot(0, context, [done = std::move(done), status = authorizationStatus()] { done(status); });
}

QList<PhotoAsset> FolderPhotoLibrary::fetchAssets(const FetchOptions& options) const
{
    const PhotoIndex* opened = index();
    return opened ? opened->fetch(options) : QList<PhotoAsset>();
}

QList<PhotoAlbum> FolderPhotoLibrary::fetchAlbums(bool smart, PhotoAlbum::Subtype subtype) const
{
    using Subtype = PhotoAlbum::Subtype;
    if (!smart) {
        const PhotoIndex* opened = index();
        return opened ? opened->userAlbums() : QList<PhotoAlbum>();
    }
    // The smart albums the folder can decide; favourites, selfies and live photos it
    // cannot, and it keeps none of them.
    switch (subtype) {
    case Subtype::recentlyAdded:
        return {PhotoAlbum{PhotoIndex::smartID(subtype), QStringLiteral("Zuletzt hinzugefügt"), true, subtype}};
    case Subtype::screenshots:
        return {PhotoAlbum{PhotoIndex::smartID(subtype), QStringLiteral("Bildschirmfotos"), true, subtype}};
    case Subtype::videos:
        return {PhotoAlbum{PhotoIndex::smartID(subtype), QStringLiteral("Videos"), true, subtype}};
    case Subtype::favorites:
    case Subtype::selfies:
    case Subtype::livePhotos:
    case Subtype::any: return {};
    }
    return {};
}

QList<AssetResource> FolderPhotoLibrary::resources(const QString& assetID) const
{
    const PhotoIndex* opened = index();
    const auto stored = opened ? opened->stored(assetID) : std::nullopt;
    if (!stored)
        return {};
    // The folder keeps the original only; there are no edited versions.
    const auto type = stored->mediaType == PhotoAsset::MediaType::video ? AssetResource::Type::video
                                                                         : AssetResource::Type::photo;
    return {AssetResource{type, stored->originalName}};
}

std::optional<QString> FolderPhotoLibrary::videoFile(const QString& assetID) const
{
    const PhotoIndex* opened = index();
    const auto stored = opened ? opened->stored(assetID) : std::nullopt;
    if (!stored || stored->mediaType != PhotoAsset::MediaType::video)
        return std::nullopt;
    return Paths::appending(m_folder, stored->relativePath);
}

PhotoLibrary::FileLookup FolderPhotoLibrary::originalFiles(LookupSpan span) const
{
    // Each reading of the index is work of the library's: it does not start once the
    // library or the event loop has ended, and one running then is waited for.
    if (span == LookupSpan::oneRun) {
        // Opening the index checks all of it: once for the run, not for every picture.
        struct Files {
            std::once_flag read;
            QHash<QString, QString> byID;
        };
        auto files = std::make_shared<Files>();
        return [folder = m_folder, files, work = m_work](const QString& assetID) -> std::optional<QString> {
            std::call_once(files->read, [&folder, &files = *files, &work] {
                auto readAll = [&folder] {
                    QHash<QString, QString> byID;
                    if (!FileTree::isFolder(folder))
                        return byID;
                    const Expected<std::unique_ptr<PhotoIndex>> opened
                        = PhotoIndex::open(folder, PhotoIndex::Damaged::fail);
                    if (!opened)
                        return byID;
                    observeLookup();
                    const QHash<QString, QString> byPath = (*opened)->files();
                    byID.reserve(byPath.size());
                    for (auto it = byPath.cbegin(); it != byPath.cend(); ++it)
                        byID.insert(it.value(), it.key());
                    return byID;
                };
                files.byID = work->admit(readAll, QHash<QString, QString>());
            });
            const auto found = std::as_const(files->byID).find(assetID);
            if (found == files->byID.cend())
                return std::nullopt;
            return Paths::appending(folder, *found);
        };
    }
    return [folder = m_folder, work = m_work](const QString& assetID) -> std::optional<QString> {
        auto ask = [&folder, &assetID]() -> std::optional<QString> {
            if (!FileTree::isFolder(folder))
                return std::nullopt;
            const Expected<std::unique_ptr<PhotoIndex>> opened = PhotoIndex::open(folder, PhotoIndex::Damaged::fail);
            if (opened)
                observeLookup();
            const auto stored = opened ? (*opened)->stored(assetID) : std::nullopt;
            if (!stored)
                return std::nullopt;
            return Paths::appending(folder, stored->relativePath);
        };
        return work->admit(ask, std::optional<QString>());
    };
}

void FolderPhotoLibrary::setLookupObserver(std::function<void()> observer)
{
    lookupObserver() = std::move(observer);
}

void FolderPhotoLibrary::writeResource(const QString& assetID, const AssetResource& resource, const QString& path,
                                       QObject* context, std::function<void(Expected<void>)> done,
                                       std::shared_ptr<WorkLocks::Patience> patience)
{
    Q_UNUSED(resource)
    const PhotoIndex* opened = index();
    const auto stored = opened ? opened->stored(assetID) : std::nullopt;
    if (!stored) {
        QTimer::singleShot(0, context, [done = std::move(done)] {
            done(Error::message(QStringLiteral("Das Foto ist nicht mehr in der Mediathek.")));
        });
        return;
    }
    // The first write into a folder takes away what a killed transfer left there.
    const QString folder = Paths::parent(path);
    const bool clean = !m_cleaned.contains(folder);
    m_cleaned.insert(folder);
    Background::run(
        context, [source = Paths::appending(m_folder, stored->relativePath), path, folder, clean, patience] {
            if (clean)
                NewFile::removeLeftovers(folder);
            return writeVerified(source, path, patience.get());
        },
        std::move(done));
}

void FolderPhotoLibrary::deleteAssets(const QStringList& ids, Confirmation confirm, QObject* context,
                                      std::function<void(Expected<void>)> done)
{
    QPointer<QObject> guard(context);
    QPointer<FolderPhotoLibrary> self(this);
    confirm(int(ids.size()), [=, done = std::move(done)](bool accepted) mutable {
        if (!guard)
            return;
        if (!accepted || !self) {
            done(Error::message(QStringLiteral("Das Löschen wurde abgebrochen.")));
            return;
        }
        QStringList files;
        if (const PhotoIndex* opened = self->index())
            for (const QString& id : ids)
                if (const auto stored = opened->stored(id))
                    files << Paths::appending(self->m_folder, stored->relativePath);
        // The folders the files went out of have their sizes computed again.
        auto told = [files, done = std::move(done)](Expected<void> deleted) {
            QStringList folders;
            for (const QString& file : files)
                folders << Paths::parent(file);
            FolderSizes::shared().contentsChanged(folders);
            done(std::move(deleted));
        };
        Background::run(
            guard.data(), IndexWork::guarded(self->m_work, [folder = self->m_folder, ids, files]() -> Expected<void> {
                std::optional<Error> failure;
                for (const QString& file : files) {
                    Expected<Trash::Location> trashed = Trash::moveToTrash(file);
                    if (!trashed && trashed.errorCode() != ENOENT && !failure)
                        failure = Error{trashed.errorCode(), Paths::fileName(file) + QStringLiteral(": ")
                                                                 + trashed.errorText()};
                }
                // Entries whose file stayed come back with the next sync; the others go
                // now, with their album memberships.
                Expected<std::unique_ptr<PhotoIndex>> opened = PhotoIndex::open(folder, PhotoIndex::Damaged::fail);
                if (!opened)
                    return opened.error();
                QStringList gone;
                for (const QString& id : ids)
                    if (const auto stored = (*opened)->stored(id);
                        !stored || !FileTree::exists(Paths::appending(folder, stored->relativePath)))
                        gone << id;
                if (Expected<void> removed = (*opened)->remove(gone); !removed)
                    return removed;
                if (failure)
                    return *failure;
                return {};
            }, Expected<void>(closedError())),
            std::move(told), self->m_changes);
    });
}

void FolderPhotoLibrary::createAssets(const QStringList& files, QObject* context,
                                      std::function<void(Expected<QStringList>)> done)
{
    QPointer<FolderPhotoLibrary> self(this);
    Background::run(
        context,
        IndexWork::guarded(
            m_work, [folder = m_folder, files] { return importFiles(folder, files); },
            Expected<QStringList>(closedError())),
        [self, folder = m_folder, done = std::move(done)](Expected<QStringList> ids) {
            // The folder may just have been made.
            if (self)
                self->whenOpen(self, {});
            if (ids)
                FolderSizes::shared().contentsChanged({folder});
            done(std::move(ids));
        },
        m_changes);
}

void FolderPhotoLibrary::createAlbum(const QString& title, const QStringList& ids, QObject* context,
                                     std::function<void(Expected<QString>)> done)
{
    Expected<QString> album = Error::message(QStringLiteral("Die Fotos-Mediathek ist nicht erreichbar."));
    if (Expected<void> made = FileTree::makePath(m_folder); !made)
        album = made.error();
    else if (PhotoIndex* opened = index())
        album = opened->createAlbum(title, ids);
    QTimer::singleShot(0, context, [done = std::move(done), album = std::move(album)]() mutable {
        done(std::move(album));
    });
}

int FolderPhotoLibrary::requestImage(const QString& assetID, int edge, DeliveryMode mode, QObject* context,
                                     std::function<void(const QImage& image, bool final)> deliver)
{
    const int requestID = openImageRequest();
    const PhotoIndex* opened = index();
    const auto stored = opened ? opened->stored(assetID) : std::nullopt;
    const QString path = stored ? Paths::appending(m_folder, stored->relativePath) : QString();
    // A video's picture is a frame decoded from it, the same the viewer and the sorter
    // show; decoding it is dear, so it comes once.
    const bool video = stored && stored->mediaType == PhotoAsset::MediaType::video;
    deliverImage(requestID, path, video, edge, mode == DeliveryMode::quickThenFinal && edge > kQuickEdge && !video,
                 context, std::move(deliver));
    return requestID;
}

void FolderPhotoLibrary::deliverImage(int requestID, const QString& path, bool video, int edge, bool quickFirst,
                                      QObject* context, std::function<void(const QImage&, bool)> deliver)
{
    QPointer<FolderPhotoLibrary> self(this);
    QPointer<QObject> guard(context);
    Background::run(
        context,
        [path, video, edge = quickFirst ? kQuickEdge : edge, live = liveFlag(requestID)] {
            // A request cancelled while it waited for a worker costs nothing.
            if (path.isEmpty() || !live->load())
                return QImage();
            return video ? VideoFrame::nearStart(path, edge) : Thumbnailer::picture(path, edge);
        },
        [=, deliver = std::move(deliver)](QImage image) mutable {
            if (!self || !self->isLive(requestID))
                return;
            deliver(image, !quickFirst);
            if (!quickFirst)
                self->closeImageRequest(requestID);
            else if (guard)
                self->deliverImage(requestID, path, video, edge, false, guard, std::move(deliver));
        });
}
