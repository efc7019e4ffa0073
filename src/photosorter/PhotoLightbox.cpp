/*
 * Shows one item of a list at a time in a dialog and lets the user step through the list and tick
 * or untick the shown item. The ticks are not kept here: they are read and written through
 * m_excluded as a set of item ids. A new index or tick leads to refresh(), which sets the controls
 * from m_index, m_image and that set. A new index also leads to load(), which drops the old
 * picture, fetches the next one asynchronously and refreshes once more when it arrives.
 */
#include "photosorter/PhotoLightbox.h"

#include "photos/PhotoLibrary.h"
#include "platform/Background.h"
#include "platform/BusySpinner.h"
#include "platform/DateText.h"
#include "platform/SymbolIcons.h"
#include "platform/TextStyles.h"
#include "platform/Thumbnailer.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

// The black picture area: the picture scaled to fit, a spinner while none is there,
// the play mark over a video.
class LightboxPicture final : public QWidget {
public:
    explicit LightboxPicture(QWidget* parent)
        : QWidget(parent)
        , m_spinner(new BusySpinner(28, this))
    {
        setAutoFillBackground(false);
    }

    // Hides QWidget::show() for calls through this type. A null image brings the spinner back, so
    // the same call serves for clearing and for showing.
    void show(const QImage& image, bool video)
    {
        m_image = image;
        m_video = video;
        m_spinner->setVisible(image.isNull());
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        m_spinner->move(rect().center() - QPoint(m_spinner->width() / 2, m_spinner->height() / 2));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!m_image.isNull()) {
            // Small pictures are enlarged too. A 4000 x 3000 picture in an area of 1100 x 760
            // becomes 1013 x 760, and the black fill stays visible at both sides.
            const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
            painter.drawImage(QRect(rect().center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted), m_image);
        }
        if (m_video) {
            // Set after the picture is drawn, so only the play mark is translucent. The mark also
            // appears while the video's still is missing.
            painter.setOpacity(0.85);
            SymbolIcons::icon(QStringLiteral("play.circle.fill"), Qt::white)
                .paint(&painter, QRect(rect().center() - QPoint(27, 27), QSize(54, 54)));
        }
    }

private:
    BusySpinner* m_spinner;
    QImage m_image;
    bool m_video = false;
};

PhotoLightbox::PhotoLightbox(QList<MediaItem> items, int index, Excluded excluded, PhotoLibrary& library,
                             QWidget* parent)
    : QDialog(parent)
    , m_items(std::move(items))
    , m_index(index)
    , m_excluded(std::move(excluded))
    , m_library(library)
    , m_decoder([](const QString& path, int edge) { return Thumbnailer::make(path, edge); })
{
    setWindowModality(Qt::WindowModal);
    setMinimumSize(900, 640);
    resize(1100, 820);
    // The views must exist before refresh() and load(), which use them without a check.
    setupViews();
    refresh();
    load();
}

void PhotoLightbox::setupViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 10);
    header->setSpacing(12);
    m_position = TextStyles::label(QString(), TextStyle::headline, this);
    header->addWidget(m_position);
    m_date = TextStyles::label(QString(), TextStyle::body, this, TextTone::secondary);
    header->addWidget(m_date);
    header->addStretch(1);
    m_on = new QCheckBox(QStringLiteral("Mitnehmen"), this);
    m_on->setFocusPolicy(Qt::NoFocus);
    // clicked comes only from the user, not from setChecked(), so refresh() can set the box
    // without calling setOn() again.
    connect(m_on, &QCheckBox::clicked, this, &PhotoLightbox::setOn);
    header->addWidget(m_on);
    auto* done = new QPushButton(QStringLiteral("Fertig"), this);
    done->setDefault(true);
    done->setAutoDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    layout->addLayout(header);

    m_picture = new LightboxPicture(this);
    layout->addWidget(m_picture, 1);

    auto stepButton = [this](const QString& symbol, const QString& help, int amount) {
        // A child of the picture area and in no layout, so that it floats over the picture;
        // place() has to position it.
        auto* button = new QToolButton(m_picture);
        button->setIcon(SymbolIcons::icon(symbol, QColor(255, 255, 255, 204)));
        button->setIconSize(QSize(34, 34));
        button->setAutoRaise(true);
        button->setToolTip(help);
        button->setAccessibleName(help);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, amount] { step(amount); });
        return button;
    };
    m_left = stepButton(QStringLiteral("chevron.left.circle.fill"), QStringLiteral("Zurück"), -1);
    m_right = stepButton(QStringLiteral("chevron.right.circle.fill"), QStringLiteral("Weiter"), 1);

    m_badge = new QLabel(QStringLiteral("Wird nicht mitgenommen"), m_picture);
    QFont font = TextStyles::font(TextStyle::callout);
    font.setBold(true);
    m_badge->setFont(font);
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0,0,0,153); border-radius: 12px; padding: 8px; }"));
    m_badge->adjustSize();

    // The keys belong to the box, whichever of its controls has the focus: a focused
    // "Fertig" would take Space as a click and the arrows as moves of the focus.
    const auto key = [this](Qt::Key key, auto action) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(Qt::Key_Left, [this] { step(-1); });
    key(Qt::Key_Right, [this] { step(1); });
    key(Qt::Key_Space, [this] { setOn(!isOn()); });
}

