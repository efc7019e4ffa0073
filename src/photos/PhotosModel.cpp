/*
 * Keeps the state of the photo screen and announces each change of it through a signal. The
 * setters store a value and emit; choosing an album or a filter reads nothing by itself, so
 * loadAssets() has to follow before the list matches. Both loads answer through callbacks and
 * carry a generation number that lets an overtaken answer be dropped. Applied lists pass through
 * applyAssets(), which also trims the selection to what is still listed. Deletion takes a copy of
 * the selection, has its question answered through m_deletion and then edits the list in place.
 */
#include "photos/PhotosModel.h"

#include "platform/UniqueName.h"

#include <QPointer>

#include <array>
#include <utility>

namespace {

// The smart albums the screen offers, in its order.
constexpr std::array kSmartAlbums{
    PhotoAlbum::Subtype::favorites, PhotoAlbum::Subtype::recentlyAdded, PhotoAlbum::Subtype::screenshots,
    PhotoAlbum::Subtype::selfies,   PhotoAlbum::Subtype::videos,        PhotoAlbum::Subtype::livePhotos,
};

} // namespace

AlbumRef AlbumRef::all()
{
    return AlbumRef{QStringLiteral("all"), QStringLiteral("Alle Fotos"), std::nullopt};
}

AlbumRef AlbumRef::of(const PhotoAlbum& album)
{
    return AlbumRef{album.localIdentifier,
                    album.localizedTitle.isEmpty() ? QStringLiteral("Album") : album.localizedTitle, album};
}

// Hashes the album inside by its identifier alone; operator== compares the whole collection and so
// settles two refs that share a hash.
size_t qHash(const AlbumRef& album, size_t seed)
{
    return qHashMulti(seed, album.id, album.title,
                      album.collection ? album.collection->localIdentifier : QString());
}

