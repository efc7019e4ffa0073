#pragma once

#include "core/FileItem.h"
#include "core/FolderTidy.h"
#include "core/KnownFolders.h"
#include "core/PaneDisplay.h"
#include "core/PaneMode.h"
#include "core/PaneRequests.h"
#include "core/SortOrder.h"
#include "core/TransferConflict.h"
#include "core/TransferPlan.h"
#include "platform/Expected.h"
#include "platform/Trash.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PaneListing;
class PaneNavigation;
class QMimeData;
struct SendTarget;
class TransferJob;
class TransferQueue;

// The model of one browser pane: the folder it shows and its entries, selection, sort
// order, view settings, history, search and tag view, the pane modes that replace the
// file area with another screen, and (from PaneRequests) the requests that open sheets
// and alerts. Every published property announces each assignment through its
// <name>Changed signal, also when the value did not change. The model is a front over
// the parts named in the sections below, which do the work; a released pane stops its
// watcher and drops what its background tasks hand back. A pane whose folder's volume
// is unmounted goes to the home folder. Main thread only.
class BrowserModel final : public PaneRequests {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserModel)
    Q_MOC_INCLUDE("core/TransferJob.h")

    Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY currentChanged)
    Q_PROPERTY(QList<FileItem> items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(QSet<QString> selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(QList<SortComparator> sortOrder READ sortOrder WRITE setSortOrder NOTIFY sortOrderChanged)
    Q_PROPERTY(bool showHidden READ showHidden WRITE setShowHidden NOTIFY showHiddenChanged)
    Q_PROPERTY(bool showPreview READ showPreview WRITE setShowPreview NOTIFY showPreviewChanged)
    Q_PROPERTY(bool showPhotos READ showPhotos WRITE setShowPhotos NOTIFY showPhotosChanged)
    Q_PROPERTY(bool showNetwork READ showNetwork WRITE setShowNetwork NOTIFY showNetworkChanged)
    Q_PROPERTY(bool showAgent READ showAgent WRITE setShowAgent NOTIFY showAgentChanged)
    Q_PROPERTY(std::optional<QString> showDevice READ showDevice WRITE setShowDevice NOTIFY showDeviceChanged)
    Q_PROPERTY(bool loading READ loading WRITE setLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool showsTrash READ showsTrash WRITE setShowsTrash NOTIFY showsTrashChanged)
    Q_PROPERTY(std::optional<qint64> freeSpace READ freeSpace WRITE setFreeSpace NOTIFY freeSpaceChanged)
    Q_PROPERTY(ViewMode viewMode READ viewMode WRITE setViewMode NOTIFY viewModeChanged)
    Q_PROPERTY(double iconSize READ iconSize WRITE setIconSize NOTIFY iconSizeChanged)
    Q_PROPERTY(BrowserModel* partner READ partner WRITE setPartner)
    Q_PROPERTY(std::optional<QString> tagFilter READ tagFilter WRITE setTagFilter NOTIFY tagFilterChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool searching READ searching WRITE setSearching NOTIFY searchingChanged)
    Q_PROPERTY(TransferJob* job READ job WRITE setJob NOTIFY jobChanged)
    Q_PROPERTY(std::optional<ConflictQuestion> conflict READ conflict NOTIFY conflictChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack WRITE setCanGoBack NOTIFY canGoBackChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward WRITE setCanGoForward NOTIFY canGoForwardChanged)
    Q_PROPERTY(bool emptyingTrash READ emptyingTrash NOTIFY emptyingTrashChanged)
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QString statusText READ statusText)

public:
    using ItemFilter = std::function<bool(const FileItem&)>;
    using OpenFileAction = std::function<void(const FileItem&)>;
    using TidyMode = FolderTidy::Mode;
    using TransferRequest = ::TransferRequest;

    // Restores the folder's view settings, lists the folder and starts watching it.
    // The start folder is kept as given.
    explicit BrowserModel(const QString& start = KnownFolders::home(), QObject* parent = nullptr);
    ~BrowserModel() override;

    // ---- Folder, entries and view ---------------------------------------------------
    const QString& current() const { return m_current; }
    void setCurrent(const QString& url);
    const QList<FileItem>& items() const { return m_items; }
    void setItems(const QList<FileItem>& items);
    // The same for entries whose display order was worked out on a worker.
    void setItems(const QList<FileItem>& items, PaneDisplay::Prepared prepared);
    // The selected paths. A selection made of rows (selectRows(), selectAll()) is held
    // as the entries' positions, and its paths are put together when first asked for.
    const QSet<QString>& selection() const;
    void setSelection(const QSet<QString>& selection);
    // Selects the entries of runs of rows (first and last row of each) of the display
    // order a view shows, as setSelection() with their paths would; the entries'
    // positions come with the rows and need no looking up.
    void selectRows(const DisplayRows& rows, const std::vector<std::pair<int, int>>& runs);
    // The number of selected paths, known without putting them together.
    qsizetype selectionCount() const;
    bool hasSelection() const { return selectionCount() > 0; }
    // True when the entry in this row of rows is selected; a view asks so for each
    // entry it draws, without the paths of the selection.
    bool isSelected(const DisplayRows& rows, int row) const;
    const SortOrder& sortOrder() const { return m_sortOrder; }
    void setSortOrder(const SortOrder& order);
    bool showHidden() const { return m_showHidden; }
    void setShowHidden(bool show); // reloads, also with the same value
    bool showPreview() const { return m_showPreview; }
    void setShowPreview(bool show);
    bool loading() const { return m_loading; } // a folder on a network volume is read
    void setLoading(bool loading);
    // True while the folder shown is the Trash folder, also when reached through a link
    // or another mount of the home. Told by the listing, which looks at the folder on the
    // disk where it reads it; until then the path as written decides.
    bool showsTrash() const { return m_showsTrash; }
    void setShowsTrash(bool shows);
    // Where the folder shown lies towards the user's Trash folders, told by the listing
    // like showsTrash; until then the path as written decides. Announced with
    // folderLoaded and, for the path's first guess, currentChanged.
    Trash::Place trashPlace() const { return m_trashPlace; }
    void setTrashPlace(Trash::Place place) { m_trashPlace = place; }
    const std::optional<qint64>& freeSpace() const { return m_freeSpace; }
    void setFreeSpace(std::optional<qint64> bytes);
    // The view settings are saved per folder (FolderViews) on every assignment.
    ViewMode viewMode() const { return m_viewMode; }
    void setViewMode(ViewMode mode);
    double iconSize() const { return m_iconSize; }
    void setIconSize(double size);
    // Switches to the icons view and changes the icon size by delta (within 40…256).
    void zoomIcons(double delta);
    // The other pane of the window in dual-pane mode; never kept alive by this link.
    BrowserModel* partner() const { return m_partner.data(); }
    void setPartner(BrowserModel* partner);
    // Set by the chooser: which entries are shown, and what opening a file does.
    const ItemFilter& itemFilter() const { return m_itemFilter; }
    void setItemFilter(ItemFilter filter);
    const OpenFileAction& onOpenFile() const { return m_onOpenFile; }
    void setOnOpenFile(OpenFileAction action);

    // ---- Display order and status (PaneDisplay) -------------------------------------
    QList<FileItem> displayedItems() const;
    // The display order as one value the views hold while they show it; rows are found
    // by path without going through the entries.
    std::shared_ptr<const DisplayRows> displayRows() const;
    bool sortsBySize() const;
    QList<FileItem> selectedItems() const;
    // The positions of the selected entries in the entries the display order is made
    // of (DisplayRows::entries()), ascending: looked up once per selection and listing.
    const std::vector<int>& selectedPositions() const;
    // Those entries: a view whose rows are made of them finds the selected rows from
    // the positions (DisplayRows::rowOfPosition), others look up the paths.
    const ItemSorter& entries() const { return m_display.entries(); }
    // The first of selectedItems(), without copying the rest.
    std::optional<FileItem> firstSelectedItem() const;
    QString title() const; // "Markierung: <tag>" in the tag view, else the folder's title
    // Empty while a folder is read on a worker and none of its entries is shown yet.
    QString statusText() const;

    // ---- Pane modes (PaneMode) ------------------------------------------------------
    // Switching one on switches the others off (each announced as assigned, also when
    // off already); switching one off changes nothing else.
    PaneMode mode() const { return m_mode; }
    bool showPhotos() const { return m_mode == PaneMode::photos; }
    void setShowPhotos(bool show);
    bool showNetwork() const { return m_mode == PaneMode::network; }
    void setShowNetwork(bool show);
    bool showAgent() const { return m_mode == PaneMode::agent; }
    void setShowAgent(bool show);
    const std::optional<QString>& showDevice() const { return m_device; } // camera or phone
    void setShowDevice(const std::optional<QString>& device);

    // ---- Listing, search and tag view (PaneListing) ---------------------------------
    // Lists the folder again or reruns the tag query, and the search; the folder sizes
    // of the folder and its ancestors count as stale.
    void reload();
    // Leaves the photos, network and agent screens for the files carrying the tag.
    void showTag(const QString& tag);
    const std::optional<QString>& tagFilter() const { return m_tagFilter; }
    void setTagFilter(const std::optional<QString>& tag);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text); // (re)starts or ends the name search
    bool searching() const { return m_searching; } // a search or tag query runs
    void setSearching(bool searching);
    static QString loadingText();
    // The status bar's text while loading: the text above for a network volume.
    QString loadingLine() const;

    // ---- Navigation (PaneNavigation) ------------------------------------------------
    void navigate(const QString& to, bool recordHistory = true);
    void goBack();
    void goForward();
    void goUp();
    bool canGoBack() const { return m_canGoBack; } // refreshed by every listing
    void setCanGoBack(bool can);
    bool canGoForward() const { return m_canGoForward; }
    void setCanGoForward(bool can);
    // True while the folder shown was reached by going back or forward: views show it
    // as it was left, scrolled where it was; any other arrival starts at the top.
    bool arrivedByHistory() const;
    void open(const FileItem& item);
    void openSelection();
    // Goes to the home folder when the volume the shown folder was listed on is no
    // longer mounted: its path holds the empty mount point on the disk below, or nothing.
    void leaveGoneVolume();

    // ---- Copy and move (TransferQueue, TransferPlan) --------------------------------
    void transfer(const QStringList& urls, const QString& to, bool move);
    void chooseFolderAndTransfer(const QStringList& urls, bool move);
    TransferJob* job() const { return m_job; } // owned; the transfer panel shows it
    void setJob(TransferJob* job);
    const QList<TransferRequest>& queuedTransfers() const;
    // The question waiting for its answer: a choice ("für alle": forAll), or nothing
    // for "Abbrechen". While no view answers them, conflicts count as "Abbrechen".
    const std::optional<ConflictQuestion>& conflict() const;
    void answerConflict(std::optional<ConflictChoice> choice, bool forAll = false);
    bool conflictsAnswered() const;
    void setConflictsAnswered(bool answered);

    // ---- File operations (PaneFileOperations) ---------------------------------------
    // A free place for name in folder ("Bericht (2).pdf"), or an error after a bound.
    static Expected<QString> uniqueURL(const QString& name, const QString& folder);
    // False while a screen (photos, network, agent, device) or a tag view stands in the
    // folder's place: the user sees no folder then, and nothing new is made in it.
    bool showsFolder() const { return m_mode == PaneMode::files && !m_tagFilter; }
    // Selected, with its rename prompt open; nothing while no folder is shown. In a
    // folder on a volume that may not answer it is made on a worker (PaneWait).
    void newFolder();
    // "Neues Textdokument.txt" (collision-free, never over an item that appeared
    // meanwhile), selected, with its rename prompt open; a failure selects nothing.
    // Nothing while no folder is shown. Made on a worker as newFolder().
    void newTextFile();
    // Copies or moves the items into the target's folder, made first with any missing
    // folders above it. A folder that cannot be made, or that lies where a volume is
    // mounted while none is, transfers nothing and is reported.
    void send(const QStringList& urls, const SendTarget& target);
    // A symbolic link to each item's absolute path, named "<name> – Verknüpfung"
    // (collision-free), in folder; a missing item gets none and is reported. Reloads.
    void makeAlias(const QStringList& urls, const QString& folder);
    void beginRename(const FileItem& item);
    void beginRenameSelection();
    void commitRename();
    // The prompt's "Abbrechen": closes it. A folder or text document just made by
    // newFolder() or newTextFile() whose name was being asked goes again while it is
    // still empty; so it does when the prompt's name is refused.
    void cancelRename();
    void trashSelection();
    // Items inside a Trash are left where they are: they are trashed already.
    void trash(const QStringList& urls);
    // The questions that enable commands, asked at every change of the selection. They
    // ask nothing of a volume that may not answer (a share, a FUSE mount, a removable
    // volume): the folder shown is judged by the place its listing found, other
    // folders there by their paths; the operations themselves check again.
    // False for a list with an item inside a Trash; the Trash commands are off then.
    bool canTrash(const QStringList& urls) const;
    // False while the pane lists a Trash's content or a selected item lies in a Trash.
    bool canTrashSelection() const;
    // False while the folder shown is a Trash folder or lies in one: nothing new is
    // written there, nor is anything renamed.
    bool receivesNewItems() const { return m_trashPlace == Trash::Place::outside; }
    // The entries of the Trash while the pane shows it (the folder's own listing, also
    // while a search shows hits), else none: what the Trash bar counts and emptying
    // deletes.
    QList<FileItem> trashItems() const;
    // The entries of trashItems(), each with its identity as the listing read it: what
    // a question about emptying names.
    QList<Trash::Item> trashListing() const;
    // Deletes trashListing() for good: the caller asks first. Returns at once; the work
    // runs on a worker with the busy text emptyTrashText() in this pane, then the pane
    // reloads. A call while the program empties the Trash (from any pane) does nothing.
    void emptyTrash();
    // The same for the entries of the Trash the caller asked about (as trashListing()
    // gave them then): what was confirmed is what goes, whatever came meanwhile, even
    // under the name of an item asked about.
    void emptyTrash(const QList<Trash::Item>& items);
    bool emptyingTrash() const;
    static QString emptyTrashText();
    void selectAll();
    void copyPathOfSelection(); // or the current folder's path
    // Shows the items selected in their folders: revealRequested per folder, or the
    // desktop's reveal while nothing listens; an empty list reveals the current folder.
    void reveal(const QStringList& urls);
    void openTerminal(const QString& at = {});
    void compressSelection();

    // ---- Tidy (FolderTidy) ----------------------------------------------------------
    static QString category(const QString& url);
    void tidy(TidyMode mode);
    QString tidyPreview(TidyMode mode) const;
    // The same list read where the folder may not answer on a worker (PaneWait): ready
    // gets it on the pane's thread while the pane lives.
    void readTidyPreview(TidyMode mode, std::function<void(const QString&)> ready);

    // ---- Clipboard and drops (PaneClipboard, PaneDrops) -----------------------------
    void copy(const QStringList& urls);
    void cut(const QStringList& urls);
    void copySelection();
    void cutSelection();
    bool canPaste() const;
    // Moves our own last cut. Without a folder it pastes into the folder shown, and
    // into none while no folder is shown.
    void paste(const QString& into = {});
    // A copy of each selected item beside it, in the item's own folder (a search hit's
    // or a tag view's folder, not the pane's).
    void duplicateSelection();
    bool handleDrop(const QMimeData* data, const QString& folder, Qt::KeyboardModifiers modifiers);
    static bool sameVolume(const QString& a, const QString& b);

