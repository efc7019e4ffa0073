/*
 * Checks the quick access list that Pins keeps in Defaults under "quickAccess", as the bytes of a
 * JSON array. A Pins reads that list when constructed; if it cannot, it starts from the defaults,
 * adds the older paths under "pinnedFolders" and stores the result. Each test works on its own
 * settings file, and a second Pins on the same Defaults shows what was really stored.
 * moveUpdateAndRemove() counts the change signals of Defaults to tell which calls write.
 */
#include "core/KnownFolders.h"
#include "core/Pins.h"
#include "platform/Defaults.h"
#include "support/TestMain.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <memory>

namespace {

// Declare the result before the Pins built on it, as the tests do: Pins gets a reference, and
// locals are destroyed in reverse order.
std::unique_ptr<Defaults> freshDefaults()
{
    return std::make_unique<Defaults>(TestSupport::makeFolder(QStringLiteral("settings")) + QStringLiteral("/settings.json"));
}

QStringList names(const Pins& pins)
{
    QStringList result;
    for (const QuickEntry& entry : pins.entries())
        result.append(entry.name);
    return result;
}

// In list order, since tests reach entries by index, such as 3 for Programme and 4 for the photos.
// The names are fixed and not taken from the folders: the desktop's folder is called Desktop in
// the test home.
const QStringList kDefaultNames{QStringLiteral("Eigene Dateien"), QStringLiteral("Schreibtisch"),
                                QStringLiteral("Downloads"), QStringLiteral("Programme"),
                                QStringLiteral("Fotos-Mediathek")};

QByteArray storedWith(const QJsonObject& entry)
{
    return QJsonDocument(QJsonArray{entry}).toJson();
}

QJsonObject validEntry()
{
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("0F6A4C1E-9D3B-4E7A-8C2D-5B1F0E9A7C3D")},
                       {QStringLiteral("name"), QStringLiteral("Projekt")},
                       {QStringLiteral("path"), QStringLiteral("/home/projekt")},
                       {QStringLiteral("symbol"), QStringLiteral("folder")}};
}

} // namespace

