/*
 * Holds the state of the photo sorter and starts its long jobs: analysing the library or a folder,
 * regrouping, proposing targets and carrying out. Both analyses set the source first, gather items
 * and meet in finish, which hands them to a ClassificationRun; apply later starts a CarryOutRun
 * for the ticked groups. Slow reading goes to workers, whose results are handed back to the
 * sorter, and the setters announce changes by signals. m_analyses is raised whenever a source is
 * set, which lets a late regrouping notice that its groups are outdated. Choices such as the home,
 * the product folder and the ignored items are kept in Defaults.
 */
#include "photosorter/PhotoSorter.h"

#include "agent/CleanupAgent.h"
#include "core/Edition.h"
#include "core/KnownFolders.h"
#include "photos/PhotosModel.h"
#include "photosorter/CarryOutRun.h"
#include "photosorter/LibraryExport.h"
#include "places/MountedVolumes.h"
#include "platform/Background.h"
#include "platform/Defaults.h"
#include "platform/FileTree.h"
#include "platform/Geocoder.h"
#include "platform/Paths.h"
#include "recipes/RecipeBook.h"

#include <QPointer>

#include <utility>

namespace {

// The names under which the choices lie in Defaults. Changing one leaves the value stored under
// the former name unread.
const QString ignoredKey = QStringLiteral("photoIgnored");
const QString homeNameKey = QStringLiteral("photoHomeName");
const QString homeLatitudeKey = QStringLiteral("photoHomeLat");
const QString homeLongitudeKey = QStringLiteral("photoHomeLon");
const QString productFolderKey = QStringLiteral("photoProductFolder");

} // namespace

PhotoSorter& PhotoSorter::shared()
{
    // Made on the first call and never deleted, so the reference stays valid to the end and no
    // destructor runs at exit.
    static PhotoSorter* const instance = new PhotoSorter(Defaults::shared());
    return *instance;
}

PhotoSorter::PhotoSorter(QObject* parent)
    : PhotoSorter(Defaults::shared(), parent)
{
}

