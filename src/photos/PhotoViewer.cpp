/*
 * Shows one asset of the Photos list on a dark background, a photo as a scaled picture and a video
 * in a player. The asset is known by its index in the model's list, and no index means closed. A
 * new index or a changed list goes through load, which swaps the picture or player if the asset's
 * identifier differs, and then through refresh, which sets the bar and buttons from the model and
 * places the children. Pictures arrive by callback, possibly after the viewer has moved on, so the
 * identifier is compared again there. Opening a file outside writes a copy first and may outlast
 * the viewer.
 */
#include "photos/PhotoViewer.h"

#include "photos/PhotosModel.h"

#include "platform/BusySpinner.h"
#include "platform/DateText.h"
#include "platform/DesktopApps.h"
#include "platform/OpenNotice.h"
#include "platform/Paths.h"
#include "platform/PrivateFolder.h"
#include "platform/SymbolIcons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#ifdef ORVALIS_HAVE_MULTIMEDIA
#include "platform/PlatformModule.h"
#include "platform/VideoLibrary.h"
#endif

namespace {

// The edge a photo is drawn at: large enough for any screen, far below a camera's.
constexpr int kPictureEdge = 3000;
// The side inset leaves room for the step buttons: 14 of inset and 46 of button end at 60, ten
// pixels before the media begins at 70.
constexpr int kMediaInsetX = 70;
constexpr int kMediaInsetY = 56;
constexpr int kStepInset = 14;
constexpr int kStepSize = 46;

// A round mark for the selection button: a white check on the accent colour, or a
// white ring.
QIcon selectionIcon(bool selected, const QColor& accent)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(QRectF(2, 2, 28, 28));
        painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(9, 16.5), QPointF(14, 21.5), QPointF(23, 11.5)}));
    } else {
        // The pen straddles the outline: its outer edge lies at 3 - 1.25 = 1.75, so the ring is
        // not cut off at the pixmap's border.
        painter.setPen(QPen(Qt::white, 2.5));
        painter.drawEllipse(QRectF(3, 3, 26, 26));
    }
    return QIcon(pixmap);
}

