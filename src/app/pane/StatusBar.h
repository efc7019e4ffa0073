#pragma once

#include <QTimer>
#include <QWidget>

class BrowserModel;
class BusySpinner;
class QLabel;
class QSlider;
class QToolButton;

// The one-line bar at the foot of a pane: the pane's status line, the icon-size slider
// while the pane shows icons, and a spinner with a text while a big folder or one on a
// network volume is read or a longer operation runs, with "Abbrechen" while that
// operation can be stopped. The status line follows the model on the next turn of the
// event loop. It only reads the model, except that the slider sets the icon size at
// every step and "Abbrechen" asks the model to cancel.
class StatusBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusBar)

public:
    static constexpr int kMinIconSize = 40;
    static constexpr int kMaxIconSize = 256;

    explicit StatusBar(BrowserModel& model, QWidget* parent = nullptr);

    QLabel* statusLabel() const { return m_status; }
    QSlider* slider() const { return m_slider; }
    QWidget* sizeControl() const { return m_sizeControl; }
    QWidget* loadingIndicator() const { return m_loading; }
    QWidget* busyIndicator() const { return m_busy; }
    QLabel* busyLabel() const { return m_busyText; }
    QToolButton* busyCancelButton() const { return m_busyCancel; }

private:
    void setupViews();
    void setupModel();

    void updateStatus();
    void updateSizeControl();
    void updateSpinners();

    BrowserModel& m_model;
    QLabel* m_status = nullptr;
    QWidget* m_sizeControl = nullptr;
    QSlider* m_slider = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_loadingText = nullptr;
    QTimer m_statusLater;
    QWidget* m_busy = nullptr;
    QLabel* m_busyText = nullptr;
    QToolButton* m_busyCancel = nullptr;
};
