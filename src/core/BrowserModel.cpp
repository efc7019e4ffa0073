#include "core/BrowserModel.h"

#include "core/FolderSizes.h"
#include "core/FolderViews.h"
#include "core/PaneClipboard.h"
#include "core/PaneDrops.h"
#include "core/PaneFileOperations.h"
#include "core/PaneListing.h"
#include "core/PaneNavigation.h"
#include "core/PaneWait.h"
#include "core/SendTo.h"
#include "core/TransferJob.h"
#include "core/TransferQueue.h"
#include "core/TrashEmptying.h"
#include "core/Volumes.h"
#include "platform/Defaults.h"
#include "platform/MountWatcher.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "platform/UniqueName.h"

#include <QHash>
#include <QPointer>
#include <QMap>
#include <QMetaMethod>

#include <algorithm>
#include <numeric>
#include <cmath>
#include <utility>

namespace {

// Selections of at most this share of the entries (one in so many) are sorted by
// themselves; bigger ones are marked in a table of all entries, read in order once.
constexpr size_t kFewRowsShare = 32;

// Whether the folder is the Trash by its path as written; the listing looks further.
bool writtenAsTrash(const QString& url)
{
    return Paths::standardized(url) == Paths::standardized(KnownFolders::trash());
}

} // namespace

BrowserModel::BrowserModel(const QString& start, QObject* parent)
    : PaneRequests(parent)
    , m_current(start)
    , m_listing(std::make_unique<PaneListing>(*this))
    , m_navigation(std::make_unique<PaneNavigation>(
          *this, PaneNavigation::Hooks{[this] { restoreFolderView(); }, [this] { load(); },
                                       [this](const QString& url, PaneNavigation::Resolved then) {
                                           m_listing->resolve(url, std::move(then));
                                       }}))

    , m_transfers(std::make_unique<TransferQueue>(*this))
{
    m_showsTrash = writtenAsTrash(start);
    m_trashPlace = Trash::placeByPath(start);
    restoreFolderView();
    load();
    // New sizes change the display order only while sorting by size; the views are
    // told from the event loop, after the cache has finished its own update.
    connect(&FolderSizes::shared(), &FolderSizes::sizesChanged, this, [this] {
        if (sortsBySize())
            Q_EMIT displayedItemsChanged();
    }, Qt::QueuedConnection);
    // After the program moved or trashed items, the sizes shown are asked for again,
    // and listed folders that changed are shown with their new dates.
    connect(&FolderSizes::shared(), &FolderSizes::staled, this,
            [this](const QStringList& changed) { m_listing->contentsChanged(changed); });
    connect(&TrashEmptying::shared(), &TrashEmptying::runningChanged, this, &BrowserModel::emptyingTrashChanged);
    // A volume unmounted while its folder is shown leaves an empty mount point on the
    // disk below: the pane goes to the home folder instead.
    if (MountWatcher* mounts = MountWatcher::shared()) {
        connect(mounts, &MountWatcher::mountsChanged, this, &BrowserModel::leaveGoneVolume);
    }
}

// The parts go first: what their background tasks hand back is dropped with the pane.
BrowserModel::~BrowserModel() = default;

// ---- Folder, entries and view -------------------------------------------------------

void BrowserModel::setCurrent(const QString& url)
{
    // Until the new folder's listing says otherwise, its path tells whether it is the
    // Trash; those who hear of the new folder hear that with it.
    const bool wasTrash = m_showsTrash;
    if (url != m_current) {
        m_showsTrash = writtenAsTrash(url);
        m_trashPlace = Trash::placeByPath(url);
    }
    assign(m_current, url, &BrowserModel::currentChanged);
    if (m_showsTrash != wasTrash)
        Q_EMIT showsTrashChanged();
}

void BrowserModel::setSelection(const QSet<QString>& selection) { takeSelection(selection, std::nullopt); }

