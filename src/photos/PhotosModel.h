#pragma once

#include "photos/PhotoAsset.h"
#include "photos/PhotoLibrary.h"
#include "photos/TrashQuestion.h"

#include "platform/Expected.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// One album choice of the Photos screen: the whole library or one of its albums.
struct AlbumRef {
    // "all" for the whole library, else the album's identifier.
    QString id;
    // "Alle Fotos", the album's title, or "Album" for an album without one.
    QString title;
    // None exactly for the whole library.
    std::optional<PhotoAlbum> collection;

    static AlbumRef all();
    static AlbumRef of(const PhotoAlbum& album);

    friend bool operator==(const AlbumRef&, const AlbumRef&) = default;
};

size_t qHash(const AlbumRef& album, size_t seed = 0);

// The model behind the Photos screen and its viewer: whether the library may be read,
// its albums, the assets of the chosen album newest first (all, only photos or only
// videos), the user's selection with Shift ranges, deleting the selected assets, and
// their transfer as files into a folder (export). Each screen makes one while it is
// shown. Deleting asks first: the model publishes the question in deletionQuestion
// and goes on when the view calls answerDeletion(). The model lives on the main
// thread; the library's work (reading the list included) runs on workers and comes
// back there.
class PhotosModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhotosModel)
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(int mediaFilter READ mediaFilter WRITE setMediaFilter NOTIFY mediaFilterChanged)

public:
    // The transfer's position: assets handled of all.
    struct Progress {
        int done = 0;
        int total = 0;
        friend bool operator==(const Progress&, const Progress&) = default;
    };

    explicit PhotosModel(PhotoLibrary& library = PhotoLibrary::shared(), QObject* parent = nullptr);

    // The library's permission, as its AuthorizationStatus number.
    int status() const { return m_status; }
    // True for authorized (3) and limited (4).
    bool isAuthorized() const;
    const QList<AlbumRef>& albums() const { return m_albums; }
    const AlbumRef& album() const { return m_album; }
    void setAlbum(const AlbumRef& album);
    // 0 all media, 1 photos only, 2 videos only.
    int mediaFilter() const { return m_mediaFilter; }
    void setMediaFilter(int filter);
    const QList<PhotoAsset>& assets() const { return m_assets; }
    const QSet<QString>& selected() const { return m_selected; }
    const std::optional<Progress>& progress() const { return m_progress; }
    const std::optional<QString>& resultMessage() const { return m_resultMessage; }
    // Whether the message reports something that failed (shown with the warning icon).
    bool resultFailed() const { return m_resultFailed; }
    void setResultMessage(std::optional<QString> message, bool failed = false);
    // The library, as the source of every thumbnail of the screen.
    PhotoLibrary& imageManager() const { return m_library; }

    // The question a deletion waits for, while it waits.
    const std::optional<QString>& deletionQuestion() const { return m_deletion.text(); }
    // The view's answer to deletionQuestion.
    void answerDeletion(bool accepted);

    void requestAccess();
    // Reads the albums; the list changes when they come (albumsChanged).
    void loadAlbums();
    // Reads the assets of the album and filter on a worker; the list and the trimmed
    // selection change when they come (assetsLoaded).
    void loadAssets();
    // Asks the library to look at its folder again (the screen does each time it
    // comes on screen); what it finds reloads albums and assets.
    void lookAgain();
    void toggle(const PhotoAsset& asset, bool extend);
    // Puts these identifiers in place of the selection ("Alle", "Keine", the photo a
    // context menu was opened on); the anchor of Shift ranges stays.
    void replaceSelection(QSet<QString> ids);
    void deleteSelected();

    // Writes the selected assets as files into the folder to (into month folders
    // with byDate) and with removeFromPhotos deletes those written from the library.
    // A folder another process holds locked makes the transfer wait once; after that
    // wait the assets left are not written, and the message names the folder once.
    void exportTo(const QString& to, bool byDate, bool removeFromPhotos);
    // The first free place for the name in the folder: the name, else "base (2).ext",
    // "base (3).ext" …
    static Expected<QString> unique(const QString& name, const QString& folder);
    // The question before count assets go from the library to the Trash.
    static QString trashQuestion(int count);

    // The resource a transfer writes, and the file name it gets; exposed for tests.
    static std::optional<AssetResource> chosenResource(const PhotoAsset& asset,
                                                        const QList<AssetResource>& resources);
    static QString fileName(const QList<AssetResource>& resources, const AssetResource& chosen);

Q_SIGNALS:
    void statusChanged();
    void albumsChanged();
    void albumChanged();
    void mediaFilterChanged();
    void assetsChanged();
    // A load asked for by loadAssets() has been applied.
    void assetsLoaded();
    void selectedChanged();
    void progressChanged();
    void resultMessageChanged();
    void deletionQuestionChanged();
    // A transfer has ended and published its message.
    void exportFinished();

private:
    struct ExportRun;

    void setStatus(int status);
    void setAssets(QList<PhotoAsset> assets);
    void applyAssets(QList<PhotoAsset> assets);
    void setSelected(QSet<QString> selected);
    void setProgress(std::optional<Progress> progress);
    // Publishes the question and hands the answer to the library.
    PhotoLibrary::Confirmation confirmation();
    void exportNext(const std::shared_ptr<ExportRun>& run);
    void exportWritten(const std::shared_ptr<ExportRun>& run);
    void finishExport(const std::shared_ptr<ExportRun>& run);

    PhotoLibrary& m_library;
    int m_status;
    QList<AlbumRef> m_albums;
    AlbumRef m_album = AlbumRef::all();
    int m_mediaFilter = 0;
    QList<PhotoAsset> m_assets;
    // The list replaced last, handed to the next load, which fills its memory.
    QList<PhotoAsset> m_spare;
    QSet<QString> m_selected;
    std::optional<Progress> m_progress;
    std::optional<QString> m_resultMessage;
    bool m_resultFailed = false;
    std::optional<QString> m_lastClicked;
    TrashQuestion m_deletion{this, [this] { Q_EMIT deletionQuestionChanged(); }};
    bool m_assetsLoaded = false;
    // Loads asked for so far; only the answer to the last one is applied.
    quint64 m_loadGeneration = 0;
    quint64 m_albumsGeneration = 0;
    bool m_loading = false;
};
