#include "core/BrowserModel.h"

#include "core/FolderSizes.h"
#include "core/FolderViews.h"
#include "core/Volumes.h"
#include "platform/Defaults.h"
#include "platform/FolderWatcher.h"
#include "platform/Paths.h"

#include <cmath>

BrowserModel::BrowserModel(const QString& start, QObject* parent)
    : QObject(parent)
    , m_current(start)
{
    setupWatching();
    restoreFolderView();
    load();
    setupSizeWatch();
}

BrowserModel::~BrowserModel()
{
    // Tasks still running finish their work but hand nothing back.
    if (m_searchCancel)
        m_searchCancel->store(true);
    if (m_loadCancel)
        m_loadCancel->store(true);
    // The watcher is a child and stops watching when it is destroyed.
}

// ---- Setters that only store ---------------------------------------------------------

void BrowserModel::setCurrent(const QString& url)
{
    m_current = url;
    Q_EMIT currentChanged();
}

void BrowserModel::setItems(const QList<FileItem>& items)
{
    m_items = items;
    m_sorter.setItems(m_items);
    Q_EMIT itemsChanged();
    invalidateDisplay();
}

void BrowserModel::setSelection(const QSet<QString>& selection)
{
    m_selection = selection;
    Q_EMIT selectionChanged();
}

void BrowserModel::setSortOrder(const SortOrder& order)
{
    m_sortOrder = order;
    Q_EMIT sortOrderChanged();
    invalidateDisplay();
}

void BrowserModel::setShowPreview(bool show)
{
    m_showPreview = show;
    Q_EMIT showPreviewChanged();
}

