/*
 * Puts the photo library on screen as one of three stacked pages: a request for access, a notice
 * of denied access, or the grid with its header and target bar. Widgets mostly just call setters
 * on the PhotosModel. The model's signals then refill the album list, reload the assets, switch
 * the page and show outcomes, so a change made elsewhere takes the same path as a click. A
 * PhotoViewer is laid over everything while a picture is open. The thumbnail size is shared with
 * the stored settings. The signal handlers expect the widgets to exist, so no model change may be
 * signalled before setupViews has run.
 */
#include "photos/PhotosImportView.h"

#include "core/Edition.h"
#include "photos/AssetGrid.h"
#include "photos/AssetThumb.h"
#include "photos/FolderPhotoLibrary.h"
#include "photos/PhotoGridView.h"
#include "photos/PhotoTargetBar.h"
#include "photos/PhotoViewer.h"
#include "photos/PhotosModel.h"

#include "core/BrowserModel.h"

#include "platform/Defaults.h"
#include "platform/Divider.h"
#include "platform/Opener.h"
#include "platform/SymbolIcons.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Settings key of the thumbnail size. The constructor and the settings listener read it,
// setThumbSize writes it.
const QString kThumbSize = QStringLiteral("photoThumbSize");
// Both limits serve as the clamp for stored values and as the range of the slider.
constexpr double kSmallest = 70;
constexpr double kLargest = 240;
constexpr double kDefaultSize = 120;

