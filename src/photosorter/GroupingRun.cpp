/*
 * Sorts a list of media items into groups and has the sorter propose their targets. start groups
 * the recognized kinds, cuts the normal items into clusters by time and distance, and then looks
 * up the clusters' places one after another. Once the last lookup is answered, decide turns the
 * clusters into local events, journeys or month groups and orders all groups. Places are stored
 * under the cluster's index, so the clusters must not change once the lookups begin. At the end
 * the run hands over the groups and deletes itself.
 */
#include "photosorter/GroupingRun.h"

#include "photosorter/PhotoSorter.h"
#include "photosorter/PlaceNames.h"
#include "platform/Clock.h"
#include "platform/ImageClassifier.h"
#include "recipes/RecipeBook.h"

#include <QLocale>
#include <QSet>

#include <algorithm>

namespace {

// Undated items share one far-past date, so they sort ahead of the dated ones and have no time gap
// between them.
QDateTime dateOrDistantPast(const MediaItem& item)
{
    return item.date().value_or(Clock::distantPast());
}

// Days are counted in local time, so a picture taken just after midnight belongs to the new day
// even where UTC still has the old one.
QDate localDay(const QDateTime& date)
{
    return date.toLocalTime().date();
}

// Group texts are German whatever the system's language, so their month names must not come from
// the default locale.
QLocale german()
{
    return QLocale(QLocale::German, QLocale::Germany);
}

// "5. März 2024": the day a local event began.
QString dayText(const std::optional<QDateTime>& date)
{
    if (!date)
        return QStringLiteral("Ohne Datum");
    const QDate day = localDay(*date);
    return QString::number(day.day()) + QStringLiteral(". ")
           + german().standaloneMonthName(day.month(), QLocale::LongFormat) + u' '
           + QStringLiteral("%1").arg(day.year(), 4, 10, QLatin1Char('0'));
}

// The place of the display order of each kind of group; lower comes first.
int orderOf(PhotoGroup::Kind kind)
{
    switch (kind) {
    case PhotoGroup::Kind::event:
        return 0;
    case PhotoGroup::Kind::trip:
        return 1;
    case PhotoGroup::Kind::local:
        return 2;
    case PhotoGroup::Kind::recipe:
        return 3;
    case PhotoGroup::Kind::product:
        return 4;
    case PhotoGroup::Kind::document:
        return 5;
    case PhotoGroup::Kind::screenshot:
        return 6;
    case PhotoGroup::Kind::month:
        return 7;
    }
    return 7;
}

// Takes the first item as it stands. In groups made from clusters that is the earliest one; the
// groups by kind keep the order in which the items were handed in.
QDateTime firstDate(const PhotoGroup& group)
{
    return group.items.isEmpty() ? Clock::distantPast() : dateOrDistantPast(group.items.first());
}

// The text of the largest count; of equal counts, the one met first.
template <typename Count>
std::optional<QString> largest(const QStringList& metInOrder, const QHash<QString, Count>& counts)
{
    // A hash has no dependable order, so the separate list is what makes the winner of a tie the
    // same on each run.
    std::optional<QString> best;
    for (const QString& text : metInOrder)
        if (!best || counts.value(text) > counts.value(*best))
            best = text;
    return best;
}

// The target stays none here; proposeTargets has it filled in once all groups exist.
PhotoGroup group(QString name, PhotoGroup::Kind kind, QList<MediaItem> items, QString detail)
{
    return PhotoGroup(std::move(name), kind, std::move(items), GroupTarget::none(), std::move(detail));
}

} // namespace

void GroupingRun::Buckets::add(const QList<MediaItem>& added)
{
    for (const MediaItem& item : added) {
        const QString month = PlaceNames::monthName(item.date());
        auto bucket = items.find(month);
        // The month is listed when its bucket is created and the item is appended right after, so
        // a listed month has at least one item. makeMonthGroups relies on this when it takes the
        // first item.
        if (bucket == items.end()) {
            months.append(month);
            bucket = items.insert(month, {});
        }
        bucket->append(item);
    }
}

// The sorter is the QObject parent, so an unfinished run is destroyed with it, and the PlaceNames
// object goes with the run in turn.
GroupingRun::GroupingRun(PhotoSorter& sorter, QList<MediaItem> items, Distance distance, Done done)
    : QObject(&sorter)
    , m_sorter(sorter)
    , m_items(std::move(items))
    , m_distance(std::move(distance))
    , m_done(std::move(done))
    , m_names(new PlaceNames(Geocoder::current(), this))
{
}

GroupingRun::~GroupingRun() = default;

// To be called once per run, since the steps append to members. The clusters must be complete
// before the first lookup, and without any located cluster the run goes on to decide at once.
void GroupingRun::start()
{
    makeKindGroups();
    makeClusters();
    lookUpNext();
}

