#pragma once

#include "photos/DeletionAlert.h"
#include "photosorter/GroupRow.h"
#include "photosorter/PhotoLightbox.h"
#include "platform/MountTable.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <functional>

class BrowserModel;
class BusySpinner;
class ElidedLabel;
class EmptyStateView;
class PhotoSorter;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class RecipeBook;
class SegmentedControl;

// The photo sorter's screen, shown as the agent window's area "Fotos & Videos": the
// source row (a folder or a span of the Photos library), the settings row (home town,
// product and recipe folders), the status line, one GroupRow per proposed group, the
// progress bar while work runs and the bottom bar that carries the ticked groups out.
// It keeps only its view state: the ticked groups, the typed home town and its
// dialogs; everything else lives in the sorter, which it follows. showProposals is
// called after a folder's groups became move proposals of the cleanup agent.
class PhotoSorterView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhotoSorterView)

public:
    PhotoSorterView(BrowserModel& model, std::function<void()> showProposals, QWidget* parent = nullptr);
    // The same over a sorter of the caller's (tests).
    PhotoSorterView(BrowserModel& model, PhotoSorter& sorter, std::function<void()> showProposals,
                    QWidget* parent = nullptr);
    ~PhotoSorterView() override;

    // The target menu of a group, in menu order.
    static GroupRow::Targets targets(const PhotoGroup& group, const PhotoSorter& sorter);
    // The menu label of a vacation base on a server: "Server: ", the volume's name,
    // the base's path below the volume's root, the group's name, joined with " › ". A
    // base outside every listed volume drops its first path component instead.
    static QString serverLabel(const QString& base, const QString& name, const QList<MountTable::Mount>& mounts);

    // --- View state ---
    const QSet<QUuid>& chosen() const { return m_chosen; }
    void setChosen(const QUuid& group, bool on);
    void chooseAll();
    void chooseNone();
    // The number of pictures the ticked groups with a target carry out.
    qsizetype selectionCount() const;
    // True while a group on show is ticked.
    bool anyShownChosen() const;
    int libraryDays() const;
    void setLibraryDays(int days);

    // --- Actions ---
    void analyzeFolder();
    void runLibrary(int days);
    void submitHome();
    void changeProductFolder();
    void changeRecipeFolder();
    // The apply button: asks first when library pictures are to be deleted afterwards.
    void applyChosen();
    void runApply();
    void keep(const QUuid& group, const std::optional<QList<MediaItem>>& only);
    void open(const QUuid& group, const QList<MediaItem>& items, int index);

    // --- What it shows (tests) ---
    QList<GroupRow*> rows() const;
    GroupRow* row(const QUuid& group) const;
    PhotoLightbox* lightbox() const { return m_lightbox; }
    QMessageBox* confirmation() const { return m_confirm; }
    QMessageBox* deletionAlert() const { return m_deletion.alert(); }
    QString selectionText() const;
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* ignoredButton() const { return m_ignoredButton; }
    SegmentedControl* daysControl() const { return m_days; }
    bool showsEmptyState() const;

Q_SIGNALS:
    // An apply run ended with this summary.
    void applied(const QString& summary);

private:
    void setupViews();
    void setupModel();
    QWidget* sourceRow();
    QWidget* settingsRow();
    QWidget* bottomBar();
    void syncRows();
    int rowHeightGuess(const PhotoGroup& group) const;
    GroupRow::Hooks hooks(const QUuid& id);
    void refreshState();
    // While a run goes on the list is veiled: seen, scrolled, but not used.
    void veilList(bool on);
    void keepFocusOffList(QWidget* old, QWidget* now);
    void refreshProgress();
    void refreshRows();
    void followRows();
    // The rows far out of view let go of their pictures: what the screen holds stays
    // with the thumbnails around the part of the list in view, however many photos
    // the groups have.
    void releaseUnseenPictures();
    void showRecipes();

    BrowserModel& m_model;
    PhotoSorter& m_sorter;
    std::function<void()> m_showProposals;
    QSet<QUuid> m_chosen;

    QWidget* m_source = nullptr;
    QWidget* m_settings = nullptr;
    SegmentedControl* m_days = nullptr;
    QPushButton* m_ignoredButton = nullptr;
    QLineEdit* m_home = nullptr;
    ElidedLabel* m_productPath = nullptr;
    ElidedLabel* m_recipePath = nullptr;
    BusySpinner* m_spinner = nullptr;
    QLabel* m_status = nullptr;
    QStackedWidget* m_stack = nullptr;
    EmptyStateView* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_veil = nullptr;
    QHash<QUuid, GroupRow*> m_rows;
    // Rows of groups that are gone: hidden at once, deleted a few at a time.
    QList<GroupRow*> m_retired;
    // More groups are waiting for their rows, or retired rows for deletion: the next
    // batch comes on a later turn of the event loop.
    QTimer m_rowsTimer;
    // The pictures far out of view are let go a moment after the list stops moving.
    QTimer m_releaseTimer;
    // What the rows draw with, prepared one step a turn while the first analysis runs.
    QTimer m_preparationTimer;
    QList<std::function<void()>> m_preparationSteps;
    bool m_prepared = false;
    QWidget* m_progressBar = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressStatus = nullptr;
    QLabel* m_selection = nullptr;
    QCheckBox* m_deleteToggle = nullptr;
    QLabel* m_folderNote = nullptr;
    QPushButton* m_apply = nullptr;
    QPointer<PhotoLightbox> m_lightbox;
    QPointer<QMessageBox> m_confirm;
    // The library's own question before copied pictures go to the Trash: the export
    // waits for the answer, so the screen asks it.
    DeletionAlert m_deletion;
};
