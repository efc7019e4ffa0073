#pragma once

#include "agent/CleanupAgent.h"
#include "photosorter/PhotoSorter.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>

class BrowserModel;
class QVariantAnimation;

// The first item of the window toolbar: a small coloured capsule with the agent's wand
// and "Agent" that switches the first pane between its files and the cleanup agent.
// A red badge counts the agent's results since the button last opened it, a white
// outline marks the agent as shown, and the wand pulses while the agent or the photo
// sorter is at work. The tooltip sums up the agent's state. The button keeps no state
// of its own: it follows the pane, the agent and the sorter.
class AgentToolbarButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AgentToolbarButton)

public:
    AgentToolbarButton(BrowserModel& model, CleanupAgent& agent = CleanupAgent::shared(),
                       PhotoSorter& sorter = PhotoSorter::shared(), QWidget* parent = nullptr);
    ~AgentToolbarButton() override;

    // The badge for a count of new results: empty for none, the number below 100,
    // "99+" from 100 on.
    static QString badgeText(qint64 count);
    // The tooltip for the agent's state.
    static QString helpText(bool running, qint64 newCount, qsizetype proposals);

    // True while the wand pulses (the agent or the sorter is at work).
    bool isPulsing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void changeEvent(QEvent* event) override;

private:
    void setupModel();
    void handleClicked();
    void refresh();
    void updatePulse();

    QFont labelFont() const;
    QFont badgeFont() const;
    QSizeF contentSize() const;
    QRectF capsuleRect() const;
    QRectF contentRect() const;
    QRectF symbolRect() const;
    QRectF badgeRect(const QString& text) const;
    // What the button looks like but for its wand: its size and screen, pressed, outlined,
    // the badge and the font.
    struct Look {
        QSize size;
        qreal ratio = 1;
        bool down = false;
        bool outlined = false;
        QString badge;
        QString font;
        friend bool operator==(const Look&, const Look&) = default;
    };
    // The button drawn but for its wand.
    QPixmap stillPicture(const Look& look) const;

    QPointer<BrowserModel> m_model;
    QPointer<CleanupAgent> m_agent;
    QPointer<PhotoSorter> m_sorter;
    QVariantAnimation* m_pulse = nullptr;
    qreal m_symbolOpacity = 1.0;
    // The button but for its wand, and the look it was drawn for.
    QPixmap m_still;
    Look m_stillLook;
};