// A column centred in the space it gets: a large dimmed symbol, a text and a button.
QWidget* stateColumn(const QString& symbol, const QString& text, QPushButton* button, int inset, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* outer = new QVBoxLayout(page);
    // The inset applies to all four sides, so a larger one also makes the text wrap earlier. The
    // stretches above and below the column keep it in the middle.
    outer->setContentsMargins(inset, inset, inset, inset);
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    auto* icon = new QLabel(page);
    icon->setPixmap(SymbolIcons::icon(symbol, page->palette().color(QPalette::PlaceholderText)).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* label = new QLabel(text, page);
    label->setObjectName(QStringLiteral("stateText"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    // The callers create the button without a parent; from here the page owns it.
    button->setParent(page);
    column->addWidget(button, 0, Qt::AlignHCenter);
    outer->addLayout(column);
    outer->addStretch(1);
    return page;
}

} // namespace

PhotosImportView::PhotosImportView(BrowserModel& browser, QWidget* parent)
    : PhotosImportView(browser, PhotoLibrary::shared(), parent)
{
}

PhotosImportView::PhotosImportView(BrowserModel& browser, PhotoLibrary& library, QWidget* parent)
    : QWidget(parent)
    , m_browser(browser)
    , m_library(library)
    , m_photos(std::make_unique<PhotosModel>(library))
    , m_deletion(this, [this] { return m_photos->deletionQuestion(); },
                 [this](bool accepted) { m_photos->answerDeletion(accepted); })
{
    const double stored = Defaults::shared().number(kThumbSize).value_or(kDefaultSize);
    // The finite check has to come before the clamp, because clamping NaN gives NaN back. A stored
    // 500 becomes 240, 20 becomes 70, and NaN or infinity becomes 120.
    m_thumbSize = std::isfinite(stored) ? std::clamp(stored, kSmallest, kLargest) : kDefaultSize;
    setupModel();
    setupViews();
    showState();
}

PhotosImportView::~PhotosImportView()
{
    // Every view, the rows and a viewer still closing go before the model they read.
    m_viewer = nullptr;
    // QWidget deletes its children only after the members are destroyed, which would be too late
    // for views that hold a reference to *m_photos. The list is copied because each deleted child
    // removes itself from the live one.
    const QObjectList owned = children();
    qDeleteAll(owned);
}

void PhotosImportView::setupModel()
{
    PhotosModel& photos = *m_photos;
    connect(&photos, &PhotosModel::statusChanged, this, &PhotosImportView::showState);
    connect(&photos, &PhotosModel::albumsChanged, this, &PhotosImportView::fillAlbums);
    connect(&photos, &PhotosModel::assetsChanged, this, &PhotosImportView::refreshHeader);
    connect(&photos, &PhotosModel::resultMessageChanged, this, &PhotosImportView::handleResultMessage);
    connect(&photos, &PhotosModel::deletionQuestionChanged, &m_deletion, &DeletionAlert::follow);
    // Whoever changes the album or the filter, the list follows.
    connect(&photos, &PhotosModel::albumChanged, this, [this] {
        // The picker is filled again first, so that it marks the new album even when the change
        // did not come from the picker.
        fillAlbums();
        m_photos->loadAssets();
    });
    // Checking a button from code does not emit idClicked, so moving the mark here cannot set the
    // filter a second time.
    connect(&photos, &PhotosModel::mediaFilterChanged, this, [this] {
        if (QAbstractButton* button = m_filter->button(m_photos->mediaFilter()))
            button->setChecked(true);
        m_photos->loadAssets();
    });
    connect(&Defaults::shared(), &Defaults::valueChanged, this, [this](const QString& key) {
        if (key != kThumbSize)
            return;
        // A removed setting counts as the default size. The comparison below ends the round trip:
        // setThumbSize updates m_thumbSize before it stores, so the signal for its own write finds
        // equal values. A foreign 500 is clamped to 240, stored as 240, and then matches.
        const double stored = Defaults::shared().number(kThumbSize).value_or(kDefaultSize);
        if (std::isfinite(stored) && stored != m_thumbSize)
            setThumbSize(stored);
    });
}

void PhotosImportView::setupViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // All three pages are built at once, whatever the access status. Handlers such as fillAlbums
    // and setThumbSize use the widgets of the main page without a null check.
    m_states = new QStackedWidget(this);
    m_requestState = makeRequestState();
    m_deniedState = makeDeniedState();
    m_content = makeContent();
    m_states->addWidget(m_requestState);
    m_states->addWidget(m_deniedState);
    m_states->addWidget(m_content);
    layout->addWidget(m_states);
}

QWidget* PhotosImportView::makeRequestState()
{
    auto* allow = new QPushButton(QStringLiteral("Zugriff erlauben"));
    allow->setObjectName(QStringLiteral("allowAccess"));
    allow->setDefault(true);
    // The click only asks. The page changes when the model reports a new status and showState
    // runs.
    connect(allow, &QPushButton::clicked, this, [this] { m_photos->requestAccess(); });
    return stateColumn(QStringLiteral("photo.on.rectangle.angled"),
                       Edition::appName()
                           + QStringLiteral(" braucht Zugriff auf deine Fotos-Mediathek, um Bilder in Ordner zu "
                                            "übertragen."),
                       allow, 0, this);
}

QWidget* PhotosImportView::makeDeniedState()
{
    // The library is a folder here: its rights decide, and the user can look at it.
    auto* show = new QPushButton(QStringLiteral("Ordner zeigen"));
    show->setObjectName(QStringLiteral("showLibraryFolder"));
    // The folder is looked up again on each click, while the text below names the one found when
    // the page was built.
    connect(show, &QPushButton::clicked, this, [this] { Opener::reveal(libraryFolder()); });
    return stateColumn(QStringLiteral("lock"),
                       QStringLiteral("Kein Zugriff auf Fotos. Bitte Lese- und Schreibrechte für den Ordner „%1“ "
                                      "erlauben.")
                           .arg(libraryFolder()),
                       show, 40, this);
}

QString PhotosImportView::libraryFolder() const
{
    // Only a folder library can name its own folder. With any other kind the user's default folder
    // stands in.
    if (const auto* folderLibrary = qobject_cast<const FolderPhotoLibrary*>(&m_library))
        return folderLibrary->folder();
    return FolderPhotoLibrary::userFolder();
}

QWidget* PhotosImportView::makeContent()
{
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 8, 8, 8);
    header->setSpacing(10);
    header->addWidget(new QLabel(QStringLiteral("Album"), content));
    m_albums = new QComboBox(content);
    m_albums->setObjectName(QStringLiteral("albumPicker"));
    m_albums->setMaximumWidth(240);
    m_albums->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated comes only from a choice by the user. Its index fits the model's list because
    // fillAlbums adds the titles in that order; the range check covers a list that has changed
    // since.
    connect(m_albums, &QComboBox::activated, this, [this](int at) {
        if (at >= 0 && at < m_photos->albums().size())
            m_photos->setAlbum(m_photos->albums().at(at));
    });
    header->addWidget(m_albums);

    auto* segments = new QWidget(content);
    segments->setObjectName(QStringLiteral("mediaFilter"));
    segments->setFixedWidth(180);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_filter = new QButtonGroup(segments);
    m_filter->setExclusive(true);
    const std::array<QString, 3> filters{QStringLiteral("Alle"), QStringLiteral("Fotos"), QStringLiteral("Videos")};
    // The place in the array is the button's id and also the model's filter value: 0 for all, 1
    // for photos, 2 for videos. The model's filter must be one of these, since the initial check
    // mark is set on the button with that id.
    for (int value = 0; value < 3; ++value) {
        auto* button = new QToolButton(segments);
        button->setText(filters.at(value));
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_filter->addButton(button, value);
        segmentRow->addWidget(button);
    }
    m_filter->button(m_photos->mediaFilter())->setChecked(true);
    // A click on the segment already checked is reported too; the comparison keeps it from setting
    // the same filter again.
    connect(m_filter, &QButtonGroup::idClicked, this, [this](int value) {
        if (value != m_photos->mediaFilter())
            m_photos->setMediaFilter(value);
    });
    header->addWidget(segments);
    header->addStretch(1);

    m_count = new QLabel(content);
    m_count->setObjectName(QStringLiteral("assetCount"));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(m_count);
    m_slider = new QSlider(Qt::Horizontal, content);
    m_slider->setObjectName(QStringLiteral("thumbSizeSlider"));
    m_slider->setRange(int(kSmallest), int(kLargest));
    m_slider->setFixedWidth(110);
    m_slider->setToolTip(QStringLiteral("Vorschaugröße"));
    // The value is set before the connection is made. Otherwise the slider would call setThumbSize
    // while m_grid does not exist yet.
    m_slider->setValue(int(std::lround(m_thumbSize)));
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) { setThumbSize(value); });
    header->addWidget(m_slider);
    auto* all = new QPushButton(QStringLiteral("Alle"), content);
    all->setObjectName(QStringLiteral("selectAll"));
    connect(all, &QPushButton::clicked, this, &PhotosImportView::selectAll);
    header->addWidget(all);
    auto* none = new QPushButton(QStringLiteral("Keine"), content);
    none->setObjectName(QStringLiteral("selectNone"));
    connect(none, &QPushButton::clicked, this, [this] { m_photos->replaceSelection({}); });
    header->addWidget(none);
    column->addLayout(header);
    column->addWidget(Divider::make(content));

    // The rows come first, the thumbnails read the rows, and the grid takes both by reference. As
    // children of this view created after m_states, they are also deleted after the grid that sits
    // inside it.
    m_rows = new AssetGrid(*m_photos, this);
    m_thumb = new AssetThumb(*m_rows, this);
    PhotoGridView::Actions actions;
    actions.toggle = [this](const PhotoAsset& asset, bool extend) { m_photos->toggle(asset, extend); };
    actions.selection = [this] { return m_photos->selected(); };
    actions.restore = [this](QSet<QString> ids) { m_photos->replaceSelection(std::move(ids)); };
    actions.open = [this](const PhotoAsset& asset) { openViewer(asset); };
    actions.menu = [this](const PhotoAsset& asset, const QPoint& at) {
        // popup returns at once, so the menu has to live on the heap. Without deletion on close,
        // each right-click would leave another menu behind as a child of this view.
        QMenu* menu = photoMenu(asset);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    };
    actions.deleteSelected = [this] { m_photos->deleteSelected(); };
    m_grid = new PhotoGridView(*m_rows, *m_thumb, std::move(actions), content);
    m_grid->setThumbSize(m_thumbSize);
    column->addWidget(m_grid, 1);
    column->addWidget(Divider::make(content));

    m_targetBar = new PhotoTargetBar(m_browser, *m_photos, content);
    connect(m_targetBar, &PhotoTargetBar::deleteRequested, this, [this] { m_photos->deleteSelected(); });
    column->addWidget(m_targetBar);
    // Shows a count from the start, before the first assetsChanged arrives.
    refreshHeader();
    return content;
}