void BrowserModel::selectRows(const DisplayRows& rows, const std::vector<std::pair<int, int>>& runs)
{
    // Rows of an earlier listing point into other entries, and entries listed twice
    // under one path are one selected path: those are selected by their paths.
    if (&rows.entries() != &m_display.entries() || rows.entries().repeatsPaths()) {
        QSet<QString> selection;
        for (const auto& [first, last] : runs) {
            for (int row = first; row <= last; ++row)
                selection.insert(rows.at(row).url());
        }
        takeSelection(selection, std::nullopt);
        return;
    }
    size_t count = 0;
    for (const auto& [first, last] : runs)
        count += size_t(last - first + 1);
    // Room for all at once: a big selection grown step by step copies itself into
    // fresh memory again and again.
    std::vector<int> positions;
    positions.reserve(count);
    const size_t entries = size_t(m_display.entries().items().size());
    if (count * kFewRowsShare < entries) {
        // A few rows, as a click or a key selects them in a big folder: put in order
        // by themselves, where going over a mark for every entry cost each move a
        // look at the whole folder.
        for (const auto& [first, last] : runs) {
            for (int row = first; row <= last; ++row)
                positions.push_back(rows.positionAt(row));
        }
        std::sort(positions.begin(), positions.end());
    } else {
        std::vector<bool> marked(entries, false);
        for (const auto& [first, last] : runs) {
            for (int row = first; row <= last; ++row)
                marked[size_t(rows.positionAt(row))] = true;
        }
        for (size_t position = 0; position < marked.size(); ++position) {
            if (marked[position])
                positions.push_back(int(position));
        }
    }
    takeRows(std::move(positions));
}

void BrowserModel::takeRows(std::vector<int> positions)
{
    m_selection = QSet<QString>();
    m_selectionPending = true;
    m_display.setSelected(std::move(positions));
    Q_EMIT selectionChanged();
}

const QSet<QString>& BrowserModel::selection() const
{
    if (m_selectionPending) {
        const std::vector<int>& positions = m_display.selectedPositions(m_selection);
        const QList<FileItem>& items = m_display.entries().items();
        QSet<QString> paths;
        paths.reserve(qsizetype(positions.size()));
        for (int position : positions)
            paths.insert(items.at(position).url());
        m_selection = std::move(paths);
        m_selectionPending = false;
    }
    return m_selection;
}

qsizetype BrowserModel::selectionCount() const
{
    return m_selectionPending ? qsizetype(m_display.selectedPositions(m_selection).size()) : m_selection.size();
}

bool BrowserModel::isSelected(const DisplayRows& rows, int row) const
{
    // A path names one entry, and the selected entries' positions stand for their paths.
    if (&rows.entries() == &m_display.entries() && !rows.entries().repeatsPaths()) {
        const std::vector<int>& positions = selectedPositions();
        return std::binary_search(positions.cbegin(), positions.cend(), rows.positionAt(row));
    }
    return selection().contains(rows.at(row).url());
}

void BrowserModel::takeSelection(const QSet<QString>& selection, std::optional<std::vector<int>> positions)
{
    m_selection = selection;
    m_selectionPending = false;
    if (positions)
        m_display.setSelected(std::move(*positions));
    else
        m_display.forgetSelection();
    Q_EMIT selectionChanged();
}

void BrowserModel::setShowPreview(bool show) { assign(m_showPreview, show, &BrowserModel::showPreviewChanged); }
void BrowserModel::setLoading(bool loading) { assign(m_loading, loading, &BrowserModel::loadingChanged); }
void BrowserModel::setShowsTrash(bool shows)
{
    // Every listing tells it again: the window hears of changes only.
    if (shows != m_showsTrash)
        assign(m_showsTrash, shows, &BrowserModel::showsTrashChanged);
}

void BrowserModel::setFreeSpace(std::optional<qint64> bytes)
{
    assign(m_freeSpace, bytes, &BrowserModel::freeSpaceChanged);
}

void BrowserModel::setPartner(BrowserModel* partner) { m_partner = partner; }
void BrowserModel::setOnOpenFile(OpenFileAction action) { m_onOpenFile = std::move(action); }

void BrowserModel::setItems(const QList<FileItem>& items)
{
    setItems(items, {});
}

void BrowserModel::setItems(const QList<FileItem>& items, PaneDisplay::Prepared prepared)
{
    selection(); // a selection held as positions in the entries now replaced
    m_items = items;
    m_display.setItems(m_items, std::move(prepared));
    Q_EMIT itemsChanged();
    invalidateDisplay();
}

void BrowserModel::setSortOrder(const SortOrder& order)
{
    assign(m_sortOrder, order, &BrowserModel::sortOrderChanged);
    invalidateDisplay();
}

void BrowserModel::setItemFilter(ItemFilter filter)
{
    m_itemFilter = std::move(filter);
    invalidateDisplay();
}

void BrowserModel::setShowHidden(bool show)
{
    assign(m_showHidden, show, &BrowserModel::showHiddenChanged);
    reload();
}

