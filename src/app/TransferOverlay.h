#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class BrowserModel;
class QAbstractAnimation;
class QWidget;
class TransferPanel;

// Lays the transfer panel of a pane over the pane's area, in its bottom right corner,
// exactly while the pane's model has a job: the panel slides in from the bottom edge
// and fades in when a job starts, out when it ends, and out and in again when a
// waiting request follows. The panel floats above the pane's content and leaves the
// rest of the pane usable. It lives as long as the pane widget.
class TransferOverlay final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransferOverlay)

public:
    // The length of the slide and fade.
    static constexpr int kAnimationMs = 200;

    TransferOverlay(BrowserModel* model, QWidget* pane);
    ~TransferOverlay() override;

    // The panel of the pane's current job, or nothing without one (a panel that is
    // still sliding out is no longer counted).
    TransferPanel* panel() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleJobChanged();
    void slideIn(TransferPanel* panel);
    void slideOut(TransferPanel* panel);
    // The slide (not yet started) of the panel between two places, fading between two
    // opacities; it belongs to the panel.
    QAbstractAnimation* slideAndFade(TransferPanel* panel, QPoint from, QPoint to, double fromOpacity,
                                     double toOpacity);
    QRect restingPlace(const TransferPanel* panel) const;

    QPointer<BrowserModel> m_model;
    QWidget* m_pane = nullptr;
    QPointer<TransferPanel> m_panel;
};
