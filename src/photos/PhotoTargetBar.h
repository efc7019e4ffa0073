#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class BrowserModel;
class PhotosModel;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QWidget;

// The area below the Photos screen's grid: the selection line with the delete button
// and the two switches of every transfer ("photosByDate", "photosRemove"), the row of
// transfer targets (the user's "Senden an" targets, the pane's current folder, the
// quick-access folders, the recently used ones, another folder, the editor of the
// targets) and the progress of a running transfer. It also fills the "Senden an"
// submenu of a photo's context menu and starts every transfer of the screen.
class PhotoTargetBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhotoTargetBar)

public:
    PhotoTargetBar(BrowserModel& browser, PhotosModel& photos, QWidget* parent = nullptr);

    // The remembered folders ("recentPhotoTargets"), newest first.
    QStringList recentTargets() const;
    // The folders offered besides the send-to targets.
    QStringList targets() const;
    // Remembers the folder unless a target's own move flag is given or it is the
    // current or a quick-access folder, then transfers the selection into it.
    void send(const QString& to, std::optional<bool> removeFromPhotos);
    // Asks for a folder and sends there.
    void chooseFolder();
    // The entries of the "Senden an" submenu; each transfer entry calls takeClicked
    // first.
    void fillSendToMenu(QMenu& menu, const std::function<void()>& takeClicked);

Q_SIGNALS:
    // The delete button was pressed.
    void deleteRequested();

private:
    void setupViews();
    void setupModel();
    void rebuildTargets();
    void refresh();
    void startTransfer(const QString& dest, std::optional<bool> removeFromPhotos);
    void showEditor();

    BrowserModel& m_browser;
    PhotosModel& m_photos;
    QLabel* m_status = nullptr;
    QPushButton* m_delete = nullptr;
    QCheckBox* m_byDate = nullptr;
    QCheckBox* m_remove = nullptr;
    QWidget* m_targetRow = nullptr;
    QHBoxLayout* m_targetButtons = nullptr;
    QWidget* m_progressRow = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
};
