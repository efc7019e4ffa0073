/*
 * Plays a photo library from plain lists that the test fills. Queries read those lists at the
 * moment of the call. Creating assets or albums edits them at once and reports through a
 * zero-delay timer bound to the caller's context, so the callback runs after the call has returned
 * and is dropped if the context dies first. Deletion differs: once confirmed, it edits the lists
 * and calls back directly.
 */
#include "support/ScriptedPhotoLibrary.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>

ScriptedPhotoLibrary::ScriptedPhotoLibrary(QObject* parent)
    : PhotoLibrary(parent)
{
}

// The identifier doubles as the file content, so a test can tell from the written bytes which
// asset they belong to.
ScriptedPhotoLibrary::Item ScriptedPhotoLibrary::photo(const QString& id, std::optional<QDateTime> created,
                                                       const QString& name, AssetResource::Type type)
{
    Item item;
    item.asset.localIdentifier = id;
    item.asset.mediaType = PhotoAsset::MediaType::image;
    item.asset.creationDate = std::move(created);
    item.resources = {AssetResource{type, name}};
    item.data = id.toUtf8();
    return item;
}

// The pointer leads into items and holds only until that list changes. The first match wins if
// identifiers repeat.
const ScriptedPhotoLibrary::Item* ScriptedPhotoLibrary::find(const QString& id) const
{
    const auto found = std::find_if(items.cbegin(), items.cend(),
                                    [&](const Item& item) { return item.asset.localIdentifier == id; });
    return found == items.cend() ? nullptr : &*found;
}

void ScriptedPhotoLibrary::requestAuthorization(QObject* context, std::function<void(AuthorizationStatus)> done)
{
    // The status changes only when the event loop delivers the answer; until then
    // authorizationStatus() still gives the old one.
    QTimer::singleShot(0, context, [this, done = std::move(done)] {
        status = answer;
        done(status);
    });
}

QList<PhotoAsset> ScriptedPhotoLibrary::fetchAssets(const FetchOptions& options) const
{
    QList<PhotoAsset> assets;
    for (const Item& item : items) {
        const PhotoAsset& asset = item.asset;
        // An album without an entry in members counts as empty, so asking for it yields no assets.
        if (options.album && !members.value(*options.album).contains(asset.localIdentifier))
            continue;
        if (options.mediaType && asset.mediaType != *options.mediaType)
            continue;
        // Either date bound shuts out undated assets. The range is half-open: from 1 May until 1
        // June takes a photo made on 1 May at midnight, but not one made on 1 June at midnight.
        if (options.createdFrom && (!asset.creationDate || *asset.creationDate < *options.createdFrom))
            continue;
        if (options.createdUntil && (!asset.creationDate || *asset.creationDate >= *options.createdUntil))
            continue;
        if (options.ids && !options.ids->contains(asset.localIdentifier))
            continue;
        assets.append(asset);
    }
    // Undated assets come last in both directions, and the stable sort keeps them, like assets of
    // equal date, in the order of items. Two undated ones must compare as false, because the sort
    // needs a strict ordering.
    std::stable_sort(assets.begin(), assets.end(), [&](const PhotoAsset& a, const PhotoAsset& b) {
        if (a.creationDate.has_value() != b.creationDate.has_value())
            return a.creationDate.has_value();
        if (!a.creationDate)
            return false;
        return options.newestFirst ? *a.creationDate > *b.creationDate : *a.creationDate < *b.creationDate;
    });
    return assets;
}

QList<PhotoAlbum> ScriptedPhotoLibrary::fetchAlbums(bool smart, PhotoAlbum::Subtype subtype) const
{
    if (!smart)
        return userAlbums;
    QList<PhotoAlbum> albums;
    for (const PhotoAlbum& album : smartAlbums)
        if (album.subtype == subtype)
            albums.append(album);
    return albums;
}

QList<AssetResource> ScriptedPhotoLibrary::resources(const QString& assetID) const
{
    const Item* item = find(assetID);
    return item ? item->resources : QList<AssetResource>();
}

