#include "app/ContentView.h"

#include "agent/CleanupAgent.h"
#include "agentui/AgentView.h"
#include "app/AppNotifications.h"
#include "app/Sheets.h"
#include "app/TransferOverlay.h"
#include "app/TransferPanel.h"
#include "app/pane/AddressBar.h"
#include "app/pane/FileArea.h"
#include "app/pane/PaneView.h"
#include "app/pane/PreviewPane.h"
#include "app/pane/StatusBar.h"
#include "core/Edition.h"
#include "core/Volumes.h"
#include "features/StorageView.h"
#include "onboarding/Onboarding.h"
#include "photos/DeviceBrowser.h"
#include "photos/DeviceImportView.h"
#include "photos/PhotosImportView.h"
#include "places/FolderTree.h"
#include "places/NetworkView.h"
#include "places/SidebarView.h"
#include "places/TrashBar.h"
#include "places/VolumeList.h"
#include "platform/Defaults.h"
#include "platform/MountWatcher.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kOnboardingKey = QStringLiteral("onboardingDone");
constexpr int kPreviewMinimum = 220;
// The narrowest window (900) holds the sidebar at its narrowest (200) and two panes:
// they share what is left, more than their least 320, so their paths stay readable.
constexpr int kMinimumWidth = 900;
constexpr int kSidebarMinimum = 200;
constexpr int kPaneMinimum = 340;

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    return line;
}

QStringList folderUrls(const QList<FileItem>& items)
{
    QStringList urls;
    for (const FileItem& item : items)
        if (item.isFolder)
            urls.append(item.url());
    return urls;
}

} // namespace

ContentView::ContentView(const QString& start, QWidget* parent)
    : QWidget(parent)
    , m_model(new BrowserModel(start, this))
    , m_model2(new BrowserModel(start, this))
    , m_tree(new FolderTree(this))
    , m_volumeList(new VolumeList(this))
{
    setMinimumSize(kMinimumWidth, 520);
    setupViews();
    setupModel();
}

ContentView::~ContentView()
{
    // Focus moves while the child widgets go; this half-destroyed view must not hear of it.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    qApp->removeEventFilter(this);
    // The panes' views go before the models they show.
    delete m_columns;
    m_columns = nullptr;
}

bool ContentView::dualPane()
{
    return Defaults::shared().boolValue(dualPaneKey).value_or(false);
}

void ContentView::setDualPane(bool on)
{
    Defaults::shared().setValue(dualPaneKey, on);
}

bool ContentView::onboardingDone()
{
    // Only the public edition, outside the demo, greets a first start.
    const bool fallback = Edition::kelvora() ? Edition::demo() : true;
    return Defaults::shared().boolValue(kOnboardingKey).value_or(fallback);
}

void ContentView::setOnboardingDone(bool done)
{
    Defaults::shared().setValue(kOnboardingKey, done);
}

// ---- Views -------------------------------------------------------------------------

void ContentView::setupViews()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_columns = new QSplitter(Qt::Horizontal, this);
    m_columns->setChildrenCollapsible(false);
    m_sidebar = new SidebarView(*m_model, *m_tree, m_columns);
    m_sidebar->setMinimumWidth(kSidebarMinimum);
    m_columns->addWidget(m_sidebar);
    m_columns->addWidget(makeDetailColumn());
    m_columns->setStretchFactor(0, 0);
    m_columns->setStretchFactor(1, 1);
    m_columns->setSizes({250, 1150});
    layout->addWidget(m_columns);

    updateSecondPane();
    updatePreview();
    updateTrashBar();
    updatePaneArea();
    updateTitle();
}

