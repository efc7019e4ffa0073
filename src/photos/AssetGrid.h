#pragma once

#include "photos/PhotoAsset.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>

#include <functional>

class PhotosModel;

// The rows of the Photos screen's grid: one per asset of the model, in its order,
// with its picture, its selection and its video length. Pictures are asked of the
// library only for the rows the grid draws (picture()), at twice the cell's edge;
// requests for rows scrolled out of view or for an edge no longer wanted are
// cancelled. A picture stays shown until the one for a new edge arrives; a change
// of the selection redraws the marks without asking for pictures again.
class AssetGrid final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AssetGrid)

public:
    enum Role { AssetRole = Qt::UserRole + 1, PictureRole, SelectedRole, DurationRole, IsVideoRole };

    explicit AssetGrid(PhotosModel& photos, QObject* parent = nullptr);
    ~AssetGrid() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The cell's edge chosen by the user; its whole part decides the pictures.
    void setCellSize(double size);
    int edge() const { return m_edge; }
    // The picture of the row to draw now (null while none came); asks the library
    // for it when it has none at the current edge and no request for it runs.
    QImage picture(int row);
    // Cancels the running requests of the rows not wanted any more (out of view).
    void keepRequestsFor(const std::function<bool(int row)>& wanted);
    // The requests still waiting for their final picture.
    int pendingRequests() const { return int(m_pending.size()); }

    static const PhotoAsset* assetAt(const QModelIndex& index);

Q_SIGNALS:
    // A picture was asked of the library, at edge pixels.
    void pictureRequested(const QString& id, int edge);

private:
    struct Picture {
        QImage image;
        int edge = 0;
    };
    struct Pending {
        int requestID = 0;
        int edge = 0;
    };

    void handleAssetsChanged();
    void handleSelectionChanged();
    void cancel(const QString& id);
    int rowOf(const QString& id) const;

    PhotosModel& m_photos;
    int m_edge = 0;
    QHash<QString, Picture> m_pictures;
    QHash<QString, Pending> m_pending;
    // Row of each listed asset.
    QHash<QString, int> m_rows;
};
