#pragma once

#include "photos/PhotoAsset.h"

#include "platform/Expected.h"
#include "platform/WorkLocks.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The photo library the Photos screen, the device import and the photo sorter work
// on: its access, its assets and albums, the files behind the assets, and the changes
// made to it. Reads answer at once on the main thread; what touches files (writing a
// resource, importing, deleting, drawing pictures) works on a worker and answers on
// the context's thread, only while the context lives. Everything a user meets runs on
// the folder library (FolderPhotoLibrary); tests also use a scripted one.
class PhotoLibrary : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhotoLibrary)

public:
    // The library's permission, with its numbers.
    enum class AuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3, limited = 4 };

    // What a fetch of assets asks for. All parts given must hold.
    struct FetchOptions {
        // An album's identifier; none for the whole library.
        std::optional<QString> album;
        std::optional<PhotoAsset::MediaType> mediaType;
        // Created at or after from and before until.
        std::optional<QDateTime> createdFrom;
        std::optional<QDateTime> createdUntil;
        // Only these assets.
        std::optional<QStringList> ids;
        // Newest creation date first (assets without a date last), else oldest first.
        bool newestFirst = true;
    };

    // How a picture of an asset is delivered: once, or a quick small one first and
    // the final one after it.
    enum class DeliveryMode { once, quickThenFinal };

    // Asks the user to confirm a deletion of count assets; the asker calls answer
    // exactly once, true to go on. It stands in for the system's question.
    using Confirmation = std::function<void(int count, std::function<void(bool accepted)> answer)>;

    // The folder library of the user, made on first use.
    static PhotoLibrary& shared();

    explicit PhotoLibrary(QObject* parent = nullptr);
    ~PhotoLibrary() override;

    virtual AuthorizationStatus authorizationStatus() const = 0;
    // Asks for access; done gets the answer.
    virtual void requestAuthorization(QObject* context, std::function<void(AuthorizationStatus)> done) = 0;

    virtual QList<PhotoAsset> fetchAssets(const FetchOptions& options) const = 0;
    // The same assets, read on a worker where the library can (a large library is
    // never read on the main thread); done gets them on the context's thread, only
    // while the context lives. storage may be a list no longer needed (the one the
    // caller replaced last): the reading drops its content and may fill its memory,
    // which is then already mapped.
    virtual void fetchAssetsLater(const FetchOptions& options, QObject* context,
                                  std::function<void(QList<PhotoAsset>)> done, QList<PhotoAsset> storage = {});
    // Looks at the library's folder again and takes in what was put there or taken
    // away by hand since it was last looked at; done (may be empty) comes on the
    // context's thread once the library is in line with it, after libraryChanged when
    // anything changed. A library without a folder of its own is always in line.
    virtual void lookAgain(QObject* context, std::function<void()> done);
    // The smart albums of that subtype the library keeps (none for subtypes it cannot
    // decide), or with Subtype::any the user's albums in the order they were made.
    virtual QList<PhotoAlbum> fetchAlbums(bool smart, PhotoAlbum::Subtype subtype) const = 0;
    // The same albums, read on a worker where the library must read them; done gets
    // them on the context's thread, only while the context lives.
    virtual void fetchAlbumsLater(bool smart, PhotoAlbum::Subtype subtype, QObject* context,
                                  std::function<void(QList<PhotoAlbum>)> done);
    virtual QList<AssetResource> resources(const QString& assetID) const = 0;
    // The file of a video asset, for playing it; none for other assets.
    virtual std::optional<QString> videoFile(const QString& assetID) const = 0;
    // Where the original file of an asset lies, for reading or comparing it: a lookup
    // that any thread may call and that outlives the library. It names nothing for an
    // asset the library does not hold; a library without files of its own (this one)
    // names nothing at all.
    using FileLookup = std::function<std::optional<QString>(const QString& assetID)>;
    // How long a lookup serves.
    enum class LookupSpan {
        // As long as anyone holds it: each question reads the library as it is then.
        lasting,
        // One piece of work that ends soon (an analysis): the library is read once, at
        // the first question, and the later ones are answered from that reading.
        oneRun,
    };
    virtual FileLookup originalFiles(LookupSpan span = LookupSpan::lasting) const;

    // Writes the resource's data to a new file at path, never over an existing one.
    // patience is that of the request the write belongs to (an export of many assets),
    // so that a folder another process holds makes the request wait once; without one
    // the write waits on its own.
    virtual void writeResource(const QString& assetID, const AssetResource& resource, const QString& path,
                               QObject* context, std::function<void(Expected<void>)> done,
                               std::shared_ptr<WorkLocks::Patience> patience = {}) = 0;
    // Deletes the assets once confirm was answered with yes; a declined question
    // fails.
    virtual void deleteAssets(const QStringList& ids, Confirmation confirm, QObject* context,
                              std::function<void(Expected<void>)> done) = 0;
    // Takes copies of the files into the library as new assets, all or none; done
    // gets their identifiers in the order of files.
    virtual void createAssets(const QStringList& files, QObject* context,
                              std::function<void(Expected<QStringList>)> done) = 0;
    // A new album with the title holding the assets, in that order; done gets its
    // identifier.
    virtual void createAlbum(const QString& title, const QStringList& ids, QObject* context,
                             std::function<void(Expected<QString>)> done) = 0;

    // Draws the asset's picture to fit a square of edge pixels and hands it to
    // deliver (a null image when there is none), final true for the last delivery.
    // The number names the request for cancelImageRequest.
    virtual int requestImage(const QString& assetID, int edge, DeliveryMode mode, QObject* context,
                             std::function<void(const QImage& image, bool final)> deliver) = 0;
    // No further delivery for that request.
    void cancelImageRequest(int requestID);

Q_SIGNALS:
    // The library's contents changed by themselves (files found or gone when the
    // library was opened), not through a call above.
    void libraryChanged();

protected:
    // The bookkeeping of picture requests: a new live request, whether it may still
    // deliver, and its end.
    int openImageRequest();
    bool isLive(int requestID) const { return m_liveRequests.contains(requestID); }
    void closeImageRequest(int requestID);
    // A flag a worker may read to skip the work of a request that ended meanwhile
    // (a cell scrolled away, a size passed by the slider); false once it ended.
    std::shared_ptr<const std::atomic<bool>> liveFlag(int requestID) const;

private:
    QHash<int, std::shared_ptr<std::atomic<bool>>> m_liveRequests;
    int m_nextRequest = 1;
};