void GroupingRun::makeKindGroups()
{
    struct Row {
        MediaItem::Kind item;
        PhotoGroup::Kind group;
        QString name;
        QString detail;
    };
    // The screenshot row has no name because its items are split by month and each group is named
    // after its month.
    const Row rows[] = {
        {MediaItem::Kind::recipe, PhotoGroup::Kind::recipe, QStringLiteral("Rezepte"),
         RecipeBook::sortsByCategory()
             ? QStringLiteral("Erkannt am Text (Zutaten, Mengen, Backofen …) – wird nach Kategorie abgelegt und durchsuchbar")
             : QStringLiteral("Erkannt am Text (Zutaten, Mengen, Backofen …) – wird abgelegt und durchsuchbar")},
        {MediaItem::Kind::product, PhotoGroup::Kind::product, QStringLiteral("Produktfotos"),
         QStringLiteral("Erkannt am Bildinhalt")},
        {MediaItem::Kind::screenshot, PhotoGroup::Kind::screenshot, {}, QStringLiteral("Bildschirmfotos")},
        {MediaItem::Kind::document, PhotoGroup::Kind::document, QStringLiteral("Belege & Dokumente"),
         ImageClassifier::seesThings() ? QStringLiteral("Erkannt am Bildinhalt") : QStringLiteral("Erkannt am Text")},
    };
    for (const Row& row : rows) {
        QList<MediaItem> found;
        for (const MediaItem& item : std::as_const(m_items))
            if (item.kind == row.item)
                found.append(item);
        if (found.isEmpty())
            continue;
        if (row.item != MediaItem::Kind::screenshot) {
            m_kindGroups.append(group(row.name, row.group, found, row.detail));
            continue;
        }
        Buckets months;
        months.add(found);
        // This text order only settles ties, because decide later sorts the groups stably by their
        // first date.
        std::sort(months.months.begin(), months.months.end());
        for (const QString& month : std::as_const(months.months))
            m_kindGroups.append(group(month, row.group, months.items.value(month), row.detail));
    }
}

// Cuts the normal items, sorted by date, wherever the pause to the item before exceeds clusterGap
// or a located item lies farther than clusterJump from the last known position.
void GroupingRun::makeClusters()
{
    QList<MediaItem> normal;
    for (const MediaItem& item : std::as_const(m_items))
        if (item.kind == MediaItem::Kind::normal)
            normal.append(item);
    // The sort is stable, so items with equal dates, and all undated ones, keep the order they
    // came in.
    std::stable_sort(normal.begin(), normal.end(), [](const MediaItem& a, const MediaItem& b) {
        return dateOrDistantPast(a) < dateOrDistantPast(b);
    });

    Cluster running;
    // Never cleared: a cluster that begins without a position measures its first
    // located item against the last position of the clusters before it.
    std::optional<GeoPosition> lastKnown;
    for (const MediaItem& item : std::as_const(normal)) {
        if (!running.items.isEmpty()) {
            // The pause is measured from the item before, not from the cluster's start: three
            // items, each just under clusterGap apart, form one cluster almost twice that long.
            const qint64 gap = dateOrDistantPast(running.items.last()).secsTo(dateOrDistantPast(item));
            bool continues = gap <= clusterGap;
            // Distance can only cut a cluster, not hold one together after too long a pause. An
            // item without a position is judged by time alone.
            if (continues && item.location() && lastKnown)
                continues = m_distance(*item.location(), *lastKnown) <= clusterJump;
            if (!continues) {
                m_clusters.push_back(std::move(running));
                // A moved-from cluster has no defined content, so it is replaced before it is
                // filled again.
                running = Cluster();
            }
        }
        running.items.append(item);
        if (item.location()) {
            lastKnown = item.location();
            // The first located item stands for the whole cluster: its position is looked up and
            // later measured against home.
            if (!running.position)
                running.position = item.location();
        }
    }
    // Clusters are stored when the next one begins, so the last one has to be stored here.
    if (!running.items.isEmpty())
        m_clusters.push_back(std::move(running));
}

void GroupingRun::lookUpNext()
{
    // Clusters without a position are passed over; they get no place, and decide moves their items
    // to the month groups.
    while (m_next < qsizetype(m_clusters.size()) && !m_clusters[size_t(m_next)].position)
        ++m_next;
    if (m_next == qsizetype(m_clusters.size())) {
        decide();
        return;
    }
    // The index moves on before the request, so the callback continues with the next cluster even
    // if it is called at once.
    const qsizetype index = m_next++;
    // The count runs over all clusters, including skipped ones: with five clusters of which the
    // second and fifth are located, it reads 2 of 5, then 5 of 5.
    m_sorter.setStatus(QStringLiteral("Bestimme Orte ") + QString::number(index + 1) + QStringLiteral(" von ")
                       + QString::number(m_clusters.size()) + QStringLiteral(" …"));
    m_names->placemark(*m_clusters[size_t(index)].position, [this, index](std::optional<Placemark> place) {
        // A failed lookup leaves no entry and does not stop the run. The next lookup starts only
        // from this callback, so one request is under way at a time.
        if (place)
            m_places.insert(index, *place);
        lookUpNext();
    });
}