std::optional<QString> ScriptedPhotoLibrary::videoFile(const QString&) const
{
    return std::nullopt;
}

void ScriptedPhotoLibrary::writeResource(const QString& assetID, const AssetResource&, const QString& path,
                                         QObject* context, std::function<void(Expected<void>)> done,
                                         std::shared_ptr<WorkLocks::Patience>)
{
    // The file is written before this call returns and only the outcome is delivered later, so a
    // lost context loses the report but not the file.
    Expected<void> result;
    const Item* item = find(assetID);
    if (!item) {
        result = Error::message(QStringLiteral("Unbekanntes Foto"));
    } else if (item->writeError) {
        result = Error::message(*item->writeError);
    } else {
        QFile file(path);
        // NewOnly turns an existing file at the path into an error instead of overwriting it.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(item->data) != item->data.size())
            result = Error::message(file.errorString());
        else
            writtenPaths << path;
    }
    QTimer::singleShot(0, context, [done = std::move(done), result = std::move(result)] { done(result); });
}

void ScriptedPhotoLibrary::deleteAssets(const QStringList& ids, Confirmation confirm, QObject* context,
                                        std::function<void(Expected<void>)> done)
{
    // Counted before any decision, so refused and declined deletions count too.
    ++deletionRequests;
    if (refuseDeletion) {
        QTimer::singleShot(0, context, [done = std::move(done)] {
            done(Error::message(QStringLiteral("Keine Schreibberechtigung")));
        });
        return;
    }
    // The confirmation may be answered long after this call. If the context is gone by then,
    // nothing is deleted and done is not called.
    QPointer<QObject> guard(context);
    confirm(int(ids.size()), [this, guard, ids, done = std::move(done)](bool accepted) {
        if (!guard)
            return;
        if (!accepted) {
            done(Error::message(QStringLiteral("Abgebrochen")));
            return;
        }
        items.removeIf([&](const Item& item) { return ids.contains(item.asset.localIdentifier); });
        // Records the identifiers as they were asked for, including any that matched no item.
        deletedIDs << ids;
        done({});
    });
}

void ScriptedPhotoLibrary::createAssets(const QStringList& files, QObject* context,
                                        std::function<void(Expected<QStringList>)> done)
{
    QStringList ids;
    for (const QString& file : files) {
        // The number is the list's size before the append: with three items present, two files
        // become neu-3 and neu-4.
        Item item = photo(QStringLiteral("neu-%1").arg(items.size()), QDateTime::currentDateTime(), file);
        ids << item.asset.localIdentifier;
        items.append(std::move(item));
    }
    QTimer::singleShot(0, context, [done = std::move(done), ids] { done(ids); });
}

void ScriptedPhotoLibrary::createAlbum(const QString& title, const QStringList& ids, QObject* context,
                                       std::function<void(Expected<QString>)> done)
{
    const QString id = QStringLiteral("album-%1").arg(userAlbums.size() + 1);
    userAlbums.append(PhotoAlbum{id, title, false, PhotoAlbum::Subtype::any});
    members.insert(id, ids);
    QTimer::singleShot(0, context, [done = std::move(done), id] { done(id); });
}

int ScriptedPhotoLibrary::requestImage(const QString&, int, DeliveryMode mode, QObject* context,
                                       std::function<void(const QImage& image, bool final)> deliver)
{
    const int requestID = openImageRequest();
    QTimer::singleShot(0, context, [this, requestID, mode, deliver = std::move(deliver)] {
        // The request is checked before each delivery, since the receiver of the preview may
        // cancel it. A 400 by 300 picture gives a preview of 100 by 75.
        if (mode == DeliveryMode::quickThenFinal && isLive(requestID))
            deliver(picture.scaled(picture.size() / 4), false);
        if (isLive(requestID)) {
            // Closed before the final delivery, so the receiver already finds the request
            // finished.
            closeImageRequest(requestID);
            deliver(picture, true);
        }
    });
    return requestID;
}