void BrowserModel::setViewMode(ViewMode mode)
{
    assign(m_viewMode, mode, &BrowserModel::viewModeChanged);
    FolderViews::save(Defaults::shared(), Paths::standardized(m_current), m_viewMode, m_iconSize);
}

void BrowserModel::setIconSize(double size)
{
    assign(m_iconSize, size, &BrowserModel::iconSizeChanged);
    FolderViews::save(Defaults::shared(), Paths::standardized(m_current), m_viewMode, m_iconSize);
}

void BrowserModel::zoomIcons(double delta)
{
    if (m_viewMode != ViewMode::icons)
        setViewMode(ViewMode::icons);
    const double from = std::isfinite(m_iconSize) ? m_iconSize : FolderViews::kDefaultIconSize;
    setIconSize(std::clamp(from + delta, FolderViews::kMinIconSize, FolderViews::kMaxIconSize));
}

// Announced like the setters' assignments, but nothing is saved.
void BrowserModel::restoreFolderView()
{
    const FolderViews::Parsed view = FolderViews::restored(Defaults::shared(), Paths::standardized(m_current));
    assign(m_viewMode, view.mode, &BrowserModel::viewModeChanged);
    if (view.iconSize) // without a usable size the previous folder's size stays
        assign(m_iconSize, *view.iconSize, &BrowserModel::iconSizeChanged);
}

// ---- Display order and status -------------------------------------------------------

void BrowserModel::invalidateDisplay()
{
    m_display.invalidate();
    Q_EMIT displayedItemsChanged();
}

QList<FileItem> BrowserModel::displayedItems() const { return m_display.displayed(m_sortOrder, m_itemFilter); }
std::shared_ptr<const DisplayRows> BrowserModel::displayRows() const { return m_display.rows(m_sortOrder, m_itemFilter); }
bool BrowserModel::sortsBySize() const { return ItemSorter::sortsBySize(m_sortOrder); }
QList<FileItem> BrowserModel::selectedItems() const { return m_display.selected(m_selection); }
const std::vector<int>& BrowserModel::selectedPositions() const { return m_display.selectedPositions(m_selection); }
std::optional<FileItem> BrowserModel::firstSelectedItem() const { return m_display.firstSelected(m_selection); }
QString BrowserModel::statusText() const
{
    // A folder being read shows no count until its entries arrive, not "0 Elemente".
    if (m_listing->awaitsListing())
        return {};
    return m_display.statusText(m_selection, m_freeSpace);
}

QString BrowserModel::title() const
{
    if (m_tagFilter)
        return QStringLiteral("Markierung: ") + *m_tagFilter;
    // The Trash is known by the listing also under another path (its real one, when the
    // home is reached through a link), where the path's last part reads "files".
    return m_showsTrash ? KnownFolders::title(KnownFolders::trash()) : KnownFolders::title(m_current);
}

// ---- Pane modes ---------------------------------------------------------------------

void BrowserModel::setShowPhotos(bool show) { switchMode(PaneMode::photos, show); }
void BrowserModel::setShowNetwork(bool show) { switchMode(PaneMode::network, show); }
void BrowserModel::setShowAgent(bool show) { switchMode(PaneMode::agent, show); }

void BrowserModel::setShowDevice(const std::optional<QString>& device)
{
    switchMode(PaneMode::device, bool(device), device);
}

void BrowserModel::switchMode(PaneMode mode, bool on, const std::optional<QString>& device)
{
    if (on) {
        m_mode = mode;
        m_device = device;
    } else if (m_mode == mode) {
        m_mode = PaneMode::files;
        m_device.reset();
    }
    const auto announce = [this](PaneMode which) {
        switch (which) {
        case PaneMode::photos: Q_EMIT showPhotosChanged(); break;
        case PaneMode::network: Q_EMIT showNetworkChanged(); break;
        case PaneMode::agent: Q_EMIT showAgentChanged(); break;
        case PaneMode::device: Q_EMIT showDeviceChanged(); break;
        case PaneMode::files: break;
        }
    };
    announce(mode);
    // Switching a mode on assigns the other three, announced like any assignment.
    for (PaneMode other : {PaneMode::photos, PaneMode::network, PaneMode::agent, PaneMode::device}) {
        if (on && other != mode)
            announce(other);
    }
}

// ---- Listing, search and tag view ---------------------------------------------------

