#include "photos/FolderPhotoLibrary.h"
#include "photos/LibraryFixture.h"
#include "photos/PhotoIndex.h"
#include "photos/PhotosModel.h"

#include "platform/Background.h"
#include "platform/Paths.h"

#include "support/KilledChild.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace {

QString makePicture(const QString& path)
{
    QDir().mkpath(Paths::parent(path));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.save(path, "PNG");
    return path;
}

using LibraryFixture::import;
using LibraryFixture::openedLibrary;

// A question to the index file, on a connection of the test's own.
QVariant ask(const QString& file, const QString& sql)
{
    QVariant answer;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-probe"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql) && query.next())
                answer = query.value(0);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test-probe"));
    return answer;
}

// Damage as a flipped byte leaves it: the quick check passes, the index cannot serve.
bool damage(const QString& file, const QString& kind)
{
    QFile index(file);
    if (!index.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = index.readAll();
    qsizetype at = -1;
    if (kind == u"schema") {
        // The assets table's identifier column loses its name.
        at = bytes.indexOf("uuid TEXT NOT NULL UNIQUE, path");
        if (at >= 0)
            at += 3;
    } else {
        // One key of the index of identifiers no longer matches its row.
        const qint64 pageSize = ask(file, QStringLiteral("PRAGMA page_size")).toLongLong();
        const qint64 page = ask(file, QStringLiteral("SELECT rootpage FROM sqlite_master"
                                                     " WHERE name = 'sqlite_autoindex_assets_1'"))
                                .toLongLong();
        const QByteArray key = ask(file, QStringLiteral("SELECT uuid FROM assets ORDER BY id LIMIT 1")).toByteArray();
        if (pageSize <= 0 || page <= 0 || key.isEmpty())
            return false;
        at = bytes.indexOf(key, (page - 1) * pageSize);
        if (at >= 0 && at < page * pageSize)
            at += key.size() - 1;
        else
            at = -1;
    }
    if (at < 0)
        return false;
    bytes[at] = 'X';
    return index.seek(0) && index.write(bytes) == bytes.size();
}

// The child of the quitting test: imports the picture at the second argument into a
// library of its own in the folder at the first, or into the program's library, and
// quits as soon as the import has answered.
int importAndQuit(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = KilledChild::arguments();
    // The program's own library lives as long as the process; one of the tool's own
    // goes with main().
    std::optional<FolderPhotoLibrary> own;
    if (KilledChild::role() == u"eigene")
        own.emplace(arguments.value(0));
    PhotoLibrary& library = own ? static_cast<PhotoLibrary&>(*own) : PhotoLibrary::shared();
    library.createAssets({arguments.value(1)}, &app,
                         [](const Expected<QStringList>& ids) { QCoreApplication::exit(ids ? 0 : 3); });
    return app.exec();
}

// The child of the lookup test: asks a lookup of the given span (the third argument)
// for the asset of the second argument in the library in the folder at the first, on a
// worker that holds it with its connection to the index until the event loop ends,
// then quits. The connection of the lookup held must be closed by the time the event
// loop's end is through, and a lookup asked after it opens none; a failure is said on
// stderr and in the exit code.
int lookUpAndQuit(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = KilledChild::arguments();
    const QString& folder = arguments.value(0);
    const QString& assetID = arguments.value(1);
    const auto span = arguments.value(2) == u"lauf" ? PhotoLibrary::LookupSpan::oneRun
                                                    : PhotoLibrary::LookupSpan::lasting;
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool quitting = false;
    bool ended = false;
    std::optional<QString> answer;
    // Before the library's own handling of the event loop's end.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] {
        std::lock_guard lock(mutex);
        quitting = true;
        changed.notify_all();
    });
    FolderPhotoLibrary::setLookupObserver([&] {
        std::unique_lock lock(mutex);
        if (inside)
            return;
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return quitting; });
    });
    FolderPhotoLibrary library(folder);
    const PhotoLibrary::FileLookup held = library.originalFiles(span);
    const PhotoLibrary::FileLookup later = library.originalFiles(span);
    int failures = 0;
    const auto fail = [&failures](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        ++failures;
    };
    // After it: the connection of the lookup held is closed.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] {
        if (!QSqlDatabase::connectionNames().isEmpty())
            fail("Die Abfrage hielt ihre Verbindung nach dem Ende der Ereignisschleife.");
        if (later(assetID))
            fail("Eine Abfrage nach dem Ende der Ereignisschleife las den Index.");
    });
    Background::start([&] {
        std::optional<QString> found = held(assetID);
        std::lock_guard lock(mutex);
        answer = std::move(found);
        ended = true;
        changed.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return inside || ended; });
    }
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    app.exec();
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return ended; });
    if (answer != Paths::appending(folder, QStringLiteral("a.png")))
        fail("Die Abfrage, die lief, nannte die Datei nicht.");
    return failures == 0 ? 0 : 4;
}

