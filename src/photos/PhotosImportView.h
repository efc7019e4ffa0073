#pragma once

#include "photos/DeletionAlert.h"
#include "photos/PhotoAsset.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AssetGrid;
class AssetThumb;
class BrowserModel;
class PhotoGridView;
class PhotoLibrary;
class PhotoTargetBar;
class PhotoViewer;
class PhotosModel;
class QButtonGroup;
class QComboBox;
class QLabel;
class QMenu;
class QMessageBox;
class QSlider;
class QStackedWidget;

// The "Fotos übertragen" screen a pane shows in place of its files while its Photos
// mode is on: the library by album and media type in a grid of thumbnails, selection
// by click and Shift-click, the full-window viewer on a double-click, deletion from
// the library, and the transfer of the selection into folders (the target bar).
// While the library cannot be read it shows why. Its PhotosModel is its own and lives
// as long as the screen; the settings "photoThumbSize", "photosByDate",
// "photosRemove" and "recentPhotoTargets" are shared by every screen.
class PhotosImportView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhotosImportView)

public:
    explicit PhotosImportView(BrowserModel& browser, QWidget* parent = nullptr);
    // The same screen on another library (tests).
    PhotosImportView(BrowserModel& browser, PhotoLibrary& library, QWidget* parent = nullptr);
    ~PhotosImportView() override;

    PhotosModel& photos() const { return *m_photos; }
    PhotoTargetBar& targetBar() const { return *m_targetBar; }
    // The grid of thumbnails, its rows and its cells.
    PhotoGridView& grid() const { return *m_grid; }
    AssetGrid& gridRows() const { return *m_rows; }

    double thumbSize() const { return m_thumbSize; }
    void setThumbSize(double size);

    // The position in the model's list the viewer shows; absent while it is closed.
    std::optional<int> viewerIndex() const;
    PhotoViewer* viewer() const { return m_viewer; }
    // Opens the viewer on the first listed asset equal to this one; stays closed when
    // it is no longer listed.
    void openViewer(const PhotoAsset& asset);

    // The context menu of a grid photo, made now with its current labels; the caller
    // owns it.
    QMenu* photoMenu(const PhotoAsset& asset);
    // The alert shown for the model's outcome text or deletion question, if any.
    QMessageBox* openAlert() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupModel();
    void setupViews();
    QWidget* makeRequestState();
    QWidget* makeDeniedState();
    QWidget* makeContent();
    void showState();
    void fillAlbums();
    void refreshHeader();
    void handleResultMessage();
    void selectAll();
    void takeClicked(const PhotoAsset& asset);
    void setViewerIndex(std::optional<int> index);
    QString libraryFolder() const;

    BrowserModel& m_browser;
    PhotoLibrary& m_library;
    std::unique_ptr<PhotosModel> m_photos;
    double m_thumbSize = 120;

    QStackedWidget* m_states = nullptr;
    QWidget* m_requestState = nullptr;
    QWidget* m_deniedState = nullptr;
    QWidget* m_content = nullptr;
    QComboBox* m_albums = nullptr;
    QButtonGroup* m_filter = nullptr;
    QLabel* m_count = nullptr;
    QSlider* m_slider = nullptr;
    AssetGrid* m_rows = nullptr;
    AssetThumb* m_thumb = nullptr;
    PhotoGridView* m_grid = nullptr;
    PhotoTargetBar* m_targetBar = nullptr;
    PhotoViewer* m_viewer = nullptr;
    QPointer<QMessageBox> m_resultAlert;
    // After the model, which it asks and answers, so that it goes first.
    DeletionAlert m_deletion;
};