Q_SIGNALS:
    void currentChanged();
    void itemsChanged();
    void selectionChanged();
    void sortOrderChanged();
    void showHiddenChanged();
    void showPreviewChanged();
    void showPhotosChanged();
    void showNetworkChanged();
    void showAgentChanged();
    void showDeviceChanged();
    void loadingChanged();
    void showsTrashChanged();
    void freeSpaceChanged();
    void viewModeChanged();
    void iconSizeChanged();
    void tagFilterChanged();
    void searchTextChanged();
    void searchingChanged();
    void jobChanged();
    void conflictChanged();
    void canGoBackChanged();
    void canGoForwardChanged();
    void emptyingTrashChanged();

    // The display order may have changed: entries, sort order or filter changed, or
    // folder sizes arrived while sorting by size. Views read displayedItems again.
    void displayedItemsChanged();
    // A listing of the current folder was taken over (also one that failed).
    void folderLoaded();
    // Asks the window to show folder in a new tab with the items selected.
    void revealRequested(const QString& folder, const QStringList& selected);
    // A compress job ended with the archive under the name it got (the next free one
    // when another program took the planned name meanwhile); ok is false when it failed
    // (errorMessage says why) or was cancelled (nothing is said then), and archive is
    // then the planned name.
    void compressFinished(const QString& archive, bool ok);

