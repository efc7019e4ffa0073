#pragma once

#include "core/FileItem.h"
#include "core/ItemSorter.h"
#include "core/KnownFolders.h"
#include "core/SortOrder.h"
#include "core/TransferConflict.h"
#include "core/UniqueName.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class FolderWatcher;
class QMimeData;
class TransferJob;

// The model of one browser pane: the folder it shows and its entries, selection, sort
// order, view settings, history, search and tag view, the pane modes that replace the
// file area with another screen, and the requests that open sheets. Every published
// property announces each assignment through its <name>Changed signal, also when the
// value did not change. Local folders are listed at once; folders on network volumes
// in the background. Background results are taken over only while still wanted, and a
// released pane stops its watcher and its tasks. Main thread only.
class BrowserModel final : public QObject {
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
    Q_PROPERTY(std::optional<qint64> freeSpace READ freeSpace WRITE setFreeSpace NOTIFY freeSpaceChanged)
    Q_PROPERTY(ViewMode viewMode READ viewMode WRITE setViewMode NOTIFY viewModeChanged)
    Q_PROPERTY(double iconSize READ iconSize WRITE setIconSize NOTIFY iconSizeChanged)
    Q_PROPERTY(BrowserModel* partner READ partner WRITE setPartner)
    Q_PROPERTY(std::optional<QString> tagFilter READ tagFilter WRITE setTagFilter NOTIFY tagFilterChanged)
    Q_PROPERTY(std::optional<QStringList> batchRename READ batchRename WRITE setBatchRename NOTIFY batchRenameChanged)
    Q_PROPERTY(bool showStorage READ showStorage WRITE setShowStorage NOTIFY showStorageChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool searching READ searching WRITE setSearching NOTIFY searchingChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(std::optional<QString> busyMessage READ busyMessage WRITE setBusyMessage NOTIFY busyMessageChanged)
    Q_PROPERTY(TransferJob* job READ job WRITE setJob NOTIFY jobChanged)
    Q_PROPERTY(std::optional<QString> styleTarget READ styleTarget WRITE setStyleTarget NOTIFY styleTargetChanged)
    Q_PROPERTY(bool showSendToEditor READ showSendToEditor WRITE setShowSendToEditor NOTIFY showSendToEditorChanged)
    Q_PROPERTY(std::optional<QStringList> propertiesTarget READ propertiesTarget WRITE setPropertiesTarget NOTIFY
                   propertiesTargetChanged)
    Q_PROPERTY(std::optional<FileItem> renameTarget READ renameTarget WRITE setRenameTarget NOTIFY renameTargetChanged)
    Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY renameTextChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack WRITE setCanGoBack NOTIFY canGoBackChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward WRITE setCanGoForward NOTIFY canGoForwardChanged)
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QString statusText READ statusText)