QWidget* ContentView::makeDetailColumn()
{
    // The Trash bar, while shown, goes above the split and spans both panes and the
    // preview.
    m_detail = new QWidget(m_columns);
    m_detailLayout = new QVBoxLayout(m_detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_detailLayout->setSpacing(0);

    m_split = new QSplitter(Qt::Horizontal, m_detail);
    m_split->setChildrenCollapsible(false);
    // Both panes are built alike, so their bars stand at the same heights.
    m_firstPane = new PaneView(*m_model, m_split);
    m_firstPane->setMinimumWidth(kPaneMinimum);
    m_split->addWidget(m_firstPane);

    // The second pane brings its own transfer panel and dialogs, but never the tidy
    // confirmation, a Trash bar or a preview.
    m_secondPane = new PaneView(*m_model2, m_split);
    m_secondPane->setMinimumWidth(kPaneMinimum);
    m_split->addWidget(m_secondPane);
    new TransferOverlay(m_model2, m_secondPane);
    m_dialogs2 = new Dialogs(*m_model2, m_secondPane,
                             {[this] { return tidyModeFor(*m_model2); },
                              [this](std::optional<BrowserModel::TidyMode> mode) { setTidyMode(mode); }});

    m_preview = new PreviewPane(m_split);
    m_preview->setMinimumWidth(kPreviewMinimum);
    m_split->addWidget(m_preview);
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 1);
    m_split->setStretchFactor(2, 0);
    m_split->setSizes({800, 800, 300});
    m_detailLayout->addWidget(m_split, 1);

    // The first pane's transfer panel lies over the whole column, the second pane and
    // the preview included; its dialogs are the window's.
    new TransferOverlay(m_model, m_detail);
    m_dialogs = new Dialogs(*m_model, m_detail,
                            {[this] { return tidyModeFor(*m_model); },
                             [this](std::optional<BrowserModel::TidyMode> mode) { setTidyMode(mode); }});
    return m_detail;
}

PaneView* ContentView::activePane() const
{
    return &activeModel() == m_model2 ? m_secondPane : m_firstPane;
}

AddressBar* ContentView::addressBar() const
{
    return m_firstPane->addressBar();
}

FileArea* ContentView::fileArea() const
{
    return m_firstPane->fileArea();
}

// ---- Model and events ----------------------------------------------------------------

void ContentView::setupModel()
{
    m_lastMode = m_model->mode();
    m_lastShowHidden = m_model->showHidden();
    m_lastFolders = folderUrls(m_model->items());
    m_lastFolders2 = folderUrls(m_model2->items());

    connect(m_sidebar, &SidebarView::selectionChosen, this, &ContentView::setSidebarSelection);

    for (BrowserModel* pane : {m_model, m_model2}) {
        connect(pane, &BrowserModel::currentChanged, this, [this, pane] {
            // The sidebar shows the folder of the pane the user works in.
            if (pane == &activeModel())
                syncSidebar();
            updateTrashBar();
            updateTitle();
        });
        connect(pane, &BrowserModel::showsTrashChanged, this, [this, pane] {
            if (pane == &activeModel())
                syncSidebar();
            updateTrashBar();
            updateTitle(); // the Trash under another path of it
        });
        connect(pane, &BrowserModel::tagFilterChanged, this, [this, pane] {
            // A tag view ends however the pane leaves it: also for the folder it showed
            // before, or for a path that is not there.
            if (pane == &activeModel())
                syncSidebar();
            updateTitle();
        });
        connect(pane, &BrowserModel::showStorageChanged, this, [this, pane] { updateStorageSheet(*pane); });
        // The preview is one column of the window: whichever pane turns it on or off
        // turns it for both, so the toolbar and the menu show the same state in each.
        connect(pane, &BrowserModel::showPreviewChanged, this, [this, pane] {
            BrowserModel& other = pane == m_model ? *m_model2 : *m_model;
            if (other.showPreview() != pane->showPreview())
                other.setShowPreview(pane->showPreview());
            updatePreview();
        });
    }
    connect(m_model2, &BrowserModel::itemsChanged, this, [this] { handleItemsChanged(*m_model2); });
    // The sidebar's menus and drops act on the active pane, and it shows that pane's
    // folder.
    connect(this, &ContentView::activePaneChanged, this, [this] {
        m_sidebar->setPane(activeModel());
        syncSidebar();
        updatePreview();
        updateTitle();
    });
    for (auto signal : {&BrowserModel::showPhotosChanged, &BrowserModel::showNetworkChanged,
                        &BrowserModel::showAgentChanged, &BrowserModel::showDeviceChanged})
        connect(m_model, signal, this, &ContentView::handleModeChanged);
    connect(m_model, &BrowserModel::itemsChanged, this, [this] { handleItemsChanged(*m_model); });
    connect(m_model, &BrowserModel::showHiddenChanged, this, &ContentView::handleShowHiddenChanged);
    // A held arrow key moves the selection many times a turn: the preview shows the last.
    auto* previewLater = new QTimer(this);
    previewLater->setSingleShot(true);
    previewLater->setInterval(0);
    connect(previewLater, &QTimer::timeout, this, &ContentView::updatePreview);
    for (BrowserModel* pane : {m_model, m_model2})
        connect(pane, &BrowserModel::selectionChanged, previewLater, qOverload<>(&QTimer::start));

    connect(&Defaults::shared(), &Defaults::valueChanged, this, [this](const QString& key) {
        if (key == dualPaneKey) {
            linkPanes();
            updateSecondPane();
        } else if (key == kOnboardingKey) {
            updateOnboarding();
        }
    });
    // "OrvalisShowAgent": every window shows the agent in its first pane.
    connect(&AppNotifications::shared(), &AppNotifications::showAgent, this, [this] { m_model->setShowAgent(true); });
    if (MountWatcher* mounts = MountWatcher::shared())
        connect(mounts, &MountWatcher::mountsChanged, this, &ContentView::loadVolumes);
    connect(m_volumeList, &VolumeList::changed, this, &ContentView::showVolumes);
    connect(&DeviceBrowser::shared(), &DeviceBrowser::camerasChanged, this, [this] {
        updateDevices();
        updatePaneArea();
    });
    updateDevices();

    // The active pane: the one that takes the keyboard focus or a click.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { handleFocusChanged(now); });
    qApp->installEventFilter(this);
}

