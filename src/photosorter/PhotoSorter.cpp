#include "photosorter/PhotoSorter.h"

#include "core/Edition.h"
#include "core/KnownFolders.h"
#include "places/MountedVolumes.h"
#include "platform/Background.h"
#include "platform/Defaults.h"
#include "platform/FileTree.h"
#include "platform/Geocoder.h"
#include "platform/Paths.h"
#include "recipes/RecipeBook.h"

namespace {

const QString ignoredKey = QStringLiteral("photoIgnored");
const QString homeNameKey = QStringLiteral("photoHomeName");
const QString homeLatitudeKey = QStringLiteral("photoHomeLat");
const QString homeLongitudeKey = QStringLiteral("photoHomeLon");
const QString productFolderKey = QStringLiteral("photoProductFolder");

} // namespace

PhotoSorter& PhotoSorter::shared()
{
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
{
    setDistance({});
    const QStringList ignored = m_defaults.stringList(ignoredKey).value_or(QStringList());
    m_ignored = QSet<QString>(ignored.cbegin(), ignored.cend());
    m_homeName = m_defaults.string(homeNameKey).value_or(QString());
    // The initial folder is no change: nothing is stored until the user picks one.
    m_productFolder = m_defaults.string(productFolderKey).value_or(defaultProductFolder());
}

QString PhotoSorter::defaultProductFolder()
{
    if (!Edition::kelvora()) {
        const QString inHouse = Paths::appending(KnownFolders::eigeneDateien(), QStringLiteral("Quorvel_Produktbilder"));
        if (FileTree::exists(inHouse))
            return inHouse;
    }
    return Paths::appending(KnownFolders::pictures(), QStringLiteral("Produktfotos"));
}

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
    ++m_analyses;
    m_sourceIsLibrary = library;
    Q_EMIT sourceIsLibraryChanged();
}

void PhotoSorter::setSourceFolder(const std::optional<QString>& folder)
{
    ++m_analyses;
    m_sourceFolder = folder;
    Q_EMIT sourceFolderChanged();
}

void PhotoSorter::setProductFolder(const QString& folder)
{
    m_productFolder = folder;
    m_defaults.setValue(productFolderKey, folder);
    Q_EMIT productFolderChanged();
}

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

void PhotoSorter::setHome(const QString& name, const GeoPosition& location)
{
    setHomeName(name);
    m_defaults.setValue(homeNameKey, name);
    m_defaults.setValue(homeLatitudeKey, location.latitude);
    m_defaults.setValue(homeLongitudeKey, location.longitude);
}

void PhotoSorter::ignore(const QList<QString>& ids)
{
    QSet<QString> ignored = m_ignored;
    for (const QString& id : ids)
        ignored.insert(id);
    setIgnored(ignored);
    m_defaults.setValue(ignoredKey, QStringList(m_ignored.cbegin(), m_ignored.cend()));
}

void PhotoSorter::keepOnDevice(const QUuid& group, const std::optional<QList<MediaItem>>& only)
{
    const auto found = std::find_if(m_groups.cbegin(), m_groups.cend(),
                                    [&](const PhotoGroup& candidate) { return candidate.id == group; });
    if (found == m_groups.cend())
        return;
    const qsizetype index = found - m_groups.cbegin();
    const QList<MediaItem> chosen = only.value_or(found->items);
    QList<QString> ids;
    for (const MediaItem& item : chosen)
        ids.append(item.id());
    ignore(ids);

    const QSet<QString> gone(ids.cbegin(), ids.cend());
    editGroups([&](QList<PhotoGroup>& groups) {
        PhotoGroup& kept = groups[index];
        kept.items.removeIf([&](const MediaItem& item) { return gone.contains(item.id()); });
        for (const QString& id : gone)
            kept.excluded.remove(id);
        if (kept.items.isEmpty())
            groups.removeAt(index);
    });

    const qsizetype n = chosen.size();
    setStatus(QString::number(n) + (n == 1 ? QStringLiteral(" Foto") : QStringLiteral(" Fotos"))
              + QStringLiteral(" bleiben auf dem Gerät und werden nicht mehr vorgeschlagen."));
}

void PhotoSorter::forgetIgnored()
{
    setIgnored({});
    m_defaults.remove(ignoredKey);
}

GroupTargets::Setup PhotoSorter::targetSetup() const
{
    GroupTargets::Setup setup;
    setup.sourceIsLibrary = m_sourceIsLibrary;
    setup.productFolder = m_productFolder;
    setup.recipeFolder = RecipeBook::shared().folder();
    setup.pictures = KnownFolders::pictures();
    setup.documents = KnownFolders::documents();
    setup.eigeneDateien = KnownFolders::eigeneDateien();
    setup.volumes = m_volumes;
    return setup;
}

void PhotoSorter::setVolumeSource(std::function<QStringList()> volumes)
{
    m_volumes = volumes ? std::move(volumes) : std::function<QStringList()>(&MountedVolumes::list);
}

void PhotoSorter::proposeTargets(QList<PhotoGroup> groups, std::function<void(QList<PhotoGroup>)> done)
{
    struct Proposal {
        QStringList bases;
        QList<PhotoGroup> groups;
    };
    Background::run(
        this,
        [setup = targetSetup(), groups = std::move(groups)]() mutable {
            GroupTargets targets(std::move(setup));
            // The bases are looked up for every list, so the row menus always have them.
            QStringList bases = targets.serverBases();
            for (PhotoGroup& group : groups)
                group.target = targets.defaultTarget(group);
            return Proposal{std::move(bases), std::move(groups)};
        },
        [this, done = std::move(done)](Proposal proposal) {
            m_serverBases = std::move(proposal.bases);
            done(std::move(proposal.groups));
        });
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

void PhotoSorter::regroupTargets()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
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
        if (!answer || answer->isEmpty() || !answer->first().location) {
            done(false);
            return;
        }
        const Placemark& place = answer->first();
        setHome(place.locality.value_or(named), *place.location);
        regroupTargets();
        done(true);
    });
}