PhotosModel::PhotosModel(PhotoLibrary& library, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_status(int(library.authorizationStatus()))
{
    // The folder library finds pictures put into its folder by hand once it is
    // opened; a list already shown takes them in.
    connect(&m_library, &PhotoLibrary::libraryChanged, this, [this] {
        // Nothing is reloaded before the first loadAssets() or without permission, so a change in
        // the library cannot start a reading the screen has not asked for.
        if (m_assetsLoaded && isAuthorized()) {
            loadAlbums();
            loadAssets();
        }
    });
}

bool PhotosModel::isAuthorized() const
{
    return m_status == int(PhotoLibrary::AuthorizationStatus::authorized)
           || m_status == int(PhotoLibrary::AuthorizationStatus::limited);
}

void PhotosModel::setStatus(int status)
{
    m_status = status;
    Q_EMIT statusChanged();
}

// Only stores the choice: m_assets still shows the previous album until loadAssets() has been
// called and answered.
void PhotosModel::setAlbum(const AlbumRef& album)
{
    m_album = album;
    Q_EMIT albumChanged();
}

void PhotosModel::setMediaFilter(int filter)
{
    m_mediaFilter = filter;
    Q_EMIT mediaFilterChanged();
}

void PhotosModel::setAssets(QList<PhotoAsset> assets)
{
    m_assets = std::move(assets);
    Q_EMIT assetsChanged();
}

void PhotosModel::setSelected(QSet<QString> selected)
{
    m_selected = std::move(selected);
    Q_EMIT selectedChanged();
}

void PhotosModel::setProgress(std::optional<Progress> progress)
{
    m_progress = progress;
    Q_EMIT progressChanged();
}

void PhotosModel::setResultMessage(std::optional<QString> message, bool failed)
{
    // A failure flag without a text is dropped, so clearing the message also clears the warning
    // state.
    m_resultFailed = failed && message.has_value();
    m_resultMessage = std::move(message);
    Q_EMIT resultMessageChanged();
}

void PhotosModel::requestAccess()
{
    m_library.requestAuthorization(this, [this](PhotoLibrary::AuthorizationStatus answer) {
        // The status is published before the loads begin, so listeners already see the permission
        // when the lists arrive. A refusal leaves albums and assets as they were.
        setStatus(int(answer));
        if (isAuthorized()) {
            loadAlbums();
            loadAssets();
        }
    });
}

void PhotosModel::loadAlbums()
{
    // The user's albums are read away from the window (the first reading opens the
    // library); the list is published in one piece when they come, and a later load
    // wins over one still under way.
    const quint64 load = ++m_albumsGeneration;
    m_library.fetchAlbumsLater(false, PhotoAlbum::Subtype::any, this, [this, load](const QList<PhotoAlbum>& own) {
        // With two loads asked for, the first answer carries 1 while the counter stands at 2 and
        // is thrown away; only the answer carrying 2 is published.
        if (load != m_albumsGeneration)
            return;
        QList<AlbumRef> albums{AlbumRef::all()};
        // The order of the list is fixed here: the whole library, then the smart albums in the
        // order of kSmartAlbums, then the user's own. A subtype for which the library returns no
        // album simply adds no entry.
        for (const PhotoAlbum::Subtype subtype : kSmartAlbums)
            for (const PhotoAlbum& album : m_library.fetchAlbums(true, subtype))
                albums.append(AlbumRef::of(album));
        for (const PhotoAlbum& album : own)
            albums.append(AlbumRef::of(album));
        m_albums = std::move(albums);
        Q_EMIT albumsChanged();
    });
}

void PhotosModel::loadAssets()
{
    PhotoLibrary::FetchOptions options;
    if (m_album.collection)
        options.album = m_album.collection->localIdentifier;
    // Only the image and video numbers are turned into the enum; another value, such as 0 for all
    // media, leaves the option at its default.
    if (m_mediaFilter == int(PhotoAsset::MediaType::image) || m_mediaFilter == int(PhotoAsset::MediaType::video))
        options.mediaType = PhotoAsset::MediaType(m_mediaFilter);
    // Set when the load is asked for, not when it arrives, so a library change during the first
    // load already starts a newer one.
    m_assetsLoaded = true;
    // A large library is read on a worker; the list and the selection change here, on
    // the main thread, and a later load wins over one still under way. The list
    // replaced last goes with it: the worker drops its content and fills its memory.
    const quint64 load = ++m_loadGeneration;
    m_loading = true;
    m_library.fetchAssetsLater(
        options, this,
        [this, load](QList<PhotoAsset> assets) {
            // An overtaken answer returns before m_loading is cleared, so the flag stays true
            // until the newest load has answered.
            if (load != m_loadGeneration)
                return;
            m_loading = false;
            applyAssets(std::move(assets));
        },
        std::exchange(m_spare, {}));
}

void PhotosModel::applyAssets(QList<PhotoAsset> assets)
{
    // The list replaced is not freed here, on the window's thread: the next load
    // takes it.
    m_spare = std::exchange(m_assets, std::move(assets));
    // Sent before the selection is trimmed: a listener may still find selected identifiers here
    // that the new list no longer has.
    Q_EMIT assetsChanged();
    if (m_selected.isEmpty()) {
        Q_EMIT assetsLoaded();
        return;
    }
    // The identifiers go into a set first so that trimming costs one pass over each side instead
    // of a search of the list per selected photo. With A and B selected and B and C listed, only B
    // stays selected.
    QSet<QString> listed;
    listed.reserve(m_assets.size());
    for (const PhotoAsset& asset : std::as_const(m_assets))
        listed.insert(asset.localIdentifier);
    QSet<QString> kept;
    for (const QString& id : std::as_const(m_selected))
        if (listed.contains(id))
            kept.insert(id);
    setSelected(std::move(kept));
    // Comes last on both paths, so a listener finds the list and the trimmed selection in
    // agreement.
    Q_EMIT assetsLoaded();
}

void PhotosModel::lookAgain()
{
    m_library.lookAgain(this, {});
}

// A plain click flips one asset. With extend, the range between the last clicked asset and this
// one is added, and what was selected outside it stays.
void PhotosModel::toggle(const PhotoAsset& asset, bool extend)
{
    const QString& id = asset.localIdentifier;
    const auto indexOf = [this](const QString& wanted) -> qsizetype {
        for (qsizetype i = 0; i < m_assets.size(); ++i)
            if (m_assets.at(i).localIdentifier == wanted)
                return i;
        return -1;
    };
    // The anchor is kept as an identifier and looked up anew, because a reload can shift
    // positions. If it is no longer listed, -1 makes the Shift-click act as a plain click.
    const qsizetype anchor = extend && m_lastClicked ? indexOf(*m_lastClicked) : -1;
    const qsizetype clicked = anchor >= 0 ? indexOf(id) : -1;
    QSet<QString> selected = m_selected;
    if (anchor >= 0 && clicked >= 0) {
        // Works in both directions: anchor 5 and click 2 select positions 2 to 5, just as anchor 2
        // and click 5 do. Both ends are included.
        for (qsizetype i = std::min(anchor, clicked); i <= std::max(anchor, clicked); ++i)
            selected.insert(m_assets.at(i).localIdentifier);
    } else if (!selected.remove(id)) {
        selected.insert(id);
    }
    // The clicked asset becomes the next anchor, even when the click has just deselected it.
    m_lastClicked = id;
    setSelected(std::move(selected));
}

void PhotosModel::replaceSelection(QSet<QString> ids)
{
    setSelected(std::move(ids));
}

PhotoLibrary::Confirmation PhotosModel::confirmation()
{
    return m_deletion.confirmation();
}

void PhotosModel::answerDeletion(bool accepted)
{
    m_deletion.answer(accepted);
}

void PhotosModel::deleteSelected()
{
    // A copy, because the selection can change while the question waits; the same identifiers are
    // deleted, taken off the list and counted.
    const QStringList ids(m_selected.cbegin(), m_selected.cend());
    if (ids.isEmpty())
        return;
    m_library.deleteAssets(ids, confirmation(), this, [this, ids](Expected<void> deleted) {
        if (!deleted) {
            // List and selection stay untouched on failure, so the user can try again with the
            // same photos.
            setResultMessage(QStringLiteral("Nicht gelöscht (abgebrochen oder nicht erlaubt)."), true);
            return;
        }
        const QSet<QString> gone(ids.cbegin(), ids.cend());
        QList<PhotoAsset> kept;
        kept.reserve(m_assets.size());
        for (const PhotoAsset& asset : std::as_const(m_assets))
            if (!gone.contains(asset.localIdentifier))
                kept.append(asset);
        // Removing the photos from the list here shows the result at once, without waiting for a
        // new reading of the library.
        setAssets(std::move(kept));
        setSelected({});
        // A list read while the deletion ran may still hold the deleted assets.
        if (m_loading)
            loadAssets();
        const qsizetype count = ids.size();
        setResultMessage(QStringLiteral("%1 Foto%2 gelöscht – aus dem Papierkorb wiederherstellbar.")
                             .arg(count)
                             .arg(count == 1 ? QString() : QStringLiteral("s")));
    });
}

QString PhotosModel::trashQuestion(int count)
{
    return count == 1 ? QStringLiteral("1 Foto aus der Fotos-Mediathek in den Papierkorb legen?")
                      : QStringLiteral("%1 Fotos aus der Fotos-Mediathek in den Papierkorb legen?").arg(count);
}

Expected<QString> PhotosModel::unique(const QString& name, const QString& folder)
{
    return UniqueName::uniqueURL(name, folder);
}