PhotoSorter::PhotoSorter(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_volumes(&MountedVolumes::list)
    , m_classifier(&PhotoReading::classifyPicture)
{
    // An empty function selects the built-in distance, so m_distance can be called from here on.
    setDistance({});
    setLibrary(PhotoLibrary::shared());
    // The stored values go straight into the members, not through the setters, so loading neither
    // emits signals nor writes anything back.
    const QStringList ignored = m_defaults.stringList(ignoredKey).value_or(QStringList());
    m_ignored = QSet<QString>(ignored.cbegin(), ignored.cend());
    m_homeName = m_defaults.string(homeNameKey).value_or(QString());
    // The initial folder is no change: nothing is stored until the user picks one.
    m_productFolder = m_defaults.string(productFolderKey).value_or(defaultProductFolder());
}

QString PhotoSorter::defaultProductFolder()
{
    // The in-house folder counts only if it exists at the time of the call; otherwise the folder
    // below the pictures is named, whether it exists or not.
    if (!Edition::kelvora()) {
        const QString inHouse = Paths::appending(KnownFolders::eigeneDateien(), QStringLiteral("Quorvel_Produktbilder"));
        if (FileTree::exists(inHouse))
            return inHouse;
    }
    return Paths::appending(KnownFolders::pictures(), QStringLiteral("Produktfotos"));
}

// Emits even when the new list equals the old one, so views may rebuild on each call.
void PhotoSorter::setGroups(const QList<PhotoGroup>& groups)
{
    m_groups = groups;
    Q_EMIT groupsChanged();
}

void PhotoSorter::setRunning(bool running)
{
    m_running = running;
    Q_EMIT runningChanged();
}

void PhotoSorter::setProgress(const std::optional<double>& progress)
{
    m_progress = progress;
    Q_EMIT progressChanged();
}

void PhotoSorter::setAnalysisProgress(const std::optional<double>& progress)
{
    m_analysisProgress = progress;
    Q_EMIT analysisProgressChanged();
}

// Changes the set in memory only; ignore and forgetIgnored bring Defaults into line with it.
void PhotoSorter::setIgnored(const QSet<QString>& ignored)
{
    m_ignored = ignored;
    Q_EMIT ignoredChanged();
}

void PhotoSorter::setStatus(const QString& status)
{
    m_status = status;
    Q_EMIT statusChanged();
}

void PhotoSorter::setSourceIsLibrary(bool library)
{
    // Raised even if the source stays the same: analysing the same folder again emits no source
    // signal but still makes a regrouping under way outdated. An analysis raises the count twice,
    // once in each source setter, which does no harm as it is only compared for equality.
    ++m_analyses;
    if (std::exchange(m_sourceIsLibrary, library) != library)
        Q_EMIT sourceIsLibraryChanged();
}

void PhotoSorter::setSourceFolder(const std::optional<QString>& folder)
{
    // Counts as in setSourceIsLibrary, so a change of folder alone also outdates a running
    // regrouping.
    ++m_analyses;
    if (std::exchange(m_sourceFolder, folder) != folder)
        Q_EMIT sourceFolderChanged();
}

void PhotoSorter::setProductFolder(const QString& folder)
{
    m_productFolder = folder;
    m_defaults.setValue(productFolderKey, folder);
    Q_EMIT productFolderChanged();
}

// Leaves Defaults alone; the name is stored by setHome, together with its coordinates.
void PhotoSorter::setHomeName(const QString& name)
{
    m_homeName = name;
    Q_EMIT homeNameChanged();
}

void PhotoSorter::setDeleteFromLibraryAfterCopy(bool remove)
{
    m_deleteFromLibraryAfterCopy = remove;
    Q_EMIT deleteFromLibraryAfterCopyChanged();
}

std::optional<GeoPosition> PhotoSorter::home() const
{
    // The latitude alone decides; a value of another type reads 0 like a missing one.
    if (!m_defaults.contains(homeLatitudeKey))
        return std::nullopt;
    return GeoPosition{m_defaults.number(homeLatitudeKey).value_or(0), m_defaults.number(homeLongitudeKey).value_or(0)};
}

// Stores name and position together, so that after a restart the name shown and the place used for
// grouping match. Groups already built are not touched; the overload that looks up a name regroups
// afterwards.
void PhotoSorter::setHome(const QString& name, const GeoPosition& location)
{
    setHomeName(name);
    m_defaults.setValue(homeNameKey, name);
    m_defaults.setValue(homeLatitudeKey, location.latitude);
    m_defaults.setValue(homeLongitudeKey, location.longitude);
}

// Adds to the ignored items through a copy, so one signal covers the whole list and identifiers
// already in it change nothing. The stored list has no particular order, as it comes from a set.
void PhotoSorter::ignore(const QList<QString>& ids)
{
    QSet<QString> ignored = m_ignored;
    for (const QString& id : ids)
        ignored.insert(id);
    setIgnored(ignored);
    m_defaults.setValue(ignoredKey, QStringList(m_ignored.cbegin(), m_ignored.cend()));
}

// Puts the given items, or all of the group's without a list, on the ignored list and takes them
// out of the group. An unknown group changes nothing, not even the status.
void PhotoSorter::keepOnDevice(const QUuid& group, const std::optional<QList<MediaItem>>& only)
{
    const auto found = std::find_if(m_groups.cbegin(), m_groups.cend(),
                                    [&](const PhotoGroup& candidate) { return candidate.id == group; });
    if (found == m_groups.cend())
        return;
    // Kept as a position because the edit below works on the list that editGroups hands over,
    // where an iterator into m_groups need not hold.
    const qsizetype index = found - m_groups.cbegin();
    // A copy, since the group's own items are removed below while the count is still needed for
    // the status.
    const QList<MediaItem> chosen = only.value_or(found->items);
    QList<QString> ids;
    for (const MediaItem& item : chosen)
        ids.append(item.id());
    ignore(ids);

    const QSet<QString> gone(ids.cbegin(), ids.cend());
    editGroups([&](QList<PhotoGroup>& groups) {
        PhotoGroup& kept = groups[index];
        // Items and unticked identifiers must shrink together, or excluded would go on naming
        // items the group no longer has.
        kept.items.removeIf([&](const MediaItem& item) { return gone.contains(item.id()); });
        for (const QString& id : gone)
            kept.excluded.remove(id);
        // Must stay the last step: removing the group ends the life of what the reference kept
        // points to.
        if (kept.items.isEmpty())
            groups.removeAt(index);
    });

    const qsizetype n = chosen.size();
    setStatus(QString::number(n) + (n == 1 ? QStringLiteral(" Foto") : QStringLiteral(" Fotos"))
              + QStringLiteral(" bleiben auf dem Gerät und werden nicht mehr vorgeschlagen."));
}

// Empties the set and its stored copy but does not rebuild the groups, so items taken out earlier
// do not reappear through this call.
void PhotoSorter::forgetIgnored()
{
    setIgnored({});
    m_defaults.remove(ignoredKey);
}

// Gathers by value what GroupTargets needs, so that the worker in proposeTargets works on a copy
// and does not read members the user may be changing.
GroupTargets::Setup PhotoSorter::targetSetup() const
{
    GroupTargets::Setup setup;
    setup.sourceIsLibrary = m_sourceIsLibrary;
    setup.productFolder = m_productFolder;
    setup.recipeFolder = recipeBook().folder();
    setup.pictures = KnownFolders::pictures();
    setup.documents = KnownFolders::documents();
    setup.eigeneDateien = KnownFolders::eigeneDateien();
    setup.volumes = m_volumes;
    return setup;
}

void PhotoSorter::setVolumeSource(std::function<QStringList()> volumes)
{
    // An empty function brings back the real list of mounted volumes, so m_volumes is never left
    // empty.
    m_volumes = volumes ? std::move(volumes) : std::function<QStringList()>(&MountedVolumes::list);
}

// Gives each group its default target on a worker, then passes the finished groups to done. They
// are not shown from here; that is up to the caller.
void PhotoSorter::proposeTargets(QList<PhotoGroup> groups, std::function<void(QList<PhotoGroup>)> done)
{
    struct Proposal {
        QStringList bases;
        QList<PhotoGroup> groups;
        QString recipeFolder;
    };
    Background::run(
        this,
        [setup = targetSetup(), groups = std::move(groups)]() mutable {
            // Copied before setup is moved into targets, and returned with the groups so the
            // handback can tell which of them still point to that folder.
            const QString recipeFolder = setup.recipeFolder;
            GroupTargets targets(std::move(setup));
            // The bases are looked up for every list, so the row menus always have them.
            QStringList bases = targets.serverBases();
            for (PhotoGroup& group : groups)
                group.target = targets.defaultTarget(group);
            return Proposal{std::move(bases), std::move(groups), recipeFolder};
        },
        [this, done = std::move(done)](Proposal proposal) {
            // Set before done runs, so that whoever shows the groups there already finds the
            // matching server bases.
            m_serverBases = std::move(proposal.bases);
            // The recipe folder chosen while the targets were worked out is the one.
            followRecipeFolder(proposal.groups, proposal.recipeFolder, recipeBook().folder());
            done(std::move(proposal.groups));
        },
        // The bases are looked up on the shares, which may not answer.
        Background::volumePool());
}

void PhotoSorter::setDistance(GroupingRun::Distance distance)
{
    if (!distance)
        distance = [](const GeoPosition& a, const GeoPosition& b) { return a.distance(b); };
    m_distance = std::move(distance);
}

void PhotoSorter::buildGroups(const QList<MediaItem>& items, GroupingRun::Done done)
{
    (new GroupingRun(*this, items, m_distance, std::move(done)))->start();
}

// Builds the groups anew from the last items, for instance after the home has changed. The call is
// queued, so it starts only after the caller has returned to the event loop; in setHome,
// done(true) therefore runs before the regrouping begins.
void PhotoSorter::regroupTargets()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Read when the queued call runs, not when it was asked for, because lastItems is read
            // at the same moment and the two must belong together.
            const quint64 analyses = m_analyses;
            buildGroups(lastItems, [this, analyses](QList<PhotoGroup> groups) {
                // A newer analysis owns what is shown now, and its source would not
                // fit these groups' targets.
                if (analyses == m_analyses)
                    setGroups(groups);
            });
        },
        Qt::QueuedConnection);
}

