/*
 * Drives a PhotoSorter through its public methods and checks what it keeps, stores and announces,
 * and also tests the readers for the date and place of pictures and videos. A test with a sorter
 * first makes its own settings, and a second sorter on the same settings shows that a value was
 * really stored. Signal spies are attached after the preparation, so they count only what follows.
 * Analysis goes on after analyze returns, so those tests wait for its callback before looking at
 * the result. Real pictures are written where reading matters, while the group tests get by with
 * mere paths.
 */
#include "core/Edition.h"
#include "core/KnownFolders.h"
#include "photosorter/PhotoSorter.h"
#include "platform/Defaults.h"
#include "platform/FileTree.h"
#include "platform/VideoMetadata.h"
#include "support/TestMain.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>

#include <exiv2/exiv2.hpp>

#include <memory>

namespace {

// The tests count on settings without any photo key in them. Keep the returned object in a local
// declared before the sorter: the sorter reads from it after construction, and locals are
// destroyed in reverse order.
std::unique_ptr<Defaults> freshDefaults()
{
    return std::make_unique<Defaults>(TestSupport::makeFolder(QStringLiteral("einstellungen"))
                                      + QStringLiteral("/settings.json"));
}

// The prefix keeps the ids of two groups apart: X gives /bilder/X_0.jpg, which never meets
// /bilder/IMG_0.jpg.
QList<MediaItem> photos(int count, const QString& prefix = QStringLiteral("IMG"))
{
    QList<MediaItem> items;
    for (int i = 0; i < count; ++i)
        items.append(MediaItem::file(QStringLiteral("/bilder/%1_%2.jpg").arg(prefix).arg(i)));
    return items;
}

// Reduces items to their ids in list order, so a comparison shows order and gaps but ignores kind
// and text.
QStringList ids(const QList<MediaItem>& items)
{
    QStringList ids;
    for (const MediaItem& item : items)
        ids.append(item.id());
    return ids;
}

// Reads the settings directly rather than asking the sorter, which shows what a later start would
// find. No stored list counts as an empty set. A set hides duplicates, so a test for doubled
// entries must look at the list itself.
QSet<QString> stored(const Defaults& defaults)
{
    const QStringList list = defaults.stringList(QStringLiteral("photoIgnored")).value_or(QStringList());
    return QSet<QString>(list.cbegin(), list.cend());
}

// A small JPEG with the given EXIF entries ("Exif.Photo.DateTimeOriginal" and so on).
QString exifPicture(const QString& name, const QList<std::pair<const char*, const char*>>& entries)
{
    // The picture is saved first and then reopened to add the entries. Give each row its own file
    // name: all rows of a table are built before the first one runs, so a later picture could
    // otherwise replace an earlier one.
    const QString path = TestSupport::makeFolder(QStringLiteral("exif")) + QLatin1Char('/') + name;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    if (!image.save(path, "JPEG"))
        return {};
    auto file = Exiv2::ImageFactory::open(path.toStdString());
    Exiv2::ExifData exif;
    // Exiv2 turns the text into the type that belongs to the key, so "48/1 30/1 0/1" becomes three
    // fractions. A key given twice keeps its last value.
    for (const auto& [key, value] : entries)
        exif[key] = std::string(value);
    // This changes only the image object in memory; the file gets the entries with writeMetadata.
    file->setExifData(exif);
    file->writeMetadata();
    return path;
}

} // namespace

// Column types of the tables below. The optional keeps "nothing given" apart from a place at 0, 0
// and from an empty list, and the rows depend on that difference.
Q_DECLARE_METATYPE(std::optional<GeoPosition>)
Q_DECLARE_METATYPE(std::optional<QList<int>>)