// Without a home set, takes the town with the most pictures, not the most clusters: two clusters
// of 10 and 15 items outweigh one of 20.
void GroupingRun::takeAutomaticHome()
{
    if (m_sorter.home())
        return;
    QStringList towns;
    QHash<QString, qsizetype> tally;
    QHash<QString, GeoPosition> located;
    for (qsizetype i = 0; i < qsizetype(m_clusters.size()); ++i) {
        const auto place = m_places.constFind(i);
        if (place == m_places.cend() || !place->locality || !place->location)
            continue;
        const QString& town = *place->locality;
        // The town's position is that of the first place found there; later places in the same
        // town only add to its tally.
        if (!tally.contains(town)) {
            towns.append(town);
            located.insert(town, *place->location);
        }
        tally[town] += m_clusters[size_t(i)].items.size();
    }
    // Cluster order decides between equal tallies: the town met first wins.
    if (const std::optional<QString> home = largest(towns, tally))
        m_sorter.setHome(*home, located.value(*home));
}

std::optional<QString> GroupingRun::homeCountry(const std::optional<GeoPosition>& home) const
{
    if (home) {
        for (qsizetype i = 0; i < qsizetype(m_clusters.size()); ++i) {
            const auto place = m_places.constFind(i);
            if (place != m_places.cend() && place->location && m_distance(*place->location, *home) < homeRadius) {
                if (place->country)
                    return place->country;
                // Only the first place near home is consulted. If it names no country, the count
                // over all places decides instead.
                break;
            }
        }
    }
    // The country most cluster places name, each place once; the first met wins a tie.
    QStringList countries;
    QHash<QString, int> named;
    for (qsizetype i = 0; i < qsizetype(m_clusters.size()); ++i) {
        const auto place = m_places.constFind(i);
        if (place == m_places.cend() || !place->country)
            continue;
        if (!named.contains(*place->country))
            countries.append(*place->country);
        ++named[*place->country];
    }
    return largest(countries, named);
}

void GroupingRun::decide()
{
    // This must come before home is read, since it may set it, and the home country depends on
    // home in turn.
    takeAutomaticHome();
    const std::optional<GeoPosition> home = m_sorter.home();
    const std::optional<QString> country = homeCountry(home);

    QList<PhotoGroup> localEvents;
    std::vector<Away> journeys;
    Buckets buckets;
    for (qsizetype i = 0; i < qsizetype(m_clusters.size()); ++i) {
        const Cluster& cluster = m_clusters[size_t(i)];
        const auto found = m_places.constFind(i);
        // A cluster with a place was looked up by its position, so past this point the position
        // holds a value and may be dereferenced.
        if (found == m_places.cend()) {
            buckets.add(cluster.items);
            continue;
        }
        const Placemark& place = *found;
        // Without a home no cluster counts as near, and each one with a place becomes a journey or
        // part of one.
        if (home && m_distance(*cluster.position, *home) <= homeRadius) {
            // A few pictures near home are everyday life and go to their month; from
            // localEventSize on they form an event of their own.
            if (cluster.items.size() < localEventSize) {
                buckets.add(cluster.items);
                continue;
            }
            localEvents.append(group(PlaceNames::localPlaceName(place) + u' ' + dayText(cluster.items.first().date()),
                                     PhotoGroup::Kind::local, cluster.items,
                                     QStringLiteral("In der Nähe von zuhause (") + m_sorter.homeName()
                                         + QStringLiteral(") – Ereignis, kein Urlaub")));
            continue;
        }
        // Clusters near home or without place in between do not end a journey.
        bool joins = !journeys.empty();
        if (joins) {
            const Away& last = journeys.back();
            const std::optional<QDateTime>& end = last.items.last().date();
            const std::optional<QDateTime>& begin = cluster.items.first().date();
            // Two places that both lack a country compare equal and may join. A missing date on
            // either side begins a new journey. The pause runs from the journey's last item to the
            // cluster's first.
            joins = last.places.last().country == place.country && end && begin
                    && end->secsTo(*begin) <= journeyGap;
        }
        if (joins) {
            journeys.back().items.append(cluster.items);
            journeys.back().places.append(place);
        } else {
            // A journey starts with one cluster and its place, so neither of its lists is ever
            // empty; journeyGroup takes their first elements unchecked.
            journeys.push_back(Away{cluster.items, {place}});
        }
    }

    m_groups = m_kindGroups;
    m_groups.append(localEvents);
    for (const Away& away : journeys)
        m_groups.append(journeyGroup(away, country));
    // Appends to the groups, so it has to run before the sort.
    makeMonthGroups(buckets);
    // The kind outweighs the date: a vacation of 2024 stands before an excursion of 2022, and only
    // within one kind does the earlier group come first.
    std::stable_sort(m_groups.begin(), m_groups.end(), [](const PhotoGroup& a, const PhotoGroup& b) {
        const int orderA = orderOf(a.kind);
        const int orderB = orderOf(b.kind);
        if (orderA != orderB)
            return orderA < orderB;
        return firstDate(a) < firstDate(b);
    });
    proposeTargets();
}

