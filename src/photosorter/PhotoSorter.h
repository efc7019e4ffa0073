#pragma once

#include "core/MediaItem.h"
#include "photosorter/ClassificationRun.h"
#include "photosorter/GroupTargets.h"
#include "photosorter/GroupingRun.h"
#include "photosorter/PhotoGroup.h"
#include "photos/PhotoLibrary.h"
#include "photos/TrashQuestion.h"
#include "photosorter/PhotoReading.h"
#include "platform/GeoPosition.h"
#include "platform/ImageMetadata.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class CleanupAgent;
class Defaults;
class RecipeBook;

// The photo sorter's engine: the groups of the last analysis, the sorter's settings
// (home place, product-photo folder, the items no longer to be proposed) and the
// bookkeeping of a carry-out. One process-wide object on the main thread; every
// assignment of a published field is announced, also an unchanged one, and the
// settings are stored under their keys at once. The browser window's toolbar follows
// running, the agent window counts groups.
class PhotoSorter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhotoSorter)
    Q_PROPERTY(QList<PhotoGroup> groups READ groups WRITE setGroups NOTIFY groupsChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(std::optional<double> progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QSet<QString> ignored READ ignored WRITE setIgnored NOTIFY ignoredChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(bool sourceIsLibrary READ sourceIsLibrary WRITE setSourceIsLibrary NOTIFY sourceIsLibraryChanged)
    Q_PROPERTY(std::optional<QString> sourceFolder READ sourceFolder WRITE setSourceFolder NOTIFY sourceFolderChanged)
    Q_PROPERTY(QString productFolder READ productFolder WRITE setProductFolder NOTIFY productFolderChanged)
    Q_PROPERTY(QString homeName READ homeName WRITE setHomeName NOTIFY homeNameChanged)
    Q_PROPERTY(bool deleteFromLibraryAfterCopy READ deleteFromLibraryAfterCopy WRITE setDeleteFromLibraryAfterCopy
                   NOTIFY deleteFromLibraryAfterCopyChanged)
    Q_PROPERTY(std::optional<QString> deletionQuestion READ deletionQuestion NOTIFY deletionQuestionChanged)
    Q_PROPERTY(std::optional<double> analysisProgress READ analysisProgress WRITE setAnalysisProgress
                   NOTIFY analysisProgressChanged)

public:
    // The process-wide sorter over the user's settings, created on first use.
    static PhotoSorter& shared();

    // A sorter over the given settings (tests pass a fresh store): reads back the
    // ignored items, the home name and the product folder; writes nothing.
    explicit PhotoSorter(Defaults& defaults, QObject* parent = nullptr);
    explicit PhotoSorter(QObject* parent = nullptr);

    // --- Published state ---

    // The groups of the last analysis, in display order. editGroups changes them in
    // place as one assignment.
    const QList<PhotoGroup>& groups() const { return m_groups; }
    void setGroups(const QList<PhotoGroup>& groups);
    template <typename Edit>
    void editGroups(Edit&& edit) { edit(m_groups); Q_EMIT groupsChanged(); }

    // An analysis or a carry-out is in progress.
    bool running() const { return m_running; }
    void setRunning(bool running);

    // The share of a carry-out done, from 0 to 1; nothing outside a carry-out.
    const std::optional<double>& progress() const { return m_progress; }
    void setProgress(const std::optional<double>& progress);

    // The share of an analysis done, from 0 to 1: reading the files' dates and places
    // takes the first readingShare, judging the pictures the rest; nothing outside an
    // analysis. The screen's progress bar shows it while no carry-out runs.
    const std::optional<double>& analysisProgress() const { return m_analysisProgress; }
    void setAnalysisProgress(const std::optional<double>& progress);
    static constexpr double readingShare = 0.1;

    // The ids of the items not to be proposed again. ignore() adds and stores them.
    const QSet<QString>& ignored() const { return m_ignored; }
    void setIgnored(const QSet<QString>& ignored);

    // The one-line German status of the sorter.
    const QString& status() const { return m_status; }
    void setStatus(const QString& status);

    // The last analysis read the Photos library, not a folder. An analysis sets its
    // source as it begins, so every assignment of the source (this or sourceFolder)
    // marks a new analysis: a rebuild that began before it keeps its groups to itself.
    bool sourceIsLibrary() const { return m_sourceIsLibrary; }
    void setSourceIsLibrary(bool library);

    // The folder of the last folder analysis.
    const std::optional<QString>& sourceFolder() const { return m_sourceFolder; }
    void setSourceFolder(const std::optional<QString>& folder);

    // The folder for product photos; every assignment is stored under "photoProductFolder".
    const QString& productFolder() const { return m_productFolder; }
    void setProductFolder(const QString& folder);
    // The folder product photos go to when the user has chosen none.
    static QString defaultProductFolder();

    // The name of the user's home place (setHome stores it; the demo presets assign it).
    const QString& homeName() const { return m_homeName; }
    void setHomeName(const QString& name);

    // Library assets go once their copies are verified; never stored.
    bool deleteFromLibraryAfterCopy() const { return m_deleteFromLibraryAfterCopy; }
    void setDeleteFromLibraryAfterCopy(bool remove);

    // The library's question before an export deletes the copied assets, while it
    // waits; the screen shows it and answers through answerDeletion.
    const std::optional<QString>& deletionQuestion() const { return m_deletion.text(); }
    void answerDeletion(bool accepted);
    // What the library calls to ask that question (it stands in for the system's).
    PhotoLibrary::Confirmation confirmation();

    // --- Collaborators ---

    // The Photos library read by analyzeLibrary and written by the carry-out; the
    // user's library unless tests give their own. Its file lookup also serves the
    // recipe book's large pictures of library items.
    PhotoLibrary& library() const { return *m_library; }
    void setLibrary(PhotoLibrary& library);
    // The cleanup agent that receives move proposals (CleanupAgent::shared() unless set).
    CleanupAgent& agent() const;
    void setAgent(CleanupAgent& agent) { m_agent = &agent; }
    // The recipe book that files recipe groups (RecipeBook::shared() unless set).
    RecipeBook& recipeBook() const;
    void setRecipeBook(RecipeBook& book) { m_recipeBook = &book; }
    // Makes the folder the recipe book's folder. The recipe groups proposed to the
    // book's folder go along to the new one, so whenever it is changed before carrying
    // out, the recipes are filed where the book now is; a group the user sent elsewhere
    // keeps its target.
    void setRecipeFolder(const QString& folder);

    // --- Unpublished state ---

    // The items of the last analysis after the ignore filter, the input of a regrouping.
    QList<MediaItem> lastItems;
    // The library assets whose copies the last export verified.
    QStringList lastVerified;
    // The included items of all groups a carry-out handles, and how many are done.
    qint64 totalToApply = 0;
    qint64 doneApplied = 0;

    // --- Settings ---

    // The stored home position, read afresh from the settings: present exactly when a
    // value is stored under "photoHomeLat"; a missing longitude reads 0.
    std::optional<GeoPosition> home() const;
    // Stores a home place: its name (also into homeName) and position.
    void setHome(const QString& name, const GeoPosition& location);

    // Adds the ids to the ignored items and stores them all.
    void ignore(const QList<QString>& ids);
    // Keeps a group's items, or only the given ones, on the device: they are ignored
    // from now on and leave the group, and a group left empty goes. Nothing happens
    // when no group has the id.
    void keepOnDevice(const QUuid& group, const std::optional<QList<MediaItem>>& only = std::nullopt);
    // Forgets every ignored item; the current groups stay as they are.
    void forgetIgnored();

    // --- Reading and classification ---

    // Reads the pictures and videos below the folder (PhotoReading::mediaFiles, then
    // readItem one file after the other, all on one worker that hands the items back
    // twenty at a time), writing the reading status lines, and ends in finish. done runs on the main thread once the groups
    // are published. The caller must not start an analysis while running.
    void analyze(const QString& folder, std::function<void()> done = {});
    // Reads the library's assets created within the last days, oldest first, and ends
    // in finish. Access is asked for when undecided; once granted the source becomes
    // the library. A refusal only sets the status line (and leaves the source of the
    // last analysis, whose groups are still shown). done runs on the main thread when
    // the analysis has ended, either way.
    void analyzeLibrary(int days, std::function<void()> done = {});
    // The end of every analysis (ClassificationRun): drops the ignored items, judges
    // the first maxClassified pictures from their thumbnails on every core, reads the
    // text of those worth it for the recipe test, groups the kept items and publishes
    // the groups with the summary status; running goes back to false.
    void finish(const QList<MediaItem>& items, std::function<void()> done = {});
    static constexpr int maxClassified = 3000;
    static constexpr int thumbnailEdge = 600;

    // What a picture shows, judged on a worker thread from its thumbnail, the facts of
    // its file (none for a picture without a readable file) and a closer look at it.
    using Classifier = ClassificationRun::Classifier;
    // Tests give their own; PhotoReading::classifyPicture otherwise.
    void setClassifier(Classifier classifier);

    // --- Carrying out ---

    // Carries out the ticked groups (CarryOutRun) and hands the one-line summary, also
    // left in status, to done on the main thread. While running, done gets the
    // current status at once and nothing changes.
    void apply(const QSet<QUuid>& ticked, std::function<void(QString)> done = {});
    // Copies the library assets into the folder with verification (LibraryExport);
    // done gets the number verified, whose identifiers are then in lastVerified.
    // patience is the carry-out's one wait for folders another process holds; once
    // stop is set, no further asset is copied.
    void exportAssets(const QStringList& ids, const QString& folder, std::function<void(int)> done,
                      std::shared_ptr<WorkLocks::Patience> patience = {},
                      std::shared_ptr<const std::atomic_bool> stop = {});
    // A new album of the library with the title and the assets; done(true) when made.
    void createAlbum(const QString& title, const QStringList& ids, std::function<void(bool)> done);
    // progress = doneApplied / totalToApply, nothing while totalToApply is 0.
    void advanceProgress();

    // --- Grouping ---

    // Groups the items by kind, date and place (GroupingRun) and hands the groups,
    // each with its proposed target, to done on the main thread while the sorter
    // lives. Writes the place-lookup status lines and may store an automatic home;
    // publishes nothing itself.
    void buildGroups(const QList<MediaItem>& items, GroupingRun::Done done);
    // Builds the groups again from lastItems as they are when the rebuild starts, soon
    // after this returns, and publishes them; running and progress stay. The result is
    // dropped when a newer analysis began meanwhile.
    void regroupTargets();
    // Looks the typed place up and, when the first place found has a position, stores
    // it as the home under its town's name (else under the text) and starts a rebuild.
    // done(false) when nothing was found; nothing is stored then.
    void setHome(const QString& named, std::function<void(bool)> done);
    // How the grouping measures metres (tests fix their own); GeoPosition::distance
    // otherwise.
    void setDistance(GroupingRun::Distance distance);

    // --- Targets ---

    // Gives each group the proposed target (GroupTargets::defaultTarget), worked out on
    // a worker thread with one look at the volumes for the whole list, and hands the
    // groups back through done on the main thread while the sorter lives. The bases of
    // that look are kept in serverBases.
    void proposeTargets(QList<PhotoGroup> groups, std::function<void(QList<PhotoGroup>)> done);
    // The vacation bases on network volumes as the last proposeTargets found them.
    const QStringList& serverBases() const { return m_serverBases; }
    // What the target rules read of the sorter, taken now.
    GroupTargets::Setup targetSetup() const;
    // Where the volumes come from (tests give their own); MountedVolumes::list otherwise.
    void setVolumeSource(std::function<QStringList()> volumes);

Q_SIGNALS:
    void groupsChanged();
    void runningChanged();
    void progressChanged();
    void ignoredChanged();
    void statusChanged();
    void sourceIsLibraryChanged();
    void sourceFolderChanged();
    void productFolderChanged();
    void homeNameChanged();
    void deleteFromLibraryAfterCopyChanged();
    void deletionQuestionChanged();
    void analysisProgressChanged();

private:
    // Points the recipe groups proposed to the folder from at the folder to; true when
    // one was.
    static bool followRecipeFolder(QList<PhotoGroup>& groups, const QString& from, const QString& to);
    struct Reading;
    void readAll(const QString& folder, std::shared_ptr<Reading> reading);

    Defaults& m_defaults;
    QList<PhotoGroup> m_groups;
    bool m_running = false;
    std::optional<double> m_progress;
    std::optional<double> m_analysisProgress;
    QSet<QString> m_ignored;
    QString m_status;
    bool m_sourceIsLibrary = false;
    std::optional<QString> m_sourceFolder;
    QString m_productFolder;
    QString m_homeName;
    bool m_deleteFromLibraryAfterCopy = false;
    QStringList m_serverBases;
    std::function<QStringList()> m_volumes;
    GroupingRun::Distance m_distance;
    Classifier m_classifier;
    PhotoLibrary* m_library = nullptr;
    CleanupAgent* m_agent = nullptr;
    RecipeBook* m_recipeBook = nullptr;
    TrashQuestion m_deletion{this, [this] { Q_EMIT deletionQuestionChanged(); }};
    // Counts the analyses begun, as their sources are set.
    quint64 m_analyses = 0;
};