int child(int argc, char* argv[])
{
    return KilledChild::role() == u"abfragen" ? lookUpAndQuit(argc, argv) : importAndQuit(argc, argv);
}

// How a child ended: clean when it exited with 0 and the database drivers had nothing
// to complain about; what it said on stderr.
struct ChildEnd {
    bool clean = false;
    QByteArray errors;
};

// Starts this test class again as a child in role with the arguments and waits for
// its end.
ChildEnd runChild(const QString& role, const QStringList& arguments)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(KilledChild::roleVariable), role);
    environment.insert(QString::fromLatin1(KilledChild::argumentsVariable), arguments.join(u'\n'));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {TestSupport::testName()});
    if (!child.waitForFinished(TestSupport::kPatience)) {
        child.kill();
        child.waitForFinished(TestSupport::kPatience);
        return {false, "Das Kind endete nicht."};
    }
    const QByteArray errors = child.readAllStandardError();
    const bool exited = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    return {exited && !errors.contains("QSql"), errors};
}

} // namespace

// The index of the folder library: what it does with an index that cannot serve, and
// the lookup of original files.
class tst_PhotoIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsByDate_data()
    {
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<bool>("onWorker");
        QTest::addColumn<QStringList>("expected");
        const QStringList newest{QStringLiteral("Juli"), QStringLiteral("Mai 2"), QStringLiteral("Mai 1"),
                                 QStringLiteral("Januar"), QStringLiteral("ohne 2"), QStringLiteral("ohne 1")};
        const QStringList oldest{QStringLiteral("Januar"), QStringLiteral("Mai 1"), QStringLiteral("Mai 2"),
                                 QStringLiteral("Juli"), QStringLiteral("ohne 1"), QStringLiteral("ohne 2")};
        QTest::newRow("neueste zuerst") << true << false << newest;
        QTest::newRow("neueste zuerst, auf einem Arbeitsfaden") << true << true << newest;
        QTest::newRow("älteste zuerst") << false << false << oldest;
    }
    void listsByDate()
    {
        // Assets of the same date keep the order they came in (the later first when the
        // newest come first); those without a date come last either way. Every field
        // comes back as it went in, the dates in local time.
        QFETCH(bool, newestFirst);
        QFETCH(bool, onWorker);
        QFETCH(QStringList, expected);
        const QString folder = TestSupport::makeFolder(QStringLiteral("Reihenfolge"));
        const std::pair<QString, std::optional<QDateTime>> taken[] = {
            {QStringLiteral("Januar"), QDateTime(QDate(2024, 1, 10), QTime(8, 15))},
            {QStringLiteral("Mai 1"), QDateTime(QDate(2024, 5, 1), QTime(12, 0))},
            {QStringLiteral("Mai 2"), QDateTime(QDate(2024, 5, 1), QTime(12, 0))},
            {QStringLiteral("ohne 1"), std::nullopt},
            {QStringLiteral("Juli"), QDateTime(QDate(2024, 7, 1), QTime(23, 30))},
            {QStringLiteral("ohne 2"), std::nullopt},
        };
        QList<PhotoIndex::NewAsset> assets;
        for (const auto& [name, date] : taken) {
            PhotoIndex::NewAsset entry;
            entry.relativePath = name + QStringLiteral(".jpg");
            entry.originalName = entry.relativePath;
            entry.asset.mediaType = name.startsWith(u'M') ? PhotoAsset::MediaType::video : PhotoAsset::MediaType::image;
            entry.asset.creationDate = date;
            entry.asset.addedDate = QDateTime(QDate(2025, 2, 3), QTime(9, 0));
            if (date)
                entry.asset.location = GeoPosition{48.1 + date->date().month() / 100.0, 11.5};
            entry.asset.duration = name.startsWith(u'M') ? 12.5 : 0;
            entry.asset.pixelSize = QSize(4032, 3024 + int(assets.size()));
            assets.append(entry);
        }
        auto writer = PhotoIndex::open(folder, PhotoIndex::Damaged::fail);
        QVERIFY(writer);
        const Expected<QStringList> ids = (*writer)->insert(assets);
        QVERIFY(ids);
        QHash<QString, qsizetype> names;
        for (qsizetype i = 0; i < ids->size(); ++i) {
            names.insert(ids->at(i), i);
            assets[i].asset.localIdentifier = ids->at(i);
        }

        PhotoLibrary::FetchOptions options;
        options.newestFirst = newestFirst;
        QList<PhotoAsset> listed;
        if (onWorker) {
            QThread worker;
            QObject::connect(&worker, &QThread::started, &worker, [&] {
                if (auto reader = PhotoIndex::openForReading(folder))
                    listed = (*reader)->fetch(options);
                worker.quit();
            }, Qt::DirectConnection);
            worker.start();
            QVERIFY(worker.wait(TestSupport::kPatience));
        } else {
            listed = (*writer)->fetch(options);
        }
        QStringList order;
        for (const PhotoAsset& asset : std::as_const(listed)) {
            const qsizetype at = names.value(asset.localIdentifier, -1);
            QVERIFY(at >= 0);
            order << taken[at].first;
            QCOMPARE(asset, assets.at(at).asset);
            if (asset.creationDate) {
                QCOMPARE(asset.creationDate->date(), taken[at].second->date());
                QCOMPARE(asset.creationDate->time(), taken[at].second->time());
            }
        }
        QCOMPARE(order, expected);
    }

    void reloadFillsTheListReplacedBefore()
    {
        // A reload takes the memory of the list that the one shown replaced, mapped
        // already; the list shown and a list someone else still holds stay as they are.
        const QString folder = TestSupport::makeFolder(QStringLiteral("Neu laden"));
        const QString sources = TestSupport::makeFolder(QStringLiteral("Quellen"));
        auto library = openedLibrary(folder);
        QVERIFY(import(*library, {makePicture(sources + QStringLiteral("/a.png")),
                                  makePicture(sources + QStringLiteral("/b.png")),
                                  makePicture(sources + QStringLiteral("/c.png"))}));
        PhotosModel model(*library);
        QSignalSpy loaded(&model, &PhotosModel::assetsLoaded);
        const auto load = [&] {
            model.loadAssets();
            return loaded.wait(TestSupport::kPatience) && model.assets().size() == 3;
        };
        const auto ids = [&model] {
            QStringList listed;
            for (const PhotoAsset& asset : model.assets())
                listed << asset.localIdentifier;
            return listed;
        };
        QVERIFY(load());
        const QStringList expected = ids();
        const PhotoAsset* first = model.assets().constData();
        QVERIFY(load());
        const PhotoAsset* second = model.assets().constData();
        QVERIFY(second != first);
        QVERIFY(load());
        QCOMPARE(model.assets().constData(), first);
        QCOMPARE(ids(), expected);
        // Held elsewhere: not filled, and the reload after it makes a list of its own.
        const QList<PhotoAsset> held = model.assets();
        QVERIFY(load());
        QCOMPARE(model.assets().constData(), second);
        QVERIFY(load());
        QVERIFY(model.assets().constData() != first);
        QCOMPARE(held.constData(), first);
        QCOMPARE(held.size(), 3);
        QCOMPARE(held.first().localIdentifier, expected.first());
        QCOMPARE(ids(), expected);
    }

    void firstShowChecksTheIndexAwayFromTheWindow()
    {
        // The screen's first show reads the albums and the list and has the folder
        // looked at again. Checking every page of a large index takes a while: a worker
        // does it; the window's thread opens its own connection only without a check.
        const QString folder = TestSupport::makeFolder(QStringLiteral("Erster Blick"));
        const QString sources = TestSupport::makeFolder(QStringLiteral("Quellen"));
        QString albumID;
        {
            auto library = openedLibrary(folder);
            const Expected<QStringList> ids = import(*library, {makePicture(sources + QStringLiteral("/a.png"))});
            QVERIFY(ids);
            const Expected<QString> album = LibraryFixture::await<QString>([&](QObject* context, auto done) {
                library->createAlbum(QStringLiteral("Urlaub"), *ids, context, done);
            });
            QVERIFY(album);
            albumID = *album;
        }
        std::mutex mutex;
        QList<std::pair<PhotoIndex::Opening, bool>> openings;
        PhotoIndex::setOpenObserver([&](PhotoIndex::Opening opening) {
            std::lock_guard lock(mutex);
            openings.append({opening, QThread::currentThread() == QCoreApplication::instance()->thread()});
        });
        const auto unobserved = qScopeGuard([] { PhotoIndex::setOpenObserver({}); });
        FolderPhotoLibrary library(folder);
        PhotosModel model(library);
        QSignalSpy albums(&model, &PhotosModel::albumsChanged);
        QSignalSpy loaded(&model, &PhotosModel::assetsLoaded);
        model.loadAlbums();
        model.loadAssets();
        model.lookAgain();
        QVERIFY(!albums.isEmpty() || albums.wait(TestSupport::kPatience));
        QVERIFY(!loaded.isEmpty() || loaded.wait(TestSupport::kPatience));
        QTRY_VERIFY_WITH_TIMEOUT(!library.isSyncing(), TestSupport::kPatience);
        QCOMPARE(model.assets().size(), 1);
        QCOMPARE(model.albums().last().id, albumID);
        // The window's own connection serves what it asks later.
        QCOMPARE(library.resources(model.assets().first().localIdentifier).size(), 1);

        std::lock_guard lock(mutex);
        using Opening = PhotoIndex::Opening;
        QVERIFY(!openings.contains(std::pair(Opening::checking, true)));
        QVERIFY(openings.contains(std::pair(Opening::checking, false)));
        QCOMPARE(openings.count(std::pair(Opening::checked, true)), 1);
    }

    void damagedIndexIsBuiltAnew_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("beschädigtes Schema") << QStringLiteral("schema");
        QTest::newRow("beschädigter Index der Kennungen") << QStringLiteral("uuid");
    }
    void damagedIndexIsBuiltAnew()
    {
        QFETCH(QString, kind);
        const QString folder = TestSupport::makeFolder(QStringLiteral("Mediathek"));
        const QString sources = TestSupport::makeFolder(QStringLiteral("Quellen"));
        const QString file = Paths::appending(folder, PhotoIndex::fileName());
        {
            auto library = openedLibrary(folder);
            QVERIFY(import(*library, {makePicture(sources + QStringLiteral("/a.png")),
                                      makePicture(sources + QStringLiteral("/b.png"))}));
            if (library->isSyncing())
                QVERIFY(QSignalSpy(library.get(), &FolderPhotoLibrary::synced).wait(TestSupport::kPatience));
        }
        // Every connection is closed: the journal is in the file.
        QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
        QVERIFY(damage(file, kind));
        QCOMPARE(ask(file, QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));

        auto library = openedLibrary(folder);
        const QList<PhotoAsset> assets = library->fetchAssets({});
        QCOMPARE(assets.size(), 2);
        for (const PhotoAsset& asset : assets)
            QCOMPARE(library->resources(asset.localIdentifier).size(), 1);
        QCOMPARE(QDir(folder).entryList({QStringLiteral(".fotos-index-beschaedigt-*.sqlite")},
                                        QDir::Files | QDir::Hidden).size(),
                 1);
        // The new index takes new assets.
        const Expected<QStringList> added = import(*library, {makePicture(sources + QStringLiteral("/c.png"))});
        QVERIFY2(added, qPrintable(added.errorText()));
        QCOMPARE(library->fetchAssets({}).size(), 3);
        QCOMPARE(library->resources(added->first()).size(), 1);
    }

    void importAndQuitEndsCleanly_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("eigene Mediathek") << QStringLiteral("eigene");
        QTest::newRow("die des Programms") << QStringLiteral("gemeinsame");
    }
    void importAndQuitEndsCleanly()
    {
        // A small tool imports and quits at once, while the walk of the folder that
        // the import started still runs: the walk ends with the library or the event
        // loop, before the application and the database drivers go.
        QFETCH(QString, library);
        const QString picture
            = makePicture(TestSupport::makeFolder(QStringLiteral("Quellen")) + QStringLiteral("/a.png"));
        for (int round = 0; round < 5; ++round) {
            const QString folder = TestSupport::makeFolder(QStringLiteral("Kurz"));
            const ChildEnd end = runChild(library, {folder, picture});
            QVERIFY2(end.clean, end.errors.constData());
            const QString into = library == u"eigene" ? folder : FolderPhotoLibrary::userFolder();
            QCOMPARE(openedLibrary(into)->fetchAssets({}).size(), library == u"eigene" ? 1 : round + 1);
        }
    }

    void lookupsEndWithTheEventLoop_data()
    {
        QTest::addColumn<QString>("span");
        QTest::newRow("dauernde Abfrage") << QStringLiteral("dauernd");
        QTest::newRow("Abfrage eines Laufs") << QStringLiteral("lauf");
    }
    void lookupsEndWithTheEventLoop()
    {
        // Lookups run on the workers of an analysis or an export: one holding its
        // connection to the index when the program quits is waited for like the
        // library's own work, and none opens a connection afterwards.
        QFETCH(QString, span);
        const QString folder = TestSupport::makeFolder(QStringLiteral("Abfrage"));
        const QString sources = TestSupport::makeFolder(QStringLiteral("Quellen"));
        Expected<QStringList> ids = Error::message(QString());
        {
            auto library = openedLibrary(folder);
            ids = import(*library, {makePicture(sources + QStringLiteral("/a.png"))});
            QVERIFY2(ids, qPrintable(ids.errorText()));
        }
        const ChildEnd end = runChild(QStringLiteral("abfragen"), {folder, ids->first(), span});
        QVERIFY2(end.clean, end.errors.constData());
    }

    void lookupOfOneRunReadsTheIndexOnce()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("Lauf"));
        const QString sources = TestSupport::makeFolder(QStringLiteral("Quellen"));
        auto library = openedLibrary(folder);
        const Expected<QStringList> ids = import(*library, {makePicture(sources + QStringLiteral("/a.png"))});
        QVERIFY(ids);
        const PhotoLibrary::FileLookup run = library->originalFiles(PhotoLibrary::LookupSpan::oneRun);
        const PhotoLibrary::FileLookup lasting = library->originalFiles();
        QCOMPARE(run(ids->first()), std::optional(Paths::appending(folder, QStringLiteral("a.png"))));
        QVERIFY(!run(QStringLiteral("unbekannt")));
        // What comes in later is the lasting lookup's, not the run's: the run read the
        // index at its first question.
        const Expected<QStringList> later = import(*library, {makePicture(sources + QStringLiteral("/b.png"))});
        QVERIFY(later);
        QCOMPARE(lasting(later->first()), std::optional(Paths::appending(folder, QStringLiteral("b.png"))));
        QVERIFY(!run(later->first()));
        QCOMPARE(run(ids->first()), std::optional(Paths::appending(folder, QStringLiteral("a.png"))));
    }
};

ORVALIS_TEST_MAIN_WITH_CHILD(tst_PhotoIndex, QCoreApplication, child)
#include "tst_PhotoIndex.moc"