void PhotosImportView::showState()
{
    if (m_photos->isAuthorized()) {
        m_states->setCurrentWidget(m_content);
        return;
    }
    // The viewer belongs to the main state only.
    setViewerIndex(std::nullopt);
    // Every status that is neither authorized nor undetermined ends on the denied page.
    m_states->setCurrentWidget(m_photos->status() == int(PhotoLibrary::AuthorizationStatus::notDetermined)
                                   ? m_requestState
                                   : m_deniedState);
}

// Spontaneous show events come from the window system, for example when a minimized window is
// restored. They do not reload anything.
void PhotosImportView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time the screen comes on screen, and never without access.
    if (!event->spontaneous() && m_photos->isAuthorized()) {
        m_photos->loadAlbums();
        m_photos->loadAssets();
        // Pictures put into the library's folder by hand meanwhile come in too.
        m_photos->lookAgain();
    }
}

void PhotosImportView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The viewer is in no layout, so its size has to follow by hand.
    if (m_viewer)
        m_viewer->setGeometry(rect());
}

void PhotosImportView::fillAlbums()
{
    const QSignalBlocker quiet(m_albums);
    m_albums->clear();
    // Stays -1 when the model's album is not in the list; the picker then shows no entry.
    int chosen = -1;
    const QList<AlbumRef>& albums = m_photos->albums();
    for (int at = 0; at < albums.size(); ++at) {
        m_albums->addItem(albums.at(at).title);
        if (albums.at(at) == m_photos->album())
            chosen = at;
    }
    m_albums->setCurrentIndex(chosen);
}