// ---- The active pane -------------------------------------------------------------------

BrowserModel& ContentView::activeModel() const
{
    return m_secondActive && isSecondPaneShown() ? *m_model2 : *m_model;
}

void ContentView::setActiveModel(const BrowserModel& model)
{
    const bool second = &model == m_model2 && isSecondPaneShown();
    if (second == m_secondActive)
        return;
    m_secondActive = second;
    updateActiveMark();
    Q_EMIT activePaneChanged();
}

void ContentView::updateActiveMark()
{
    // Only two panes need telling apart.
    const bool two = isSecondPaneShown();
    m_firstPane->addressBar()->setActivePane(two && !m_secondActive);
    m_secondPane->addressBar()->setActivePane(two && m_secondActive);
}

PaneView* ContentView::paneAt(QWidget* widget) const
{
    for (PaneView* pane : {m_firstPane, m_secondPane}) {
        if (widget && (widget == pane || pane->isAncestorOf(widget)))
            return pane;
    }
    return nullptr;
}

void ContentView::handleFocusChanged(QWidget* now)
{
    // Focus elsewhere (the sidebar, a dialog) keeps the pane the user worked in.
    if (PaneView* pane = paneAt(now))
        setActiveModel(pane->model());
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    PaneView* pane = paneAt(static_cast<QWidget*>(watched));
    if (!pane)
        return QWidget::eventFilter(watched, event);
    setActiveModel(pane->model());
    // The mouse's own back and forward buttons move through that pane's history.
    const auto button = static_cast<QMouseEvent*>(event)->button();
    if (button == Qt::BackButton || button == Qt::ForwardButton) {
        if (button == Qt::BackButton)
            pane->model().goBack();
        else
            pane->model().goForward();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    loadVolumes();
    syncSidebar();
    linkPanes();
    updateOnboarding();
}

void ContentView::handleModeChanged()
{
    const PaneMode mode = m_model->mode();
    const PaneMode last = m_lastMode;
    m_lastMode = mode;
    updatePaneArea();
    updateTitle();
    // Every flag is announced when any one is set: only a change of screen counts.
    if (mode == last && (mode != PaneMode::device || screenItem() == m_sidebarSelection))
        return;
    if (mode == PaneMode::files) {
        // A screen that ends hands the sidebar back to the pane's folder.
        if (last != PaneMode::files)
            syncSidebar();
        return;
    }
    // Another screen takes the place of the one shown: the sidebar marks it (or no row,
    // for the agent), and does not bring the folder back.
    showSidebarSelection(screenItem());
}

std::optional<SidebarItem> ContentView::screenItem() const
{
    switch (m_model->mode()) {
    case PaneMode::photos: return SidebarItem::photos();
    case PaneMode::network: return SidebarItem::network();
    case PaneMode::agent: return SidebarItem::agent();
    case PaneMode::device: return SidebarItem::device(m_model->showDevice().value_or(QString()));
    case PaneMode::files: break;
    }
    return std::nullopt;
}

void ContentView::handleItemsChanged(const BrowserModel& pane)
{
    updatePreview();
    // The tree shows the folder's subfolders: a change among them drops its listing.
    QStringList folders = folderUrls(pane.items());
    QStringList& last = &pane == m_model ? m_lastFolders : m_lastFolders2;
    if (folders != last) {
        last = std::move(folders);
        m_tree->invalidate(pane.current());
    }
}

void ContentView::handleShowHiddenChanged()
{
    const bool show = m_model->showHidden();
    if (show == m_lastShowHidden)
        return;
    m_lastShowHidden = show;
    m_tree->setShowHidden(show);
    m_tree->invalidate(std::nullopt);
}

// ---- Sidebar -------------------------------------------------------------------------

void ContentView::setSidebarSelection(const std::optional<SidebarItem>& item)
{
    if (item == m_sidebarSelection)
        return;
    m_sidebarSelection = item;
    m_sidebar->setSelection(item);
    // A folder that cannot be opened leaves the pane at its folder (back from a screen
    // or tag view): the sidebar shows that folder's row, and the row clicked can be
    // clicked again.
    if (item && !handleSelection(*item)) {
        m_sidebarSelection.reset();
        m_sidebar->setSelection(std::nullopt);
        syncSidebar();
    }
}

bool ContentView::handleSelection(const SidebarItem& item)
{
    switch (item.kind) {
    case SidebarItem::Kind::quick:
    case SidebarItem::Kind::tree:
    case SidebarItem::Kind::place: {
        // Folders open in the pane the user works in. The row of the folder already
        // shown changes nothing, unless a screen or a tag's files are up in its place:
        // then it brings the folder back.
        BrowserModel& pane = activeModel();
        const bool screenUp = pane.mode() != PaneMode::files || pane.tagFilter().has_value();
        // The Trash reached through a link or another mount is shown already too.
        const bool shown = Paths::standardized(item.url) == Paths::standardized(pane.current())
            || (item.kind == SidebarItem::Kind::place && pane.showsTrash());
        if (shown && !screenUp)
            return true;
        pane.navigate(item.url);
        return Paths::standardized(pane.current()) == Paths::standardized(item.url);
    }
    case SidebarItem::Kind::tag:
        // A tag without a name shows nothing: the pane stays at its folder.
        activeModel().showTag(item.name);
        return activeModel().tagFilter() == item.name;
    // The screens take the place of both panes: they belong to the first one.
    case SidebarItem::Kind::device: m_model->setShowDevice(item.name); return true;
    case SidebarItem::Kind::photos: m_model->setShowPhotos(true); return true;
    case SidebarItem::Kind::network: m_model->setShowNetwork(true); return true;
    case SidebarItem::Kind::agent: m_model->setShowAgent(true); return true;
    }
    return true;
}

void ContentView::syncSidebar()
{
    // While a screen is up the sidebar marks the screen.
    if (m_model->mode() != PaneMode::files)
        return;
    const BrowserModel& pane = activeModel();
    // A tag view marks its tag's row (the view is up already: the row is not chosen again).
    if (pane.tagFilter()) {
        showSidebarSelection(SidebarItem::tag(*pane.tagFilter()));
        return;
    }
    const QString current = Paths::standardized(pane.current());
    // A pin of the folder shown keeps the selection, though the folder has a tree row too.
    if (m_sidebarSelection && m_sidebarSelection->kind == SidebarItem::Kind::quick
        && Paths::standardized(m_sidebarSelection->url) == current)
        return;
    if (pane.showsTrash()) {
        setSidebarSelection(SidebarItem::place(Paths::standardized(KnownFolders::trash())));
        return;
    }
    // A folder under no root leaves the selection as it is, except the row of a tag
    // whose view has ended: no row stands for what the pane shows.
    const std::optional<SidebarItem> item = m_tree->reveal(current, SidebarView::roots(m_volumes));
    if (item && item != m_sidebarSelection)
        setSidebarSelection(item);
    else if (!item && m_sidebarSelection && m_sidebarSelection->kind == SidebarItem::Kind::tag)
        showSidebarSelection(std::nullopt);
}

void ContentView::showSidebarSelection(const std::optional<SidebarItem>& item)
{
    m_sidebarSelection = item;
    m_sidebar->setSelection(item);
}

void ContentView::loadVolumes()
{
    Volumes::refresh();
    // The demo keeps the machine's own volumes out of sight.
    if (!Edition::demo())
        m_volumeList->refresh();
    showVolumes();
}

void ContentView::showVolumes()
{
    m_volumes = m_volumeList->volumes();
    m_sidebar->setVolumes(m_volumes);
}

void ContentView::updateDevices()
{
    QList<SidebarView::Device> devices;
    for (const Camera& camera : DeviceBrowser::shared().cameras())
        devices.append({camera.id, camera.name});
    m_sidebar->setDevices(devices);
}

void ContentView::linkPanes()
{
    const bool on = dualPane();
    m_model->setPartner(on ? m_model2 : nullptr);
    m_model2->setPartner(on ? m_model : nullptr);
}

void ContentView::setTidyMode(const std::optional<BrowserModel::TidyMode>& mode)
{
    // Asked for the pane the user works in, and confirmed over it.
    if (mode)
        m_tidyPane = &activeModel();
    m_tidyMode = mode;
    m_dialogs->update();
    m_dialogs2->update();
    Q_EMIT tidyModeChanged();
}

std::optional<BrowserModel::TidyMode> ContentView::tidyModeFor(const BrowserModel& pane) const
{
    return m_tidyPane == &pane ? m_tidyMode : std::nullopt;
}

// ---- What the window shows -------------------------------------------------------------

QString ContentView::title() const
{
    switch (m_model->mode()) {
    case PaneMode::photos: return QStringLiteral("Fotos");
    case PaneMode::network: return QStringLiteral("Netzwerk");
    case PaneMode::agent: return QStringLiteral("Aufräum-Agent");
    case PaneMode::device: return QStringLiteral("Gerät");
    case PaneMode::files: break;
    }
    return activeModel().title();
}

void ContentView::updateTitle()
{
    setWindowTitle(title());
}

bool ContentView::isSecondPaneShown() const
{
    return m_screen == PaneMode::files && dualPane();
}

void ContentView::updatePaneArea()
{
    PaneMode screen = m_model->mode();
    QString device;
    std::optional<Camera> camera;
    if (screen == PaneMode::device) {
        // A device that is no longer connected leaves the file panes in place.
        camera = DeviceBrowser::shared().camera(*m_model->showDevice());
        if (camera)
            device = camera->id;
        else
            screen = PaneMode::files;
    }
    if (screen == m_screen && device == m_screenDevice)
        return;

    // Leaving a screen discards it with its view state; another device gets a screen
    // with its own connection.
    QWidget* old = m_screenWidget;
    m_screenWidget = nullptr;
    m_screen = screen;
    m_screenDevice = device;
    switch (screen) {
    case PaneMode::files: break;
    case PaneMode::photos: m_screenWidget = new PhotosImportView(*m_model, m_firstPane); break;
    case PaneMode::network: m_screenWidget = new NetworkView(*m_model, m_firstPane); break;
    case PaneMode::agent: m_screenWidget = new AgentView(*m_model, m_firstPane); break;
    case PaneMode::device: m_screenWidget = new DeviceImportView(*camera, m_firstPane); break;
    }
    // The screen takes the first file area's place; the second pane, the preview and
    // the Trash bar make room for it.
    m_firstPane->setScreen(m_screenWidget);
    if (old)
        old->deleteLater();
    updateSecondPane();
    updatePreview();
    updateTrashBar();
}

void ContentView::updateTrashBar()
{
    // Either pane may show the Trash (the first one counts when both do).
    // The panes' listings tell whether their folders are the Trash, however reached.
    BrowserModel* inTrash = nullptr;
    if (m_screen == PaneMode::files) {
        if (m_model->showsTrash())
            inTrash = m_model;
        else if (isSecondPaneShown() && m_model2->showsTrash())
            inTrash = m_model2;
    }
    if (inTrash == m_trashBarPane && (inTrash != nullptr) == (m_trashBar != nullptr))
        return;
    delete m_trashBar;
    delete m_trashDivider;
    m_trashBar = nullptr;
    m_trashDivider = nullptr;
    m_trashBarPane = inTrash;
    if (inTrash) {
        // Above the whole split: both panes and the preview.
        m_trashBar = new TrashBar(*inTrash, m_detail);
        m_trashDivider = divider(m_detail);
        m_detailLayout->insertWidget(0, m_trashBar);
        m_detailLayout->insertWidget(1, m_trashDivider);
        m_trashBar->show();
        m_trashDivider->show();
    }
}

void ContentView::updatePreview()
{
    // Both panes stay whole: in a window too narrow for them and the preview, the
    // preview gives way until there is room again.
    int needed = m_sidebar->minimumWidth() + m_columns->handleWidth() + m_firstPane->minimumWidth()
        + m_split->handleWidth() + kPreviewMinimum;
    if (isSecondPaneShown())
        needed += m_secondPane->minimumWidth() + m_split->handleWidth();
    // Both panes hold the same switch; the preview shows what the active pane selects.
    const BrowserModel& pane = activeModel();
    m_previewSqueezed = pane.showPreview() && width() < needed;
    const bool shown = pane.showPreview() && m_screen == PaneMode::files && !m_previewSqueezed;
    m_preview->setVisible(shown);
    const std::optional<FileItem> first = shown ? pane.firstSelectedItem() : std::nullopt;
    m_preview->setUrl(first ? std::optional<QString>(first->url()) : std::nullopt);
}

void ContentView::updateSecondPane()
{
    m_secondPane->setVisible(isSecondPaneShown());
    updateTrashBar();
    const bool lost = !isSecondPaneShown() && m_secondActive;
    if (lost)
        m_secondActive = false;
    updateActiveMark();
    if (lost)
        Q_EMIT activePaneChanged();
    updatePreview();
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updatePreview();
}

void ContentView::updateStorageSheet(BrowserModel& pane)
{
    // One storage view at a time, for the pane that asked for it.
    const bool mine = m_storageSheet && m_storagePane == &pane;
    if (pane.showStorage() == mine)
        return;
    if (!pane.showStorage()) {
        QDialog* sheet = m_storageSheet;
        m_storageSheet = nullptr;
        sheet->close();
        sheet->deleteLater();
        return;
    }
    if (m_storageSheet) {
        pane.setShowStorage(false);
        return;
    }
    m_storagePane = &pane;
    BrowserModel* model = &pane;
    StorageView::Actions actions;
    actions.open = [model](const QString& folder) { model->navigate(folder); };
    actions.reveal = [model](const QString& url) { model->reveal({url}); };
    actions.analyze = [](const QString& folder) {
        AppNotifications::shared().postShowAgent();
        CleanupAgent::shared().analyze(folder);
    };
    actions.close = [model] { model->setShowStorage(false); };
    auto* sheet = new StorageView(pane.current(), std::move(actions), this);
    m_storageSheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet, model] {
        if (m_storageSheet != sheet)
            return;
        m_storageSheet = nullptr;
        sheet->deleteLater();
        model->setShowStorage(false);
    });
    Sheets::present(sheet);
}

void ContentView::updateOnboarding()
{
    if (!m_started)
        return;
    const bool wanted = !onboardingDone();
    if (wanted == !m_onboardingSheet.isNull())
        return;
    if (!wanted) {
        // Finished in this window or another one: the shared flag closes every sheet.
        QDialog* sheet = m_onboardingSheet;
        m_onboardingSheet = nullptr;
        sheet->close();
        sheet->deleteLater();
        return;
    }
    auto* sheet = new Onboarding([] { setOnboardingDone(true); }, this);
    m_onboardingSheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_onboardingSheet != sheet)
            return;
        // Every way of closing the sheet counts as finished.
        m_onboardingSheet = nullptr;
        sheet->deleteLater();
        setOnboardingDone(true);
    });
    // Opened at the window's first showing: it comes up once the window is on screen,
    // above it and active.
    Sheets::present(sheet);
}
