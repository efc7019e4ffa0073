/*
 * Shows one transfer job as a rounded card with a button to cancel it. setupViews builds the rows
 * once; after that, the job's change signals run handleJobChanged, which reads all shown values
 * again, whichever of them changed. The button only asks the job's state to cancel and leaves the
 * card as it is. The job is held weakly, so a card can outlast it and keeps its last texts until
 * it is deleted.
 */
#include "app/TransferPanel.h"

#include "core/TransferJob.h"
#include "platform/ElidedLabel.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {

ElidedLabel* elidedLine(Qt::TextElideMode mode, QWidget* parent)
{
    auto* line = new ElidedLabel(QString(), mode, parent);
    // Ignoring the text's own width keeps a long name from widening the card; the line takes what
    // the layout gives it.
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return line;
}

QFont scaled(const QFont& base, double factor, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    // The fractional size is kept: a base of 10 points with factor 0.85 gives 8.5.
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// The symbol of the kind of transfer in the accent colour.
QPixmap symbol(bool move, const QPalette& palette, int size)
{
    QIcon icon = QIcon::fromTheme(move ? QStringLiteral("edit-paste") : QStringLiteral("edit-copy"));
    // The theme may lack the first icon. If it lacks this one too, the pixmap is null and is
    // returned unpainted, as a painter cannot work on it.
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("document-multiple"));
    QPixmap pixmap = icon.pixmap(size, size);
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    // SourceIn keeps the icon's opacity and replaces its colour, so the fill below colours the
    // shape and leaves its surroundings transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), palette.color(QPalette::Highlight));
    return pixmap;
}

constexpr int kInsidePadding = 14;
constexpr int kSpacing = 8;
constexpr double kCornerRadius = 12;

} // namespace

TransferPanel::TransferPanel(TransferJob* job, QWidget* parent)
    : QFrame(parent)
    , m_job(job)
{
    // Has to come first: the connection to m_cancel and the first fill below use the widgets made
    // here.
    setupViews();
    setShadowed(true);
    // One loop can connect them all because these signals share one signature; the list would not
    // compile with a signal of another type.
    for (auto changed : {&TransferJob::totalBytesChanged, &TransferJob::totalFilesChanged, &TransferJob::bytesChanged,
                         &TransferJob::filesChanged, &TransferJob::currentNameChanged, &TransferJob::measuringChanged,
                         &TransferJob::comparisonChanged})
        connect(job, changed, this, &TransferPanel::handleJobChanged);
    // Pressing it again changes nothing; the panel stays until the job has ended.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_job)
            m_job->state()->cancel();
    });
    // Fills the rows at once, as the job may send no signal for values it already has.
    handleJobChanged();
}

TransferPanel::~TransferPanel() = default;

void TransferPanel::setupViews()
{
    setObjectName(QStringLiteral("TransferPanel"));
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kWidth);
    QPalette secondary = palette();
    // Labels draw their text in WindowText, so replacing that role is enough to make the two
    // smaller lines paler.
    secondary.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));

    m_symbol = new QLabel(this);
    const int symbolSize = fontMetrics().height();
    m_symbol->setPixmap(symbol(m_job->move(), palette(), symbolSize));
    m_title = elidedLine(Qt::ElideMiddle, this);
    m_title->setFont(scaled(font(), 1.0, QFont::DemiBold));
    m_percent = new QLabel(this);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(m_symbol);
    // The stretch gives the title all the width that the symbol and the percentage leave, so it is
    // the part that gets shortened.
    header->addWidget(m_title, 1);
    header->addWidget(m_percent);

    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);

    m_name = elidedLine(Qt::ElideMiddle, this);
    m_name->setFont(scaled(font(), 0.85));
    m_name->setPalette(secondary);

    m_detail = elidedLine(Qt::ElideRight, this);
    m_detail->setMinimumScale(0.8);
    m_detail->setFont(scaled(font(), 0.85));
    m_detail->setPalette(secondary);
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_cancel->setFont(scaled(font(), 0.85));
    m_cancel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(6);
    footer->addWidget(m_detail, 1);
    footer->addWidget(m_cancel);

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(kInsidePadding, kInsidePadding, kInsidePadding, kInsidePadding);
    rows->setSpacing(kSpacing);
    rows->addLayout(header);
    rows->addWidget(m_bar);
    rows->addWidget(m_name);
    rows->addLayout(footer);
}

void TransferPanel::setShadowed(bool shadowed)
{
    if (!shadowed) {
        // Passing null also deletes the effect that was installed.
        setGraphicsEffect(nullptr);
        return;
    }
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 84)); // 33 %
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 4);
    // Replaces and deletes whatever effect is installed, so this call also ends the fade of a
    // finished slide.
    setGraphicsEffect(shadow);
}

void TransferPanel::handleJobChanged()
{
    // Without its job the card keeps the last texts, which stay readable while it slides out.
    if (!m_job)
        return;
    m_title->setText(m_job->title());
    const bool measuring = m_job->measuring();
    const double fraction = m_job->fraction();
    // Rounded down, so that 100 % appears only at a full fraction: 0.999 still shows 99 %.
    m_percent->setText(measuring ? QString() : QString::number(int(std::floor(fraction * 100))) + QStringLiteral(" %"));
    if (measuring) {
        // An empty range makes QProgressBar show a busy indicator, fitting while the total is not
        // yet known.
        m_bar->setRange(0, 0);
    } else {
        // Setting a real range ends the busy state. Thousandths move the bar more finely than the
        // text: 0.4567 sets 456 while the text says 45 %.
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(std::floor(fraction * 1000)));
    }
    // A blank keeps the row's height while no file is being copied.
    m_name->setText(m_job->currentName().isEmpty() ? QStringLiteral(" ") : m_job->currentName());
    m_detail->setText(m_job->detail());
}

TransferJob* TransferPanel::job() const
{
    // Null once the job is destroyed, so a new job never matches the panel of a deleted one.
    return m_job.data();
}

QString TransferPanel::titleText() const
{
    return m_title->text();
}

QString TransferPanel::percentText() const
{
    return m_percent->text();
}

QString TransferPanel::nameText() const
{
    return m_name->text();
}

QString TransferPanel::detailText() const
{
    return m_detail->text();
}

void TransferPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is one unit wide and centred on the outline. With the inset, a card 300 wide has its
    // edges at 0.5 and 299.5, so the line fills whole pixels and is not cut off at the border.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(card, kCornerRadius, kCornerRadius);
    QColor background = palette().color(QPalette::Window);
    // Slightly translucent, 245 of 255, so the pane's content shines through faintly.
    background.setAlpha(245);
    painter.fillPath(outline, background);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(outline);
}
