#include "photos/FolderPhotoLibrary.h"
#include "photos/LibraryFixture.h"
#include "photos/PhotoIndex.h"

#include "platform/Paths.h"

#include "support/KilledChild.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <functional>
#include <memory>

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

} // namespace

// The index of the folder library: what it does with an index that cannot serve, and
// the lookup of original files.
class tst_PhotoIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(KilledChild::roleVariable), library);
            environment.insert(QString::fromLatin1(KilledChild::argumentsVariable), folder + u'\n' + picture);
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(), {TestSupport::testName()});
            QVERIFY(child.waitForFinished(TestSupport::kPatience));
            const QByteArray errors = child.readAllStandardError();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, errors.constData());
            QVERIFY2(!errors.contains("QSql"), errors.constData());
            const QString into = library == u"eigene" ? folder : FolderPhotoLibrary::userFolder();
            QCOMPARE(openedLibrary(into)->fetchAssets({}).size(), library == u"eigene" ? 1 : round + 1);
        }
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

ORVALIS_TEST_MAIN_WITH_CHILD(tst_PhotoIndex, QCoreApplication, importAndQuit)
#include "tst_PhotoIndex.moc"
