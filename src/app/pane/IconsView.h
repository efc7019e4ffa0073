#pragma once

#include "app/pane/SelectionFrame.h"
#include "core/FileItem.h"
#include "core/PaneDisplay.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QTimer>

class BrowserModel;
class ThumbnailLoader;

// The icons view of a pane: a vertically scrolling grid of tiles, each with a large
// icon or a thumbnail of the file and its name below. Columns adapt to the width: as
// many as fit at icon size + 32 points, sharing the rest up to icon size + 60 points.
// Tiles are drawn only where they are visible, and thumbnails are made on worker
// threads for visible file tiles only. A click selects a tile alone, a Ctrl-click
// toggles it, a click on the background clears the selection, and a drag over the
// background draws a frame that selects the tiles it touches (with Ctrl: toggles them
// into the selection), the tiles scrolling near the edges. The keys move the current
// tile as in every file manager: the arrows, Home, End and Bild↑/Bild↓ select
// it alone, with Shift they extend the selection from where it started, with Ctrl
// they only move (Ctrl+Leertaste toggles); the tile scrolls into view. A drag from a
// selected tile carries the whole selection, from any other tile that tile alone, as
// in the details view. Selection and icon size are the pane model's; a folder the
// pane moves to starts at the top, one it goes back or forward to where it was left.
// The tile a context menu belongs to is outlined while the menu is open.
class IconsView final : public QAbstractScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IconsView)

public:
    static constexpr int kInset = 12;
    static constexpr int kSpacing = 8;
    static constexpr int kTilePadding = 6;

    explicit IconsView(BrowserModel& model, QWidget* parent = nullptr);
    ~IconsView() override;

    // How many columns fit into a width (the grid's insets excluded), and how wide
    // each one is.
    static int columnCount(int width, double iconSize);
    static int columnWidth(int width, double iconSize);
    // The thumbnail edge asked for: the icon size rounded up to a multiple of 64, at
    // least 72.
    static int thumbnailEdge(double iconSize);

    // The tile of the entry at a display position, in viewport coordinates.
    QRect tileRect(int index) const;
    // The display position of the tile under a viewport point, or -1.
    int tileAt(const QPoint& point) const;
    // True while a thumbnail is shown for the entry.
    bool hasThumbnail(const QString& url) const;
    // The display position of the current tile, where the keys start, or -1.
    int currentIndex() const;
    // The display position of the tile whose context menu is open, or -1.
    int menuIndex() const;

Q_SIGNALS:
    // A drag hovers over the grid outside every folder tile (see DetailsView).
    void areaDropTargetedChanged(bool targeted);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Thumb {
        QString key;
        QImage image;
    };
    struct TileParts {
        QRect tile;
        QRect picture;
        QRect name;
        QStringList nameLines;
        bool nameCut = false;
        QRect dots;
    };

    void setupModel();
    void setupViews();

    void handleItemsChanged();
    void relayout();
    QFont nameFont() const;
    int rowPitch() const;
    QRect cellRect(int index) const;
    TileParts tileParts(int index) const;
    // Where a tile's picture lies in its cell.
    QRect pictureIn(const QRect& cell) const;
    void paintTile(QPainter& painter, int index) const;
    std::pair<int, int> visibleRange(int margin = 0) const;
    void scheduleThumbnails();
    void requestThumbnails();
    QString thumbnailKey(const FileItem& item) const;
    void handleThumbnail(const QString& key, const QImage& image);
    void startDrag(int index);
    void setCurrent(int index);
    // The tile the keys move to from the current one, or -1 for keys that do not move.
    int keyTarget(int key) const;
    void moveByKey(int target, Qt::KeyboardModifiers modifiers);
    // Ctrl+click and Ctrl+Leertaste: the tile leaves the selection or joins it.
    void toggle(int index);
    void scrollToTile(int index);
    void setDropTarget(const QString& folder, bool area);
    // The tiles a frame touches (content coordinates), as runs of display positions.
    SelectionRuns::Runs tilesInFrame(const QRect& frame) const;
    // A tile's rectangle in content coordinates, measured once while the layout stays.
    QRect frameTile(int index) const;
    // What the frame asks of the tiles.
    SelectionFrame::View frameView();

    BrowserModel& m_model;
    std::shared_ptr<const DisplayRows> m_rows = DisplayRows::empty();
    int m_columns = 1;
    int m_columnWidth = 0;
    int m_gridLeft = kInset;

    ThumbnailLoader* m_loader = nullptr;
    QHash<QString, Thumb> m_thumbs; // by URL
    QHash<QString, QString> m_keyUrls; // thumbnail key → URL
    QTimer m_thumbTimer;

    QString m_currentUrl; // where the keys start
    QString m_anchorUrl;  // where a Shift selection starts
    QString m_menuUrl;    // the tile whose context menu is open

    QPoint m_pressPos;
    int m_pressIndex = -1;
    bool m_dragging = false;
    bool m_ignoreRelease = false;
    QString m_dropFolder;
    bool m_areaTargeted = false;

    SelectionFrame m_frame;
    mutable QHash<int, QRect> m_frameTiles; // measured tiles, while the layout stays
};