QString BrowserModel::loadingText() { return PaneListing::loadingText(); }
QString BrowserModel::loadingLine() const { return m_listing->loadingLine(); }

void BrowserModel::setTagFilter(const std::optional<QString>& tag)
{
    assign(m_tagFilter, tag, &BrowserModel::tagFilterChanged);
}

void BrowserModel::setSearching(bool searching) { assign(m_searching, searching, &BrowserModel::searchingChanged); }

void BrowserModel::setSearchText(const QString& text)
{
    assign(m_searchText, text, &BrowserModel::searchTextChanged);
    m_listing->search();
}

void BrowserModel::load()
{
    setCanGoBack(m_navigation->canGoBack());
    setCanGoForward(m_navigation->canGoForward());
    m_listing->load();
}

void BrowserModel::reload()
{
    if (m_tagFilter) {
        showTag(*m_tagFilter);
        return;
    }
    FolderSizes::shared().invalidate(m_current);
    // The listing is read also while a search shows its hits: it keeps the selection
    // to existing entries and is what clearing the search shows again.
    load();
    if (!m_searchText.isEmpty())
        m_listing->search();
}

void BrowserModel::showTag(const QString& tag)
{
    // No tag view without a tag: a nameless one would list nothing under a bare title.
    if (tag.trimmed().isEmpty())
        return;
    // The device screen stays: only these three modes give way to the tag view.
    setShowPhotos(false);
    setShowNetwork(false);
    setShowAgent(false);
    m_listing->queryTag(tag);
}

// ---- Navigation ---------------------------------------------------------------------

void BrowserModel::setCanGoBack(bool can) { assign(m_canGoBack, can, &BrowserModel::canGoBackChanged); }
void BrowserModel::setCanGoForward(bool can) { assign(m_canGoForward, can, &BrowserModel::canGoForwardChanged); }

void BrowserModel::navigate(const QString& to, bool recordHistory) { m_navigation->navigate(to, recordHistory); }
void BrowserModel::goBack() { m_navigation->goBack(); }
void BrowserModel::goForward() { m_navigation->goForward(); }
bool BrowserModel::arrivedByHistory() const { return m_navigation->arrivedByHistory(); }
void BrowserModel::goUp() { m_navigation->goUp(); }
void BrowserModel::open(const FileItem& item) { m_navigation->open(item); }
void BrowserModel::openSelection() { m_navigation->openSelection(); }

void BrowserModel::leaveGoneVolume()
{
    if (m_listing->volumeGone())
        m_navigation->leaveVanished(KnownFolders::home());
}

// ---- Copy and move ------------------------------------------------------------------

void BrowserModel::setJob(TransferJob* job)
{
    assign(m_job, job, &BrowserModel::jobChanged);
    if (job || m_transferredFolders.isEmpty())
        return;
    // A copy or move ended: the folders it took from and filled hold other sizes now.
    FolderSizes::shared().contentsChanged(m_transferredFolders.values());
    // Requests still waiting keep theirs for when they have run.
    if (m_transfers->queued().isEmpty())
        m_transferredFolders.clear();
}
const QList<BrowserModel::TransferRequest>& BrowserModel::queuedTransfers() const { return m_transfers->queued(); }
const std::optional<ConflictQuestion>& BrowserModel::conflict() const { return m_transfers->question(); }
bool BrowserModel::conflictsAnswered() const { return m_transfers->answered(); }
void BrowserModel::setConflictsAnswered(bool answered) { m_transfers->setAnswered(answered); }

void BrowserModel::answerConflict(std::optional<ConflictChoice> choice, bool forAll)
{
    m_transfers->answer(choice, forAll);
}

void BrowserModel::transfer(const QStringList& urls, const QString& to, bool move)
{
    m_transferredFolders.insert(Paths::standardized(to));
    // A folder of the same name that the transfer replaces, or merges into, holds
    // other things afterwards, as the folder does that receives it.
    for (const QString& url : urls)
        m_transferredFolders.insert(Paths::appending(Paths::standardized(to), Paths::fileName(url)));
    if (move) {
        for (const QString& url : urls)
            m_transferredFolders.insert(Paths::parent(Paths::standardized(url)));
    }
    m_transfers->transfer({urls, to, move});
}

void BrowserModel::chooseFolderAndTransfer(const QStringList& urls, bool move)
{
    m_transfers->chooseFolderAndTransfer(urls, move);
}

