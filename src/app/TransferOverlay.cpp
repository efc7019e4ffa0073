/*
 * Keeps the panel over a pane in step with the model's job. The job signal and the model's
 * destruction both lead to handleJobChanged, which sends an outdated panel off and brings in one
 * for the new job. m_panel names only the current panel; one that is leaving belongs to the pane
 * and is deleted when its slide finishes. The event filter on the pane puts the current panel back
 * into its corner after a resize.
 */
#include "app/TransferOverlay.h"

#include "app/TransferPanel.h"
#include "core/BrowserModel.h"
#include "core/TransferJob.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QWidget>

#include <algorithm>

TransferPanel* TransferOverlay::panel() const
{
    return m_panel.data();
}

TransferOverlay::TransferOverlay(BrowserModel* model, QWidget* pane)
    : QObject(pane)
    , m_model(model)
    , m_pane(pane)
{
    pane->installEventFilter(this);
    connect(model, &BrowserModel::jobChanged, this, &TransferOverlay::handleJobChanged);
    // QPointers to the model are already null when destroyed is emitted, so the handler finds no
    // job and slides the panel out.
    connect(model, &QObject::destroyed, this, &TransferOverlay::handleJobChanged);
    // A job may already be running when the overlay is made.
    handleJobChanged();
}

TransferOverlay::~TransferOverlay() = default;

void TransferOverlay::handleJobChanged()
{
    TransferJob* job = m_model ? m_model->job() : nullptr;
    // The signal may come again for the same job; its panel then stays as it is instead of sliding
    // out and in.
    if (job && m_panel && m_panel->job() == job)
        return;
    if (m_panel)
        slideOut(m_panel);
    // Cleared while the old panel is still moving, so that panel() and the resize handling ignore
    // it from now on.
    m_panel = nullptr;
    if (!job)
        return;
    auto* panel = new TransferPanel(job, m_pane);
    m_panel = panel;
    slideIn(panel);
}

QRect TransferOverlay::restingPlace(const TransferPanel* panel) const
{
    // In a pane narrower than the card, the card narrows with it (its lines shorten).
    const int width = std::clamp(m_pane->width() - 2 * TransferPanel::kOutsidePadding, TransferPanel::kMinimumWidth,
                                 TransferPanel::kWidth);
    const QSize size(width, panel->sizeHint().height());
    // Measured from the right and bottom edges, so those margins hold whatever width the card
    // gets.
    const int x = m_pane->width() - TransferPanel::kOutsidePadding - size.width();
    const int y = m_pane->height() - TransferPanel::kOutsidePadding - TransferPanel::kBottomPadding - size.height();
    return QRect(QPoint(x, y), size);
}

void TransferOverlay::slideIn(TransferPanel* panel)
{
    const QRect place = restingPlace(panel);
    panel->setGeometry(place);
    panel->show();
    panel->raise();
    // The pane's height as the y position puts the card just below the visible area, where the
    // pane clips it.
    QAbstractAnimation* slide = slideAndFade(panel, QPoint(place.x(), m_pane->height()), place.topLeft(), 0.0, 1.0);
    connect(slide, &QAbstractAnimation::finished, panel, [panel] { panel->setShadowed(true); });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void TransferOverlay::slideOut(TransferPanel* panel)
{
    panel->setEnabled(false);
    // Starts from the present position, not the resting place, so a card caught in mid-slide does
    // not jump.
    QAbstractAnimation* slide = slideAndFade(panel, panel->pos(), QPoint(panel->x(), m_pane->height()), 1.0, 0.0);
    connect(slide, &QAbstractAnimation::finished, panel, &QObject::deleteLater);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

QAbstractAnimation* TransferOverlay::slideAndFade(TransferPanel* panel, QPoint from, QPoint to, double fromOpacity,
                                                  double toOpacity)
{
    // While it moves the card fades instead of casting its shadow (a widget has one
    // effect at a time); the shadow comes back once it rests.
    auto* fade = new QGraphicsOpacityEffect(panel);
    // Installing an effect deletes the one before it, so the shadow is lost here and has to be
    // made anew later.
    panel->setGraphicsEffect(fade);
    // The group must be a direct child of the panel: the resize handling finds running slides that
    // way.
    auto* group = new QParallelAnimationGroup(panel);
    auto* move = new QPropertyAnimation(panel, "pos", group);
    move->setStartValue(from);
    move->setEndValue(to);
    auto* opacity = new QPropertyAnimation(fade, "opacity", group);
    opacity->setStartValue(fromOpacity);
    opacity->setEndValue(toOpacity);
    for (QPropertyAnimation* animation : {move, opacity}) {
        animation->setDuration(kAnimationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
    }
    return group;
}

bool TransferOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // The card keeps to the corner when the pane changes size.
    if (watched == m_pane && event->type() == QEvent::Resize && m_panel) {
        // A slide still under way ends at once, at the new place.
        for (auto* slide : m_panel->findChildren<QParallelAnimationGroup*>(Qt::FindDirectChildrenOnly))
            slide->setCurrentTime(slide->totalDuration());
        // Comes after the slides were ended, since their last step moves the card to the end point
        // computed for the old size.
        m_panel->setGeometry(restingPlace(m_panel));
    }
    return QObject::eventFilter(watched, event);
}
