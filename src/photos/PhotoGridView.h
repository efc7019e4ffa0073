#pragma once

#include "photos/PhotoAsset.h"

#include <QListView>

#include <functional>

class AssetGrid;
class AssetThumb;

// The scrolling grid of the Photos screen: square cells in columns between the
// thumbnail size and 40 more, 4 apart, as many as fit. A click toggles a photo (with
// Shift a range), a double-click opens it without leaving a toggle behind, a
// secondary click asks for its menu, and the delete keys (Entf, Strg+Rücktaste) act
// on the library while the grid has the focus, before any command of the window.
// Only the cells in view ask for pictures; requests of cells scrolled away end.
class PhotoGridView final : public QListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhotoGridView)

public:
    struct Actions {
        std::function<void(const PhotoAsset&, bool extend)> toggle;
        // The selection before the click that a double-click takes back.
        std::function<QSet<QString>()> selection;
        std::function<void(QSet<QString>)> restore;
        std::function<void(const PhotoAsset&)> open;
        std::function<void(const PhotoAsset&, const QPoint& globalPos)> menu;
        std::function<void()> deleteSelected;
    };

    PhotoGridView(AssetGrid& rows, AssetThumb& thumb, Actions actions, QWidget* parent = nullptr);

    // Lays the columns out for cells of this edge.
    void setThumbSize(double size);
    // The edge of a cell as laid out now.
    int cellEdge() const;
    // The centre of a row's cell, in the viewport (tests click there).
    QPoint cellCentre(int row) const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void layoutColumns();
    void dropRequestsOutOfView();
    static bool isDeleteKey(const QKeyEvent* key);

    AssetGrid& m_rows;
    AssetThumb& m_thumb;
    Actions m_actions;
    double m_thumbSize = 120;
    // The last click's asset and the selection before it.
    QString m_clickedID;
    QSet<QString> m_beforeClick;
};
