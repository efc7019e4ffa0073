#include "photosorter/LibraryExport.h"

#include "agent/AgentVerify.h"
#include "core/FolderSizes.h"
#include "core/Volumes.h"
#include "photos/PhotosModel.h"
#include "photosorter/PhotoSorter.h"
#include "platform/Background.h"
#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/HeifImage.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"
#include "platform/UniqueFd.h"

#include <QFile>
#include <QImageReader>
#include <QScopeGuard>
#include <QUuid>

#include <sys/stat.h>
#include <time.h>

namespace {

// Not empty, and unless a video, readable as a picture; then the date as modification
// time (Linux keeps no creation date a program may set). All through one descriptor of
// the regular file: what else stands at the name (put there meanwhile) is not used and
// never waited on.
bool usable(const QString& path, bool isVideo, const std::optional<QDateTime>& date)
{
    const UniqueFd fd(FileRead::openRegular(Paths::encode(path), FileRead::Links::refuse));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || info.st_size <= 0)
        return false;
    if (!isVideo) {
        if (HeifImage::isHeif(path)) {
            if (HeifImage::read(path, 64).isNull())
                return false;
        } else {
            QFile file;
            if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
                return false;
            QImageReader reader(&file, Paths::extension(Paths::fileName(path)).toLower().toLatin1());
            if (!reader.canRead() || reader.imageCount() == 0)
                return false;
        }
    }
    if (date) {
        const timespec times[2] = {{0, UTIME_OMIT}, FileTree::fileTime(*date)};
        (void)::futimens(fd.get(), times); // a copy without the date is still a good copy
    }
    return true;
}

QString checkName(const QString& name)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return QStringLiteral(".pruefen-") + uuid.left(8) + u'-' + name;
}

} // namespace

LibraryExport::LibraryExport(PhotoSorter& sorter, const QStringList& ids, QString folder, Done done,
                             std::shared_ptr<WorkLocks::Patience> patience,
                             std::shared_ptr<const std::atomic_bool> stop)
    : QObject(&sorter)
    , m_sorter(sorter)
    , m_library(sorter.library())
    , m_originals(m_library.originalFiles(PhotoLibrary::LookupSpan::oneRun))
    , m_folder(std::move(folder))
    , m_done(std::move(done))
    , m_patience(patience ? std::move(patience) : std::make_shared<WorkLocks::Patience>())
    , m_stop(std::move(stop))
{
    if (!ids.isEmpty()) {
        PhotoLibrary::FetchOptions options;
        options.ids = ids;
        options.newestFirst = false;
        m_assets = m_library.fetchAssets(options);
    }
}

bool LibraryExport::place(const QString& check, const std::optional<QString>& original, const QString& folder,
                          const QString& name, const PhotoAsset& asset)
{
    const auto removeCheck = qScopeGuard([&check] {
        if (FileTree::exists(check))
            (void)FileTree::remove(check);
    });
    // A copy that differs from the original (cut short, damaged on the way) is never
    // put anywhere: it could otherwise let the original be deleted.
    if (!original || !AgentVerify::verifyCopy(*original, check))
        return false;
    // The comparison may have waited long on the folder's volume: once the program
    // quits, the copy is not placed.
    if (Shutdown::requested())
        return false;
    QString target = Paths::appending(folder, name);
    if (FileTree::exists(target)) {
        // An identical file already there counts; it is left as it is.
        if (AgentVerify::verifyCopy(target, check))
            return true;
        const Expected<QString> free = PhotosModel::unique(name, folder);
        if (!free)
            return false;
        target = *free;
    }
    if (!FileTree::renameNoReplace(check, target))
        return false;
    return usable(target, asset.isVideo(), asset.creationDate);
}

void LibraryExport::start()
{
    next();
}

void LibraryExport::step()
{
    ++m_sorter.doneApplied;
    m_sorter.advanceProgress();
}

void LibraryExport::next()
{
    // Stopped, or the folder is held by another process past the one wait: the assets
    // left are not written.
    if (m_patience->exhausted() || (m_stop && m_stop->load())) {
        while (m_next < m_assets.size()) {
            ++m_next;
            step();
        }
    }
    while (m_next < m_assets.size()) {
        const PhotoAsset asset = m_assets.at(m_next++);
        m_sorter.setStatus(QStringLiteral("Kopiere %1 von %2 nach „%3“ …")
                               .arg(m_next)
                               .arg(m_assets.size())
                               .arg(Paths::fileName(m_folder)));
        const QList<AssetResource> resources = m_library.resources(asset.localIdentifier);
        const std::optional<AssetResource> resource = PhotosModel::chosenResource(asset, resources);
        if (!resource || !FileTree::makePath(m_folder)) {
            step();
            continue;
        }
        // The recorded name, made safe: it comes from outside and must stay a name.
        const QString recorded = PhotosModel::fileName(resources, *resource);
        const QString name = PhotoAsset::safeFileName(recorded, asset.mediaType, Paths::extension(recorded));
        const QString check = Paths::appending(m_folder, checkName(name));
        m_library.writeResource(
            asset.localIdentifier, *resource, check, this,
            [this, asset, check, name](Expected<void> done) { written(asset, check, name, bool(done)); }, m_patience);
        return;
    }
    finish();
}

void LibraryExport::written(const PhotoAsset& asset, const QString& check, const QString& name, bool ok)
{
    if (!ok) {
        if (FileTree::exists(check))
            (void)FileTree::remove(check);
        step();
        next();
        return;
    }
    Background::run(
        this,
        [check, folder = m_folder, name, asset, originals = m_originals] {
            return place(check, originals ? originals(asset.localIdentifier) : std::nullopt, folder, name, asset);
        },
        [this, id = asset.localIdentifier](bool verified) {
            if (verified)
                m_verified.append(id);
            step();
            next();
        },
        Volumes::mayHang(m_folder) ? Background::volumePool() : Background::pool());
}

void LibraryExport::finish()
{
    // The size shown for the folder that got the copies is computed again.
    if (!m_assets.isEmpty())
        FolderSizes::shared().contentsChanged({m_folder});
    m_sorter.lastVerified = m_verified;
    const int count = int(m_verified.size());
    const auto end = [this, count] {
        if (m_done)
            m_done(count);
        deleteLater();
    };
    // One unverified asset keeps the whole group in the library.
    if (!m_sorter.deleteFromLibraryAfterCopy() || count == 0 || count != m_assets.size()) {
        end();
        return;
    }
    m_library.deleteAssets(m_verified, m_sorter.confirmation(), this, [end](Expected<void>) { end(); });
}