// ---- File operations ----------------------------------------------------------------

void BrowserModel::beginRename(const FileItem& item)
{
    if (item.url() != m_madeItem)
        m_madeItem.clear();
    PaneFileOperations::beginRename(*this, item);
}
void BrowserModel::beginRenameSelection() { PaneFileOperations::beginRenameSelection(*this); }
void BrowserModel::commitRename()
{
    const std::optional<FileItem> target = renameTarget();
    const QString made = std::exchange(m_madeItem, QString());
    // A name refused for the folder or text document just made leaves no empty
    // "Neuer Ordner" behind: it goes as after "Abbrechen".
    std::function<void()> refused;
    if (target && target->url() == made)
        refused = [pane = QPointer<BrowserModel>(this), made] {
            if (pane)
                pane->removeMadeItem(made);
        };
    PaneFileOperations::commitRename(*this, std::move(refused));
}
void BrowserModel::cancelRename()
{
    const std::optional<FileItem> target = renameTarget();
    const QString made = std::exchange(m_madeItem, QString());
    setRenameTarget(std::nullopt);
    if (target && target->url() == made)
        removeMadeItem(made);
}
void BrowserModel::removeMadeItem(const QString& made)
{
    // Only while empty: whatever was put into it meanwhile keeps it.
    PaneWait::run(*this, {made}, [made] { return PaneFileOperations::removeIfEmpty(made); }, [this, made](bool removed) {
        if (!removed)
            return;
        FolderSizes::shared().contentsChanged({Paths::parent(made)});
        reload();
    });
}
void BrowserModel::trashSelection() { trash(selection().values()); }
void BrowserModel::trash(const QStringList& urls)
{
    PaneFileOperations::trash(*this, urls);
    QSet<QString> folders;
    for (const QString& url : urls)
        folders.insert(Paths::parent(Paths::standardized(url)));
    FolderSizes::shared().contentsChanged(folders.values());
}
bool BrowserModel::canTrash(const QStringList& urls) const
{
    TrashJudge judge{*this, {}, {}};
    return std::none_of(urls.cbegin(), urls.cend(), [&judge](const QString& url) { return judge.inside(url); });
}

bool BrowserModel::canTrashSelection() const
{
    if (m_trashPlace == Trash::Place::inside)
        return false;
    TrashJudge judge{*this, {}, {}};
    // When every selected path is a listed entry's, the entries are gone through in
    // their order: one that shares its folder's text with the entry judged before it
    // lies where that one lies, and its path is not even put together.
    const std::vector<int>& positions = selectedPositions();
    if (positions.size() != size_t(selectionCount())) {
        const QSet<QString>& paths = selection();
        return std::none_of(paths.cbegin(), paths.cend(), [&judge](const QString& url) { return judge.inside(url); });
    }
    const QList<FileItem>& items = m_display.entries().items();
    const FileItem* judged = nullptr;
    for (int position : positions) {
        const FileItem& item = items.at(position);
        const bool plain = !item.name.isEmpty() && item.name != u"." && item.name != u"..";
        if (judged && plain && item.sharesFolderWith(*judged))
            continue;
        if (judge.inside(item.url()))
            return false;
        judged = plain ? &item : nullptr;
    }
    return true;
}

bool BrowserModel::TrashJudge::inside(const QString& url)
{
    // Selected items mostly share their folder: each folder is judged once.
    const QString folder = Paths::parent(Paths::standardized(url));
    if (judged.contains(folder))
        return false;
    if (current.isNull())
        current = Paths::standardized(pane.m_current);
    bool inside = false;
    if (folder == current)
        inside = pane.m_trashPlace == Trash::Place::inside;
    else if (Volumes::mayHang(folder))
        inside = Trash::placeByPath(folder) == Trash::Place::inside;
    else
        inside = Trash::holdsTrashedItems(folder);
    if (!inside)
        judged.insert(folder);
    return inside;
}

QList<FileItem> BrowserModel::trashItems() const
{
    return m_showsTrash ? m_listing->listedEntries() : QList<FileItem>();
}
QList<Trash::Item> BrowserModel::trashListing() const
{
    return m_showsTrash ? m_listing->listedTrashItems() : QList<Trash::Item>();
}