PhotoGroup GroupingRun::journeyGroup(const Away& away, const std::optional<QString>& homeCountry) const
{
    const std::optional<QDateTime>& first = away.items.first().date();
    const std::optional<QDateTime>& last = away.items.last().date();
    // A journey within one month carries that month's text; one from 28 March to 2 April 2024
    // reads "März–April 2024".
    QString dates = PlaceNames::monthName(first);
    // Only the months are compared: a journey over New Year reads "Dezember–Januar 2025".
    if (first && last && localDay(*first).month() != localDay(*last).month())
        dates = german().standaloneMonthName(localDay(*first).month(), QLocale::LongFormat) + u'–'
                + PlaceNames::monthName(last);

    // Counts the days with pictures, not the span: pictures on the 1st and the 5th only make two
    // days.
    QSet<QDate> days;
    for (const MediaItem& item : away.items)
        if (item.date())
            days.insert(localDay(*item.date()));

    const Placemark& start = away.places.first();
    // The first place speaks for all, since only clusters of equal country are joined. With either
    // country unknown the journey does not count as abroad.
    const bool abroad = homeCountry && start.country && *start.country != *homeCountry;
    // Abroad a single picture is enough for a vacation; otherwise both the days and the items must
    // reach their minimum.
    const bool vacation = abroad || (days.size() >= vacationDays && away.items.size() >= vacationItems);

    QString detail = vacation ? QStringLiteral("Urlaub · ") : QStringLiteral("Ausflug · ");
    detail += PlaceNames::journeyPlaces(away.places).mid(0, placesShown).join(QStringLiteral(", "));
    if (start.country)
        detail += QStringLiteral(", ") + *start.country;
    detail += QStringLiteral(" · ") + QString::number(days.size())
              + (days.size() == 1 ? QStringLiteral(" Tag") : QStringLiteral(" Tage"));

    return group(PlaceNames::journeyPlaceName(away.places) + u' ' + dates,
                 vacation ? PhotoGroup::Kind::event : PhotoGroup::Kind::trip, away.items, detail);
}

// Orders the months by the date of their first item, as their texts would sort alphabetically. The
// items were added in cluster order, so the first is the earliest.
void GroupingRun::makeMonthGroups(const Buckets& buckets)
{
    QStringList months = buckets.months;
    std::stable_sort(months.begin(), months.end(), [&](const QString& a, const QString& b) {
        return dateOrDistantPast(buckets.items.value(a).first()) < dateOrDistantPast(buckets.items.value(b).first());
    });
    // The folder-like part follows the user's own locale and calendar.
    const QLocale locale;
    for (const QString& month : std::as_const(months)) {
        const QList<MediaItem> items = buckets.items.value(month);
        const std::optional<QDateTime>& first = items.first().date();
        // An item of 5 March 2024 gives "2024/03 März": year and month number from the date, then
        // the first word of the month's text. GroupTargets turns the "/" into nested folders.
        const QString name = first ? locale.toString(first->toLocalTime(), QStringLiteral("yyyy/MM")) + u' '
                                         + month.section(u' ', 0, 0)
                                   : QStringLiteral("Ohne Datum");
        m_groups.append(group(name, PhotoGroup::Kind::month, items,
                              QStringLiteral("Alltag ") + month + QStringLiteral(" (ohne Reise erkannt)")));
    }
}

void GroupingRun::proposeTargets()
{
    // The sorter may answer after the run is gone, so the callback holds a QPointer and does
    // nothing once the run has been destroyed.
    m_sorter.proposeTargets(m_groups, [run = QPointer<GroupingRun>(this)](QList<PhotoGroup> groups) {
        if (!run)
            return;
        // The callback is moved into a local variable, so it outlives the run even if calling it
        // leads to the run's destruction.
        const Done done = std::move(run->m_done);
        // Deletion waits for the event loop, because functions of this run may still be on the
        // call stack if the answer comes at once.
        run->deleteLater();
        done(std::move(groups));
    });
}