void PhotoSorter::setHome(const QString& named, std::function<void(bool)> done)
{
    Geocoder::current()->forward(named, this, [this, named, done = std::move(done)](Geocoder::Answer answer) {
        // A failed lookup, an empty answer and a first place without a position all report false
        // and leave the stored home as it was.
        if (!answer || answer->isEmpty() || !answer->first().location) {
            done(false);
            return;
        }
        const Placemark& place = answer->first();
        // The first place counts. Its locality becomes the name, and the text typed in stands in
        // where there is none.
        setHome(place.locality.value_or(named), *place.location);
        regroupTargets();
        done(true);
    });
}

// --- Reading and classification ---

struct PhotoSorter::Reading {
    // Shared by the handbacks of one folder reading: the first sets total, the later ones append
    // items, the last passes them on with done.
    qsizetype total = 0;
    QList<MediaItem> items;
    std::function<void()> done;
};

void PhotoSorter::setClassifier(Classifier classifier)
{
    m_classifier = classifier ? std::move(classifier) : Classifier(&PhotoReading::classifyPicture);
}

void PhotoSorter::analyzeLibrary(int days, std::function<void()> done)
{
    // The source changes only once access is granted: after a refusal the groups on
    // screen are still those of the last analysis and must be carried out by its rules.
    auto read = [this, days, done = std::move(done)](PhotoLibrary::AuthorizationStatus status) {
        using Status = PhotoLibrary::AuthorizationStatus;
        // Limited access is enough; the analysis then works with the assets the library returns.
        if (status != Status::authorized && status != Status::limited) {
            setStatus(QStringLiteral("Kein Zugriff auf die Fotos-Mediathek."));
            if (done)
                done();
            return;
        }
        setSourceIsLibrary(true);
        setSourceFolder(std::nullopt);
        setRunning(true);
        setStatus(QStringLiteral("Lese Mediathek …"));
        // The library gives its assets in one go, so the reading part of the bar is filled at once
        // instead of step by step.
        setAnalysisProgress(readingShare);
        PhotoLibrary::FetchOptions options;
        // Counts back in days of 24 hours from this moment, not from midnight: 30 days are
        // 2,592,000 seconds. The product is formed in qint64 because an int would overflow from
        // 24,856 days on.
        options.createdFrom = QDateTime::currentDateTime().addSecs(qint64(days) * -86400);
        options.newestFirst = false;
        // Pictures put into the library's folder by hand are taken in first: the index
        // is read only once the library has looked at its folder, and on a worker.
        library().lookAgain(this, [this, options, done] {
            library().fetchAssetsLater(options, this, [this, done](QList<PhotoAsset> assets) {
                QList<MediaItem> items;
                for (const PhotoAsset& asset : std::as_const(assets)) {
                    // Assets without a creation date are left out here, while a file without one
                    // stays in the folder analysis.
                    if (!asset.creationDate)
                        continue;
                    items.append(
                        MediaItem::asset(asset.localIdentifier, asset.creationDate, asset.location, asset.isVideo()));
                }
                finish(items, done);
            });
        });
    };
    const PhotoLibrary::AuthorizationStatus status = library().authorizationStatus();
    // The user is asked only while no decision has been made; otherwise the same function runs at
    // once with the known status, a refusal included.
    if (status == PhotoLibrary::AuthorizationStatus::notDetermined)
        library().requestAuthorization(this, std::move(read));
    else
        read(status);
}