void BrowserModel::emptyTrash() { PaneFileOperations::emptyTrash(*this, trashListing()); }
void BrowserModel::emptyTrash(const QList<Trash::Item>& items) { PaneFileOperations::emptyTrash(*this, items); }
bool BrowserModel::emptyingTrash() const { return TrashEmptying::shared().running(); }
QString BrowserModel::emptyTrashText() { return QStringLiteral("Papierkorb wird geleert …"); }
void BrowserModel::selectAll()
{
    // Every entry, also those a filter leaves out of the display, in the entries' order.
    const QList<FileItem>& all = m_display.entries().items();
    // Entries listed twice under one path are one selected path: those go by their paths.
    if (m_display.entries().repeatsPaths()) {
        QSet<QString> selection;
        for (const FileItem& item : all)
            selection.insert(item.url());
        takeSelection(selection, std::nullopt);
        return;
    }
    std::vector<int> positions(size_t(all.size()));
    std::iota(positions.begin(), positions.end(), 0);
    takeRows(std::move(positions));
}
void BrowserModel::copyPathOfSelection() { PaneFileOperations::copyPathOfSelection(*this); }
void BrowserModel::compressSelection() { PaneFileOperations::compressSelection(*this); }
void BrowserModel::openTerminal(const QString& at) { PaneFileOperations::openTerminal(at.isEmpty() ? m_current : at); }

Expected<QString> BrowserModel::uniqueURL(const QString& name, const QString& folder)
{
    return UniqueName::uniqueURL(name, folder);
}

void BrowserModel::newFolder()
{
    if (!showsFolder())
        return;
    // On a volume that may not answer the folder is made on a worker.
    const QString where = m_current;
    PaneWait::run(*this, {where}, [where] { return PaneFileOperations::makeNewFolder(where); },
                  [this, where](const Expected<QString>& made) { newItemMade(made, where); });
}

void BrowserModel::newItemMade(const Expected<QString>& made, const QString& where)
{
    if (!made)
        return setErrorMessage(made.errorText());
    FolderSizes::shared().contentsChanged({where});
    if (m_current != where)
        return;
    reload();
    const QString path = *made;
    const auto listed = [this, path] {
        return std::find_if(m_items.cbegin(), m_items.cend(),
                            [&path](const FileItem& item) { return item.url() == path; });
    };
    const auto select = [this, path, listed] {
        setSelection({path});
        // As listed; read here only where reading cannot keep the window waiting.
        std::optional<FileItem> item;
        if (const auto at = listed(); at != m_items.cend())
            item = *at;
        else if (!Volumes::mayHang(path))
            item = FileItem::read(path);
        if (item) {
            m_madeItem = item->url();
            beginRename(*item);
        }
    };
    if (!m_loading)
        return select();
    // The listing comes from a worker: the new item is selected and renamed once it is
    // listed, and only while the pane still shows its folder. A listing that was
    // under way before the item was made may arrive first, without it: the read
    // after it brings it.
    auto once = std::make_shared<QMetaObject::Connection>();
    auto early = std::make_shared<bool>(true);
    *once = connect(this, &BrowserModel::folderLoaded, this, [this, select, listed, once, early, where] {
        if (m_current == where && listed() == m_items.cend() && std::exchange(*early, false))
            return;
        disconnect(*once);
        if (m_current == where)
            select();
    });
}

void BrowserModel::newTextFile()
{
    if (!showsFolder())
        return;
    // On a volume that may not answer the file is made on a worker.
    const QString where = m_current;
    PaneWait::run(*this, {where}, [where] { return PaneFileOperations::makeTextFile(where); },
                  [this, where](const Expected<QString>& made) { newItemMade(made, where); });
}

void BrowserModel::send(const QStringList& urls, const SendTarget& target)
{
    // A target the mount table refuses is said at once; the folder is made on a worker
    // where it may lie on a volume that may not answer.
    const Expected<QString> place = PaneFileOperations::sendPlace(target);
    if (!place)
        return setErrorMessage(place.errorText());
    PaneWait::run(*this, {*place}, [target] { return PaneFileOperations::sendFolder(target); },
                  [this, urls, move = target.move](const Expected<QString>& folder) {
                      if (!folder)
                          setErrorMessage(folder.errorText());
                      else
                          transfer(urls, *folder, move);
                  });
}