QToolButton* stepButton(const QString& symbol, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(SymbolIcons::icon(symbol, Qt::white));
    button->setIconSize(QSize(26, 26));
    button->setFixedSize(kStepSize, kStepSize);
    // The viewer must keep the keyboard focus, or the arrow keys, Space and Esc would stop
    // reaching its keyPressEvent after a click. The buttons of the top bar follow the same rule.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The picture of a photo, scaled to fit and centred. A double-click beside the
// picture belongs to the dark background and closes the viewer.
class ViewerPicture final : public QWidget {
public:
    explicit ViewerPicture(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

    void setImage(const QImage& image)
    {
        m_image = image;
        update();
    }

    // The picture's place inside the widget, used for drawing and for the double-click test so
    // that both agree. In an area of 860 × 688, an image of 3000 × 2000 becomes 860 × 573 and is
    // centred vertically. A smaller image is enlarged to fit.
    QRect fitted() const
    {
        if (m_image.isNull())
            return {};
        QRect target(QPoint(), m_image.size().scaled(size(), Qt::KeepAspectRatio));
        target.moveCenter(rect().center());
        return target;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(fitted(), m_image);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // Before a picture has arrived the rectangle is empty and contains no point, so the event
        // is ignored. Qt then passes it on to the parent, the viewer, whose own handler closes it.
        if (fitted().contains(event->position().toPoint()))
            event->accept();
        else
            event->ignore();
    }

private:
    QImage m_image;
};

PhotoViewer::PhotoViewer(PhotosModel& photos, int index, QWidget* parent)
    : QWidget(parent)
    , m_photos(photos)
    , m_index(index)
{
    setupViews();
    setupModel();
    // load swaps the media but leaves the bar, the spinner and the step buttons alone, so refresh
    // has to follow it here and wherever else load is called.
    load();
    refresh();
}

PhotoViewer::~PhotoViewer()
{
    // The picture callback uses the viewer, so a request still running is cancelled before the
    // object goes. A value of 0 in m_request means that none is running.
    pause();
    if (m_request)
        m_photos.imageManager().cancelImageRequest(m_request);
}

void PhotoViewer::setupViews()
{
    setObjectName(QStringLiteral("photoViewer"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground, false);
    setAutoFillBackground(false);

    m_picture = new ViewerPicture(this);
    auto* spinner = new BusySpinner(36, this);
    m_spinner = spinner;

    m_topBar = new QWidget(this);
    m_topBar->setObjectName(QStringLiteral("viewerTopBar"));
    // A plain QWidget does not draw a background from a style sheet without this attribute.
    m_topBar->setAttribute(Qt::WA_StyledBackground);
    m_topBar->setStyleSheet(QStringLiteral(
        "#viewerTopBar { background: rgba(0,0,0,102); } QLabel { color: white; }"
        "QPushButton, QToolButton { color: white; background: rgba(255,255,255,31);"
        " border: 1px solid rgba(255,255,255,90); border-radius: 5px; padding: 3px 10px; }"
        "QPushButton:disabled { color: rgba(255,255,255,102); }"));
    auto* bar = new QHBoxLayout(m_topBar);
    bar->setContentsMargins(16, 10, 16, 10);
    bar->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_name = new QLabel(m_topBar);
    m_name->setObjectName(QStringLiteral("viewerName"));
    QFont headline = m_name->font();
    headline.setBold(true);
    m_name->setFont(headline);
    m_caption = new QLabel(m_topBar);
    m_caption->setObjectName(QStringLiteral("viewerCaption"));
    QFont caption = m_caption->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_caption->setFont(caption);
    m_caption->setStyleSheet(QStringLiteral("color: rgba(255,255,255,191);"));
    titles->addWidget(m_name);
    titles->addWidget(m_caption);
    bar->addLayout(titles);
    bar->addStretch(1);

    m_select = new QPushButton(m_topBar);
    m_select->setObjectName(QStringLiteral("viewerSelect"));
    m_select->setToolTip(QStringLiteral("Für „Übertragen nach“ auswählen (Leertaste)"));
    m_select->setFocusPolicy(Qt::NoFocus);
    // The asset is looked up at the moment of the click, because the button stays the same while
    // the viewer steps through the list.
    connect(m_select, &QPushButton::clicked, this, [this] {
        if (const auto shown = asset())
            m_photos.toggle(*shown, false);
    });
    bar->addWidget(m_select);

    m_open = new QPushButton(m_topBar);
    m_open->setObjectName(QStringLiteral("viewerOpen"));
    m_open->setIcon(SymbolIcons::icon(QStringLiteral("arrow.up.forward.app"), Qt::white));
    m_open->setFocusPolicy(Qt::NoFocus);
    connect(m_open, &QPushButton::clicked, this, &PhotoViewer::openInPreview);
    bar->addWidget(m_open);

    m_close = new QToolButton(m_topBar);
    m_close->setObjectName(QStringLiteral("viewerClose"));
    m_close->setIcon(SymbolIcons::icon(QStringLiteral("xmark"), Qt::white));
    m_close->setToolTip(QStringLiteral("Schließen (Esc)"));
    m_close->setFocusPolicy(Qt::NoFocus);
    // This is the viewer's own close, which clears the index, not QWidget's.
    connect(m_close, &QToolButton::clicked, this, &PhotoViewer::close);
    bar->addWidget(m_close);

    // The step buttons are children of the viewer rather than of the bar, since layoutChildren
    // places them at the sides, level with the middle.
    m_left = stepButton(QStringLiteral("chevron.left"), this);
    m_left->setObjectName(QStringLiteral("viewerLeft"));
    m_right = stepButton(QStringLiteral("chevron.right"), this);
    m_right->setObjectName(QStringLiteral("viewerRight"));
    connect(m_left, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_right, &QToolButton::clicked, this, [this] { step(1); });
}

void PhotoViewer::setupModel()
{
    // The list or the selection may change under the viewer (a deletion, a transfer
    // that removed assets); it shows what is at its index now.
    connect(&m_photos, &PhotosModel::assetsChanged, this, [this] {
        // With index 4 shown and asset 2 deleted, index 4 now holds the former asset 5 and load
        // replaces the picture. If the same asset is still at the index, load returns early, but
        // the count in the caption may have changed, so refresh runs in any case.
        load();
        refresh();
    });
    connect(&m_photos, &PhotosModel::selectedChanged, this, &PhotoViewer::refresh);
}

// The asset at the index, as a copy. It is empty when the viewer is closed and also when the list
// has become shorter than the index, so callers test it instead of m_index.
std::optional<PhotoAsset> PhotoViewer::asset() const
{
    if (!m_index || *m_index < 0 || *m_index >= m_photos.assets().size())
        return std::nullopt;
    return m_photos.assets().at(*m_index);
}

void PhotoViewer::setIndex(std::optional<int> index)
{
    // Setting the same index again does nothing, so a second close does not emit indexChanged
    // again.
    if (index == m_index)
        return;
    m_index = index;
    if (!m_index)
        pause();
    // With no index, load finds no asset and drops the picture or player. The signal comes last,
    // so listeners find the viewer already up to date.
    load();
    refresh();
    Q_EMIT indexChanged();
}

void PhotoViewer::step(int amount)
{
    if (!m_index)
        return;
    // There is no wrapping round: with ten assets, a step of 1 from index 9 gives 10 and is
    // ignored.
    const int moved = *m_index + amount;
    if (moved >= 0 && moved < m_photos.assets().size())
        setIndex(moved);
}

void PhotoViewer::close()
{
    // setIndex returns early when the index is already empty, so the pause does not rely on it.
    pause();
    setIndex(std::nullopt);
}

void PhotoViewer::pause()
{
#ifdef ORVALIS_HAVE_MULTIMEDIA
    if (m_player)
        m_player->pause();
#endif
}

bool PhotoViewer::isPlaying() const
{
#ifdef ORVALIS_HAVE_MULTIMEDIA
    return m_player && m_player->isPlaying();
#else
    return false;
#endif
}

// Null while no video is loaded and in a build without multimedia. load discards the player when
// the asset changes, so the pointer must not be kept beyond that.
QMediaPlayer* PhotoViewer::player() const
{
#ifdef ORVALIS_HAVE_MULTIMEDIA
    return m_player ? m_player->player() : nullptr;
#else
    return nullptr;
#endif
}

void PhotoViewer::load()
{
    const std::optional<PhotoAsset> shown = asset();
    const std::optional<QString> id = shown ? std::optional(shown->localIdentifier) : std::nullopt;
    // A change elsewhere in the list ends here, so a running video is not restarted and a picture
    // is not fetched again.
    if (id == m_loadedID)
        return;
    // Noted before the loading is tried: a video that fails to load is not tried again at each
    // change of the list while it stays the shown asset.
    m_loadedID = id;

    // The previous picture or player goes first; the spinner shows at once.
    m_image = QImage();
    m_picture->setImage(m_image);
    if (m_request) {
        m_photos.imageManager().cancelImageRequest(m_request);
        m_request = 0;
    }
#ifdef ORVALIS_HAVE_MULTIMEDIA
    if (m_player) {
        m_player->pause();
        // The screen owns the player.
        m_player->screen()->deleteLater();
        // The screen is deleted later, from the event loop. Both pointers are cleared now so that
        // pause and layoutChildren cannot reach the old player in the meantime.
        m_player = nullptr;
        m_video = nullptr;
    }
#endif
    if (!shown)
        return;

    if (shown->isVideo()) {
#ifdef ORVALIS_HAVE_MULTIMEDIA
        const std::optional<QString> file = m_photos.imageManager().videoFile(shown->localIdentifier);
        if (!file) {
            Q_EMIT playbackFailed(QStringLiteral("Die Videodatei fehlt."));
            return;
        }
        const VideoLibrary* library = VideoLibrary::get();
        if (!library) {
            Q_EMIT playbackFailed(PlatformModule::unavailable(QStringLiteral("Die Videowiedergabe"), VideoLibrary::failure()));
            return;
        }
        m_player = library->make(this, true);
        QWidget* screen = m_player->screen();
        screen->setObjectName(QStringLiteral("viewerVideo"));
        m_video = screen;
        // The handler is in place before the source is set, so a failure while opening the file is
        // reported too.
        m_player->onFailure = [this](const QString& reason) { Q_EMIT playbackFailed(reason); };
        m_player->setSource(QUrl::fromLocalFile(*file));
        m_player->play();
        // A child created after its parent became visible stays hidden until it is shown.
        // layoutChildren then gives it its place and lifts the bar and the step buttons above it.
        screen->show();
        layoutChildren();
#else
        Q_EMIT playbackFailed(QStringLiteral("Dieses Programm wurde ohne Videowiedergabe gebaut."));
#endif
        return;
    }

    // The callback keeps this copy of the identifier to tell whether its picture still belongs to
    // the shown asset.
    const QString wanted = shown->localIdentifier;
    m_request = m_photos.imageManager().requestImage(
        wanted, kPictureEdge, PhotoLibrary::DeliveryMode::quickThenFinal, this,
        [this, wanted](const QImage& image, bool final) {
            // The callback may run twice, with a quick picture and then the final one. The request
            // number is kept until the final call, so the request can still be cancelled in
            // between.
            if (final)
                m_request = 0;
            // A picture for an asset no longer shown is dropped.
            const std::optional<PhotoAsset> now = asset();
            if (image.isNull() || !now || now->localIdentifier != wanted)
                return;
            // Kept here as well as in the picture widget, because refresh decides by m_image
            // whether the spinner shows.
            m_image = image;
            m_picture->setImage(image);
            refresh();
        });
}

std::optional<DesktopApps::Application> PhotoViewer::openingProgram(const PhotoAsset& asset) const
{
    // The program the desktop opens the file with, as "Öffnen mit" offers it first:
    // the file's own type's program before the default of a type it derives from. The
    // file is not written yet: its original name tells the type.
    const QList<AssetResource> resources = m_photos.imageManager().resources(asset.localIdentifier);
    // openInPreview picks its resource by the same function, so the program is looked up for the
    // file that will actually be written.
    const std::optional<AssetResource> chosen = PhotosModel::chosenResource(asset, resources);
    if (!chosen)
        return std::nullopt;
    std::optional<DesktopApps::Application> app =
        DesktopApps::defaultFor(DesktopApps::mimeTypeOfName(chosen->originalFilename));
    // The button's text needs a name. A program without one counts as none, which gives the
    // general text here and the desktop's opener later.
    if (app && app->name.isEmpty())
        return std::nullopt;
    return app;
}

void PhotoViewer::refresh()
{
    const std::optional<PhotoAsset> shown = asset();
    const int count = int(m_photos.assets().size());
    m_topBar->setVisible(shown.has_value());
    m_left->setVisible(shown.has_value());
    m_right->setVisible(shown.has_value());
    m_picture->setVisible(shown && !shown->isVideo());
    // For a photo the spinner goes with the first picture, even the quick one; for a video it goes
    // once the player's screen exists.
    m_spinner->setVisible(shown && (shown->isVideo() ? m_video == nullptr : m_image.isNull()));
    if (shown) {
        const QList<AssetResource> resources = m_photos.imageManager().resources(shown->localIdentifier);
        // The title is the name of the first resource. The file that gets opened is picked by
        // chosenResource and can be a different one.
        m_name->setText(resources.isEmpty() ? QString() : resources.first().originalFilename);
        const QString date = shown->creationDate ? DateText::longForm(shown->creationDate->toLocalTime()) : QString();
        // The position counts from one: index 0 of 12 reads "1 von 12". Reading m_index is allowed
        // here because asset() gives nothing without an index.
        m_caption->setText(QStringLiteral("%1  ·  %2 × %3  ·  %4 von %5")
                               .arg(date)
                               .arg(shown->pixelSize.width())
                               .arg(shown->pixelSize.height())
                               .arg(*m_index + 1)
                               .arg(count));
        const bool selected = m_photos.selected().contains(shown->localIdentifier);
        m_select->setText(selected ? QStringLiteral("Ausgewählt") : QStringLiteral("Auswählen"));
        m_select->setIcon(selectionIcon(selected, palette().color(QPalette::Highlight)));
        // One look-up names the program and is what the button opens the file with.
        m_program = openingProgram(*shown);
        m_open->setText(m_program ? QStringLiteral("In %1 öffnen").arg(m_program->name)
                                  : QStringLiteral("Mit Standardprogramm öffnen"));
        // Disabled while a copy is being written. openInPreview tests the same flag itself, so a
        // direct call is held back as well.
        m_open->setEnabled(!m_opening);
    }
    // A closed viewer counts as index 0; its step buttons are hidden anyway. With a single asset
    // both are disabled, as neither 0 > 0 nor 0 < 0 holds.
    const int p = m_index.value_or(0);
    m_left->setEnabled(p > 0);
    m_right->setEnabled(p < count - 1);
    for (QToolButton* button : {m_left, m_right}) {
        // The background is a faint white, about 15 percent when enabled and 3 percent when not.
        // The radius below is 46 / 2 = 23, half the button's edge, which makes it a circle.
        const int alpha = button->isEnabled() ? 38 : 8;
        button->setStyleSheet(QStringLiteral("QToolButton { background: rgba(255,255,255,%1); border: none;"
                                             " border-radius: %2px; }")
                                  .arg(alpha)
                                  .arg(kStepSize / 2));
        // A disabled button is drawn at a fifth of its strength.
        button->setIcon(SymbolIcons::icon(button == m_left ? QStringLiteral("chevron.left")
                                                            : QStringLiteral("chevron.right"),
                                          button->isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 51)));
    }
    // The new texts can change the height the bar asks for, and a video screen may have come or
    // gone, so the children are placed again.
    layoutChildren();
    update();
}

void PhotoViewer::layoutChildren()
{
    // A viewer of 1000 × 800 gives a media area of 860 × 688 starting at (70, 56). The step
    // buttons then stand at x = 14 and x = 940, both with y = (800 - 46) / 2 = 377.
    const QRect media = rect().adjusted(kMediaInsetX, kMediaInsetY, -kMediaInsetX, -kMediaInsetY);
    m_picture->setGeometry(media);
    if (m_video)
        m_video->setGeometry(media);
    QRect spin(QPoint(), m_spinner->sizeHint());
    spin.moveCenter(media.center());
    m_spinner->setGeometry(spin);
    m_topBar->setGeometry(0, 0, width(), m_topBar->sizeHint().height());
    const int y = (height() - kStepSize) / 2;
    m_left->setGeometry(kStepInset, y, kStepSize, kStepSize);
    m_right->setGeometry(width() - kStepInset - kStepSize, y, kStepSize, kStepSize);
    // Siblings are stacked in the order they were created, so a video screen made later would
    // cover the bar and the step buttons without this.
    m_topBar->raise();
    m_left->raise();
    m_right->raise();
}

void PhotoViewer::openInPreview()
{
    const std::optional<PhotoAsset> shown = asset();
    if (!shown || m_opening)
        return;
    PhotoLibrary& library = m_photos.imageManager();
    const std::optional<AssetResource> chosen =
        PhotosModel::chosenResource(*shown, library.resources(shown->localIdentifier));
    if (!chosen)
        return;
    // A folder of the user's own: a link or someone else's folder at its place is
    // refused rather than written into.
    const Expected<QString> folder = PrivateFolder::inCache(kOpenFolder.toString());
    // Up to here m_opening is still false, so an early return leaves the button usable.
    if (!folder)
        return;
    const QString name = PhotoAsset::safeFileName(chosen->originalFilename, shown->mediaType,
                                                  Paths::extension(chosen->originalFilename));
    // A copy left by an earlier opening of a file of that name is replaced; only a
    // file is ever removed there. A failure shows in the write.
    (void)PrivateFolder::removeFile(*folder, name);
    const QString path = Paths::appending(*folder, name);
    // Copied now because m_program follows the shown asset: if the user steps on during the write,
    // refresh replaces it with another file's program.
    const std::optional<DesktopApps::Application> program = m_program;
    m_opening = true;
    refresh();
    // The callback is bound to the application, not to the viewer, so that it still runs after the
    // viewer is gone. The QPointer is null by then and keeps it from touching a deleted object.
    QPointer<PhotoViewer> self(this);
    // The file opens also when the viewer was closed meanwhile: in the program the
    // button names, or, without one (or when it does not start), by the desktop's
    // opener, which says why when it cannot open it either.
    library.writeResource(shown->localIdentifier, *chosen, path, qApp, [self, path, program](Expected<void> written) {
        // The flag is reset before the result is looked at, so a failed write also enables the
        // button again.
        if (self) {
            self->m_opening = false;
            self->refresh();
        }
        if (!written)
            return;
        if (!program || !DesktopApps::openWith(program->entryPath, path))
            OpenNotice::open(path, self);
        // Tested anew, because the viewer may have been destroyed while the program or the notice
        // was being opened.
        if (self)
            Q_EMIT self->openedFile(path);
    });
}

void PhotoViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // With an alpha of 240 out of 255, a trace of the window below remains visible.
    painter.fillRect(rect(), QColor(0, 0, 0, 240));
}

void PhotoViewer::resizeEvent(QResizeEvent*)
{
    // The children are not held by a layout, so each change of size has to place them by hand.
    layoutChildren();
}

bool PhotoViewer::event(QEvent* event)
{
    // The viewer's keys go to the viewer before any command of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool own = key->modifiers() == Qt::NoModifier
                         && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right
                             || key->key() == Qt::Key_Escape || key->key() == Qt::Key_Space);
        // Accepting a ShortcutOverride makes Qt deliver the key as a normal key press instead of
        // triggering a shortcut, and keyPressEvent then handles it. With a modifier such as Ctrl
        // the event is not claimed, so the window's shortcuts for those combinations keep working.
        if (own) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void PhotoViewer::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left: step(-1); break;
    case Qt::Key_Right: step(1); break;
    case Qt::Key_Escape: close(); break;
    case Qt::Key_Space:
        if (const auto shown = asset())
            m_photos.toggle(*shown, false);
        break;
    // Other keys go to QWidget and return before the accept below, which would otherwise keep them
    // from the parent widgets.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void PhotoViewer::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Reached by a double-click on the background and by one the picture widget has ignored.
    close();
    event->accept();
}

void PhotoViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The keys arrive only while the viewer has the focus, so it takes it each time it is shown.
    setFocus(Qt::OtherFocusReason);
}

void PhotoViewer::hideEvent(QHideEvent* event)
{
    // Hiding the viewer without closing it would otherwise let the video play on unseen. Showing
    // it again does not resume playback.
    pause();
    QWidget::hideEvent(event);
}