// Needs no permission step, so the source changes at once, before the first file is read. The
// status and the progress of 0 stand until the walk has counted the files.
void PhotoSorter::analyze(const QString& folder, std::function<void()> done)
{
    setSourceIsLibrary(false);
    setSourceFolder(folder);
    setRunning(true);
    setStatus(QStringLiteral("Lese Fotos und Videos …"));
    setAnalysisProgress(0.0);
    auto reading = std::make_shared<Reading>();
    reading->done = std::move(done);
    readAll(folder, std::move(reading));
}

void PhotoSorter::readAll(const QString& folder, std::shared_ptr<Reading> reading)
{
    // One worker walks the folder and reads the files one after the other; the items
    // come back in batches of twenty, so the window hears of every twentieth file
    // without a round trip per file. Everything handed back runs only while the
    // sorter lives.
    constexpr qsizetype batch = 20;
    // The position counts from 0 and is shown from 1: position 20 of 45 reads "21 von 45".
    const auto line = [](qsizetype position, qsizetype total) {
        return QStringLiteral("Lese Aufnahmedaten %1 von %2 …").arg(position + 1).arg(total);
    };
    Background::stream(this, [this, folder, reading, line](Background::Handback& back) {
        // The whole folder is walked before the first file is read, since the total is needed for
        // the status and the progress.
        const QStringList files = PhotoReading::mediaFiles(folder);
        const qsizetype total = files.size();
        // Has to be posted before the batches, which compare with and divide by the total. An
        // empty folder posts no batch, so there is no division by zero.
        back.post([this, reading, total, line] {
            reading->total = total;
            if (total > 0)
                setStatus(line(0, total));
        });
        for (qsizetype first = 0; first < total; first += batch) {
            // Looked at before each batch, so once the sorter is gone at most the batch in hand is
            // still read.
            if (!back.alive())
                return;
            QList<MediaItem> items;
            for (qsizetype i = first; i < std::min(total, first + batch); ++i)
                items.append(PhotoReading::readItem(files.at(i)));
            // The worker does not touch the shared reading itself; its items are appended in the
            // handback. 45 files come as 20, 20 and 5, with the status going on to "21 von 45" and
            // "41 von 45" and the bar to 20/45, 40/45 and all of readingShare.
            back.post([this, reading, items = std::move(items), line] {
                reading->items += items;
                const qsizetype read = reading->items.size();
                if (read < reading->total)
                    setStatus(line(read, reading->total));
                setAnalysisProgress(readingShare * double(read) / double(reading->total));
            });
        }
        // Posted after the last batch and also for an empty folder, so the analysis goes on to
        // finish with whatever was read.
        back.post([this, reading] { finish(reading->items, reading->done); });
    }, Background::volumePool()); // the folder may lie on a share or a card
}