void PhotosImportView::refreshHeader()
{
    m_count->setText(QStringLiteral("%1 Objekte").arg(m_photos->assets().size()));
}

// The one way to change the size, used by the slider and by the settings listener. Values that are
// not finite leave everything as it was.
void PhotosImportView::setThumbSize(double size)
{
    if (!std::isfinite(size))
        return;
    m_thumbSize = std::clamp(size, kSmallest, kLargest);
    {
        // Without the blocker the slider would send its whole number back: 120.4 would move it to
        // 120, and that signal would overwrite the exact size.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(int(std::lround(m_thumbSize)));
    }
    m_grid->setThumbSize(m_thumbSize);
    // An absent setting compares unequal to any size, so the first change is stored as well.
    if (Defaults::shared().number(kThumbSize) != m_thumbSize)
        Defaults::shared().setValue(kThumbSize, m_thumbSize);
}

std::optional<int> PhotosImportView::viewerIndex() const
{
    return m_viewer ? m_viewer->index() : std::nullopt;
}

void PhotosImportView::openViewer(const PhotoAsset& asset)
{
    const QList<PhotoAsset>& assets = m_photos->assets();
    for (int at = 0; at < assets.size(); ++at)
        if (assets.at(at) == asset) {
            setViewerIndex(at);
            return;
        }
    // The asset can have left the list since its menu was opened. An open viewer is then closed
    // instead of showing another picture.
    setViewerIndex(std::nullopt);
}