public:
    using ItemFilter = std::function<bool(const FileItem&)>;
    using OpenFileAction = std::function<void(const FileItem&)>;

    // What one read of a folder yields; made on any thread.
    struct ListingResult {
        QList<FileItem> items; // empty when the folder cannot be read
        std::optional<QString> error; // the German description of the failure
        std::optional<qint64> free; // free bytes of the folder's volume
    };

    // Restores the folder's view settings, lists the folder and starts watching it.
    // The start folder is kept as given.
    explicit BrowserModel(const QString& start = KnownFolders::home(), QObject* parent = nullptr);
    ~BrowserModel() override;

    // ---- State ------------------------------------------------------------------
    const QString& current() const { return m_current; }
    void setCurrent(const QString& url);
    const QList<FileItem>& items() const { return m_items; }
    void setItems(const QList<FileItem>& items);
    const QSet<QString>& selection() const { return m_selection; }
    void setSelection(const QSet<QString>& selection);
    const SortOrder& sortOrder() const { return m_sortOrder; }
    void setSortOrder(const SortOrder& order);
    // Assigning reloads the pane, also with the same value.
    bool showHidden() const { return m_showHidden; }
    void setShowHidden(bool show);
    bool showPreview() const { return m_showPreview; }
    void setShowPreview(bool show);

    // The pane modes exclude each other: switching one on switches the others off
    // (each through its own setter); switching one off changes nothing else.
    bool showPhotos() const { return m_showPhotos; }
    void setShowPhotos(bool show);
    bool showNetwork() const { return m_showNetwork; }
    void setShowNetwork(bool show);
    bool showAgent() const { return m_showAgent; }
    void setShowAgent(bool show);
    // The identifier of the camera or phone shown, or nothing.
    const std::optional<QString>& showDevice() const { return m_showDevice; }
    void setShowDevice(const std::optional<QString>& device);

    // True while a folder on a network volume is being read.
    bool loading() const { return m_loading; }
    void setLoading(bool loading);
    const std::optional<qint64>& freeSpace() const { return m_freeSpace; }
    void setFreeSpace(std::optional<qint64> bytes);

    // Assigning either saves the folder's view settings (except while restoring them).
    ViewMode viewMode() const { return m_viewMode; }
    void setViewMode(ViewMode mode);
    double iconSize() const { return m_iconSize; }
    void setIconSize(double size);

    // The other pane of the window while dual-pane mode is on; never kept alive by this link.
    BrowserModel* partner() const { return m_partner.data(); }
    void setPartner(BrowserModel* partner);

    // The tag shown instead of a folder, or nothing outside the tag view.
    const std::optional<QString>& tagFilter() const { return m_tagFilter; }
    void setTagFilter(const std::optional<QString>& tag);
    // Requests that open sheets while set (batch rename, storage view, folder style,
    // "Senden an" editor, properties, rename prompt).
    const std::optional<QStringList>& batchRename() const { return m_batchRename; }
    void setBatchRename(const std::optional<QStringList>& urls);
    bool showStorage() const { return m_showStorage; }
    void setShowStorage(bool show);
    const std::optional<QString>& styleTarget() const { return m_styleTarget; }
    void setStyleTarget(const std::optional<QString>& folder);
    bool showSendToEditor() const { return m_showSendToEditor; }
    void setShowSendToEditor(bool show);
    const std::optional<QStringList>& propertiesTarget() const { return m_propertiesTarget; }
    void setPropertiesTarget(const std::optional<QStringList>& urls);
    const std::optional<FileItem>& renameTarget() const { return m_renameTarget; }
    void setRenameTarget(const std::optional<FileItem>& item);
    const QString& renameText() const { return m_renameText; }
    void setRenameText(const QString& text);

    // Shown entries are restricted to those the filter accepts (the chooser sets it).
    const ItemFilter& itemFilter() const { return m_itemFilter; }
    void setItemFilter(ItemFilter filter);
    // Called instead of opening a file with its application (the chooser sets it).
    const OpenFileAction& onOpenFile() const { return m_onOpenFile; }
    void setOnOpenFile(OpenFileAction action);

    // Assigning starts, restarts or ends the name search, also with the same text.
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    // True while a name search or a tag query runs.
    bool searching() const { return m_searching; }
    void setSearching(bool searching);
    // Shown to the user in the alert "Hinweis" while set.
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString>& message);
    // Shown in the status bar while set.
    const std::optional<QString>& busyMessage() const { return m_busyMessage; }
    void setBusyMessage(const std::optional<QString>& message);

    // Refreshed from the history by every listing.
    bool canGoBack() const { return m_canGoBack; }
    void setCanGoBack(bool can);
    bool canGoForward() const { return m_canGoForward; }
    void setCanGoForward(bool can);

    // ---- Listing and display (listing, sorting and status) -------------------------
    // Reads one folder: the entries (hidden ones only when asked), an error text, the
    // free space. Any thread.
    static ListingResult read(const QString& folder, bool hidden);
    // Lists the folder again, reruns the search or the tag query; the folder sizes of
    // the folder and its ancestors count as stale.
    void reload();
    // The entries in display order: filtered, sorted, folders first, computed folder
    // sizes when sorting by size.
    QList<FileItem> displayedItems() const;
    bool sortsBySize() const;
    // The entries of items whose URL is selected, in items order.
    QList<FileItem> selectedItems() const;
    // "Markierung: <tag>" in the tag view, else the folder's title.
    QString title() const;
    // "12 Elemente   |   2 ausgewählt  1,5 MB   |   3,2 GB frei".
    QString statusText() const;
    // The status bar's text while loading is true.
    static QString loadingText();

    // ---- Navigation and history ---------------------------------------------------
    // Leaves every pane mode and the tag view, then shows the folder; a folder that
    // does not exist is reported in errorMessage and the pane stays where it was.
    void navigate(const QString& to, bool recordHistory = true);
    void goBack();
    void goForward();
    void goUp();
    // A folder is entered; a file is handed to onOpenFile or opened with its application.
    void open(const FileItem& item);
    // One selected folder is entered; otherwise the selected files are opened.
    void openSelection();

    // ---- Tag view and view settings -----------------------------------------------
    // Shows every file in the home folder that carries the tag.
    void showTag(const QString& tag);
    // Switches to the icons view and changes the icon size by delta (kept within 40…256).
    void zoomIcons(double delta);

    // ---- Copy and move ------------------------------------------------------------
    // A copy or move request as it waits in the pane's queue.
    struct TransferRequest {
        QStringList sources;
        QString destination;
        bool move = false;

        friend bool operator==(const TransferRequest&, const TransferRequest&) = default;
    };

    // The one way the browser copies or moves: while the pane plans or runs a
    // transfer the request waits in the queue; otherwise sources that are the target
    // or contain it (also through links) are dropped, a source already in the target
    // is left alone by a move and copied under a collision-free name by a copy, each
    // name already in the target is asked through the conflict asker, and the steps
    // run in the background while job is set. At the end the failures go to
    // errorMessage, the pane reloads, the results are selected (not after a cancel,
    // and only while the pane still shows the target) and the waiting requests start.
    void transfer(const QStringList& urls, const QString& to, bool move);
    // Asks for a destination folder in the chooser ("2 Elemente kopieren nach …",
    // starting at the current folder) and returns at once; a chosen folder gets the
    // items through transfer(), a cancelled choice changes nothing. Nothing happens
    // either when the pane is gone by the time the answer comes.
    void chooseFolderAndTransfer(const QStringList& urls, bool move);
    // The running copy or move of this pane; the pane owns it. While set, the
    // transfer panel is shown.
    TransferJob* job() const { return m_job; }
    void setJob(TransferJob* job);
    // Requests waiting for the running transfer, oldest first.
    const QList<TransferRequest>& queuedTransfers() const { return m_queuedTransfers; }
    // Asks the conflict questions of this pane's transfers. The view installs the
    // modal alert; without an asker every conflict is answered "Abbrechen".
    const ConflictAsker& conflictAsker() const { return m_conflictAsker; }
    void setConflictAsker(ConflictAsker asker);

    // ---- File operations ----------------------------------------------------------
    // A free place for name in folder under the program's one collision rule
    // ("Bericht (2).pdf"); an error instead after a bound. Reads no state; any thread.
    static Expected<QString> uniqueURL(const QString& name, const QString& folder);
    // Creates "Neuer Ordner" (collision-free) in the current folder, selects it and
    // opens its rename prompt.
    void newFolder();
    // Opens the rename prompt for the entry with its real file name as the text.
    void beginRename(const FileItem& item);
    // One selected entry: its rename prompt; two or more: batch renaming.
    void beginRenameSelection();
    // Closes the prompt and renames the entry to the typed name, never over an
    // existing item; an empty or unchanged name does nothing.
    void commitRename();
    void trashSelection();
    // Moves the items to the freedesktop Trash; the last failure is reported.
    void trash(const QStringList& urls);
    // Empties the home Trash and the Trashes of the mounted volumes for good (the
    // caller asks first); a Trash that fails the freedesktop checks is left alone.
    void emptyTrash();
    // Selects every entry of items, also those a filter hides.
    void selectAll();
    // Puts the selected paths (or the current folder's) on the clipboard as text.
    void copyPathOfSelection();
    // Shows the items selected in their folders (revealRequested, one per folder, or
    // Opener::reveal while nothing listens); an empty list reveals the current folder.
    void reveal(const QStringList& urls);
    // Starts the desktop's terminal (x-terminal-emulator) in the folder, the current
    // one when none is given. Failures are not reported.
    void openTerminal(const QString& at = {});

    // ---- Compress and tidy --------------------------------------------------------
    enum class TidyMode { byType, byDate };
    // The category of a file by its extension: "Bilder", "Videos", "Musik", "Archive",
    // "Dokumente", "Programme" or "Sonstiges". Any thread.
    static QString category(const QString& url);
    // Packs the selected entries into a ZIP archive in the current folder ("<Name>.zip"
    // or "Archiv.zip", collision-free) in the background; compressFinished reports the end.
    void compressSelection();
    // Moves the folder's loose files into subfolders by category or by month
    // ("yyyy-MM"), never over another file; failures are listed in errorMessage.
    void tidy(TidyMode mode);
    // One line per subfolder that tidying would fill: "Bilder: 2 Datei(en)".
    QString tidyPreview(TidyMode mode) const;

    // ---- Clipboard and drops ------------------------------------------------------
    // Put the files on the clipboard ("text/uri-list" and their paths as text) as
    // copied or as cut; an empty list changes nothing. What was cut is known only to
    // this program, and only until anyone writes to the clipboard again.
    void copy(const QStringList& urls);
    void cut(const QStringList& urls);
    void copySelection();
    void cutSelection();
    // The clipboard holds at least one local file.
    bool canPaste() const;
    // Copies the clipboard's files into the folder (the current one when none is
    // given); moves them when they are still our own last cut, which is then used up.
    void paste(const QString& into = {});
    // Copies the selection into the current folder under free names.
    void duplicateSelection();
    // Takes a drop onto folder: each local file moves when it lies on the folder's
    // volume and Ctrl is not held, else it is copied (a mixed drop makes one move and
    // then one copy request). A picture or video without a file is copied in under a
    // free name, with "Übernehme aus Fotos …" in the status bar meanwhile. Links to
    // web pages are ignored, never fetched. True when anything was taken.
    bool handleDrop(const QMimeData* data, const QString& folder, Qt::KeyboardModifiers modifiers);
    // Both items exist and lie on one volume (mount).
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
    void freeSpaceChanged();
    void viewModeChanged();
    void iconSizeChanged();
    void tagFilterChanged();
    void batchRenameChanged();
    void showStorageChanged();
    void searchTextChanged();
    void searchingChanged();
    void errorMessageChanged();
    void busyMessageChanged();
    void jobChanged();
    void styleTargetChanged();
    void showSendToEditorChanged();
    void propertiesTargetChanged();
    void renameTargetChanged();
    void renameTextChanged();
    void canGoBackChanged();
    void canGoForwardChanged();

    // The display order may have changed: entries, sort order or filter changed, or
    // folder sizes arrived while sorting by size. Views read displayedItems again.
    void displayedItemsChanged();
    // A listing of the current folder was taken over (also one that failed).
    void folderLoaded();
    // Asks the window to show folder in a new tab with the items selected.
    void revealRequested(const QString& folder, const QStringList& selected);
    // A compress job ended; ok is false when it failed (errorMessage says why).
    void compressFinished(const QString& archive, bool ok);

