#include "app/AgentToolbarButton.h"

#include "core/BrowserModel.h"
#include "platform/SymbolIcons.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

const QString kSymbol = QStringLiteral("wand.and.sparkles");

// Sizes in device-independent pixels.
constexpr qreal kLabelSize = 12; // the label's text
constexpr qreal kSymbolSize = 16; // the wand: the theme's own small size, drawn unscaled
constexpr qreal kBadgeTextSize = 9;
constexpr qreal kSpacing = 5; // between the wand and the label
constexpr qreal kPadX = 10; // capsule around the label
constexpr qreal kPadY = 4;
constexpr qreal kOutlineWidth = 1.5;
constexpr qreal kBadgePadX = 4;
constexpr qreal kBadgePadY = 1;
// The badge sits on the capsule's top right corner, pushed out by this much.
constexpr qreal kBadgeShiftX = 7;
constexpr qreal kBadgeShiftY = 8;
constexpr qreal kShadowRadius = 3;
constexpr qreal kShadowOffsetY = 1;
// Room around the capsule for the badge and the shadow; the same above and below so
// that the capsule stays centred in the toolbar.
constexpr qreal kMarginLeft = kShadowRadius + 1;
constexpr qreal kMarginRight = kBadgeShiftX + 2;
constexpr qreal kMarginY = kBadgeShiftY + 1;

constexpr int kPulseMs = 1200;
constexpr qreal kPulseLowest = 0.3;

QColor gradientStart() { return QColor::fromRgbF(0.55f, 0.30f, 0.95f); }
QColor gradientEnd() { return QColor::fromRgbF(0.20f, 0.50f, 1.00f); }
QColor shadowColor() { return QColor::fromRgbF(0.69f, 0.32f, 0.87f, 0.35f); }
QColor badgeColor() { return QColor::fromRgbF(1.00f, 0.23f, 0.19f); }

QPainterPath capsule(const QRectF& rect)
{
    QPainterPath path;
    const qreal radius = rect.height() / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

AgentToolbarButton::AgentToolbarButton(BrowserModel& model, CleanupAgent& agent, PhotoSorter& sorter, QWidget* parent)
    : QAbstractButton(parent)
    , m_model(&model)
    , m_agent(&agent)
    , m_sorter(&sorter)
    , m_pulse(new QVariantAnimation(this))
{
    setText(QStringLiteral("Agent"));
    setAccessibleName(text());
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setupModel();
}

AgentToolbarButton::~AgentToolbarButton() = default;

void AgentToolbarButton::setupModel()
{
    // The wand fades out and back in, over and over, while someone is at work.
    m_pulse->setStartValue(1.0);
    m_pulse->setKeyValueAt(0.5, kPulseLowest);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(kPulseMs);
    m_pulse->setLoopCount(-1);
    m_pulse->setEasingCurve(QEasingCurve::InOutSine);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_symbolOpacity = value.toReal();
        update();
    });

    connect(this, &QAbstractButton::clicked, this, &AgentToolbarButton::handleClicked);
    connect(m_model, &BrowserModel::showAgentChanged, this, &AgentToolbarButton::refresh);
    connect(m_agent, &CleanupAgent::runningChanged, this, &AgentToolbarButton::refresh);
    connect(m_agent, &CleanupAgent::newSinceViewedChanged, this, &AgentToolbarButton::refresh);
    connect(m_agent, &CleanupAgent::proposalsChanged, this, &AgentToolbarButton::refresh);
    connect(m_sorter, &PhotoSorter::runningChanged, this, &AgentToolbarButton::refresh);
    refresh();
}

QString AgentToolbarButton::badgeText(qint64 count)
{
    if (count < 1)
        return {};
    if (count >= 100)
        return QStringLiteral("99+");
    return QString::number(count);
}

QString AgentToolbarButton::helpText(bool running, qint64 newCount, qsizetype proposals)
{
    if (running)
        return QStringLiteral("Aufräum-Agent arbeitet …");
    QString text = QStringLiteral("Aufräum-Agent");
    // QString::number writes plain digits, without grouping, whatever the locale.
    if (newCount >= 1)
        text += QStringLiteral(" – ") + QString::number(newCount) + QStringLiteral(" neu seit dem letzten Öffnen");
    if (proposals > 0)
        text += QStringLiteral(" · ") + QString::number(proposals) + QStringLiteral(" Vorschläge");
    return text;
}

bool AgentToolbarButton::isPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

void AgentToolbarButton::handleClicked()
{
    if (!m_model)
        return;
    m_model->setShowAgent(!m_model->showAgent());
    // Only opening from here counts as having looked; closing keeps the count.
    if (m_model->showAgent() && m_agent)
        m_agent->markViewed();
}

void AgentToolbarButton::refresh()
{
    if (m_agent)
        setToolTip(helpText(m_agent->running(), m_agent->newSinceViewed(), m_agent->proposals().size()));
    updatePulse();
    update();
}

void AgentToolbarButton::updatePulse()
{
    const bool working = (m_agent && m_agent->running()) || (m_sorter && m_sorter->running());
    if (working == isPulsing())
        return;
    if (working) {
        m_pulse->start();
    } else {
        m_pulse->stop();
        m_symbolOpacity = 1.0;
    }
}

// ---- Geometry ------------------------------------------------------------------------

QFont AgentToolbarButton::labelFont() const
{
    QFont label = font();
    label.setPixelSize(qRound(kLabelSize));
    label.setWeight(QFont::DemiBold);
    return label;
}