// Built once per edition: the default product folder differs.
class tst_PhotoSorter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A new sorter takes over the stored values and otherwise starts idle: no groups, no progress,
    // no source folder.
    void constructionReadsTheSettingsAndWritesNothing()
    {
        auto defaults = freshDefaults();
        defaults->setValue(QStringLiteral("photoIgnored"), QStringList{QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")});
        defaults->setValue(QStringLiteral("photoHomeName"), QStringLiteral("Augsburg"));
        // Attached after the two values are stored and before the sorter is built, so a count of 0
        // speaks for the constructor and the getters alone.
        QSignalSpy writes(defaults.get(), &Defaults::valueChanged);
        PhotoSorter sorter(*defaults);
        QCOMPARE(sorter.ignored(), QSet<QString>({QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")}));
        QCOMPARE(sorter.homeName(), QStringLiteral("Augsburg"));
        QVERIFY(sorter.groups().isEmpty());
        QVERIFY(!sorter.running());
        QCOMPARE(sorter.progress(), std::nullopt);
        QCOMPARE(sorter.sourceFolder(), std::nullopt);
        QVERIFY(!sorter.deleteFromLibraryAfterCopy());
        QCOMPARE(writes.count(), 0);
        // The default product folder is worked out but not saved; the key appears only once a
        // folder is set.
        QVERIFY(!defaults->contains(QStringLiteral("photoProductFolder")));
    }

    // Each key holds a value of the wrong type: a text for the list, a number for the name, a bool
    // for the folder. It must count as missing and not be converted, so 7 does not become the name
    // "7".
    void malformedSettingsFallBack()
    {
        auto defaults = freshDefaults();
        defaults->setValue(QStringLiteral("photoIgnored"), QStringLiteral("/a.jpg"));
        defaults->setValue(QStringLiteral("photoHomeName"), 7);
        defaults->setValue(QStringLiteral("photoProductFolder"), true);
        PhotoSorter sorter(*defaults);
        QVERIFY(sorter.ignored().isEmpty());
        QCOMPARE(sorter.homeName(), QString());
        QCOMPARE(sorter.productFolder(), PhotoSorter::defaultProductFolder());
    }

    // The setters do not compare with the old value. The sorter is not running, yet two calls with
    // false give two signals, and an edit that changes nothing is announced as well. Listeners
    // must not take a signal as proof of a change.
    void everyAssignmentIsAnnounced()
    {
        auto defaults = freshDefaults();
        PhotoSorter sorter(*defaults);
        QSignalSpy running(&sorter, &PhotoSorter::runningChanged);
        QSignalSpy status(&sorter, &PhotoSorter::statusChanged);
        QSignalSpy groups(&sorter, &PhotoSorter::groupsChanged);
        sorter.setRunning(false);
        sorter.setRunning(false);
        sorter.setStatus(QString());
        sorter.editGroups([](QList<PhotoGroup>&) {});
        QCOMPARE(running.count(), 2);
        QCOMPARE(status.count(), 1);
        QCOMPARE(groups.count(), 1);
    }

    // Three sources in order of rank: the stored folder, then the in-house folder if it exists and
    // the edition looks for it, then the folder below Pictures. An empty storedFolder means that
    // the key is not set at all.
    void productFolder_data()
    {
        QTest::addColumn<bool>("inHouseFolder");
        QTest::addColumn<QString>("storedFolder");
        QTest::addColumn<QString>("expected");
        const QString pictures = KnownFolders::pictures() + QStringLiteral("/Produktfotos");
        const QString inHouse = KnownFolders::eigeneDateien() + QStringLiteral("/Quorvel_Produktbilder");
        QTest::newRow("ohne Ordner im Haus") << false << QString() << pictures;
        // Only the in-house edition looks for its own folder.
        QTest::newRow("mit Ordner im Haus") << true << QString() << (Edition::kelvora() ? pictures : inHouse);
        // The in-house item exists in this row too, which shows that the stored value is preferred
        // to it.
        QTest::newRow("gespeicherter Ordner gewinnt") << true << QStringLiteral("/srv/Produkte")
                                                      << QStringLiteral("/srv/Produkte");
    }

    void productFolder()
    {
        QFETCH(bool, inHouseFolder);
        QFETCH(QString, storedFolder);
        QFETCH(QString, expected);
        const QString inHouse = KnownFolders::eigeneDateien() + QStringLiteral("/Quorvel_Produktbilder");
        // Created before the sorter is built, so it is there no matter when the default is worked
        // out.
        if (inHouseFolder)
            TestSupport::writeFile(inHouse); // any item of that name counts
        auto defaults = freshDefaults();
        if (!storedFolder.isEmpty())
            defaults->setValue(QStringLiteral("photoProductFolder"), storedFolder);
        PhotoSorter sorter(*defaults);
        QCOMPARE(sorter.productFolder(), expected);
        // The default can depend on this item, so it must not be left for the rows and tests that
        // follow.
        QFile::remove(inHouse);
    }

    // Setting the folder to the value it already has still stores it. From then on the choice is
    // fixed in the settings instead of following the default.
    void changedProductFolderIsStored()
    {
        auto defaults = freshDefaults();
        PhotoSorter sorter(*defaults);
        QSignalSpy changed(&sorter, &PhotoSorter::productFolderChanged);
        sorter.setProductFolder(sorter.productFolder());
        QCOMPARE(defaults->string(QStringLiteral("photoProductFolder")), std::optional<QString>(sorter.productFolder()));
        sorter.setProductFolder(QStringLiteral("/srv/Produkte"));
        // One signal for setting the same folder again and one for the new folder.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(PhotoSorter(*defaults).productFolder(), QStringLiteral("/srv/Produkte"));
    }

    // The latitude decides whether there is a home at all. Without it a longitude is ignored,
    // while a missing longitude counts as 0. An invalid QVariant means that the key is not stored.
    void home_data()
    {
        QTest::addColumn<QVariant>("latitude");
        QTest::addColumn<QVariant>("longitude");
        QTest::addColumn<std::optional<GeoPosition>>("home");
        QTest::newRow("nichts gespeichert") << QVariant() << QVariant() << std::optional<GeoPosition>();
        QTest::newRow("nur Längengrad") << QVariant() << QVariant(10.9) << std::optional<GeoPosition>();
        // A latitude of 0 lies on the equator and is a real place, so the test must be whether the
        // key exists, not whether the number differs from 0.
        QTest::newRow("Breitengrad 0") << QVariant(0.0) << QVariant(10.9) << std::optional<GeoPosition>({0, 10.9});
        QTest::newRow("Breitengrad ohne Länge") << QVariant(48.37) << QVariant() << std::optional<GeoPosition>({48.37, 0});
        // Whole numbers must be accepted like fractions: 48 and 11 give the place 48.0, 11.0.
        QTest::newRow("ganze Zahlen") << QVariant(48) << QVariant(11) << std::optional<GeoPosition>({48, 11});
        QTest::newRow("beide") << QVariant(48.37) << QVariant(10.9) << std::optional<GeoPosition>({48.37, 10.9});
    }

    void home()
    {
        QFETCH(QVariant, latitude);
        QFETCH(QVariant, longitude);
        QFETCH(std::optional<GeoPosition>, home);
        auto defaults = freshDefaults();
        PhotoSorter sorter(*defaults);
        // The same sorter answers again below, after the values are stored, so this first answer
        // must not be remembered.
        QCOMPARE(sorter.home(), std::nullopt);
        // Read afresh on every use: stored after construction, it counts at once.
        if (latitude.isValid())
            defaults->setValue(QStringLiteral("photoHomeLat"), latitude);
        if (longitude.isValid())
            defaults->setValue(QStringLiteral("photoHomeLon"), longitude);
        QCOMPARE(sorter.home(), home);
    }

    void setHomeStoresThePlace()
    {
        auto defaults = freshDefaults();
        PhotoSorter sorter(*defaults);
        // A status line is already showing, and setHome must leave it alone: the spy attached
        // below stays at 0.
        sorter.setStatus(QStringLiteral("Gruppen stehen"));
        QSignalSpy name(&sorter, &PhotoSorter::homeNameChanged);
        QSignalSpy status(&sorter, &PhotoSorter::statusChanged);
        sorter.setHome(QStringLiteral("Augsburg"), GeoPosition{48.3705, 10.8978});
        QCOMPARE(sorter.homeName(), QStringLiteral("Augsburg"));
        QCOMPARE(name.count(), 1);
        QCOMPARE(status.count(), 0);
        QCOMPARE(sorter.home(), std::optional<GeoPosition>({48.3705, 10.8978}));
        QCOMPARE(defaults->string(QStringLiteral("photoHomeName")), std::optional<QString>(QStringLiteral("Augsburg")));
        // The sorter built here knows only the settings, so the name must have been saved and not
        // just kept in memory.
        QCOMPARE(PhotoSorter(*defaults).homeName(), QStringLiteral("Augsburg"));
    }

    // The expected status counts the photos handed over, not those found in the group. The column
    // "only" has three cases: no value stands for the whole group, an empty list for no photo, and
    // a filled list for just those photos.
    void keepOnDevice_data()
    {
        QTest::addColumn<int>("size");
        // Indexes into the group's items; a negative one is an item of no group.
        QTest::addColumn<std::optional<QList<int>>>("only");
        QTest::addColumn<QList<int>>("remaining");
        QTest::addColumn<QString>("status");
        const QString rest = QStringLiteral(" bleiben auf dem Gerät und werden nicht mehr vorgeschlagen.");
        QTest::newRow("ganze Gruppe") << 12 << std::optional<QList<int>>() << QList<int>() << QStringLiteral("12 Fotos") + rest;
        QTest::newRow("eins von fünf") << 5 << std::optional<QList<int>>(QList<int>{1}) << QList<int>{0, 2, 3, 4}
                                       << QStringLiteral("1 Foto") + rest;
        QTest::newRow("alle einzeln") << 5 << std::optional<QList<int>>(QList<int>{0, 1, 2, 3, 4}) << QList<int>()
                                      << QStringLiteral("5 Fotos") + rest;
        // An empty selection is not the same as none: nothing leaves the group, and the status
        // says 0. Treating both alike would put all five photos on the ignored list.
        QTest::newRow("leere Auswahl") << 5 << std::optional<QList<int>>(QList<int>()) << QList<int>{0, 1, 2, 3, 4}
                                       << QStringLiteral("0 Fotos") + rest;
        // A photo that is not in the group is still counted and ignored, while the group keeps all
        // its items.
        QTest::newRow("fremdes Foto") << 3 << std::optional<QList<int>>(QList<int>{-1}) << QList<int>{0, 1, 2}
                                      << QStringLiteral("1 Foto") + rest;
        // Two photos are counted, but only index 2 can leave the group, so 0 and 1 remain.
        QTest::newRow("fremdes und eigenes") << 3 << std::optional<QList<int>>(QList<int>{-1, 2}) << QList<int>{0, 1}
                                             << QStringLiteral("2 Fotos") + rest;
    }

    void keepOnDevice()
    {
        QFETCH(int, size);
        QFETCH(std::optional<QList<int>>, only);
        QFETCH(QList<int>, remaining);
        QFETCH(QString, status);
        auto defaults = freshDefaults();
        // An entry from an earlier time must survive, so keepOnDevice has to add to the list and
        // not replace it.
        defaults->setValue(QStringLiteral("photoIgnored"), QStringList{QStringLiteral("/früher.jpg")});
        PhotoSorter sorter(*defaults);
        const QList<MediaItem> items = photos(size);
        const MediaItem stranger = MediaItem::file(QStringLiteral("/woanders/fremd.jpg"));
        // Every other item is unticked, and an unticked id of no item stays.
        QSet<QString> excluded{QStringLiteral("/verwaist.jpg")};
        // Unticks the odd indexes: with five items these are 1 and 3. In the row that keeps only
        // index 1, its id must leave the excluded set while that of 3 stays.
        for (int i = 1; i < size; i += 2)
            excluded.insert(items.at(i).id());
        // This group stands before the one under test and shares no id with it. It must come
        // through untouched, and it puts the tested group at index 1.
        const PhotoGroup other(QStringLiteral("Andere"), PhotoGroup::Kind::month, photos(2, QStringLiteral("X")),
                               GroupTarget::none(), QString());
        const PhotoGroup group(QStringLiteral("Rom 2019"), PhotoGroup::Kind::event, items, GroupTarget::album(), QString(),
                               excluded);
        sorter.setGroups({other, group});

        std::optional<QList<MediaItem>> chosen;
        // Without a value in "only", chosen stays empty as an optional and means the whole group.
        // The emplace makes it a list, which the row with the empty selection needs.
        if (only) {
            chosen.emplace();
            for (int index : *only)
                chosen->append(index < 0 ? stranger : items.at(index));
        }
        sorter.keepOnDevice(group.id, chosen);

        // The expected set is the old entry plus the chosen photos, or plus all items when nothing
        // was chosen. Strangers are part of it.
        QSet<QString> ignored{QStringLiteral("/früher.jpg")};
        for (const MediaItem& item : chosen.value_or(items))
            ignored.insert(item.id());
        // Memory and settings are compared with the same set, since updating only one of them
        // would show up only after a restart.
        QCOMPARE(sorter.ignored(), ignored);
        QCOMPARE(stored(*defaults), ignored);
        QCOMPARE(sorter.status(), status);
        QCOMPARE(sorter.groups().first().id, other.id);
        // A group that loses its last item disappears as a whole, so there is nothing more to
        // check in it.
        if (remaining.isEmpty()) {
            QCOMPARE(sorter.groups().size(), 1);
            return;
        }
        QCOMPARE(sorter.groups().size(), 2);
        // The group keeps its id and its position when items leave it, so whoever remembers the id
        // still finds it.
        const PhotoGroup& kept = sorter.groups().at(1);
        QCOMPARE(kept.id, group.id);
        QStringList expected;
        for (int index : remaining)
            expected.append(items.at(index).id());
        // The items left must keep their order: without index 1 of five, 0, 2, 3 and 4 follow one
        // another.
        QCOMPARE(ids(kept.items), expected);
        // The ids now ignored must also leave the excluded set, so no tick state is left behind
        // for them.
        for (const QString& id : ignored)
            QVERIFY(!kept.excluded.contains(id));
        QVERIFY(kept.excluded.contains(QStringLiteral("/verwaist.jpg")));
        // For the items that remain, ticked stays ticked and unticked stays unticked.
        for (const QString& id : expected)
            QCOMPARE(kept.excluded.contains(id), excluded.contains(id));
    }

    void keepOnDeviceOfAnUnknownGroupChangesNothing()
    {
        auto defaults = freshDefaults();
        PhotoSorter sorter(*defaults);
        sorter.setGroups({PhotoGroup(QStringLiteral("März 2024"), PhotoGroup::Kind::month, photos(2), GroupTarget::none(),
                                     QString())});
        QSignalSpy groups(&sorter, &PhotoSorter::groupsChanged);
        QSignalSpy status(&sorter, &PhotoSorter::statusChanged);
        QSignalSpy ignored(&sorter, &PhotoSorter::ignoredChanged);
        // A fresh random id matches no group. The call must return without a signal and without
        // writing.
        sorter.keepOnDevice(QUuid::createUuid());
        // Counts are never negative, so a sum of 0 means that each of the three signals stayed
        // silent.
        QCOMPARE(groups.count() + status.count() + ignored.count(), 0);
        QVERIFY(!defaults->contains(QStringLiteral("photoIgnored")));
    }

    // Covers both ways to a double entry: /b.jpg comes in two separate calls and /c.jpg twice
    // within one.
    void ignoreAddsWithoutDoubling()
    {
        auto defaults = freshDefaults();
        PhotoSorter sorter(*defaults);
        sorter.ignore({QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")});
        sorter.ignore({QStringLiteral("/b.jpg"), QStringLiteral("/c.jpg"), QStringLiteral("/c.jpg")});
        // The list is taken as stored, because turning it into a set would hide doubles. Five ids
        // were passed in, and three must be left.
        const QStringList list = defaults->stringList(QStringLiteral("photoIgnored")).value();
        QCOMPARE(list.size(), 3);
        QCOMPARE(stored(*defaults), QSet<QString>({QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg"), QStringLiteral("/c.jpg")}));
    }

    // Forgetting removes the key instead of storing an empty list. The groups at hand stay as they
    // are, with both their items.
    void forgetIgnoredRemovesTheKey()
    {
        auto defaults = freshDefaults();
        PhotoSorter sorter(*defaults);
        sorter.setGroups({PhotoGroup(QStringLiteral("März 2024"), PhotoGroup::Kind::month, photos(2), GroupTarget::none(),
                                     QString())});
        sorter.ignore({QStringLiteral("/a.jpg")});
        sorter.forgetIgnored();
        QVERIFY(sorter.ignored().isEmpty());
        QVERIFY(!defaults->contains(QStringLiteral("photoIgnored")));
        QCOMPARE(sorter.groups().size(), 1);
        QCOMPARE(sorter.groups().first().items.size(), 2);
        QVERIFY(PhotoSorter(*defaults).ignored().isEmpty());
    }

    // --- Reading ---

    void readItem_data()
    {
        using Entries = QList<std::pair<const char*, const char*>>;
        QTest::addColumn<QString>("path");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<std::optional<GeoPosition>>("place");
        const QDateTime taken(QDate(2024, 5, 1), QTime(10, 30, 15));
        const char* const dateKey = "Exif.Photo.DateTimeOriginal";
        // Each value is three fractions for degrees, minutes and seconds: 48 + 30/60 is 48.5 and
        // 11 + 15/60 is 11.25. They carry no sign; that comes from the reference letters.
        const Entries munich{{"Exif.GPSInfo.GPSLatitude", "48/1 30/1 0/1"}, {"Exif.GPSInfo.GPSLongitude", "11/1 15/1 0/1"}};
        // Takes the entries by value, so munich stays unchanged and can be used for the next row.
        const auto with = [](Entries entries, const char* latitudeRef, const char* longitudeRef) {
            entries.emplaceBack("Exif.GPSInfo.GPSLatitudeRef", latitudeRef);
            entries.emplaceBack("Exif.GPSInfo.GPSLongitudeRef", longitudeRef);
            return entries;
        };
        const Entries northEast = with(munich, "N", "E") << Entries{{dateKey, "2024:05:01 10:30:15"}};
        QTest::newRow("Nord und Ost") << exifPicture(QStringLiteral("no.jpg"), northEast) << taken << std::optional<GeoPosition>(GeoPosition{48.5, 11.25});
        // South and west turn the sign: 48.5 becomes -48.5 and 11.25 becomes -11.25.
        QTest::newRow("Süd und West") << exifPicture(QStringLiteral("sw.jpg"), with(munich, "S", "W")) << QDateTime()
                                      << std::optional<GeoPosition>(GeoPosition{-48.5, -11.25});
        // Only capital letters turn the sign, so with s and w the values stay positive.
        QTest::newRow("Kleinbuchstaben") << exifPicture(QStringLiteral("klein.jpg"), with(munich, "s", "w")) << QDateTime()
                                         << std::optional<GeoPosition>(GeoPosition{48.5, 11.25});
        // Half a place is none: a latitude alone must not be completed with a longitude of 0.
        QTest::newRow("Breite ohne Länge")
            << exifPicture(QStringLiteral("breite.jpg"), {{"Exif.GPSInfo.GPSLatitude", "48/1 30/1 0/1"}}) << QDateTime()
            << std::optional<GeoPosition>();
        // EXIF writes the day with colons, as in 2024:05:01. A date with hyphens is not accepted,
        // and the file's own time is used.
        QTest::newRow("andere Datumsform")
            << exifPicture(QStringLiteral("form.jpg"), {{dateKey, "2024-05-01 10:30:15"}}) << QDateTime()
            << std::optional<GeoPosition>();
        QTest::newRow("ohne Metadaten") << exifPicture(QStringLiteral("leer.jpg"), {}) << QDateTime()
                                        << std::optional<GeoPosition>();
        // Copied today from a picture of June 2025: born now, changed then; the earlier
        // date is the picture's.
        const QDateTime june(QDate(2025, 6, 14), QTime(10, 0), Qt::UTC);
        const QString copied = exifPicture(QStringLiteral("kopiert.jpg"), {});
        QVERIFY(TestSupport::setTimes(copied, june, june));
        QTest::newRow("ohne Metadaten, kopiert") << copied << june << std::optional<GeoPosition>();
        // Values far beyond the earth's are damaged or crafted, no place.
        QTest::newRow("Breite 2147483647")
            << exifPicture(QStringLiteral("weit.jpg"), with({{"Exif.GPSInfo.GPSLatitude", "2147483647/1 0/1 0/1"},
                                                           {"Exif.GPSInfo.GPSLongitude", "11/1 15/1 0/1"}},
                                                          "N", "E"))
            << QDateTime() << std::optional<GeoPosition>();
        // The limit must be checked after adding the minutes: the degrees alone are 90 and would
        // pass, but 30 minutes more make 90.5.
        QTest::newRow("Breite über 90")
            << exifPicture(QStringLiteral("pol.jpg"), with({{"Exif.GPSInfo.GPSLatitude", "90/1 30/1 0/1"},
                                                          {"Exif.GPSInfo.GPSLongitude", "11/1 15/1 0/1"}},
                                                         "N", "E"))
            << QDateTime() << std::optional<GeoPosition>();
        // With W the value becomes -181, so the limit must hold on the negative side too.
        QTest::newRow("Länge über 180")
            << exifPicture(QStringLiteral("lang.jpg"), with({{"Exif.GPSInfo.GPSLatitude", "48/1 30/1 0/1"},
                                                           {"Exif.GPSInfo.GPSLongitude", "181/1 0/1 0/1"}},
                                                          "N", "W"))
            << QDateTime() << std::optional<GeoPosition>();
        // The limits themselves are still places: 90 passes, and 180 with W gives -180.
        QTest::newRow("genau am Nordpol und an der Datumsgrenze")
            << exifPicture(QStringLiteral("rand.jpg"), with({{"Exif.GPSInfo.GPSLatitude", "90/1 0/1 0/1"},
                                                           {"Exif.GPSInfo.GPSLongitude", "180/1 0/1 0/1"}},
                                                          "N", "W"))
            << QDateTime() << std::optional<GeoPosition>(GeoPosition{90, -180});
    }

    // An invalid expected date stands for the file's creation time.
    void readItem()
    {
        QFETCH(QString, path);
        QFETCH(QDateTime, date);
        QFETCH(std::optional<GeoPosition>, place);
        // exifPicture returns an empty path when the picture could not be saved, and the row then
        // fails here rather than on a misleading value.
        QVERIFY(!path.isEmpty());
        const MediaItem item = PhotoReading::readItem(path);
        QCOMPARE(item.id(), path);
        QCOMPARE(item.url(), std::optional<QString>(path));
        QVERIFY(!item.isVideo());
        // Compared before the coordinates, so that the item's place is only opened when there is
        // one.
        QCOMPARE(item.location().has_value(), place.has_value());
        if (place) {
            QCOMPARE(item.location()->latitude, place->latitude);
            QCOMPARE(item.location()->longitude, place->longitude);
        }
        if (date.isValid()) {
            QCOMPARE(item.date(), std::optional<QDateTime>(date));
            return;
        }
        // Without a usable date in the picture, the item must carry the file's creation time. It
        // is asked for here in the same way instead of being taken from the clock, so a slow run
        // changes nothing.
        QCOMPARE(item.date(), FileTree::creationTime(path));
    }

    // The place of a video: an ISO 6709 text.
    void parseISO6709_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<GeoPosition>>("place");
        // The third number, here the height 519.000, is read past and does not enter the place.
        QTest::newRow("mit Höhe") << QStringLiteral("+48.1372+011.5755+519.000/")
                                  << std::optional<GeoPosition>(GeoPosition{48.1372, 11.5755});
        // Leading zeros only pad the number: -070.6500 is -70.65.
        QTest::newRow("Süden und Westen") << QStringLiteral("-33.8688-070.6500/")
                                          << std::optional<GeoPosition>(GeoPosition{-33.8688, -70.65});
        QTest::newRow("Ränder") << QStringLiteral("-90.0000+180.0000/") << std::optional<GeoPosition>(GeoPosition{-90, 180});
        // The signs also mark where a number begins, so a text without them gives no place.
        QTest::newRow("ohne Vorzeichen") << QStringLiteral("48.1372 11.5755") << std::optional<GeoPosition>();
        QTest::newRow("Breite 2147483647") << QStringLiteral("+2147483647+011.5755/") << std::optional<GeoPosition>();
        // The limits are the same as for pictures: 90.5 and -180.01 lie just beyond them, while
        // the row with -90 and 180 lies on them and passes.
        QTest::newRow("Breite über 90") << QStringLiteral("+90.5+011.5/") << std::optional<GeoPosition>();
        QTest::newRow("Länge über 180") << QStringLiteral("+48.1-180.01/") << std::optional<GeoPosition>();
        // Too large for a 64-bit integer. It must end as no place like any other value out of
        // range.
        QTest::newRow("riesige Zahl") << QStringLiteral("+999999999999999999999+0/") << std::optional<GeoPosition>();
    }

    void parseISO6709()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<GeoPosition>, place);
        QCOMPARE(VideoMetadata::parseISO6709(text), place);
    }

    // Follows one run from the first status line to the last. The numbers are chosen so that each
    // counter shows its step: reading reports every 20 files, recognition every 10 pictures.
    void analyzeWritesEveryStatusLine()
    {
        auto defaults = freshDefaults();
        PhotoSorter sorter(*defaults);
        const QString folder = TestSupport::makeFolder(QStringLiteral("analyse"));
        for (int i = 0; i < 25; ++i) {
            QImage image(16, 16, QImage::Format_RGB32);
            image.fill(Qt::blue);
            QVERIFY(image.save(folder + QStringLiteral("/IMG_%1.jpg").arg(i), "JPEG"));
        }
        const QString ignoredPath = folder + QStringLiteral("/IMG_3.jpg");
        // Ignored before the run, so it is still among the 25 files read but no longer among the
        // 24 that are judged.
        sorter.ignore({ignoredPath});
        // A fixed answer replaces image recognition, so the result does not depend on what the
        // blue pictures might be taken for. The false says that no text is needed.
        sorter.setClassifier([](const QImage&, const std::optional<ImageMetadata::Facts>&, const ImageClassifier::Closer&) {
            return PhotoReading::Classification{MediaItem::Kind::screenshot, false};
        });
        QStringList lines;
        // A spy would only count the signals. The text is read inside the handler, because the
        // next signal already belongs to another line.
        connect(&sorter, &PhotoSorter::statusChanged, &sorter, [&] { lines.append(sorter.status()); });
        // The share is optional: 0.0 means that the analysis has begun, no value means that none
        // is running.
        QList<std::optional<double>> shares;
        connect(&sorter, &PhotoSorter::analysisProgressChanged, &sorter,
                [&] { shares.append(sorter.analysisProgress()); });
        bool done = false;
        sorter.analyze(folder, [&done] { done = true; });
        // Must already be true when analyze returns, although the work finishes later. The wait
        // below keeps the event loop turning until the callback comes.
        QVERIFY(sorter.running());
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY(!sorter.running());
        QCOMPARE(sorter.sourceFolder(), std::optional<QString>(folder));
        // 25 files in steps of 20 give the lines for 1 and 21.
        QCOMPARE(lines.mid(0, 3), (QStringList{QStringLiteral("Lese Fotos und Videos …"),
                                               QStringLiteral("Lese Aufnahmedaten 1 von 25 …"),
                                               QStringLiteral("Lese Aufnahmedaten 21 von 25 …")}));
        // 24 pictures in steps of 10 give 1, 11 and 21, and the line for gathering events follows.
        QCOMPARE(lines.mid(3, 4), (QStringList{QStringLiteral("Erkenne Bildinhalte 1 von 24 …"),
                                               QStringLiteral("Erkenne Bildinhalte 11 von 24 …"),
                                               QStringLiteral("Erkenne Bildinhalte 21 von 24 …"),
                                               QStringLiteral("Fasse Ereignisse zusammen …")}));
        // One line for the search, two for reading, three for recognition, one for gathering and
        // one summary make 8.
        QCOMPARE(lines.size(), 8);
        // Only the beginning and the end are fixed here. The end must name the one ignored picture
        // as hidden.
        QVERIFY2(lines.last().startsWith(QStringLiteral("24 Fotos/Videos in ")), qPrintable(lines.last()));
        QVERIFY2(lines.last().endsWith(QStringLiteral("dann „Übernehmen“. (1 auf dem Gerät gelassene/übertragene "
                                                      "ausgeblendet)")),
                 qPrintable(lines.last()));
        QCOMPARE(sorter.lastItems.size(), 24);
        for (const MediaItem& item : sorter.lastItems)
            QCOMPARE(item.kind, MediaItem::Kind::screenshot);
        // The bar moves with the count: from 0 through the reading and every picture
        // judged up to the whole, and is gone once the groups are there.
        QVERIFY(shares.size() >= 24);
        QCOMPARE(shares.first(), std::optional<double>(0.0));
        // The first share was checked above and the last has no value, so both are left out. Equal
        // neighbours are allowed, steps back are not. Each share is tested for a value before it
        // is read, and the one before it was tested a round earlier.
        for (qsizetype i = 1; i + 1 < shares.size(); ++i)
            QVERIFY(shares.at(i) && *shares.at(i) >= *shares.at(i - 1));
        QCOMPARE(shares.at(shares.size() - 2), std::optional<double>(1.0));
        QCOMPARE(shares.last(), std::nullopt);
        QCOMPARE(sorter.analysisProgress(), std::nullopt);
    }

    // The summary counts in the number form that fits: one picture, one group.
    void summaryCounts_data()
    {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<QString>("summary");
        // The text ends with a space because the fixed rest of the status is appended to it.
        QTest::newRow("ein Bild") << 1 << QStringLiteral("1 Foto/Video in 1 Gruppe. ");
        QTest::newRow("zwei Bilder, eine Gruppe") << 2 << QStringLiteral("2 Fotos/Videos in 1 Gruppe. ");
    }

    void summaryCounts()
    {
        QFETCH(int, pictures);
        auto defaults = freshDefaults();
        PhotoSorter sorter(*defaults);
        // Each row gets a folder name of its own, so the picture of one row is not counted in the
        // other.
        const QString folder = TestSupport::makeFolder(QStringLiteral("zaehlen-%1").arg(pictures));
        for (int i = 0; i < pictures; ++i) {
            QImage image(16, 16, QImage::Format_RGB32);
            image.fill(Qt::blue);
            QVERIFY(image.save(folder + QStringLiteral("/IMG_%1.jpg").arg(i), "JPEG"));
        }
        // All pictures get the same kind and so end up in one group; two pictures must therefore
        // still give "1 Gruppe".
        sorter.setClassifier([](const QImage&, const std::optional<ImageMetadata::Facts>&, const ImageClassifier::Closer&) {
            return PhotoReading::Classification{MediaItem::Kind::screenshot, false};
        });
        bool done = false;
        sorter.analyze(folder, [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QCOMPARE(sorter.groups().size(), 1);
        QFETCH(QString, summary);
        // The whole line is compared. Nothing was ignored, so no note about hidden pictures may
        // follow.
        QCOMPARE(sorter.status(), summary + QStringLiteral("Haken setzen, Ziele prüfen, dann „Übernehmen“."));
    }

    // A folder without pictures still ends in the regular way: the callback comes, running goes
    // back to false, and the status says that nothing was found. No classifier is set, since there
    // is no picture to judge.
    void analyzeOfAnEmptyFolder()
    {
        auto defaults = freshDefaults();
        PhotoSorter sorter(*defaults);
        bool done = false;
        sorter.analyze(TestSupport::makeFolder(QStringLiteral("leer")), [&done] { done = true; });
        QTRY_VERIFY(done);
        QVERIFY(!sorter.running());
        QVERIFY(sorter.groups().isEmpty());
        QCOMPARE(sorter.status(), QStringLiteral("Keine Fotos oder Videos gefunden."));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_PhotoSorter)
#include "tst_PhotoSorter.moc"
