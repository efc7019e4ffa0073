#pragma once

#include "photos/PhotoLibrary.h"
#include "platform/Background.h"

#include <QPointer>

#include <memory>

class PhotoIndex;
class QThreadPool;

// The photo library kept in a folder ("Fotos-Mediathek" in the Pictures folder): the
// originals lie in the folder, an SQLite index hidden beside them (PhotoIndex) knows
// their dates, places, sizes and original names and the albums. The index follows the
// folder: when the library is first used, and whenever lookAgain() asks, pictures and
// videos put there by hand are indexed and entries whose file is gone are dropped, on
// a worker. An index that
// cannot be read is moved aside, never overwritten, and built anew. A folder not made
// yet is an empty library with access; it is made by the first import. Deleting moves
// the files to the Trash. Changes to the folder and the index run one after the other
// on a worker of their own.
class FolderPhotoLibrary final : public PhotoLibrary {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderPhotoLibrary)

public:
    // The user's library folder.
    static QString userFolder();

    explicit FolderPhotoLibrary(QString folder, QObject* parent = nullptr);
    ~FolderPhotoLibrary() override;

    const QString& folder() const { return m_folder; }
    // True while the index is being opened or brought in line with the folder.
    bool isSyncing() const { return m_syncing || m_opening; }

    AuthorizationStatus authorizationStatus() const override;
    void requestAuthorization(QObject* context, std::function<void(AuthorizationStatus)> done) override;
    QList<PhotoAsset> fetchAssets(const FetchOptions& options) const override;
    // Reads on the library's reading thread through an index connection of its own.
    void fetchAssetsLater(const FetchOptions& options, QObject* context, std::function<void(QList<PhotoAsset>)> done,
                          QList<PhotoAsset> storage = {}) override;
    // Walks the folder again on the library's worker (after a walk that is running,
    // which may have missed the newest files).
    void lookAgain(QObject* context, std::function<void()> done) override;
    QList<PhotoAlbum> fetchAlbums(bool smart, PhotoAlbum::Subtype subtype) const override;
    // The user's albums are read on the library's reading thread.
    void fetchAlbumsLater(bool smart, PhotoAlbum::Subtype subtype, QObject* context,
                          std::function<void(QList<PhotoAlbum>)> done) override;
    QList<AssetResource> resources(const QString& assetID) const override;
    std::optional<QString> videoFile(const QString& assetID) const override;
    // Opens an index connection of its own on the calling thread: for each question,
    // or for one run once, at the first question, reading where every asset lies. Like
    // the library's own work, a reading under way when the library goes or the
    // program's event loop ends is waited for; after that a lookup opens no connection
    // and names nothing more (a run answers from what it read before).
    FileLookup originalFiles(LookupSpan span = LookupSpan::lasting) const override;
    // For tests: called on the asking thread while a lookup of original files holds
    // its connection to the index. Set before any lookup runs.
    static void setLookupObserver(std::function<void()> observer);
    void writeResource(const QString& assetID, const AssetResource& resource, const QString& path, QObject* context,
                       std::function<void(Expected<void>)> done,
                       std::shared_ptr<WorkLocks::Patience> patience = {}) override;
    void deleteAssets(const QStringList& ids, Confirmation confirm, QObject* context,
                      std::function<void(Expected<void>)> done) override;
    void createAssets(const QStringList& files, QObject* context,
                      std::function<void(Expected<QStringList>)> done) override;
    void createAlbum(const QString& title, const QStringList& ids, QObject* context,
                     std::function<void(Expected<QString>)> done) override;
    int requestImage(const QString& assetID, int edge, DeliveryMode mode, QObject* context,
                     std::function<void(const QImage& image, bool final)> deliver) override;

Q_SIGNALS:
    // The index was brought in line with the folder (changed or not).
    void synced();

private:
    // The main thread's connection, opened on first use once the folder exists; the
    // first opening also starts the sync with the folder. Once a worker has checked
    // the index (whenOpen), the main thread's opening checks nothing.
    PhotoIndex* index() const;
    // The first opening away from the window: the index is checked (every page, which
    // takes a while on a large library) and, if need be, set aside and made anew on the
    // reading thread; then the main thread's connection is opened without a check and
    // the sync starts. then runs on the context's thread while it lives, the index
    // open or not (no folder, or an index that cannot be read); at once when it is
    // open already.
    void whenOpen(QObject* context, std::function<void()> then);
    // Once the index is open, read(its reading connection) on the reading thread; done
    // gets what it read (nothing without an index) on the context's thread.
    template <typename Result>
    void readLater(QObject* context, std::function<Result(const PhotoIndex&)> read, std::function<void(Result)> done);
    // The first walk after the index was opened checks the index's content too.
    enum class Walk { plain, checkingContent };
    void startSync(Walk walk = Walk::plain) const;
    // Sets a damaged index aside and builds it anew from the folder; false when that
    // was done once already or the index cannot be moved.
    bool rebuildIndex();
    void deliverImage(int requestID, const QString& path, bool video, int edge, bool quickFirst, QObject* context,
                      std::function<void(const QImage&, bool)> deliver);

    // Who waits for a walk of the folder: served once walk number after has ended.
    struct Waiter {
        QPointer<QObject> context;
        std::function<void()> done;
        quint64 after = 0;
    };

    struct IndexWork;
    // What quitting does with the work of a library in folder.
    static Background::AtQuit atQuitFor(const QString& folder);

    QString m_folder;
    QThreadPool& m_changes;
    // Reads of whole lists, one after the other on one thread: the memory a list
    // freed there is what the next one is made of.
    QThreadPool& m_reads;
    std::shared_ptr<IndexWork> m_work;
    mutable std::unique_ptr<PhotoIndex> m_index;
    mutable bool m_syncing = false;
    // A worker opens the index; those waiting for it.
    bool m_opening = false;
    QList<Waiter> m_whenOpen;
    // The index was checked in this run: the main thread's opening needs no check.
    mutable bool m_checked = false;
    // Walks started so far; the running one, if any, is the last of them.
    mutable quint64 m_syncsStarted = 0;
    bool m_rebuilt = false;
    QList<Waiter> m_waiters;
    // Folders written into whose leftovers of killed writes are gone.
    QSet<QString> m_cleaned;
};