private:
    void load();
    void removeMadeItem(const QString& made);
    void switchMode(PaneMode mode, bool on, const std::optional<QString>& device = std::nullopt);
    void restoreFolderView();
    void invalidateDisplay();
    // Tells for paths whether they lie in a Trash (canTrash), each folder judged once.
    struct TrashJudge {
        const BrowserModel& pane;
        QSet<QString> judged; // folders outside every Trash
        QString current;      // the folder shown, standardized once asked for
        bool inside(const QString& url);
    };
    // Takes a selection of the entries at these positions, ascending and distinct.
    void takeRows(std::vector<int> positions);
    // Takes a new selection whose positions the caller found, or nothing for "look them up".
    void takeSelection(const QSet<QString>& selection, std::optional<std::vector<int>> positions);
    // The end of newFolder() and newTextFile(): the item made in where, or why not.
    void newItemMade(const Expected<QString>& made, const QString& where);

    QString m_current;
    QList<FileItem> m_items;
    // Put together from the positions only when asked for, while m_selectionPending.
    mutable QSet<QString> m_selection;
    mutable bool m_selectionPending = false;
    SortOrder m_sortOrder{SortComparator{}};
    bool m_showHidden = false;
    bool m_showPreview = false;
    PaneMode m_mode = PaneMode::files;
    std::optional<QString> m_device; // set exactly while m_mode is device
    bool m_loading = false;
    bool m_showsTrash = false;
    Trash::Place m_trashPlace = Trash::Place::outside;
    std::optional<qint64> m_freeSpace;
    ViewMode m_viewMode = ViewMode::details;
    double m_iconSize = 72;
    QPointer<BrowserModel> m_partner;
    std::optional<QString> m_tagFilter;
    ItemFilter m_itemFilter;
    OpenFileAction m_onOpenFile;
    QString m_searchText;
    bool m_searching = false;
    TransferJob* m_job = nullptr;
    bool m_canGoBack = false;
    bool m_canGoForward = false;

    PaneDisplay m_display;
    std::unique_ptr<PaneListing> m_listing;
    std::unique_ptr<PaneNavigation> m_navigation;
    std::unique_ptr<TransferQueue> m_transfers;
    // The folder or file newFolder() or newTextFile() made while its name is asked.
    QString m_madeItem;
    // The folders the transfers asked for take from or fill, standardized.
    QSet<QString> m_transferredFolders;
};