private:
    void setupWatching();
    void setupSizeWatch();

    void load();
    void apply(const ListingResult& result, const QString& folder);
    void watch();
    void debouncedReload();
    void runSearch();
    void runTagQuery(const QString& tag);
    void saveFolderView();
    void restoreFolderView();
    void invalidateDisplay();

    // Copy and move: planning one request, its completion, and the queue.
    struct TransferPlan;
    void planTransfer(const TransferRequest& request);
    void finishTransfer(const TransferPlan& plan, const QStringList& failures, bool cancelled);
    void startQueuedTransfers();

    // The shared services the pane consults: mount points, folder sizes.
    static bool isLocalFolder(const QString& folder);
    std::optional<qint64> folderSize(const QString& folder) const;
    void requestFolderSizes(const QStringList& folders);
    void invalidateFolderSizes(const QString& folder);

    // Published state.
    QString m_current;
    QList<FileItem> m_items;
    QSet<QString> m_selection;
    SortOrder m_sortOrder{SortComparator{}};
    bool m_showHidden = false;
    bool m_showPreview = false;
    bool m_showPhotos = false;
    bool m_showNetwork = false;
    bool m_showAgent = false;
    std::optional<QString> m_showDevice;
    bool m_loading = false;
    std::optional<qint64> m_freeSpace;
    ViewMode m_viewMode = ViewMode::details;
    double m_iconSize = 72;
    QPointer<BrowserModel> m_partner;
    std::optional<QString> m_tagFilter;
    std::optional<QStringList> m_batchRename;
    bool m_showStorage = false;
    ItemFilter m_itemFilter;
    OpenFileAction m_onOpenFile;
    QString m_searchText;
    bool m_searching = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_busyMessage;
    TransferJob* m_job = nullptr;
    std::optional<QString> m_styleTarget;
    bool m_showSendToEditor = false;
    std::optional<QStringList> m_propertiesTarget;
    std::optional<FileItem> m_renameTarget;
    QString m_renameText;
    bool m_canGoBack = false;
    bool m_canGoForward = false;

    // Private state.
    QStringList m_backStack;
    QStringList m_forwardStack;
    FolderWatcher* m_watcher = nullptr;
    std::shared_ptr<std::atomic_bool> m_searchCancel;
    std::shared_ptr<std::atomic_bool> m_loadCancel;
    QList<FileItem> m_listing;
    QString m_listingFolder;
    bool m_restoring = false;
    bool m_reloadPending = false;
    QList<TransferRequest> m_queuedTransfers;
    ConflictAsker m_conflictAsker;
    // True while a request is planned (its conflict questions may run a nested event
    // loop) or a job is being finished: requests made meanwhile wait in the queue.
    bool m_transferBusy = false;

    // Sort keys of the current items, and the last display order while it holds.
    ItemSorter m_sorter;
    mutable std::optional<QList<FileItem>> m_displayed;
};
