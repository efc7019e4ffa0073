#pragma once

#include "core/MediaItem.h"
#include "photosorter/PhotoGroup.h"
#include "platform/Geocoder.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class PhotoSorter;
class PlaceNames;

// One run of the grouping by date and place: recognised kinds go into their fixed
// groups; the other pictures are laid out on a time line, cut into clusters where
// more than two days pass or the camera jumped more than 100 km, and each cluster
// becomes a local event near home, part of a journey away from home (a vacation or an
// excursion) or part of its calendar month. The places of the clusters are looked up
// one after another, each awaited before the next; everything else is worked out on
// the main thread at once. The run belongs to the sorter: it goes with it, and then
// hands back nothing.
class GroupingRun final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GroupingRun)

public:
    // An item stays in the running cluster at most this long after the previous one
    // (seconds) and at most this far from the last known position (metres).
    static constexpr qint64 clusterGap = 172800;
    static constexpr double clusterJump = 100000;
    // A cluster at most this far from home is near home; a place that names the home
    // country lies less than this far from it.
    static constexpr double homeRadius = 60000;
    // A cluster near home with at least this many items is a local event.
    static constexpr qsizetype localEventSize = 15;
    // A cluster joins the running journey at most this long after its last item.
    static constexpr qint64 journeyGap = 172800;
    // A journey at home is a vacation from this many different days and items on.
    static constexpr qsizetype vacationDays = 2;
    static constexpr qsizetype vacationItems = 10;
    // At most this many towns stand in a journey's description.
    static constexpr qsizetype placesShown = 4;

    // Metres between two positions.
    using Distance = std::function<double(const GeoPosition&, const GeoPosition&)>;
    using Done = std::function<void(QList<PhotoGroup>)>;

    // A run over the items for the sorter (a child of it); start() begins it, done
    // receives the groups on the main thread, and the run then deletes itself.
    GroupingRun(PhotoSorter& sorter, QList<MediaItem> items, Distance distance, Done done);
    ~GroupingRun() override;

    void start();

private:
    struct Cluster {
        QList<MediaItem> items;
        // The location of the cluster's first located item.
        std::optional<GeoPosition> position;
    };
    struct Away {
        QList<MediaItem> items;
        QList<Placemark> places;
    };
    struct Buckets {
        QStringList months;
        QHash<QString, QList<MediaItem>> items;
        void add(const QList<MediaItem>& items);
    };

    void makeKindGroups();
    void makeClusters();
    void lookUpNext();
    void takeAutomaticHome();
    std::optional<QString> homeCountry(const std::optional<GeoPosition>& home) const;
    void decide();
    PhotoGroup journeyGroup(const Away& away, const std::optional<QString>& homeCountry) const;
    void makeMonthGroups(const Buckets& buckets);
    void proposeTargets();

    PhotoSorter& m_sorter;
    QList<MediaItem> m_items;
    Distance m_distance;
    Done m_done;
    PlaceNames* m_names;

    QList<PhotoGroup> m_kindGroups;
    std::vector<Cluster> m_clusters;
    QHash<qsizetype, Placemark> m_places;
    qsizetype m_next = 0;
    QList<PhotoGroup> m_groups;
};