void BrowserModel::makeAlias(const QStringList& urls, const QString& folder)
{
    struct Made {
        bool any = false;
        QString failure; // the last one, empty when none
    };
    // Each item is looked at and the link is made in folder: on a worker where either
    // lies on a volume that may not answer.
    auto make = [urls, folder] {
        Made made;
        for (const QString& url : urls) {
            const Expected<QString> alias = PaneFileOperations::makeAlias(url, folder);
            if (!alias)
                made.failure = alias.errorText();
            made.any = made.any || alias.ok();
        }
        return made;
    };
    PaneWait::run(*this, QStringList(urls) << folder, std::move(make), [this, folder](const Made& made) {
        if (!made.failure.isEmpty())
            setErrorMessage(made.failure);
        if (made.any)
            FolderSizes::shared().contentsChanged({folder});
        reload();
    });
}

void BrowserModel::reveal(const QStringList& urls)
{
    PaneFileOperations::reveal(*this, urls, isSignalConnected(QMetaMethod::fromSignal(&BrowserModel::revealRequested)));
}

// ---- Tidy ---------------------------------------------------------------------------

QString BrowserModel::category(const QString& url) { return FolderTidy::category(url); }

void BrowserModel::tidy(TidyMode mode)
{
    struct Tidied {
        QList<FileItem> files;
        QStringList failures;
    };
    // The folder is looked at and its files are moved on a worker where it may not answer.
    const QString folder = m_current;
    auto run = [listing = m_listing->entries(), folder, mode] {
        Tidied tidied;
        tidied.files = FolderTidy::looseFiles(listing, folder);
        if (!tidied.files.isEmpty())
            tidied.failures = FolderTidy::run(tidied.files, folder, mode);
        return tidied;
    };
    PaneWait::run(*this, {folder}, std::move(run), [this, folder, mode](const Tidied& tidied) {
        if (tidied.files.isEmpty())
            return;
        if (!tidied.failures.isEmpty())
            setErrorMessage(tidied.failures.join(u'\n'));
        // The folder lost its loose files to the subfolders: both changed.
        QSet<QString> filled{folder};
        for (const FileItem& file : tidied.files)
            filled.insert(Paths::appending(folder, FolderTidy::subfolderName(file, mode)));
        FolderSizes::shared().contentsChanged(filled.values());
        reload();
    });
}

QString BrowserModel::tidyPreview(TidyMode mode) const
{
    return FolderTidy::preview(FolderTidy::looseFiles(m_listing->entries(), m_current), mode);
}

void BrowserModel::readTidyPreview(TidyMode mode, std::function<void(const QString&)> ready)
{
    // Finding the loose files reads the folder's ".directory" and looks for a Trash.
    const QString folder = m_current;
    auto read = [listing = m_listing->entries(), folder, mode] {
        return FolderTidy::preview(FolderTidy::looseFiles(listing, folder), mode);
    };
    PaneWait::run(*this, {folder}, std::move(read), [ready = std::move(ready)](const QString& list) { ready(list); });
}

// ---- Clipboard and drops ------------------------------------------------------------

void BrowserModel::copy(const QStringList& urls) { PaneClipboard::write(urls, false); }
void BrowserModel::cut(const QStringList& urls) { PaneClipboard::write(urls, true); }
void BrowserModel::copySelection() { copy(selection().values()); }
void BrowserModel::cutSelection() { cut(selection().values()); }
bool BrowserModel::canPaste() const { return PaneClipboard::hasFiles(); }
void BrowserModel::duplicateSelection()
{
    // A copy lies beside its original: the items go to their own folders, which in a
    // folder's listing are all the folder shown.
    const QString here = Paths::standardized(m_current);
    QMap<QString, QStringList> byFolder;
    for (const QString& url : selection()) {
        const QString folder = Paths::parent(Paths::standardized(url));
        byFolder[folder == here ? m_current : folder].append(url);
    }
    for (auto group = byFolder.cbegin(); group != byFolder.cend(); ++group)
        transfer(group.value(), group.key(), false);
}
bool BrowserModel::sameVolume(const QString& a, const QString& b) { return PaneDrops::sameVolume(a, b); }

void BrowserModel::paste(const QString& into)
{
    // A cut is taken only by a paste that puts it somewhere.
    if (into.isEmpty() && !showsFolder())
        return;
    if (const std::optional<PaneClipboard::Taken> taken = PaneClipboard::take())
        transfer(taken->urls, into.isEmpty() ? m_current : into, taken->move);
}

bool BrowserModel::handleDrop(const QMimeData* data, const QString& folder, Qt::KeyboardModifiers modifiers)
{
    return PaneDrops::handle(*this, data, folder, modifiers);
}
