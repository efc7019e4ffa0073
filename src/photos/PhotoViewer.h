#pragma once

#include "photos/PhotoAsset.h"
#include "platform/DesktopApps.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class PhotosModel;
class QLabel;
class QToolButton;
class QPushButton;
class QMediaPlayer;
class VideoPlayer;
class ViewerPicture;

// The large view of one photo or video of the Photos screen, laid over the whole
// screen: a dark background, the picture scaled to fit (or the video playing), a top
// bar with name, date, pixel size and position, the selection toggle, a button that
// names the program the desktop opens the file with and opens it there, a close
// button, and round step buttons at the sides. Arrow keys step, Space toggles the
// selection, Escape and a double-click on the dark area close. It shows the asset at
// index of the model's list; when the list shrinks below it, only the background
// remains until closed.
class PhotoViewer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhotoViewer)

public:
    // The folder, in the user's cache folder, that files for the open button go into.
    static constexpr QStringView kOpenFolder = u"Orvalis-Vorschau";

    PhotoViewer(PhotosModel& photos, int index, QWidget* parent = nullptr);
    ~PhotoViewer() override;

    // Absent once closed.
    std::optional<int> index() const { return m_index; }
    void setIndex(std::optional<int> index);
    // The asset at index, when the list still has one there.
    std::optional<PhotoAsset> asset() const;

    void step(int amount);
    void close();
    // Writes the asset's file into the open folder and opens it with the program the
    // button names (the desktop's opener without one); what it wrote goes to openedFile.
    void openInPreview();

    // What is shown: the picture of a photo (null while loading), whether a video
    // plays, whether a file is being written for the open button.
    const QImage& image() const { return m_image; }
    bool isPlaying() const;
    QMediaPlayer* player() const;
    bool isOpening() const { return m_opening; }

Q_SIGNALS:
    // The index changed; absent means the viewer closed itself.
    void indexChanged();
    // The open button wrote this file and handed it to the program it names.
    void openedFile(const QString& path);
    // The video's player failed or cannot play here.
    void playbackFailed(const QString& reason);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setupViews();
    void setupModel();
    void load();
    void refresh();
    void layoutChildren();
    void pause();
    // The program the open button names and opens the asset's file with, if any.
    std::optional<DesktopApps::Application> openingProgram(const PhotoAsset& asset) const;

    PhotosModel& m_photos;
    std::optional<int> m_index;
    std::optional<QString> m_loadedID;
    QImage m_image;
    int m_request = 0;
    bool m_opening = false;
    std::optional<DesktopApps::Application> m_program; // for the asset shown

    QWidget* m_topBar = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_caption = nullptr;
    QPushButton* m_select = nullptr;
    QPushButton* m_open = nullptr;
    QToolButton* m_close = nullptr;
    QToolButton* m_left = nullptr;
    QToolButton* m_right = nullptr;
    ViewerPicture* m_picture = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_video = nullptr;
    VideoPlayer* m_player = nullptr;
};