void PhotoSorter::finish(const QList<MediaItem>& items, std::function<void()> done)
{
    (new ClassificationRun(*this, items, m_classifier, std::move(done)))->start();
}

// --- Carrying out ---

void PhotoSorter::setLibrary(PhotoLibrary& library)
{
    // Only the address is kept, so the library has to outlive the sorter or be replaced first.
    m_library = &library;
    // Library items reach the recipe book as identifiers; it reads their files.
    RecipeBook::setAssetFiles(library.originalFiles());
}

CleanupAgent& PhotoSorter::agent() const
{
    // Decided on each call, so the shared agent stands in as long as none is set.
    return m_agent ? *m_agent : CleanupAgent::shared();
}

RecipeBook& PhotoSorter::recipeBook() const
{
    return m_recipeBook ? *m_recipeBook : RecipeBook::shared();
}

void PhotoSorter::setRecipeFolder(const QString& folder)
{
    // Read before the change, because the groups are matched by the former folder. Afterwards the
    // book is asked again, so the groups follow the folder it really holds.
    const QString before = recipeBook().folder();
    recipeBook().setFolder(folder);
    if (followRecipeFolder(m_groups, before, recipeBook().folder()))
        Q_EMIT groupsChanged();
}

// Moves recipe groups that still point to the former folder and says whether any did. With a
// change from A to B, a recipe group aimed at C stays there, as does a group of another kind aimed
// at A.
bool PhotoSorter::followRecipeFolder(QList<PhotoGroup>& groups, const QString& from, const QString& to)
{
    if (from == to)
        return false;
    bool moved = false;
    for (PhotoGroup& group : groups) {
        if (group.kind == PhotoGroup::Kind::recipe && group.target == GroupTarget::folder(from)) {
            group.target = GroupTarget::folder(to);
            moved = true;
        }
    }
    return moved;
}

void PhotoSorter::apply(const QSet<QUuid>& ticked, std::function<void(QString)> done)
{
    // While something is running no second run is started; done gets the current status text at
    // once, and the ticked groups stay as they are.
    if (m_running) {
        if (done)
            done(m_status);
        return;
    }
    (new CarryOutRun(*this, ticked, std::move(done)))->start();
}

void PhotoSorter::exportAssets(const QStringList& ids, const QString& folder, std::function<void(int)> done,
                               std::shared_ptr<WorkLocks::Patience> patience,
                               std::shared_ptr<const std::atomic_bool> stop)
{
    (new LibraryExport(*this, ids, folder, std::move(done), std::move(patience), std::move(stop)))->start();
}

void PhotoSorter::createAlbum(const QString& title, const QStringList& ids, std::function<void(bool)> done)
{
    PhotoLibrary::FetchOptions options;
    options.ids = ids;
    options.newestFirst = false;
    // Only identifiers found in the library go into the album, so one whose asset has since
    // vanished is dropped without making the call fail.
    QStringList found;
    // Identifiers the library does not hold yield nothing; an empty album is still made.
    if (!ids.isEmpty())
        for (const PhotoAsset& asset : library().fetchAssets(options))
            found.append(asset.localIdentifier);
    library().createAlbum(title, found, this, [done = std::move(done)](Expected<QString> album) { done(bool(album)); });
}

void PhotoSorter::advanceProgress()
{
    // With nothing to apply there is no progress at all, which also avoids dividing by zero; 3 of
    // 12 gives 0.25.
    setProgress(totalToApply >= 1 ? std::optional<double>(double(doneApplied) / double(totalToApply)) : std::nullopt);
}

PhotoLibrary::Confirmation PhotoSorter::confirmation()
{
    return m_deletion.confirmation();
}

// Goes to the same m_deletion that gave out the confirmation, which is how the answer reaches the
// question that is waiting.
void PhotoSorter::answerDeletion(bool accepted)
{
    m_deletion.answer(accepted);
}
