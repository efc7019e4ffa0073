#pragma once

#include "photos/DeviceBrowser.h"
#include "platform/CameraDevice.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

class BusySpinner;
class CameraPreview;
class CameraSession;
class DeviceTileGrid;
class ElidedLabel;
class EmptyStateView;
class QCheckBox;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// The import screen of one connected camera or phone, shown in place of the file panes
// while the first pane's device mode names that device: the device's pictures and
// videos as tiles to tick (optionally only those not imported yet), the target folder
// and three options below, and the import with a progress row. Deleting from the
// device is asked first. The screen owns the device's session; when it goes during an
// import, the session finishes the import and closes the device afterwards. The target
// and the two stored options ("deviceImportTarget", "deviceImportByDate",
// "deviceImportToPhotos") are shared by every device.
class DeviceImportView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceImportView)

public:
    explicit DeviceImportView(const Camera& camera, QWidget* parent = nullptr);
    // The same screen over a connection of its own (a scripted device in tests).
    DeviceImportView(const Camera& camera, std::unique_ptr<CameraDevice> device, QWidget* parent = nullptr);
    ~DeviceImportView() override;

    enum class Area { waiting, empty, tiles };

    const Camera& camera() const { return m_camera; }
    CameraSession& session() const { return *m_session; }
    DeviceTileGrid& grid() const { return *m_grid; }
    // What the file area shows now.
    Area area() const;

    // The files the grid shows: the session's, without the imported ones while
    // "Nur neue zeigen" is on.
    QList<CameraItem> shown() const;
    // The keys of the ticked files.
    const QSet<QString>& chosen() const { return m_chosen; }
    QString target() const;

    // Imports the ticked files still on the device, in the session's order.
    void run();

    // The question before deleting from the device, and the preview sheet, while open.
    QMessageBox* confirmation() const;
    CameraPreview* preview() const;

private:
    void setupModel();
    void setupViews();
    QWidget* makeHeader();
    QWidget* makeProgressRow();
    QWidget* makeBottomBar();
    void refresh();
    void toggle(const CameraItem& file);
    void open(const CameraItem& file);
    void setChosen(const QSet<QString>& chosen);
    void selectAll();
    void startImport();
    void askBeforeDeleting();
    void chooseTarget();
    void setTarget(const QString& path);

    Camera m_camera;
    std::unique_ptr<CameraSession> m_session;
    QSet<QString> m_chosen;

    QLabel* m_status = nullptr;
    QCheckBox* m_onlyNew = nullptr;
    QStackedWidget* m_area = nullptr;
    QWidget* m_waiting = nullptr;
    QLabel* m_waitingStatus = nullptr;
    EmptyStateView* m_empty = nullptr;
    DeviceTileGrid* m_grid = nullptr;
    QWidget* m_progressRow = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressStatus = nullptr;
    QLabel* m_count = nullptr;
    ElidedLabel* m_target = nullptr;
    QCheckBox* m_byDate = nullptr;
    QCheckBox* m_toPhotos = nullptr;
    QCheckBox* m_deleteAfter = nullptr;
    QPushButton* m_import = nullptr;
    QPointer<QMessageBox> m_confirmation;
    QPointer<CameraPreview> m_preview;
};
