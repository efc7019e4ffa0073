/*
 * Builds a pane's status bar and keeps it in step with the model. Widgets are created first, then
 * the model's signals are connected to three update methods, each of which reads the model's
 * present state afresh instead of relying on what a signal carries. Text changes pass through a
 * zero-interval timer, while the slider and spinners are updated directly. The slider and the
 * cancel button are the two controls that call back into the model.
 */
#include "app/pane/StatusBar.h"

#include "app/CommandKeys.h"
#include "app/pane/PaneStyle.h"
#include "core/BrowserModel.h"
#include "core/FolderSizes.h"
#include "platform/BusySpinner.h"
#include "platform/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

QLabel* symbolLabel(const QString& symbol, int edge, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The pixmap is rendered once, with the parent's colour and pixel ratio at this moment, so the
    // parent's palette has to be set before the call.
    label->setPixmap(SymbolIcons::icon(symbol, PaneStyle::secondaryText(parent->palette()))
                         .pixmap(QSize(edge, edge), parent->devicePixelRatioF()));
    return label;
}

// A spinner and its text, shown together.
QWidget* spinnerWithText(const QString& text, QLabel** label, QWidget* parent)
{
    // Hiding the returned box hides spinner and caption together. The caption is handed out
    // through label for callers that change the text later; label may be null.
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new BusySpinner(12, box));
    auto* caption = new QLabel(text, box);
    row->addWidget(caption);
    if (label)
        *label = caption;
    return box;
}

} // namespace

StatusBar::StatusBar(BrowserModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // The widgets must exist before setupModel(), which connects to them and fills them at once.
    setupViews();
    setupModel();
}

void StatusBar::setupViews()
{
    setFont(PaneStyle::captionFont(font()));
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, PaneStyle::secondaryText(secondary));
    setPalette(secondary);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 3, 10, 3);
    row->setSpacing(6);

    m_status = new QLabel(this);
    m_status->setTextInteractionFlags(Qt::NoTextInteraction);
    row->addWidget(m_status);
    row->addStretch(1);

    m_sizeControl = new QWidget(this);
    auto* control = new QHBoxLayout(m_sizeControl);
    control->setContentsMargins(0, 0, 0, 0);
    control->setSpacing(4);
    // The symbol is created with the bar as parent, whose palette is already the secondary one;
    // adding it to this layout moves it under m_sizeControl, so it hides with the slider.
    control->addWidget(symbolLabel(QStringLiteral("square.grid.3x3"), 10, this));
    m_slider = new QSlider(Qt::Horizontal, m_sizeControl);
    m_slider->setRange(kMinIconSize, kMaxIconSize);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(24);
    // With tracking, valueChanged arrives during a drag, not just when the handle is let go, so
    // the icons resize along with it.
    m_slider->setTracking(true);
    m_slider->setFixedWidth(140);
    m_slider->setToolTip(QStringLiteral("Symbolgröße (") + CommandKeys::zoomIn().text + QStringLiteral(" / ")
                         + CommandKeys::zoomOut().text + u')');
    control->addWidget(m_slider);
    control->addWidget(symbolLabel(QStringLiteral("square.grid.2x2"), 14, this));
    row->addWidget(m_sizeControl);

    m_loading = spinnerWithText(BrowserModel::loadingText(), &m_loadingText, this);
    row->addWidget(m_loading);
    // The caption starts empty; updateSpinners() fills it from the model's busy message.
    m_busy = spinnerWithText(QString(), &m_busyText, this);
    m_busyCancel = new QToolButton(m_busy);
    m_busyCancel->setText(QStringLiteral("Abbrechen"));
    m_busyCancel->setAutoRaise(true);
    // Placed inside the busy box, the button can be seen only while the box is, whatever its own
    // visibility flag says.
    m_busy->layout()->addWidget(m_busyCancel);
    row->addWidget(m_busy);

    // One height whether the slider shows or not, so that two panes' bars line up.
    const int content = std::max({m_slider->sizeHint().height(), m_status->sizeHint().height(),
                                  m_loading->sizeHint().height()});
    setFixedHeight(content + row->contentsMargins().top() + row->contentsMargins().bottom());

    // Every step of the slider is a new icon size, saved with the folder's view.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) { m_model.setIconSize(value); });
    connect(m_busyCancel, &QToolButton::clicked, this, [this] { m_model.cancelBusy(); });
}

void StatusBar::setupModel()
{
    // The line is written once per turn of the event loop, however many moves of the
    // selection a held key made meanwhile.
    m_statusLater.setSingleShot(true);
    m_statusLater.setInterval(0);
    connect(&m_statusLater, &QTimer::timeout, this, &StatusBar::updateStatus);
    // Starting a timer that already runs just restarts it, so several of these signals in one turn
    // lead to a single updateStatus().
    for (auto signal : {&BrowserModel::itemsChanged, &BrowserModel::selectionChanged, &BrowserModel::freeSpaceChanged,
                        &BrowserModel::showPhotosChanged, &BrowserModel::loadingChanged})
        connect(&m_model, signal, &m_statusLater, qOverload<>(&QTimer::start));
    for (auto signal : {&BrowserModel::viewModeChanged, &BrowserModel::iconSizeChanged, &BrowserModel::showPhotosChanged,
                        &BrowserModel::showAgentChanged, &BrowserModel::showNetworkChanged})
        connect(&m_model, signal, this, &StatusBar::updateSizeControl);
    // Sizes of selected folders count in the status line once they are known.
    connect(&FolderSizes::shared(), &FolderSizes::sizesChanged, &m_statusLater, qOverload<>(&QTimer::start));
    connect(&m_model, &BrowserModel::loadingChanged, this, &StatusBar::updateSpinners);
    connect(&m_model, &BrowserModel::busyMessageChanged, this, &StatusBar::updateSpinners);
    // The signals report later changes only, so the state the model already has is fetched here
    // once.
    updateStatus();
    updateSizeControl();
    updateSpinners();
}

void StatusBar::updateStatus()
{
    m_status->setText(m_model.showPhotos() ? QStringLiteral("Fotos-Mediathek") : m_model.statusText());
}

void StatusBar::updateSizeControl()
{
    const bool shown = m_model.viewMode() == ViewMode::icons && !m_model.showPhotos() && !m_model.showAgent()
        && !m_model.showNetwork();
    m_sizeControl->setVisible(shown);
    // A stored size outside the slider's range is shown at the nearest end, not changed.
    const double size = std::isfinite(m_model.iconSize()) ? m_model.iconSize() : kMinIconSize;
    // Without the blocker, setValue() would emit valueChanged and write the rounded, clamped value
    // back through setIconSize(): a stored 300 would become 256 merely by being shown.
    const QSignalBlocker blocker(m_slider);
    // Clamping comes before rounding, so the value fits an int: 63.6 shows as 64 and 20 as 40. A
    // NaN would pass through the clamp, which is why a size that is not finite was replaced by the
    // minimum above.
    m_slider->setValue(static_cast<int>(std::lround(std::clamp<double>(size, kMinIconSize, kMaxIconSize))));
}

void StatusBar::updateSpinners()
{
    m_loading->setVisible(m_model.loading());
    m_loadingText->setText(m_model.loadingLine());
    // The presence of a message decides, not its text: an empty message still shows the spinner,
    // and no message hides the box and clears the caption.
    m_busy->setVisible(m_model.busyMessage().has_value());
    m_busyText->setText(m_model.busyMessage().value_or(QString()));
    m_busyCancel->setVisible(m_model.busyCancellable());
}
