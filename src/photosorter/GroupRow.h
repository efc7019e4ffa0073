#pragma once

#include "core/MediaItem.h"
#include "photosorter/GroupTarget.h"
#include "photosorter/PhotoGroup.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class PhotoSorter;
class MediaThumbGrid;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// One proposed group of the photo sorter's screen: the tick, the editable name, the
// counter, the description, the thumbnails with their take-or-leave marks, the target
// menu and the buttons that leave the group or its unticked pictures on the device.
// The row is known by its group's id; it reads the group afresh from the sorter on
// every refresh and writes its edits straight into the sorter's groups, so a row
// keeps its own state (the "show all" choice) while the groups change around it.
class GroupRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GroupRow)

public:
    using Targets = QList<QPair<QString, GroupTarget>>;
    struct Hooks {
        std::function<bool()> isChosen;
        std::function<void(bool)> setChosen;
        std::function<Targets(const PhotoGroup&)> targets;
        std::function<void(const QList<MediaItem>&, int)> open;
        std::function<void(const std::optional<QList<MediaItem>>&)> keep;
    };

    // The folder target standing for "Anderer Ordner …"; never a group's target and
    // never used as a path.
    static inline const QString chooseMarker = QStringLiteral("/.orvalis-ordner-waehlen");
    // Pictures shown before "alle zeigen".
    static constexpr int kShownAtFirst = 120;
    // The edge of a thumbnail cell and of the pictures asked for it.
    static constexpr int kCellEdge = 76;
    static constexpr int kPictureEdge = 2 * kCellEdge;

    GroupRow(PhotoSorter& sorter, const QUuid& group, Hooks hooks, QWidget* parent = nullptr);

    const QUuid& groupID() const { return m_group; }
    // Makes the row another group's, as if it were built for it: unticked unless the
    // hooks say otherwise, the first pictures only.
    void rebind(const QUuid& group, Hooks hooks);
    // Whether the row shows this group's name, kind, pictures, target and description
    // as they are, whatever its id: rebound to it, it changes nothing on screen.
    bool shows(const PhotoGroup& group) const;
    // Shows the group as the sorter has it now.
    void refresh();
    // The same, but only when the group, its tick or the server bases its menu lists
    // changed since the row last showed them: a name typed in one row rebuilds no other.
    void refreshIfChanged();

    // Asks for a folder and, when one is chosen, makes it the target and ticks the row.
    void chooseFolder();
    // The symbol of a group's kind.
    static QString icon(int kind);
    // The steps that prepare what rows in this widget draw with, each a moment's work:
    // the symbols (kinds, marks, button pictures) and the threads that make the cells'
    // pictures and help the painter. Done before the first rows come, they spare those
    // rows the reading of the symbols' drawings and the making of threads.
    static QList<std::function<void()>> preparationSteps(const QWidget* list);

    bool showAll() const { return m_showAll; }
    void setShowAll(bool all);
    // The grid of thumbnails (for tests: cells and clicks).
    MediaThumbGrid* grid() const { return m_grid; }
    QComboBox* targetMenu() const { return m_menu; }

private:
    void setupViews();
    const PhotoGroup* group() const;
    template <typename Edit>
    void edit(Edit&& change);
    void handleTargetPicked(int index);
    void toggleItem(const QString& id);

    PhotoSorter& m_sorter;
    QUuid m_group;
    Hooks m_hooks;
    bool m_showAll = false;
    Targets m_targets;
    struct Shown {
        PhotoGroup group;
        bool chosen = false;
        QStringList bases;
    };
    std::optional<Shown> m_shown;

    QCheckBox* m_tick = nullptr;
    QLabel* m_icon = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_detail = nullptr;
    MediaThumbGrid* m_grid = nullptr;
    QPushButton* m_showAllLink = nullptr;
    QComboBox* m_menu = nullptr;
    QPushButton* m_keepUnticked = nullptr;
};

// The thumbnails of one group: square cells of 76 pixels in rows that fill the width,
// each with a grey placeholder, the picture once it is made, a play mark on videos,
// the take-or-leave mark in the top right corner, dimmed when the item is left.
// Pictures are made on worker threads only for cells that are painted, and a result
// is dropped when its cell shows another item by then. The grid keeps the pictures of
// its items only, and the screen has it let go of those scrolled far out of view.
class MediaThumbGrid final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaThumbGrid)

public:
    explicit MediaThumbGrid(PhotoSorter& sorter, QWidget* parent = nullptr);

    void setItems(const QList<MediaItem>& items, const QSet<QString>& excluded);
    const QList<MediaItem>& items() const { return m_items; }
    // The cell rectangle of a position, and its take-or-leave mark.
    QRect cellRect(int position) const;
    QRect markRect(int position) const;
    // Whether a picture came for the item.
    bool hasPicture(const QString& id) const { return m_pictures.contains(id); }
    // Lets go of the pictures of the cells outside area (in the grid's coordinates);
    // a cell painted again asks for its picture anew.
    void keepPicturesWithin(const QRect& area);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void markClicked(const QString& id);
    void cellClicked(int position);
    void pictureArrived(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int columns(int width) const;
    void request(const MediaItem& item);

    PhotoSorter& m_sorter;
    QList<MediaItem> m_items;
    QSet<QString> m_excluded;
    QHash<QString, QImage> m_pictures;
    QSet<QString> m_asked;
};
