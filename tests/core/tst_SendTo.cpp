/*
 * Checks the stored list of send targets, the pane actions that send, link and create files, and
 * the hand-over of files to mail and Bluetooth programs. List tests build a SendTo on a fresh
 * Defaults file and compare what it holds with the bytes stored under its key; pane tests run a
 * BrowserModel on a scratch folder and look at both its state and the disk. Share tests put
 * recording scripts on PATH and read back what they were given. PATH and the mount table file
 * outlast a single test, so cleanup() resets both after each one.
 */
#include "core/BrowserModel.h"
#include "core/SendTo.h"
#include "core/TransferJob.h"
#include "core/Volumes.h"
#include "platform/Defaults.h"
#include "platform/JsonFields.h"
#include "platform/Paths.h"
#include "platform/ShareServices.h"
#include "support/MailDesktop.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <sys/mount.h>
#include <sys/stat.h>

namespace {

using TestSupport::exists;

using TestSupport::realFolder;

// The counter gives each call a file name of its own (1.json, 2.json, …), so no test reads
// another's settings. The object belongs to qApp, which keeps the returned reference valid after
// the call. Without store the key stays absent, a case that empty stored bytes alone could not
// express.
Defaults& freshDefaults(const QByteArray& stored = {}, bool store = false)
{
    static int count = 0;
    const QString file = TestSupport::makeFolder(QStringLiteral("settings")) + QStringLiteral("/%1.json").arg(++count);
    auto* defaults = new Defaults(file, qApp);
    if (store)
        defaults->setValue(QString(SendTo::key.toString()), stored);
    return *defaults;
}

// The command-line of a recording stand-in of a desktop program: every argument on a
// line of its own in the record file.
void writeRecorder(const QString& bin, const QString& name, const QString& record)
{
    const QString script = bin + u'/' + name;
    // The script writes to a ".part" file and renames it at the end, so a test that waits for the
    // record to exist never reads half of it. The paths stand between single quotes in the script,
    // so record must not contain one.
    TestSupport::writeFile(script, (QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '")
                                    + record + QStringLiteral(".part'\nmv '") + record + QStringLiteral(".part' '")
                                    + record + QStringLiteral("'\n"))
                                       .toUtf8());
    ::chmod(Paths::encode(script).constData(), 0755);
}

} // namespace

class tst_SendTo : public QObject {
    Q_OBJECT

    QByteArray m_path;

private Q_SLOTS:
    // Saved once before the first test, as later tests replace PATH.
    void initTestCase() { m_path = qgetenv("PATH"); }
    // QtTest calls this after each test and each data row, also when a check failed and left the
    // test early, so a replaced PATH or mount table cannot leak into the next one.
    void cleanup()
    {
        qputenv("PATH", m_path);
        Volumes::setMountTableFile({});
    }

