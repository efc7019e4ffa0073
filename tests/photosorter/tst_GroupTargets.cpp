/*
 * Checks which folder or album is proposed for a group of photos, mostly through GroupTargets and
 * once through PhotoSorter. A test builds folders on disk, lists some of them as network shares in
 * a made-up mount table, passes the volumes in a Setup and compares the answers. The mount table
 * is shared by the whole process, so init() clears it before each test, and a test that needs
 * shares sets it before asking. The same tests are built for two editions: with the demo, three of
 * them run and the others skip themselves.
 */
#include "core/Edition.h"
#include "core/KnownFolders.h"
#include "core/Volumes.h"
#include "photosorter/GroupTargets.h"
#include "photosorter/PhotoSorter.h"
#include "platform/Defaults.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"
#include "recipes/RecipeBook.h"
#include "support/TestMain.h"
#include "SorterMetaTypes.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>

// Lets an optional year be a column of test data. The macro has to stand outside any namespace and
// before the first use of the type in addColumn() or QFETCH.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// Joins without tidying up: a folder ending in a slash would give a double one, and comparisons
// with the expected path would fail. The name may itself hold slashes, as in "Urlaub/Rom 2019".
QString child(const QString& folder, const QString& name)
{
    return folder + u'/' + name;
}

// Makes the folders network volumes: a mount table in which each is an NFS share.
void mountAsShares(const QStringList& roots)
{
    // The lines follow Linux's mountinfo format. The first one puts a local ext4 disk at "/", so
    // any folder not listed as a share belongs to a local disk.
    QByteArray table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
    // Starts at 2 because 1 is the root mount, the parent of all shares. The first share becomes
    // "2 1 0:2 / <root> rw - nfs4 nas:/export2 rw", as arg() replaces every %1 at once. Roots are
    // written as they are and must not contain spaces, which mountinfo escapes.
    int id = 2;
    for (const QString& root : roots)
        table += QStringLiteral("%1 1 0:%1 / %2 rw - nfs4 nas:/export%1 rw\n").arg(id++).arg(root).toUtf8();
    Volumes::setMountTableFile(
        TestSupport::writeFile(child(TestSupport::makeFolder(QStringLiteral("tabelle")), QStringLiteral("mountinfo")), table));
}

// Gives each caller new folders for pictures and documents, so a test that needs the same Pictures
// folder in two setups has to copy the path. Whether the source is a library stays at its default.
GroupTargets::Setup setupWith(const QStringList& volumes)
{
    GroupTargets::Setup setup;
    setup.productFolder = QStringLiteral("/srv/Produkte");
    setup.recipeFolder = QStringLiteral("/srv/Rezepte");
    setup.pictures = TestSupport::makeFolder(QStringLiteral("Bilder"));
    setup.documents = TestSupport::makeFolder(QStringLiteral("Dokumente"));
    // Only the parent is made. The folder itself does not exist until a test creates it, which is
    // how the choice between cloud and local documents is tested.
    setup.eigeneDateien = child(TestSupport::makeFolder(QStringLiteral("Cloud")), QStringLiteral("Eigene Dateien"));
    // The list is captured by value, since the function is called after setupWith() has returned.
    setup.volumes = [volumes] { return volumes; };
    return setup;
}

PhotoGroup group(const QString& name, PhotoGroup::Kind kind, std::optional<int> year)
{
    std::optional<QDateTime> date;
    // Noon in the middle of June is far from the turn of the year, so no time zone can move the
    // date into another one. Without a year the first item has no date, although the second still
    // has.
    if (year)
        date = QDateTime(QDate(*year, 6, 15), QTime(12, 0));
    // Only the first item's date counts; the second one differs on purpose.
    return PhotoGroup(name, kind,
                      {MediaItem::file(QStringLiteral("/fotos/a.jpg"), date),
                       MediaItem::file(QStringLiteral("/fotos/b.jpg"), QDateTime(QDate(2001, 1, 1), QTime(8, 0)))},
                      GroupTarget::none(), QString());
}