// Opens, moves or closes the viewer; an absent index closes it.
void PhotosImportView::setViewerIndex(std::optional<int> index)
{
    if (!index) {
        if (m_viewer) {
            // The member is cleared first, so a signal sent during closing finds no viewer and
            // does not come back in here. Deletion is deferred because this call may come from the
            // viewer's own indexChanged, with the sender still running.
            PhotoViewer* closing = std::exchange(m_viewer, nullptr);
            closing->hide();
            closing->deleteLater();
            m_grid->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (!m_photos->isAuthorized())
        return;
    if (m_viewer) {
        m_viewer->setIndex(index);
        return;
    }
    // The parent is this view and not the content page, so the viewer also covers the header and
    // the target bar.
    m_viewer = new PhotoViewer(*m_photos, *index, this);
    m_viewer->setGeometry(rect());
    // The viewer closes by making its index absent, which is the cue to remove it here. Steps to
    // another picture need nothing.
    connect(m_viewer, &PhotoViewer::indexChanged, this, [this] {
        if (m_viewer && !m_viewer->index())
            setViewerIndex(std::nullopt);
    });
    m_viewer->show();
    m_viewer->raise();
    // The viewer's keys for stepping, selecting and closing reach it only with the keyboard focus.
    m_viewer->setFocus(Qt::OtherFocusReason);
}

void PhotosImportView::selectAll()
{
    QSet<QString> ids;
    for (const PhotoAsset& asset : m_photos->assets())
        ids.insert(asset.localIdentifier);
    m_photos->replaceSelection(std::move(ids));
}

// Makes a menu command act on what was clicked. With A and B selected, a command on B keeps both,
// while a command on C selects C alone.
void PhotosImportView::takeClicked(const PhotoAsset& asset)
{
    if (!m_photos->selected().contains(asset.localIdentifier))
        m_photos->replaceSelection({asset.localIdentifier});
}

// Building the menu leaves the selection alone; takeClicked runs only once a command is chosen.
// The actions capture the asset by value because they run after this call has returned.
QMenu* PhotosImportView::photoMenu(const PhotoAsset& asset)
{
    auto* menu = new QMenu(this);
    QMenu* sendTo = menu->addMenu(SymbolIcons::icon(QStringLiteral("paperplane")), QStringLiteral("Senden an"));
    m_targetBar->fillSendToMenu(*sendTo, [this, asset] { takeClicked(asset); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Groß anzeigen"), this, [this, asset] { openViewer(asset); });
    const bool selected = m_photos->selected().contains(asset.localIdentifier);
    menu->addAction(selected ? QStringLiteral("Auswahl aufheben") : QStringLiteral("Auswählen"), this,
                    [this, asset] { m_photos->toggle(asset, false); });
    menu->addAction(QStringLiteral("Alle auswählen"), this, &PhotosImportView::selectAll);
    menu->addSeparator();
    // The number is shown only when the command will cover several. With three selected, the
    // clicked one among them, it reads "3 Fotos löschen …"; on an unselected photo it reads
    // "Löschen …", as takeClicked then narrows the selection to that photo.
    const qsizetype count = m_photos->selected().size();
    menu->addAction(count >= 2 && selected ? QStringLiteral("%1 Fotos löschen …").arg(count)
                                           : QStringLiteral("Löschen …"),
                    this, [this, asset] {
                        takeClicked(asset);
                        m_photos->deleteSelected();
                    });
    return menu;
}

QMessageBox* PhotosImportView::openAlert() const
{
    // A visible deletion question takes precedence over the outcome message.
    if (QMessageBox* deletion = m_deletion.alert(); deletion && deletion->isVisible())
        return deletion;
    if (m_resultAlert && m_resultAlert->isVisible())
        return m_resultAlert;
    return nullptr;
}

void PhotosImportView::handleResultMessage()
{
    const std::optional<QString>& message = m_photos->resultMessage();
    if (!message) {
        // The message is already gone here, so the finished handler of the closing box has nothing
        // left to clear.
        if (m_resultAlert)
            m_resultAlert->close();
        return;
    }
    // An outcome with failures carries the warning icon.
    const QMessageBox::Icon icon = m_photos->resultFailed() ? QMessageBox::Warning : QMessageBox::Information;
    // A new outcome while the box is still open replaces its text and icon instead of stacking a
    // second box.
    if (m_resultAlert) {
        m_resultAlert->setIcon(icon);
        m_resultAlert->setText(*message);
        return;
    }
    auto* alert = new QMessageBox(icon, QStringLiteral("Fotos übertragen"), *message, QMessageBox::Ok, this);
    alert->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    m_resultAlert = alert;
    // Closed by "OK" or any other way, the outcome is read.
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        // The pointer is cleared before the message. Clearing the message can lead back into
        // handleResultMessage, which must then find no box to close.
        if (m_resultAlert == alert)
            m_resultAlert = nullptr;
        if (m_photos->resultMessage())
            m_photos->setResultMessage(std::nullopt);
    });
    // open returns at once, so everything that follows the user's answer has to happen in the
    // finished handler.
    alert->open();
}