    void storedList_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("count");
        // Valid, but unlike the writer's form in three ways: lower-case id, another key order and
        // an unknown key. The rewrite in storedList() would not show if the input already had that
        // form.
        const QByteArray good = R"([{"symbol":"star.fill","move":true,"path":"/home/x/Instagram","name":"Insta","id":"6f1c2c6e-0a3b-4c5d-8e9f-0123456789ab","extra":1}])";
        QTest::newRow("gut") << good << 1;
        QTest::newRow("symbol fehlt")
            << QByteArray(R"([{"id":"6F1C2C6E-0A3B-4C5D-8E9F-0123456789AB","name":"a","path":"/a","move":false}])") << 0;
        // Text is not converted to a boolean: "true" in quotes makes the entry unreadable, just as
        // a missing field does.
        QTest::newRow("move als Text")
            << QByteArray(R"([{"id":"6F1C2C6E-0A3B-4C5D-8E9F-0123456789AB","name":"a","path":"/a","move":"true","symbol":"x"}])")
            << 0;
        QTest::newRow("ungültige UUID")
            << QByteArray(R"([{"id":"kein-uuid","name":"a","path":"/a","move":false,"symbol":"x"}])") << 0;
        QTest::newRow("kein JSON") << QByteArray("{") << 0;
    }
    void storedList()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, count);
        Defaults& defaults = freshDefaults(stored, true);
        SendTo store(defaults);
        QCOMPARE(store.targets().size(), count);
        // A missing key reads as empty bytes here. The rows all store something, so a key that was
        // deleted instead of kept fails the comparison below.
        const QByteArray now = defaults.data(SendTo::key.toString()).value_or(QByteArray());
        if (count == 0) {
            QCOMPARE(now, stored); // unreadable: left as it was until the first change
            return;
        }
        // Rewritten at once in the writer's form.
        QCOMPARE(now, QByteArray(R"([{"id":"6F1C2C6E-0A3B-4C5D-8E9F-0123456789AB","name":"Insta","path":"/home/x/Instagram","move":true,"symbol":"star.fill"}])"));
        QCOMPARE(store.targets().first().symbol, QStringLiteral("star.fill"));
    }

    // The key is absent here, not stored as empty. Building a SendTo on such settings must not
    // create it.
    void missingKeyIsEmptyAndUnwritten()
    {
        Defaults& defaults = freshDefaults();
        SendTo store(defaults);
        QVERIFY(store.targets().isEmpty());
        QVERIFY(!defaults.contains(SendTo::key.toString()));
    }

    void addAndReorder()
    {
        // Starts from an unreadable list, so the first add() also shows that a change replaces
        // what could not be read.
        Defaults& defaults = freshDefaults(R"([{"id":"kaputt"}])", true);
        SendTo store(defaults);
        QSignalSpy changed(&store, &SendTo::targetsChanged);
        store.add(QStringLiteral("/home/al/Instagram/"));
        // The same folder again, this time without the trailing slash. Duplicates are allowed:
        // both entries stay, told apart by their ids, and the signal comes once for each of the
        // three adds.
        store.add(QStringLiteral("/home/al/Instagram"));
        store.add(QStringLiteral("/srv/Drucken"));
        QCOMPARE(changed.size(), 3);
        // A copy, so its id is still usable for remove() after the list has been reordered.
        const SendTarget first = store.targets().first();
        QCOMPARE(first.name, QStringLiteral("Instagram"));
        QCOMPARE(first.path, QStringLiteral("/home/al/Instagram"));
        QVERIFY(!first.move);
        QCOMPARE(first.symbol, QStringLiteral("folder.fill"));
        QVERIFY(store.targets().at(1).id != first.id);

        // Indices count from 0: Instagram, Instagram, Drucken becomes Drucken, Instagram,
        // Instagram.
        store.move({2}, 0); // the last one to the top
        QCOMPARE(store.targets().first().name, QStringLiteral("Drucken"));
        // Read back from the settings, not from the store: a move has to be saved at once, with
        // order and ids intact.
        const auto stored = SendTo::decode(*defaults.data(SendTo::key.toString()));
        QVERIFY(stored);
        QCOMPARE(*stored, store.targets());

        // The destination is a gap between entries, so with three entries 3 means behind the last
        // one.
        store.move({0}, 3); // and to the end again
        QCOMPARE(store.targets().last().name, QStringLiteral("Drucken"));
        // Removal goes by id: the other Instagram entry has the same path and must stay, which
        // leaves two.
        store.remove(first.id);
        QCOMPARE(store.targets().size(), 2);
    }

    void sendMakesAMissingFolder()
    {
        const QString root = realFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/Bild.jpg"), "jpg");
        BrowserModel pane(root);
        SendTarget target;
        target.name = QStringLiteral("Insta");
        // Two levels are missing, "weg" and "Instagram", so send() has to create the whole path.
        target.path = root + QStringLiteral("/weg/Instagram");
        pane.send({file}, target);
        QVERIFY(!pane.errorMessage());
        // The copy ends later than send() returns, hence the wait; a refusal would already have
        // shown in the check before.
        QTRY_VERIFY(exists(target.path + QStringLiteral("/Bild.jpg")));
        QVERIFY(exists(file)); // copied
    }

    void sendRefused_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("reason");
        QTest::newRow("Datei im Weg") << QStringLiteral("datei") << QStringLiteral("Kein Verzeichnis.");
        QTest::newRow("Laufwerk nicht verbunden") << QStringLiteral("volume")
                                                  << QStringLiteral("Das Laufwerk ist nicht verbunden.");
    }
    void sendRefused()
    {
        QFETCH(QString, where);
        QFETCH(QString, reason);
        const QString root = realFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/Bild.jpg"), "jpg");
        SendTarget target;
        target.name = QStringLiteral("Stick & Co");
        // With a move, a refusal that came too late could cost the source file, which makes the
        // check that it still exists worth more.
        target.move = true;
        if (where == u"datei") {
            target.path = TestSupport::writeFile(root + QStringLiteral("/Ziel"), "x");
        } else {
            // Only the root is mounted: the stick's mount point is a folder on it.
            const QString table = TestSupport::makeFolder(QStringLiteral("mounts")) + QStringLiteral("/mountinfo");
            TestSupport::writeFile(table, "28 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n");
            Volumes::setMountTableFile(table);
            // The process id makes it very unlikely that such a folder exists on the machine
            // running the test.
            target.path = QStringLiteral("/media/niemand-%1/STICK/Fotos").arg(QCoreApplication::applicationPid());
        }
        BrowserModel pane(root);
        pane.send({file}, target);
        QVERIFY(pane.errorMessage());
        QVERIFY2(pane.errorMessage()->startsWith(QStringLiteral("Ziel „Stick & Co“ nicht erreichbar: ")), qPrintable(*pane.errorMessage()));
        if (where != u"datei")
            QCOMPARE(*pane.errorMessage(), QStringLiteral("Ziel „Stick & Co“ nicht erreichbar: ") + reason);
        // The refusal comes before any transfer is set up: none runs and none waits in the queue.
        QVERIFY(!pane.job());
        QVERIFY(pane.queuedTransfers().isEmpty());
        QVERIFY(exists(file));
        // Two levels up from /media/niemand-N/STICK/Fotos is /media/niemand-N. Its absence shows
        // that send() did not create the path of an unmounted drive, as it does for an ordinary
        // missing folder.
        if (where != u"datei")
            QVERIFY(!exists(Paths::parent(Paths::parent(target.path))));
    }

    void aliasWithTakenName()
    {
        const QString root = realFolder();
        const QString report = TestSupport::writeFile(root + QStringLiteral("/Bericht.pdf"), "pdf");
        const QString desk = realFolder(QStringLiteral("desk"));
        const QString taken = TestSupport::writeFile(desk + QStringLiteral("/Bericht.pdf – Verknüpfung"), "alt");
        // Asked before makeAlias(), since afterwards this name would be taken as well and
        // uniqueURL() would give a different one.
        const QString expected = *BrowserModel::uniqueURL(QStringLiteral("Bericht.pdf – Verknüpfung"), desk);
        QVERIFY(expected != taken);
        BrowserModel pane(root);
        pane.makeAlias({report}, desk);
        QVERIFY(!pane.errorMessage());
        QCOMPARE(QFileInfo(expected).symLinkTarget(), report);
        QCOMPARE(TestSupport::readFile(taken), QByteArray("alt"));
    }

    void aliasOfMissingItem()
    {
        const QString root = realFolder();
        const QString a = TestSupport::writeFile(root + QStringLiteral("/a.txt"), "a");
        const QString gone = root + QStringLiteral("/weg.txt");
        const QString c = TestSupport::writeFile(root + QStringLiteral("/c.txt"), "c");
        const QString desk = realFolder(QStringLiteral("desk"));
        BrowserModel pane(root);
        // The missing item stands in the middle, so the link for c.txt proves that the loop goes
        // on after a failure.
        pane.makeAlias({a, gone, c}, desk);
        QVERIFY(pane.errorMessage());
        QVERIFY(pane.errorMessage()->startsWith(QStringLiteral("weg.txt: ")));
        QCOMPARE(QFileInfo(desk + QStringLiteral("/a.txt – Verknüpfung")).symLinkTarget(), a);
        QCOMPARE(QFileInfo(desk + QStringLiteral("/c.txt – Verknüpfung")).symLinkTarget(), c);
        // A link to a missing file counts as absent for a check that follows links, so the link
        // itself is asked about too.
        QVERIFY(!QFileInfo(desk + QStringLiteral("/weg.txt – Verknüpfung")).isSymLink());
        QVERIFY(!exists(desk + QStringLiteral("/weg.txt – Verknüpfung")));
    }

    void newTextFileTwice()
    {
        const QString root = realFolder();
        BrowserModel pane(root);
        // The second round finds the first file's name taken and gets "(2)".
        for (const QString& name : {QStringLiteral("Neues Textdokument.txt"), QStringLiteral("Neues Textdokument (2).txt")}) {
            pane.newTextFile();
            const QString path = root + u'/' + name;
            QVERIFY(exists(path));
            QCOMPARE(QFileInfo(path).size(), 0);
            // The new file replaces the selection: in the second round the first file is no longer
            // in it.
            QCOMPARE(pane.selection(), QSet<QString>{path});
            QVERIFY(pane.renameTarget());
            QCOMPARE(pane.renameTarget()->url(), path);
            QCOMPARE(pane.renameText(), name);
            // Closes the prompt without renaming, so the first name is still taken in the next
            // round.
            pane.setRenameTarget(std::nullopt);
        }
    }

    void newTextFileOnReadOnlyVolume()
    {
        // A read-only mount refuses new files even to root, whom permission bits would not stop.
        // Where the mount cannot be made, the test is skipped.
        TestSupport::ScratchMount readOnly(QStringLiteral("tmpfs"), QStringLiteral("size=1m"), MS_RDONLY);
        if (!readOnly.isMounted())
            QSKIP(qPrintable(readOnly.reason()));
        BrowserModel pane(readOnly.path());
        pane.newTextFile();
        QVERIFY(pane.errorMessage());
        QVERIFY2(pane.errorMessage()->startsWith(QStringLiteral("„Neues Textdokument.txt“ konnte nicht erstellt werden: ")),
                 qPrintable(*pane.errorMessage()));
        QVERIFY(pane.selection().isEmpty());
        QVERIFY(!pane.renameTarget());
        QVERIFY(!exists(readOnly.path() + QStringLiteral("/Neues Textdokument.txt")));
    }

    void shareServicesHandOverWholeNames()
    {
        const QString bin = TestSupport::makeFolder(QStringLiteral("bin"));
        const QString records = TestSupport::makeFolder(QStringLiteral("records"));
        writeRecorder(bin, QStringLiteral("xdg-email"), records + QStringLiteral("/mail"));
        writeRecorder(bin, QStringLiteral("bluetooth-sendto"), records + QStringLiteral("/bt"));
        // Placed in front, so the recorders win over installed programs, while the old PATH stays
        // reachable for the mv in their scripts.
        qputenv("PATH", Paths::encode(bin) + ':' + m_path);

        const QString root = realFolder();
        // Names that break when a command line is split or quoted by a shell: a space, both kinds
        // of quotes, and one that looks like an option unless its full path is passed.
        const QStringList files = {
            TestSupport::writeFile(root + QStringLiteral("/mit Leerzeichen.pdf"), "1"),
            TestSupport::writeFile(root + QStringLiteral("/\"Zitat\" 'x'.txt"), "2"),
            TestSupport::writeFile(root + QStringLiteral("/-rf"), "3"),
        };
        TestSupport::MailDesktop desktop;
        desktop.setUpProgram(TestSupport::MailDesktop::Way::named);
        QCOMPARE(ShareServices::forItems(files),
                 (QList<ShareServices::Service>{ShareServices::Service::email, ShareServices::Service::bluetooth}));
        QVERIFY(ShareServices::takes(files));
        QVERIFY(ShareServices::share(ShareServices::Service::email, files));
        QVERIFY(ShareServices::share(ShareServices::Service::bluetooth, files));
        // The two programs run on their own and may finish in either order.
        QTRY_VERIFY(exists(records + QStringLiteral("/mail")) && exists(records + QStringLiteral("/bt")));
        // The mail program gets "--attach" before each file, the Bluetooth one the bare paths.
        // Passing the three names in one arg() call keeps a "%1" inside a path from being replaced
        // in turn.
        QCOMPARE(QString::fromUtf8(TestSupport::readFile(records + QStringLiteral("/mail"))),
                 QStringLiteral("--attach\n%1\n--attach\n%2\n--attach\n%3\n").arg(files[0], files[1], files[2]));
        QCOMPARE(QString::fromUtf8(TestSupport::readFile(records + QStringLiteral("/bt"))),
                 QStringLiteral("%1\n%2\n%3\n").arg(files[0], files[1], files[2]));

        // A folder goes to no service.
        const QStringList withFolder = {files[0], root};
        QVERIFY(ShareServices::forItems(withFolder).isEmpty());
        QVERIFY(!ShareServices::takes(withFolder));
        QVERIFY(!ShareServices::takes({}));
    }

    void missingShareProgramDoesNothing()
    {
        // PATH is replaced here, not extended, so a Bluetooth program installed on the machine
        // cannot be found either.
        qputenv("PATH", Paths::encode(TestSupport::makeFolder(QStringLiteral("leer"))));
        const QString file = TestSupport::writeFile(realFolder() + QStringLiteral("/a.txt"), "a");
        QVERIFY(!ShareServices::isInstalled(ShareServices::Service::bluetooth));
        QVERIFY(ShareServices::forItems({file}).isEmpty());
        QVERIFY(!ShareServices::share(ShareServices::Service::bluetooth, {file}));
    }
};

// The moc output is included below because a Q_OBJECT class defined in a .cpp file needs it in the
// same translation unit.
ORVALIS_TEST_GUI_MAIN(tst_SendTo)
#include "tst_SendTo.moc"
