#pragma once

#include "photos/PhotoLibrary.h"

#include <QByteArray>
#include <QHash>

// A photo library held in memory and scripted by tests: its access states and the
// answer to a request, its assets with their resources and data, its albums, failing
// writes, and deletions the library refuses. Deliveries come back through the event
// loop like those of the folder library. Nothing a user meets uses it.
class ScriptedPhotoLibrary final : public PhotoLibrary {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScriptedPhotoLibrary)

public:
    struct Item {
        PhotoAsset asset;
        QList<AssetResource> resources;
        // What each write of a resource puts into the file.
        QByteArray data;
        // A write of this asset fails with this text.
        std::optional<QString> writeError;
    };

    explicit ScriptedPhotoLibrary(QObject* parent = nullptr);

    AuthorizationStatus status = AuthorizationStatus::authorized;
    // What requestAuthorization() answers; it also becomes status.
    AuthorizationStatus answer = AuthorizationStatus::authorized;
    QList<Item> items;
    QList<PhotoAlbum> smartAlbums;
    QList<PhotoAlbum> userAlbums;
    // Album identifier to its members.
    QHash<QString, QStringList> members;
    // Fails every deletion without asking, as a library without write access does.
    bool refuseDeletion = false;
    // The picture every image request delivers.
    QImage picture;

    // What was asked of it.
    int deletionRequests = 0;
    QStringList deletedIDs;
    QStringList writtenPaths;

    // An image asset with one resource of the type and name.
    static Item photo(const QString& id, std::optional<QDateTime> created, const QString& name,
                      AssetResource::Type type = AssetResource::Type::photo);

    AuthorizationStatus authorizationStatus() const override { return status; }
    void requestAuthorization(QObject* context, std::function<void(AuthorizationStatus)> done) override;
    QList<PhotoAsset> fetchAssets(const FetchOptions& options) const override;
    QList<PhotoAlbum> fetchAlbums(bool smart, PhotoAlbum::Subtype subtype) const override;
    QList<AssetResource> resources(const QString& assetID) const override;
    std::optional<QString> videoFile(const QString& assetID) const override;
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

private:
    const Item* find(const QString& id) const;

};