// An index outside the list counts as not ticked; refresh() shows the badge only when there is an
// item, so an empty list gets none.
bool PhotoLightbox::isOn() const
{
    if (m_index < 0 || m_index >= m_items.size())
        return false;
    return !m_excluded.read().contains(m_items.at(m_index).id());
}

void PhotoLightbox::setOn(bool on)
{
    if (m_index < 0 || m_index >= m_items.size())
        return;
    // The whole set is read, changed by one id and written back, which keeps the ticks of the
    // other items. refresh() then reads it anew through isOn().
    QSet<QString> excluded = m_excluded.read();
    const QString& id = m_items.at(m_index).id();
    if (on)
        excluded.remove(id);
    else
        excluded.insert(id);
    m_excluded.write(excluded);
    refresh();
}

void PhotoLightbox::step(int amount)
{
    const int next = m_index + amount;
    // The ends do not wrap: with 5 items, a step of 1 from index 4 gives 5 and is ignored, so the
    // running load is left alone.
    if (next < 0 || next >= m_items.size() || amount == 0)
        return;
    m_index = next;
    refresh();
    load();
}

void PhotoLightbox::refresh()
{
    const int count = int(m_items.size());
    m_position->setText(QStringLiteral("%1 von %2").arg(m_index + 1).arg(count));
    const MediaItem* item = m_index >= 0 && m_index < count ? &m_items.at(m_index) : nullptr;
    const bool dated = item && item->date();
    m_date->setVisible(dated);
    m_date->setText(dated ? DateText::longForm(*item->date()) : QString());
    m_on->setChecked(isOn());
    m_left->setEnabled(m_index > 0);
    m_right->setEnabled(m_index < count - 1);
    m_badge->setVisible(item && !isOn());
    m_picture->show(m_image, item && item->isVideo());
    place();
}

// Lays out what floats over the picture: the arrows 12 pixels from the sides at mid-height, the
// badge centred 12 pixels above the bottom. It runs on each refresh and each resize, as no layout
// does this.
void PhotoLightbox::place()
{
    const QRect area = m_picture->rect();
    const int y = area.center().y() - m_left->sizeHint().height() / 2;
    m_left->move(12, y);
    m_right->move(area.width() - m_right->sizeHint().width() - 12, y);
    m_left->resize(m_left->sizeHint());
    m_right->resize(m_right->sizeHint());
    m_badge->adjustSize();
    m_badge->move((area.width() - m_badge->width()) / 2, area.height() - m_badge->height() - 12);
}

void PhotoLightbox::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    place();
}

void PhotoLightbox::load()
{
    // Cleared first, so the previous item's picture never stands under the new position and date;
    // the spinner shows until arrive() accepts an image.
    m_image = QImage();
    refresh();
    if (m_index < 0 || m_index >= m_items.size())
        return;
    const MediaItem item = m_items.at(m_index);
    // The number marks this load as the newest. After a quick step from request 1 to request 2, a
    // late picture of request 1 no longer matches m_request and is dropped.
    const int request = ++m_request;
    QPointer<PhotoLightbox> self(this);
    // Only the newest load may show its picture, and only while its item is shown.
    auto arrive = [self, request, id = item.id()](const QImage& image) {
        // A null image is ignored: a failed load leaves the spinner, or the picture that already
        // came for this request.
        if (!self || request != self->m_request || image.isNull())
            return;
        if (self->m_index < 0 || self->m_index >= self->m_items.size() || self->m_items.at(self->m_index).id() != id)
            return;
        self->m_image = image;
        self->refresh();
        // Emitted after the refresh, so a receiver finds the new picture already handed to the
        // view; clearing the picture in load() does not emit it.
        Q_EMIT self->imageChanged();
    };
    if (item.url()) {
        // The worker gets its own copies of the decoder and the path and does not touch the
        // dialog. An item with neither a file nor an asset id starts no request and keeps the
        // spinner.
        Background::run(
            this, [decoder = m_decoder, path = *item.url()] { return decoder(path, kPictureEdge); }, arrive,
            Background::volumePool());
    } else if (item.assetID()) {
        // The library may deliver a quick picture and then the final one. Both carry the same
        // request number, so the later one replaces the earlier.
        m_library.requestImage(*item.assetID(), kPictureEdge, PhotoLibrary::DeliveryMode::quickThenFinal, this,
                               [arrive](const QImage& image, bool) { arrive(image); });
    }
}

void PhotoLightbox::keyPressEvent(QKeyEvent* event)
{
    // Handles the keys that reach the dialog itself; a key taken by a shortcut does not come here,
    // so one press steps once. The keypad modifier is allowed because keypad arrows and Enter
    // carry it; other modifiers go to QDialog.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Left: step(-1); return;
        case Qt::Key_Right: step(1); return;
        case Qt::Key_Space: setOn(!isOn()); return;
        case Qt::Key_Return:
        case Qt::Key_Enter: accept(); return;
        default: break;
        }
    }
    QDialog::keyPressEvent(event);
}