// The names of a folder in the order the file system lists them.
QStringList listing(const QString& folder)
{
    const UniqueFd fd(::open(Paths::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QStringList names;
    // A folder that cannot be read gives an empty list. Both indexOf() calls in the test that uses
    // this would then return -1, and the file would not count as first.
    for (const QByteArray& name : FileTree::names(fd.get()).valueOr({}))
        names.append(Paths::decode(name));
    return names;
}

} // namespace

// Built for the public edition and its demo: the demo has one fixed share.
class tst_GroupTargets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this before each test function and before each of its data rows, so no row sees
    // the shares of the one before.
    void init() { Volumes::setMountTableFile({}); }
    void cleanupTestCase() { Volumes::setMountTableFile({}); }

    void serverBases_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("base");
        // Entries ending in a slash are folders, the others plain files. The base is relative to
        // the share. Here a holiday folder of its own wins over the general photo folder beside
        // it.
        QTest::newRow("Fotos und Urlaub") << QStringList{QStringLiteral("Fotos/"), QStringLiteral("Urlaub/")}
                                          << QStringLiteral("Urlaub");
        // Without a holiday folder, one is proposed inside the share's picture folder. It does not
        // exist yet.
        QTest::newRow("Bilder") << QStringList{QStringLiteral("Bilder/"), QStringLiteral("Musik/")}
                                << QStringLiteral("Bilder/Urlaub");
        // Upper and lower case do not matter, and the plural counts too. The result keeps the
        // spelling found on the share.
        QTest::newRow("URLAUBE") << QStringList{QStringLiteral("URLAUBE/")} << QStringLiteral("URLAUBE");
        // Names alone decide here: a plain file called "Reisen" is taken as the base as well.
        QTest::newRow("Reisen als Datei") << QStringList{QStringLiteral("Reisen")} << QStringLiteral("Reisen");
        // A holiday folder with a year is one journey and not the base for all of them, so the
        // answer is the same as for an empty share.
        QTest::newRow("Urlaub 2023") << QStringList{QStringLiteral("Urlaub 2023/")} << QStringLiteral("Urlaub");
        QTest::newRow("leer") << QStringList() << QStringLiteral("Urlaub");
    }

    void serverBases()
    {
        if (Edition::demo())
            QSKIP("the demo edition has its one fixed share");
        QFETCH(QStringList, entries);
        QFETCH(QString, base);
        const QString share = TestSupport::makeFolder(QStringLiteral("nas"));
        const QString disk = TestSupport::makeFolder(QStringLiteral("platte"));
        TestSupport::makeTree(share, entries);
        TestSupport::makeTree(disk, {QStringLiteral("Urlaub/")});
        // Only the share goes into the mount table. The disk falls under the ext4 root, and its
        // "Urlaub" folder would show up in the result if local volumes were searched.
        mountAsShares({share});
        // A local disk gives no base, whatever it holds.
        GroupTargets targets(setupWith({disk, share}));
        QCOMPARE(targets.serverBases(), QStringList{child(share, base)});
    }

    void unreadableShareStillGivesItsBase()
    {
        if (Edition::demo())
            QSKIP("the demo edition has its one fixed share");
        // The path is never created, so reading it fails although the mount table names it. The
        // answer has to be the one for an empty share, not an empty list.
        const QString gone = child(TestSupport::makeFolder(QStringLiteral("nas")), QStringLiteral("weg"));
        mountAsShares({gone});
        GroupTargets targets(setupWith({gone}));
        QCOMPARE(targets.serverBases(), QStringList{child(gone, QStringLiteral("Urlaub"))});
    }

    void demoHasOneFixedShare()
    {
        if (!Edition::demo())
            QSKIP("only the demo edition");
        const QString share = TestSupport::makeFolder(QStringLiteral("nas"));
        // A share is mounted all the same, to show that the demo pays no attention to it.
        mountAsShares({share});
        GroupTargets targets(setupWith({share}));
        const QString base = QStringLiteral("/mnt/Familien-NAS/Fotos/Urlaub");
        QCOMPARE(targets.serverBases(), QStringList{base});
        QCOMPARE(targets.defaultTarget(group(QStringLiteral("Rom 2019"), PhotoGroup::Kind::event, 2019)),
                 GroupTarget::folder(base + QStringLiteral("/Rom 2019")));
    }

    void existingEventFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<int>>("year");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("found");
        // Both folders hold the word "Rom", so the year alone decides between them in the first
        // three rows.
        const QStringList rome{QStringLiteral("Rom 2018/"), QStringLiteral("2019 Rom und Umgebung/")};
        QTest::newRow("Jahr passt") << QStringLiteral("Rom 2019") << std::optional<int>(2019) << rome
                                    << QStringLiteral("2019 Rom und Umgebung");
        // The year of the photos counts, not the one in the group's name: 2018 finds "Rom 2018"
        // although the group is called "Rom 2019".
        QTest::newRow("anderes Jahr") << QStringLiteral("Rom 2019") << std::optional<int>(2018) << rome
                                      << QStringLiteral("Rom 2018");
        // Neither folder name holds 2020, and a dated group does not settle for a folder of
        // another year. An empty last column means that nothing is found.
        QTest::newRow("kein Jahr im Namen") << QStringLiteral("Rom 2019") << std::optional<int>(2020) << rome << QString();
        // Without a date no year is asked for, and the word may stand anywhere in the folder's
        // name, even inside another word: B-rom-berg.
        QTest::newRow("ohne Datum, Teil eines Wortes") << QStringLiteral("Rom") << std::optional<int>()
                                                       << QStringList{QStringLiteral("Bromberg/")}
                                                       << QStringLiteral("Bromberg");
        // Two letters are too few to search with, even when a folder has exactly the group's name.
        // The three of "Rom" are enough.
        QTest::newRow("zu kurzes Wort") << QStringLiteral("Ro 2019") << std::optional<int>(2019)
                                        << QStringList{QStringLiteral("Ro 2019/")} << QString();
        QTest::newRow("nur Leerzeichen") << QStringLiteral("   ") << std::optional<int>()
                                         << QStringList{QStringLiteral("Rom/")} << QString();
        QTest::newRow("leerer Name") << QString() << std::optional<int>() << QStringList{QStringLiteral("Rom/")}
                                     << QString();
        // Leading and doubled blanks do not get in the way of the first word, and case does not
        // matter. The path returned keeps the folder's own spelling, "paris 2022".
        QTest::newRow("Leerzeichen vorne") << QStringLiteral("  Paris  2022") << std::optional<int>(2022)
                                           << QStringList{QStringLiteral("paris 2022/")} << QStringLiteral("paris 2022");
    }

    void existingEventFolder()
    {
        if (Edition::demo())
            QSKIP("the demo edition has its one fixed share");
        QFETCH(QString, name);
        QFETCH(std::optional<int>, year);
        QFETCH(QStringList, entries);
        QFETCH(QString, found);
        const QString share = TestSupport::makeFolder(QStringLiteral("nas"));
        TestSupport::makeTree(share, {QStringLiteral("Urlaub/")});
        TestSupport::makeTree(child(share, QStringLiteral("Urlaub")), entries);
        mountAsShares({share});
        GroupTargets targets(setupWith({share}));
        const PhotoGroup vacation = group(name, PhotoGroup::Kind::event, year);
        const std::optional<QString> folder = targets.existingEventFolder(vacation);
        // QCOMPARE leaves only this function on failure, so the early return is needed to keep the
        // code below from reading an empty optional.
        if (found.isEmpty()) {
            QCOMPARE(folder, std::nullopt);
            return;
        }
        QCOMPARE(folder, std::optional<QString>(child(share, QStringLiteral("Urlaub/") + found)));
        // A folder that was found is also the proposed target. In the first row the photos go to
        // "2019 Rom und Umgebung" and no second folder "Rom 2019" is proposed.
        QCOMPARE(targets.defaultTarget(vacation), GroupTarget::folder(*folder));
    }

    void candidatesInOrder()
    {
        if (Edition::demo())
            QSKIP("the demo edition has its one fixed share");
        // The base's own folder comes first, then the share's root above it, then the
        // Pictures folder's "Urlaub".
        const QString share = TestSupport::makeFolder(QStringLiteral("nas"));
        // "Urlaub" stays empty, so the search has to go on to the root. "Urlaub/Rom 2019" in the
        // Pictures folder would match the undated group too and would be returned if it were asked
        // before the share.
        TestSupport::makeTree(share, {QStringLiteral("Urlaub/"), QStringLiteral("Rom Archiv/")});
        mountAsShares({share});
        GroupTargets::Setup setup = setupWith({share});
        TestSupport::makeTree(setup.pictures, {QStringLiteral("Urlaub/Rom 2019/")});
        GroupTargets targets(setup);
        const PhotoGroup undated = group(QStringLiteral("Rom"), PhotoGroup::Kind::event, std::nullopt);
        QCOMPARE(targets.existingEventFolder(undated), std::optional<QString>(child(share, QStringLiteral("Rom Archiv"))));

        GroupTargets::Setup withoutShares = setupWith({});
        // setupWith() made a new Pictures folder, so the one holding "Urlaub/Rom 2019" has to be
        // put back.
        withoutShares.pictures = setup.pictures;
        GroupTargets pictures(withoutShares);
        QCOMPARE(pictures.existingEventFolder(group(QStringLiteral("Rom 2019"), PhotoGroup::Kind::event, 2019)),
                 std::optional<QString>(child(setup.pictures, QStringLiteral("Urlaub/Rom 2019"))));
    }

    void aMatchingFileEndsTheSearchInItsFolder()
    {
        if (Edition::demo())
            QSKIP("the demo edition has its one fixed share");
        const QString share = TestSupport::makeFolder(QStringLiteral("nas"));
        const QString base = child(share, QStringLiteral("Urlaub"));
        TestSupport::makeTree(share, {QStringLiteral("Urlaub/Rom 2019 Album/")});
        // File and folder both hold the word and the year, so each is a match by name; only the
        // folder can be a target.
        TestSupport::writeFile(child(base, QStringLiteral("Rom 2019.txt")));
        mountAsShares({share});
        GroupTargets::Setup setup = setupWith({share});
        TestSupport::makeTree(setup.pictures, {QStringLiteral("Urlaub/Rom 2019/")});
        GroupTargets targets(setup);

        // Which of the two matching names the file system lists first decides; a file
        // first sends the search on to the next folder that has a match.
        const QStringList names = listing(base);
        // The test asks for the real order, since it depends on the file system and cannot be
        // fixed in advance. Both outcomes are valid, and the expected path follows from the order
        // found.
        const bool fileFirst = names.indexOf(QStringLiteral("Rom 2019.txt")) < names.indexOf(QStringLiteral("Rom 2019 Album"));
        const QString expected = fileFirst ? child(setup.pictures, QStringLiteral("Urlaub/Rom 2019"))
                                           : child(base, QStringLiteral("Rom 2019 Album"));
        QCOMPARE(targets.existingEventFolder(group(QStringLiteral("Rom 2019"), PhotoGroup::Kind::event, 2019)),
                 std::optional<QString>(expected));

        // With only the file in the base, the Pictures folder's match is taken.
        QVERIFY(QDir(child(base, QStringLiteral("Rom 2019 Album"))).removeRecursively());
        // Built anew so that the answer cannot rest on anything the first object had already read.
        GroupTargets again(setup);
        QCOMPARE(again.existingEventFolder(group(QStringLiteral("Rom 2019"), PhotoGroup::Kind::event, 2019)),
                 std::optional<QString>(child(setup.pictures, QStringLiteral("Urlaub/Rom 2019"))));
    }

    void defaultTarget_data()
    {
        QTest::addColumn<bool>("library");
        QTest::addColumn<PhotoGroup::Kind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<int>>("year");
        // Relative to the Pictures folder, an absolute path, "album" or "" for none.
        QTest::addColumn<QString>("target");
        using Kind = PhotoGroup::Kind;
        // Test data has to have exactly the column's type, so a bare std::nullopt would not do in
        // the rows.
        const std::optional<int> none;
        QTest::newRow("Urlaub ohne Freigabe") << false << Kind::event << QStringLiteral("Rom 2019") << std::optional<int>(2019)
                                              << QStringLiteral("Urlaub/Rom 2019");
        // Trips are sorted by the year of the photos. Without a date, "Ohne Datum" takes the place
        // of the year, as the next row shows.
        QTest::newRow("Ausflug") << false << Kind::trip << QStringLiteral("Ausflug Ulm") << std::optional<int>(2023)
                                 << QStringLiteral("Ausflüge/2023/Ausflug Ulm");
        QTest::newRow("Ausflug ohne Datum") << false << Kind::trip << QStringLiteral("Ausflug Ulm") << none
                                            << QStringLiteral("Ausflüge/Ohne Datum/Ausflug Ulm");
        QTest::newRow("Ereignis") << false << Kind::local << QStringLiteral("Augsburg 3. Mai 2023")
                                  << std::optional<int>(2023) << QStringLiteral("2023/Augsburg 3. Mai 2023");
        // The slash in the name makes two folders. The year is not put in front again, so the path
        // is not "2024/2024/03 März".
        QTest::newRow("Monat verschachtelt") << false << Kind::month << QStringLiteral("2024/03 März")
                                             << std::optional<int>(2024) << QStringLiteral("2024/03 März");
        // Products and recipes go straight into their set folder; the group's name is not added to
        // it.
        QTest::newRow("Produkte") << false << Kind::product << QStringLiteral("Produkte") << none
                                  << QStringLiteral("/srv/Produkte");
        // Screenshots get the group's name below a fixed folder, and as the two are the same here,
        // the name appears twice.
        QTest::newRow("Bildschirmfotos") << false << Kind::screenshot << QStringLiteral("Bildschirmfotos") << none
                                         << QStringLiteral("Bildschirmfotos/Bildschirmfotos");
        QTest::newRow("Rezepte") << false << Kind::recipe << QStringLiteral("Rezepte") << none
                                 << QStringLiteral("/srv/Rezepte");
        // The ".." parts are dropped, so a group's name cannot lead out of the Pictures folder.
        QTest::newRow("Name mit Punkten") << false << Kind::month << QStringLiteral("../../etc/x") << none
                                          << QStringLiteral("etc/x");
        // From here on the photos come from the library. Months, screenshots and documents then
        // get no target, while trips and local events become albums.
        QTest::newRow("Mediathek: Monat") << true << Kind::month << QStringLiteral("März 2024") << none << QString();
        QTest::newRow("Mediathek: Bildschirmfotos") << true << Kind::screenshot << QStringLiteral("B") << none << QString();
        QTest::newRow("Mediathek: Dokumente") << true << Kind::document << QStringLiteral("D") << none << QString();
        QTest::newRow("Mediathek: Ausflug") << true << Kind::trip << QStringLiteral("Ulm") << none << QStringLiteral("album");
        QTest::newRow("Mediathek: Ereignis") << true << Kind::local << QStringLiteral("Fest") << none << QStringLiteral("album");
        QTest::newRow("Mediathek: Produkte") << true << Kind::product << QStringLiteral("Produkte") << none
                                             << QStringLiteral("/srv/Produkte");
        QTest::newRow("Mediathek: Rezepte") << true << Kind::recipe << QStringLiteral("Rezepte") << none
                                            << QStringLiteral("/srv/Rezepte");
        // A holiday is the exception among the events: it goes to a folder even when the photos
        // come from the library.
        QTest::newRow("Mediathek: Urlaub") << true << Kind::event << QStringLiteral("Rom 2019") << none
                                           << QStringLiteral("Urlaub/Rom 2019");
    }

    void defaultTarget()
    {
        if (Edition::demo())
            QSKIP("the demo edition has its one fixed share");
        QFETCH(bool, library);
        QFETCH(PhotoGroup::Kind, kind);
        QFETCH(QString, name);
        QFETCH(std::optional<int>, year);
        QFETCH(QString, target);
        GroupTargets::Setup setup = setupWith({});
        setup.sourceIsLibrary = library;
        GroupTargets targets(setup);
        GroupTarget expected;
        // Turns the column into a target. The relative paths can only be completed here, because
        // each row's setup has its own Pictures folder. An empty column leaves the default-built
        // target, which stands for none.
        if (target == u"album")
            expected = GroupTarget::album();
        else if (target.startsWith(u'/'))
            expected = GroupTarget::folder(target);
        else if (!target.isEmpty())
            expected = GroupTarget::folder(child(setup.pictures, target));
        QCOMPARE(targets.defaultTarget(group(name, kind, year)), expected);
    }

    void documentsPreferTheCloudFolder()
    {
        GroupTargets::Setup setup = setupWith({});
        const PhotoGroup receipts = group(QStringLiteral("Belege"), PhotoGroup::Kind::document, std::nullopt);
        // The cloud folder is only a path so far, so the documents folder is used.
        QCOMPARE(GroupTargets(setup).defaultTarget(receipts),
                 GroupTarget::folder(child(setup.documents, QStringLiteral("Belege & Dokumente"))));
        // Creating the folder is the only change between the two checks, so its existence alone
        // moves the target. A new GroupTargets is built for each.
        QVERIFY(QDir().mkpath(setup.eigeneDateien));
        QCOMPARE(GroupTargets(setup).defaultTarget(receipts),
                 GroupTarget::folder(child(setup.eigeneDateien, QStringLiteral("Belege & Dokumente"))));
    }

    void vacationGoesToTheFirstShare()
    {
        if (Edition::demo())
            QSKIP("the demo edition has its one fixed share");
        const QString first = TestSupport::makeFolder(QStringLiteral("nas"));
        const QString second = TestSupport::makeFolder(QStringLiteral("nas"));
        // The second share already has a holiday folder and the first has none. The first still
        // wins, because the order of the volumes decides and not what they hold.
        TestSupport::makeTree(second, {QStringLiteral("Reisen/")});
        mountAsShares({first, second});
        GroupTargets targets(setupWith({first, second}));
        QCOMPARE(targets.defaultTarget(group(QStringLiteral("Kreta 2022"), PhotoGroup::Kind::event, 2022)),
                 GroupTarget::folder(child(first, QStringLiteral("Urlaub/Kreta 2022"))));
        QCOMPARE(targets.serverBases(), QStringList({child(first, QStringLiteral("Urlaub")), child(second, QStringLiteral("Reisen"))}));
    }

    void sorterProposesForAWholeList()
    {
        if (Edition::demo())
            QSKIP("the demo edition has its one fixed share");
        const QString share = TestSupport::makeFolder(QStringLiteral("nas"));
        TestSupport::makeTree(share, {QStringLiteral("Bilder/Urlaub/2019 Rom/")});
        mountAsShares({share});
        // The settings live in a file in a folder of their own, so the test does not depend on
        // those of the user running it.
        Defaults defaults(child(TestSupport::makeFolder(QStringLiteral("einstellungen")), QStringLiteral("settings.json")));
        PhotoSorter sorter(defaults);
        sorter.setVolumeSource([share] { return QStringList{share}; });
        sorter.setProductFolder(QStringLiteral("/srv/Produkte"));
        const QList<PhotoGroup> groups{group(QStringLiteral("Rom"), PhotoGroup::Kind::event, 2019),
                                       group(QStringLiteral("Kreta"), PhotoGroup::Kind::event, 2022),
                                       group(QStringLiteral("Produkte"), PhotoGroup::Kind::product, std::nullopt),
                                       group(QStringLiteral("Rezepte"), PhotoGroup::Kind::recipe, std::nullopt)};
        std::optional<QList<PhotoGroup>> proposed;
        // The answer comes through a callback, possibly later. QTRY_VERIFY keeps the event loop
        // running until it arrives or the time is up, and proposed has to live that long because
        // it is captured by reference.
        sorter.proposeTargets(groups, [&](QList<PhotoGroup> result) { proposed = std::move(result); });
        QTRY_VERIFY(proposed.has_value());
        const QString base = child(share, QStringLiteral("Bilder/Urlaub"));
        QCOMPARE(sorter.serverBases(), QStringList{base});
        QCOMPARE(proposed->size(), 4);
        // Groups come back in the order given and keep their ids, so a caller can match them with
        // its own list.
        QCOMPARE(proposed->at(0).id, groups.at(0).id);
        QCOMPARE(proposed->at(0).target, GroupTarget::folder(child(base, QStringLiteral("2019 Rom"))));
        // No folder matches "Kreta", so a new one under the base is proposed, with the group's
        // name and no year added.
        QCOMPARE(proposed->at(1).target, GroupTarget::folder(child(base, QStringLiteral("Kreta"))));
        QCOMPARE(proposed->at(2).target, GroupTarget::folder(QStringLiteral("/srv/Produkte")));
        // The sorter was given no recipe folder; it takes the one from the shared recipe book.
        QCOMPARE(proposed->at(3).target, GroupTarget::folder(RecipeBook::shared().folder()));
    }

    void appendingKeepsInsideTheFolder_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("path");
        QTest::newRow("einfach") << QStringList{QStringLiteral("Urlaub"), QStringLiteral("Rom")} << QStringLiteral("/b/Urlaub/Rom");
        QTest::newRow("Schrägstrich trennt") << QStringList{QStringLiteral("2024/03 März")} << QStringLiteral("/b/2024/03 März");
        // Empty parts vanish: "a//b/" splits into "a", "", "b" and "", and only the two names
        // remain.
        QTest::newRow("doppelte und endende") << QStringList{QStringLiteral("a//b/")} << QStringLiteral("/b/a/b");
        // Parts that are just "." or ".." are left out, not followed. The last ".." therefore does
        // not take "y" away again, and the result can never lie above "/b".
        QTest::newRow("Punkte") << QStringList{QStringLiteral("../x"), QStringLiteral("./y"), QStringLiteral("..")}
                                << QStringLiteral("/b/x/y");
        // Dots that belong to a longer name stay; only a part made of nothing but one or two dots
        // is dropped.
        QTest::newRow("Punkte im Namen") << QStringList{QStringLiteral("...Rom..")} << QStringLiteral("/b/...Rom..");
    }

    void appendingKeepsInsideTheFolder()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QString, path);
        QCOMPARE(GroupTargets::appending(QStringLiteral("/b"), pieces), path);
    }
};

// The class with Q_OBJECT is declared in a source file, so the moc output has to be included after
// it; without that the program does not link.
ORVALIS_TEST_GUILESS_MAIN(tst_GroupTargets)
#include "tst_GroupTargets.moc"
