/*
 * Presents the assets of PhotosModel as a flat list and loads their pictures on demand. A view
 * sets the edge with setCellSize() and calls picture() for each row it draws; the answer is stored
 * and announced with dataChanged, which makes the view draw again. Pictures and requests are keyed
 * by the asset's identifier and not by row, so they survive a change of the list, and m_rows leads
 * from an identifier back to its row.
 */
#include "photos/AssetGrid.h"

#include "photos/PhotosModel.h"

#include <cmath>

AssetGrid::AssetGrid(PhotosModel& photos, QObject* parent)
    : QAbstractListModel(parent)
    , m_photos(photos)
{
    connect(&m_photos, &PhotosModel::assetsChanged, this, &AssetGrid::handleAssetsChanged);
    connect(&m_photos, &PhotosModel::selectedChanged, this, &AssetGrid::handleSelectionChanged);
}

// The requests are cancelled through the model's image manager, so the PhotosModel must still
// exist here.
AssetGrid::~AssetGrid()
{
    for (const Pending& pending : std::as_const(m_pending))
        m_photos.imageManager().cancelImageRequest(pending.requestID);
}

int AssetGrid::rowCount(const QModelIndex& parent) const
{
    // A list has no children: a valid parent has zero rows.
    return parent.isValid() ? 0 : int(m_photos.assets().size());
}

QVariant AssetGrid::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PhotoAsset& asset = m_photos.assets().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return asset.localIdentifier;
    // The pointer leads into the model's own list and holds until that list changes; do not store
    // it.
    case AssetRole: return QVariant::fromValue(static_cast<const void*>(&asset));
    // Reads the cache and starts no request; asking the library is left to picture().
    case PictureRole: {
        const auto found = m_pictures.constFind(asset.localIdentifier);
        return found == m_pictures.cend() ? QImage() : found->image;
    }
    case SelectedRole: return m_photos.selected().contains(asset.localIdentifier);
    case DurationRole: return asset.duration;
    case IsVideoRole: return asset.isVideo();
    default: return {};
    }
}

// An invalid index yields an empty QVariant and so a null pointer.
const PhotoAsset* AssetGrid::assetAt(const QModelIndex& index)
{
    return static_cast<const PhotoAsset*>(index.data(AssetRole).value<const void*>());
}

void AssetGrid::setCellSize(double size)
{
    // The reload key is the whole part of the size.
    const int edge = 2 * int(std::trunc(size));
    // Sizes 120.2 and 120.7 both give 240, so small steps of a slider do not restart requests.
    if (edge == m_edge)
        return;
    m_edge = edge;
    // Requests for the old edge are of no use any more; the pictures stay until the
    // new ones arrive.
    const QStringList ids = m_pending.keys();
    for (const QString& id : ids)
        cancel(id);
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {PictureRole});
}

QImage AssetGrid::picture(int row)
{
    if (row < 0 || row >= rowCount() || m_edge <= 0)
        return {};
    const QString id = m_photos.assets().at(row).localIdentifier;
    const Picture shown = m_pictures.value(id);
    const auto pending = m_pending.constFind(id);
    const bool asked = pending != m_pending.cend() && pending->edge == m_edge;
    // With m_edge at 240, a picture kept from 200 starts a request and is still returned
    // meanwhile. cancel() first drops a request for another edge, as m_pending holds one per
    // asset.
    if (shown.edge != m_edge && !asked) {
        cancel(id);
        const int edge = m_edge;
        Pending request;
        request.edge = edge;
        // A quick picture may come before the final one; each replaces the last.
        request.requestID = m_photos.imageManager().requestImage(
            id, edge, PhotoLibrary::DeliveryMode::quickThenFinal, this,
            [this, id, edge](const QImage& image, bool final) {
                Picture& kept = m_pictures[id];
                if (final) {
                    // Also without a picture: a file without one is not asked again.
                    m_pending.remove(id);
                    // Set by the final answer alone, so a quick picture does not count as done.
                    kept.edge = edge;
                }
                if (image.isNull())
                    return;
                kept.image = image;
                if (const int at = rowOf(id); at >= 0)
                    Q_EMIT dataChanged(index(at), index(at), {PictureRole});
            });
        // The library answers through the event loop, never before this.
        m_pending.insert(id, request);
        Q_EMIT pictureRequested(id, edge);
    }
    return shown.image;
}

void AssetGrid::keepRequestsFor(const std::function<bool(int row)>& wanted)
{
    // cancel() removes entries from m_pending, so the loop runs over a copy of the keys. An
    // identifier without a row reaches wanted as -1.
    const QStringList ids = m_pending.keys();
    for (const QString& id : ids)
        if (!wanted(rowOf(id)))
            cancel(id);
}

void AssetGrid::cancel(const QString& id)
{
    const auto pending = m_pending.find(id);
    if (pending == m_pending.end())
        return;
    m_photos.imageManager().cancelImageRequest(pending->requestID);
    m_pending.erase(pending);
}

int AssetGrid::rowOf(const QString& id) const
{
    return m_rows.value(id, -1);
}

void AssetGrid::handleAssetsChanged()
{
    beginResetModel();
    // Pictures of assets no longer listed are let go; the others stay for the cells.
    m_rows.clear();
    const QList<PhotoAsset>& assets = m_photos.assets();
    for (int row = 0; row < assets.size(); ++row)
        m_rows.insert(assets.at(row).localIdentifier, row);
    // erase() returns the next entry, so the iterator is advanced in just one of the two branches.
    for (auto it = m_pictures.begin(); it != m_pictures.end();)
        it = m_rows.contains(it.key()) ? std::next(it) : m_pictures.erase(it);
    const QStringList ids = m_pending.keys();
    for (const QString& id : ids)
        if (!m_rows.contains(id))
            cancel(id);
    endResetModel();
}

void AssetGrid::handleSelectionChanged()
{
    // Naming SelectedRole alone tells views that the pictures are unchanged.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
}