void BrowserModel::setLoading(bool loading)
{
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void BrowserModel::setFreeSpace(std::optional<qint64> bytes)
{
    m_freeSpace = bytes;
    Q_EMIT freeSpaceChanged();
}

void BrowserModel::setPartner(BrowserModel* partner)
{
    m_partner = partner;
}

void BrowserModel::setTagFilter(const std::optional<QString>& tag)
{
    m_tagFilter = tag;
    Q_EMIT tagFilterChanged();
}

void BrowserModel::setBatchRename(const std::optional<QStringList>& urls)
{
    m_batchRename = urls;
    Q_EMIT batchRenameChanged();
}

void BrowserModel::setShowStorage(bool show)
{
    m_showStorage = show;
    Q_EMIT showStorageChanged();
}

void BrowserModel::setStyleTarget(const std::optional<QString>& folder)
{
    m_styleTarget = folder;
    Q_EMIT styleTargetChanged();
}

void BrowserModel::setShowSendToEditor(bool show)
{
    m_showSendToEditor = show;
    Q_EMIT showSendToEditorChanged();
}

void BrowserModel::setPropertiesTarget(const std::optional<QStringList>& urls)
{
    m_propertiesTarget = urls;
    Q_EMIT propertiesTargetChanged();
}

void BrowserModel::setRenameTarget(const std::optional<FileItem>& item)
{
    m_renameTarget = item;
    Q_EMIT renameTargetChanged();
}

void BrowserModel::setRenameText(const QString& text)
{
    m_renameText = text;
    Q_EMIT renameTextChanged();
}

void BrowserModel::setItemFilter(ItemFilter filter)
{
    m_itemFilter = std::move(filter);
    invalidateDisplay();
}

void BrowserModel::setOnOpenFile(OpenFileAction action)
{
    m_onOpenFile = std::move(action);
}

void BrowserModel::setSearching(bool searching)
{
    m_searching = searching;
    Q_EMIT searchingChanged();
}

void BrowserModel::setErrorMessage(const std::optional<QString>& message)
{
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void BrowserModel::setBusyMessage(const std::optional<QString>& message)
{
    m_busyMessage = message;
    Q_EMIT busyMessageChanged();
}

void BrowserModel::setCanGoBack(bool can)
{
    m_canGoBack = can;
    Q_EMIT canGoBackChanged();
}

void BrowserModel::setCanGoForward(bool can)
{
    m_canGoForward = can;
    Q_EMIT canGoForwardChanged();
}

// ---- Setters with effects -----------------------------------------------------------

void BrowserModel::setShowHidden(bool show)
{
    m_showHidden = show;
    Q_EMIT showHiddenChanged();
    reload();
}

void BrowserModel::setSearchText(const QString& text)
{
    m_searchText = text;
    Q_EMIT searchTextChanged();
    runSearch();
}

void BrowserModel::setViewMode(ViewMode mode)
{
    m_viewMode = mode;
    Q_EMIT viewModeChanged();
    saveFolderView();
}

void BrowserModel::setIconSize(double size)
{
    m_iconSize = size;
    Q_EMIT iconSizeChanged();
    saveFolderView();
}

// ---- Pane modes ---------------------------------------------------------------------
// Switching a mode on assigns the other three (announced like any assignment, also
// when they are already off); their own rule then does nothing further.

void BrowserModel::setShowPhotos(bool show)
{
    m_showPhotos = show;
    Q_EMIT showPhotosChanged();
    if (show) {
        setShowNetwork(false);
        setShowAgent(false);
        setShowDevice(std::nullopt);
    }
}

void BrowserModel::setShowNetwork(bool show)
{
    m_showNetwork = show;
    Q_EMIT showNetworkChanged();
    if (show) {
        setShowPhotos(false);
        setShowAgent(false);
        setShowDevice(std::nullopt);
    }
}

void BrowserModel::setShowAgent(bool show)
{
    m_showAgent = show;
    Q_EMIT showAgentChanged();
    if (show) {
        setShowPhotos(false);
        setShowNetwork(false);
        setShowDevice(std::nullopt);
    }
}

void BrowserModel::setShowDevice(const std::optional<QString>& device)
{
    m_showDevice = device;
    Q_EMIT showDeviceChanged();
    if (device) {
        setShowPhotos(false);
        setShowNetwork(false);
        setShowAgent(false);
    }
}

// ---- Per-folder view settings -------------------------------------------------------

void BrowserModel::saveFolderView()
{
    if (m_restoring)
        return;
    FolderViews::save(Defaults::shared(), Paths::standardized(m_current), m_viewMode, m_iconSize);
}

void BrowserModel::restoreFolderView()
{
    m_restoring = true;
    const Defaults& defaults = Defaults::shared();
    const QVariantMap views = FolderViews::stored(defaults);
    const QString key = Paths::standardized(m_current);
    if (views.contains(key)) {
        const FolderViews::Parsed parsed = FolderViews::parse(views.value(key).toString());
        setViewMode(parsed.mode);
        // Without a usable size the previous folder's size stays.
        if (parsed.iconSize)
            setIconSize(*parsed.iconSize);
    } else {
        setViewMode(defaults.string(QStringLiteral("lastViewMode")) == u"icons" ? ViewMode::icons : ViewMode::details);
        const double last = defaults.number(QStringLiteral("lastIconSize")).value_or(0);
        setIconSize(last > 0 && FolderViews::usableSize(last) ? last : FolderViews::kDefaultIconSize);
    }
    m_restoring = false;
}

void BrowserModel::zoomIcons(double delta)
{
    if (m_viewMode != ViewMode::icons)
        setViewMode(ViewMode::icons);
    const double from = std::isfinite(m_iconSize) ? m_iconSize : FolderViews::kDefaultIconSize;
    setIconSize(std::clamp(from + delta, FolderViews::kMinIconSize, FolderViews::kMaxIconSize));
}

// ---- Shared services ------------------------------------------------------------------

bool BrowserModel::isLocalFolder(const QString& folder)
{
    return Volumes::isLocal(folder);
}

std::optional<qint64> BrowserModel::folderSize(const QString& folder) const
{
    return FolderSizes::shared().size(folder);
}

void BrowserModel::requestFolderSizes(const QStringList& folders)
{
    FolderSizes::shared().request(folders);
}

void BrowserModel::invalidateFolderSizes(const QString& folder)
{
    FolderSizes::shared().invalidate(folder);
}

void BrowserModel::setupSizeWatch()
{
    // New sizes change the display order only while sorting by size; the views are
    // told from the event loop, after the cache has finished its own update.
    connect(&FolderSizes::shared(), &FolderSizes::sizesChanged, this, [this] {
        if (sortsBySize())
            Q_EMIT displayedItemsChanged();
    }, Qt::QueuedConnection);
}