class tst_Pins : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstStartWritesTheDefaults()
    {
        auto defaults = freshDefaults();
        Pins pins(*defaults);
        QCOMPARE(names(pins), kDefaultNames);
        QCOMPARE(pins.entries().at(0).path, KnownFolders::documents()); // no "Eigene Dateien" folder yet
        QCOMPARE(pins.entries().at(3).path, KnownFolders::applications());
        QVERIFY(!pins.entries().at(4).path);
        QVERIFY(pins.hasPhotos());
        QVERIFY(defaults->data(QStringLiteral("quickAccess")));

        // What was written is read back unchanged.
        Pins again(*defaults);
        QCOMPARE(again.entries(), pins.entries());
    }

    void unreadableListFallsBackToDefaultsAndOlderPaths_data()
    {
        QTest::addColumn<QVariant>("stored");

        QJsonObject noSymbol = validEntry();
        noSymbol.remove(QStringLiteral("symbol"));
        QJsonObject badId = validEntry();
        badId.insert(QStringLiteral("id"), QStringLiteral("keine-uuid"));
        QJsonObject pathNoText = validEntry();
        pathNoText.insert(QStringLiteral("path"), 5);

        // An invalid QVariant means the key is not set at all; the test then skips setValue().
        QTest::newRow("nichts gespeichert") << QVariant();
        QTest::newRow("kein JSON") << QVariant(QByteArray("[{\"id\":"));
        QTest::newRow("kein Feld") << QVariant(QByteArray("{\"id\":1}"));
        QTest::newRow("Eintrag ohne symbol") << QVariant(storedWith(noSymbol));
        QTest::newRow("id keine UUID") << QVariant(storedWith(badId));
        QTest::newRow("path keine Zeichenkette") << QVariant(storedWith(pathNoText));
        // The text would parse as a JSON array, but the list is stored as bytes, and a string is
        // refused whatever it says.
        QTest::newRow("Text statt Daten") << QVariant(QStringLiteral("[]"));
    }

    void unreadableListFallsBackToDefaultsAndOlderPaths()
    {
        QFETCH(QVariant, stored);
        auto defaults = freshDefaults();
        if (stored.isValid())
            defaults->setValue(QStringLiteral("quickAccess"), stored);
        const QString desktop = KnownFolders::desktop();
        const QString project = TestSupport::makeFolder(QStringLiteral("Projekt"));
        // Of these four, the first is skipped because entry 1 has that path, the second becomes
        // entry 5, the third repeats it, and the fourth becomes entry 6: five defaults and two
        // older paths make seven.
        defaults->setValue(QStringLiteral("pinnedFolders"),
                           QStringList{desktop, project, project, desktop + u'/'});

        Pins pins(*defaults);
        QStringList expected = kDefaultNames;
        // The desktop equals a default's path; the project comes once; the path with a
        // trailing slash differs as text and is its own entry.
        expected << QDir(project).dirName() << QStringLiteral("Desktop");
        QCOMPARE(names(pins), expected);
        QCOMPARE(pins.entries().at(5).symbol, QStringLiteral("folder"));
        QCOMPARE(pins.entries().at(5).path, project);
        QCOMPARE(pins.entries().at(6).path, desktop + u'/');

        // Merged once: the rebuilt list is stored and read from now on.
        defaults->setValue(QStringLiteral("pinnedFolders"), QStringList{QStringLiteral("/srv")});
        Pins again(*defaults);
        QCOMPARE(names(again), expected);
    }

    void nullOptionalsAndUnknownKeysAreRead()
    {
        auto defaults = freshDefaults();
        QJsonObject entry = validEntry();
        entry.insert(QStringLiteral("color"), QJsonValue::Null);
        entry.insert(QStringLiteral("neu"), true);
        defaults->setValue(QStringLiteral("quickAccess"), storedWith(entry));
        Pins pins(*defaults);
        QCOMPARE(names(pins), QStringList{QStringLiteral("Projekt")});
        QVERIFY(!pins.entries().first().color);
        // Read after the constructor ran: the stored null is gone, so the list was written back
        // with empty optionals left out.
        const QJsonObject written = QJsonDocument::fromJson(*defaults->data(QStringLiteral("quickAccess")))
                                        .array()
                                        .first()
                                        .toObject();
        QVERIFY(!written.contains(QStringLiteral("color")));
        QVERIFY(!written.contains(QStringLiteral("imagePath")));
        QCOMPARE(written.value(QStringLiteral("path")).toString(), QStringLiteral("/home/projekt"));
    }

    void toggleContainsAndFolders()
    {
        auto defaults = freshDefaults();
        Pins pins(*defaults);
        const QString project = TestSupport::makeFolder(QStringLiteral("Projekt"));
        pins.toggle(project + QStringLiteral("/./"));
        QCOMPARE(pins.entries().size(), 6);
        QCOMPARE(pins.entries().last().name, QDir(project).dirName());
        QCOMPARE(pins.entries().last().path, project);
        QVERIFY(pins.contains(project + u'/'));
        // The applications folder is an entry with a path, yet folders() leaves it out.
        QVERIFY(!pins.folders().contains(KnownFolders::applications()));
        QCOMPARE(pins.folders().last(), project);

        // The test does not create "unter", so the path has to be cleaned as text. It comes out as
        // project, which is in the list, and toggle() takes it out: 6 entries become 5.
        pins.toggle(project + QStringLiteral("/unter/.."));
        QCOMPARE(pins.entries().size(), 5);
        QVERIFY(!pins.contains(project));
    }

    void onlyPhotosMatchesNoFolder()
    {
        auto defaults = freshDefaults();
        Pins pins(*defaults);
        pins.setEntries({Pins::defaultEntries().last()});
        // The photos entry has no path, and that must not be read as the root or the home.
        QVERIFY(!pins.contains(QStringLiteral("/")));
        QVERIFY(!pins.contains(KnownFolders::home()));
        QVERIFY(pins.folders().isEmpty());
    }

    void moveUpdateAndRemove()
    {
        auto defaults = freshDefaults();
        Pins pins(*defaults);
        // Created after pins, whose constructor already writes the defaults, so the count starts
        // at 0.
        QSignalSpy written(defaults.get(), &Defaults::valueChanged);

        // Moves past either end change nothing and write nothing; the count of 1 below comes from
        // update() alone.
        pins.move(pins.entries().last(), +1);
        pins.move(pins.entries().first(), -1);
        QuickEntry stale = pins.entries().at(1);
        QuickEntry renamed = stale;
        renamed.name = QStringLiteral("Arbeitsfläche");
        pins.update(renamed);
        QCOMPARE(written.count(), 1);
        pins.move(stale, +1); // a copy from before the rename is no longer in the list
        // Same content under a new id: update() finds its entry by id, so this one changes
        // nothing.
        QuickEntry stranger = renamed;
        stranger.id = QUuid::createUuid();
        pins.update(stranger);
        QCOMPARE(written.count(), 1);

        pins.move(pins.entries().at(1), +1);
        QCOMPARE(pins.entries().at(2).name, QStringLiteral("Arbeitsfläche"));
        QCOMPARE(written.count(), 2);

        pins.remove(QStringLiteral("/gibt/es/nicht"));
        QCOMPARE(written.count(), 3); // written even when nothing matched
        pins.remove(pins.entries().first());
        QCOMPARE(pins.entries().size(), 4);
    }

    void addPhotosAndReset()
    {
        auto defaults = freshDefaults();
        Pins pins(*defaults);
        const QUuid photosId = pins.entries().last().id;
        pins.addPhotos();
        QCOMPARE(pins.entries().size(), 5);
        pins.remove(pins.entries().last());
        QVERIFY(!pins.hasPhotos());
        // Adding again after a removal makes a new entry with its own id; while one is there, as
        // above, addPhotos() adds nothing.
        pins.addPhotos();
        QVERIFY(pins.hasPhotos());
        QVERIFY(pins.entries().last().id != photosId);

        pins.toggle(TestSupport::makeFolder());
        // The first default prefers this folder once it exists; without it,
        // firstStartWritesTheDefaults() gets the documents folder.
        QDir().mkpath(KnownFolders::eigeneDateien());
        pins.reset();
        QCOMPARE(names(pins), kDefaultNames);
        QCOMPARE(pins.entries().first().path, KnownFolders::eigeneDateien());
        // Takes the folder away together with its parent, since the first default's path depends
        // on it.
        QDir(KnownFolders::iCloud()).removeRecursively();
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_Pins)
#include "tst_Pins.moc"
