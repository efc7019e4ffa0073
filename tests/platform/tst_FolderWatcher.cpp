#include "platform/FolderWatcher.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <cstdio>
#include <memory>

class tst_FolderWatcher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entryChangesAreReported_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("Datei angelegt") << "anlegen";
        QTest::newRow("Datei gelöscht") << "löschen";
        QTest::newRow("Datei umbenannt") << "umbenennen";
        QTest::newRow("Datei durch Ersetzen gesichert") << "ersetzen";
        QTest::newRow("Unterordner angelegt") << "ordner";
    }

    void entryChangesAreReported()
    {
        QFETCH(QString, change);
        const QString root = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/a.txt"), "alt");
        const QString other = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/neu.txt"), "neu");
        FolderWatcher watcher;
        QVERIFY(watcher.watch(root));
        QSignalSpy changed(&watcher, &FolderWatcher::changed);
        if (change == u"anlegen")
            TestSupport::writeFile(root + QStringLiteral("/b.txt"));
        else if (change == u"löschen")
            QFile::remove(file);
        else if (change == u"umbenennen")
            QFile::rename(file, root + QStringLiteral("/c.txt"));
        else if (change == u"ersetzen")
            QVERIFY(::rename(Paths::encode(other).constData(), Paths::encode(file).constData()) == 0);
        else
            QDir().mkdir(root + QStringLiteral("/Unter"));
        QVERIFY(changed.wait(TestSupport::kPatience));
    }

    void changesInsideEntriesAreNotReported()
    {
        const QString root = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/a.txt"), "alt");
        QDir().mkdir(root + QStringLiteral("/Unter"));
        FolderWatcher watcher;
        QVERIFY(watcher.watch(root));
        QSignalSpy changed(&watcher, &FolderWatcher::changed);
        QFile inPlace(file);
        QVERIFY(inPlace.open(QIODevice::Append));
        inPlace.write("mehr");
        inPlace.close();
        TestSupport::writeFile(root + QStringLiteral("/Unter/tief.txt"));
        // Events arrive in order: a marker made last is the first change reported.
        TestSupport::writeFile(root + QStringLiteral("/marke"));
        QVERIFY(changed.wait(TestSupport::kPatience));
        QCOMPARE(changed.count(), 1);
    }

    void theFolderItselfGoing()
    {
        const QString root = TestSupport::makeFolder();
        FolderWatcher watcher;
        QVERIFY(watcher.watch(root));
        QSignalSpy changed(&watcher, &FolderWatcher::changed);
        QVERIFY(QDir().rename(root, root + QStringLiteral("-umbenannt")));
        QVERIFY(changed.wait(TestSupport::kPatience));
        QVERIFY(QDir(root + QStringLiteral("-umbenannt")).removeRecursively());
        QTRY_VERIFY(!watcher.isWatching()); // the kernel dropped the watch
    }

    void missingFolderCannotBeWatched()
    {
        FolderWatcher watcher;
        QVERIFY(!watcher.watch(TestSupport::makeFolder() + QStringLiteral("/fehlt")));
        QVERIFY(!watcher.isWatching());
        QVERIFY(!watcher.watch(TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/datei"))));
    }

    void twoWatchersOfOneFolder()
    {
        const QString root = TestSupport::makeFolder();
        FolderWatcher first;
        auto second = std::make_unique<FolderWatcher>();
        QVERIFY(first.watch(root));
        QVERIFY(second->watch(root));
        QSignalSpy firstChanged(&first, &FolderWatcher::changed);
        QSignalSpy secondChanged(second.get(), &FolderWatcher::changed);
        TestSupport::writeFile(root + QStringLiteral("/a"));
        QVERIFY(firstChanged.wait(TestSupport::kPatience));
        QTRY_VERIFY(secondChanged.count() > 0);

        // Releasing one keeps the other watching.
        second.reset();
        firstChanged.clear();
        TestSupport::writeFile(root + QStringLiteral("/b"));
        QVERIFY(firstChanged.wait(TestSupport::kPatience));
    }

    // A folder whose volume may not answer is watched from a worker: the call returns
    // at once, the watch works once it is there, and one on a volume that never
    // answers waits on its worker while the watcher goes on with other folders.
    void watchSetUpOnAWorker()
    {
        const QString root = TestSupport::makeFolder();
        FolderWatcher watcher;
        watcher.watchFromWorker(root);
        QTRY_VERIFY(watcher.isWatching());
        QSignalSpy changed(&watcher, &FolderWatcher::changed);
        TestSupport::writeFile(root + QStringLiteral("/a"));
        QVERIFY(changed.wait(TestSupport::kPatience));

        auto hung = std::make_unique<TestSupport::HungVolume>();
        if (!hung->isMounted())
            QSKIP(qPrintable(hung->reason()));
        // Looking up a folder in it waits for the share's answer, for good.
        watcher.watchFromWorker(hung->path() + QStringLiteral("/Ordner"));
        QVERIFY(!watcher.isWatching());
        QCOMPARE(FolderWatcher::settingUp(), 1);
        QVERIFY(watcher.watch(root)); // the hung watch is dropped whenever it ends
        changed.clear();
        TestSupport::writeFile(root + QStringLiteral("/b"));
        QVERIFY(changed.wait(TestSupport::kPatience));
        hung.reset(); // the connection is cut: the worker's call fails
        QTRY_COMPARE(FolderWatcher::settingUp(), 0);
        QVERIFY(watcher.isWatching());
    }

    // A watch set up on a worker for a watcher that moved on meanwhile is given up,
    // and never ends the watch of another watcher of the same folder.
    void aWatchNoLongerWantedEndsNoOtherOne()
    {
        const QString root = TestSupport::makeFolder();
        const QString elsewhere = TestSupport::makeFolder();
        FolderWatcher leaving;
        leaving.watchFromWorker(root);
        QVERIFY(leaving.watch(elsewhere));
        FolderWatcher staying;
        QVERIFY(staying.watch(root));
        QTRY_COMPARE(FolderWatcher::settingUp(), 0);
        QCOMPARE(leaving.folder(), elsewhere);
        QSignalSpy changed(&staying, &FolderWatcher::changed);
        QSignalSpy leavingChanged(&leaving, &FolderWatcher::changed);
        TestSupport::writeFile(root + QStringLiteral("/a"));
        QVERIFY(changed.wait(TestSupport::kPatience));
        QCOMPARE(leavingChanged.count(), 0);
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_FolderWatcher)
#include "tst_FolderWatcher.moc"