QFont AgentToolbarButton::badgeFont() const
{
    QFont badge = font();
    badge.setPixelSize(qRound(kBadgeTextSize));
    badge.setWeight(QFont::Bold);
    return badge;
}

QSizeF AgentToolbarButton::contentSize() const
{
    const QFontMetricsF metrics(labelFont());
    return {kSymbolSize + kSpacing + std::ceil(metrics.horizontalAdvance(text())),
            std::max(kSymbolSize, std::ceil(metrics.height()))};
}

QSize AgentToolbarButton::sizeHint() const
{
    const QSizeF content = contentSize();
    const qreal width = kMarginLeft + content.width() + 2 * kPadX + kMarginRight;
    const qreal height = kMarginY + content.height() + 2 * kPadY + kMarginY;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QRectF AgentToolbarButton::capsuleRect() const
{
    const QSizeF content = contentSize();
    const QSizeF size(content.width() + 2 * kPadX, content.height() + 2 * kPadY);
    // Left-aligned after the shadow's room, centred from top to bottom.
    const qreal top = std::round((height() - size.height()) / 2);
    return {kMarginLeft, top, size.width(), size.height()};
}

QRectF AgentToolbarButton::badgeRect(const QString& badge) const
{
    const QFontMetricsF metrics(badgeFont());
    const qreal h = std::ceil(metrics.height()) + 2 * kBadgePadY;
    // Never narrower than tall, so that one digit makes a round badge.
    const qreal w = std::max(h, std::ceil(metrics.horizontalAdvance(badge)) + 2 * kBadgePadX);
    const QRectF capsule = capsuleRect();
    return {capsule.right() + kBadgeShiftX - w, capsule.top() - kBadgeShiftY, w, h};
}

bool AgentToolbarButton::hitButton(const QPoint& pos) const
{
    return capsuleRect().contains(pos);
}

void AgentToolbarButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

// ---- Painting ------------------------------------------------------------------------

void AgentToolbarButton::paintEvent(QPaintEvent*)
{
    // The pulse draws its frames over a picture of all but the wand, made when the
    // button's look changes: a frame then fills nothing large, and never waits on Qt's
    // pool, to which a painter hands its larger fills (ImageWork).
    const Look look{size(), devicePixelRatioF(), isDown(), m_model && m_model->showAgent(),
                    badgeText(m_agent ? m_agent->newSinceViewed() : 0), font().key()};
    if (m_still.isNull() || !(look == m_stillLook)) {
        m_still = stillPicture(look);
        m_stillLook = look;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_still);
    const QIcon wand = SymbolIcons::icon(kSymbol, Qt::white);
    if (!wand.isNull()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_symbolOpacity);
        wand.paint(&painter, symbolRect().toAlignedRect());
    }
}

QRectF AgentToolbarButton::contentRect() const
{
    // The wand, then the label, centred in the capsule.
    const QRectF body = capsuleRect();
    return {QPointF(body.left() + kPadX, body.top() + kPadY), contentSize()};
}

QRectF AgentToolbarButton::symbolRect() const
{
    const QRectF inner = contentRect();
    return {inner.left(), inner.top() + (inner.height() - kSymbolSize) / 2, kSymbolSize, kSymbolSize};
}

QPixmap AgentToolbarButton::stillPicture(const Look& look) const
{
    QPixmap still(size() * look.ratio);
    still.setDevicePixelRatio(look.ratio);
    still.fill(Qt::transparent);
    QPainter painter(&still);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = capsuleRect();

    // A soft shadow: rings that fade outwards, below the capsule.
    painter.setPen(Qt::NoPen);
    QColor shade = shadowColor();
    shade.setAlphaF(shade.alphaF() / kShadowRadius);
    for (qreal spread = kShadowRadius; spread > 0; spread -= 1) {
        painter.setBrush(shade);
        painter.drawPath(capsule(body.adjusted(-spread + 1, -spread + 1, spread - 1, spread - 1)
                                     .translated(0, kShadowOffsetY)));
    }

    QLinearGradient fill(body.topLeft(), body.topRight());
    fill.setColorAt(0, gradientStart());
    fill.setColorAt(1, gradientEnd());
    painter.setBrush(fill);
    painter.drawPath(capsule(body));
    // Pressing darkens the capsule a little, as other toolbar buttons do.
    if (look.down) {
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawPath(capsule(body));
    }

    // The label beside the wand's place.
    const QRectF inner = contentRect();
    const QRectF symbol = symbolRect();
    const QRectF labelRect(symbol.right() + kSpacing, inner.top(), inner.right() - symbol.right() - kSpacing,
                           inner.height());
    painter.setPen(Qt::white);
    painter.setFont(labelFont());
    painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, text());

    // The outline marks the agent as shown.
    if (look.outlined) {
        QColor outline = Qt::white;
        outline.setAlphaF(0.9f);
        painter.setPen(QPen(outline, kOutlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(capsule(body));
    }

    if (!look.badge.isEmpty()) {
        const QRectF place = badgeRect(look.badge);
        painter.setPen(Qt::NoPen);
        painter.setBrush(badgeColor());
        painter.drawPath(capsule(place));
        painter.setPen(Qt::white);
        painter.setFont(badgeFont());
        painter.drawText(place, Qt::AlignCenter, look.badge);
    }
    return still;
}
