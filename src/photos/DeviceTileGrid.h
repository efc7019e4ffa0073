#pragma once

#include "platform/CameraDevice.h"

#include <QListView>
#include <QSet>

#include <functional>

class CameraSession;

// The scrolling grid of a device's files on its import screen: one tile per file, a
// 120 × 90 picture box with the thumbnail, a tick button in its top-right corner, the
// "importiert" badge and a play mark for videos, and the capture date (else the name)
// below. Columns are 120 to 150 wide, as many as fit. A tile asks the session for its
// thumbnail when it is drawn, so only the tiles in view ask. A click on the tick button
// toggles the file; a click elsewhere on the picture opens it.
class DeviceTileGrid final : public QListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceTileGrid)

public:
    struct Actions {
        std::function<void(const CameraItem&)> toggle;
        std::function<void(const CameraItem&)> open;
    };

    DeviceTileGrid(CameraSession& session, Actions actions, QWidget* parent = nullptr);
    ~DeviceTileGrid() override;

    // The files the tiles show, in this order.
    void setFiles(const QList<CameraItem>& files);
    const QList<CameraItem>& files() const;
    // The keys of the ticked files.
    void setChosen(const QSet<QString>& chosen);
    const QSet<QString>& chosen() const { return m_chosen; }

    // A file is a video by its type, or by one of the extensions MOV, MP4, AVI and MTS
    // in any case.
    static bool isVideo(const CameraItem& file);
    // The tile's caption: the capture date, else the name.
    static QString caption(const CameraItem& file);

    // Where a row's picture box and its tick button lie, in the viewport.
    QRect pictureBox(int row) const;
    QRect tickButton(int row) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Rows;
    class Tile;

    void layoutColumns();

    CameraSession& m_session;
    Actions m_actions;
    QSet<QString> m_chosen;
    Rows* m_rows = nullptr;
    Tile* m_tile = nullptr;
};
