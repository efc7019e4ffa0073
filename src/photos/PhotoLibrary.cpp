/*
 * Holds the process-wide library and the fallbacks for libraries that do not override them: reads
 * run during the call, and their answers are posted to the event loop. Picture requests live in a
 * map from number to shared flag. Closing one removes its entry and clears the flag, which reaches
 * workers still holding it.
 */
#include "photos/PhotoLibrary.h"

#include "photos/FolderPhotoLibrary.h"

#include <QTimer>

PhotoLibrary& PhotoLibrary::shared()
{
    // Never deleted, so it outlives other statics at exit.
    static PhotoLibrary* instance = new FolderPhotoLibrary(FolderPhotoLibrary::userFolder());
    return *instance;
}

PhotoLibrary::PhotoLibrary(QObject* parent)
    : QObject(parent)
{
}

PhotoLibrary::~PhotoLibrary() = default;

void PhotoLibrary::fetchAssetsLater(const FetchOptions& options, QObject* context,
                                    std::function<void(QList<PhotoAsset>)> done, QList<PhotoAsset> storage)
{
    Q_UNUSED(storage)
    // Read now, handed over as a worker's answer would be.
    QTimer::singleShot(0, context, [done = std::move(done), assets = fetchAssets(options)]() mutable {
        done(std::move(assets));
    });
}

void PhotoLibrary::fetchAlbumsLater(bool smart, PhotoAlbum::Subtype subtype, QObject* context,
                                    std::function<void(QList<PhotoAlbum>)> done)
{
    // The capture is evaluated here, so done gets the albums as they were at the call, not at
    // delivery.
    QTimer::singleShot(0, context, [done = std::move(done), albums = fetchAlbums(smart, subtype)]() mutable {
        done(std::move(albums));
    });
}

void PhotoLibrary::lookAgain(QObject* context, std::function<void()> done)
{
    if (done)
        QTimer::singleShot(0, context, std::move(done));
}

PhotoLibrary::FileLookup PhotoLibrary::originalFiles(LookupSpan span) const
{
    Q_UNUSED(span)
    return [](const QString&) { return std::optional<QString>(); };
}

int PhotoLibrary::openImageRequest()
{
    const int requestID = m_nextRequest++;
    m_liveRequests.insert(requestID, std::make_shared<std::atomic<bool>>(true));
    return requestID;
}

void PhotoLibrary::closeImageRequest(int requestID)
{
    // take() yields null for an unknown or already closed number, so closing twice does nothing.
    if (const auto flag = m_liveRequests.take(requestID))
        flag->store(false);
}

std::shared_ptr<const std::atomic<bool>> PhotoLibrary::liveFlag(int requestID) const
{
    // Unknown and ended requests share this one false flag.
    static const auto ended = std::make_shared<const std::atomic<bool>>(false);
    const auto found = m_liveRequests.constFind(requestID);
    return found == m_liveRequests.cend() ? ended : std::shared_ptr<const std::atomic<bool>>(*found);
}

void PhotoLibrary::cancelImageRequest(int requestID)
{
    closeImageRequest(requestID);
}
