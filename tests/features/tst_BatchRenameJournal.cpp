#include "features/BatchRename.h"
#include "features/BatchRenameJournal.h"
#include "platform/Paths.h"
#include "support/StoppingShare.h"
#include "support/TestMain.h"

#include "BatchRenameFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

using namespace BatchRenameFixture;


// A batch rename that did not end (killed, a power cut) leaves no item hidden and no
// item under another item's name: chains of names move from their free end, rings
// exchange names where the file system can, and elsewhere step aside to a visible
// passing name under a journal, which the next start or the next batch in the folder
// settles, whatever happened to the folder meanwhile; a ring of more than two items
// that was exchanging names is finished from its journal. Only this user's own
// journals are ever settled, also on volumes without owners and modes of their own,
// and no other process's lock holds a batch or its settling; the start never waits
// for a share that stopped answering.
namespace {

// The batch that the kill tests stop: "x-2.txt" and "x-1.txt" trade names (a ring),
// "alt.txt" takes "x-3.txt", which moves on to the free "x-4.txt" first (a chain).
QList<BatchRename::Planned> killedPlan(const QString& folder)
{
    BatchRename planner(makeItems(folder, {"x-2.txt", "x-1.txt", "alt.txt", "x-3.txt"}));
    planner.fields = numbered(QStringLiteral("x"), 1, 1, QStringLiteral("-"));
    return planner.plan();
}

// Gives every entry of the folder a new inode number, as a copy back from a backup
// does: each is copied beside the folder first, then put back in place of the old one.
void copyBackFromBackup(const QString& folder)
{
    const QString backup = folder + QStringLiteral(" (Sicherung)");
    QVERIFY(QDir().mkpath(backup));
    const QStringList names = namesIn(folder);
    for (const QString& name : names) {
        const QFile::Permissions permissions = QFile::permissions(folder + u'/' + name);
        QVERIFY(QFile::copy(folder + u'/' + name, backup + u'/' + name));
        QVERIFY(QFile::setPermissions(backup + u'/' + name, permissions));
    }
    for (const QString& name : names) {
        QVERIFY(QFile::remove(folder + u'/' + name));
        QVERIFY(QFile::rename(backup + u'/' + name, folder + u'/' + name));
    }
    QVERIFY(QDir().rmdir(backup));
}

} // namespace

class tst_BatchRenameJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each test starts without notes of journals, whatever an earlier one left.
    void init() { QVERIFY(QDir(BatchRenameJournal::notesFolder()).removeRecursively()); }

    // Where the file system exchanges two names in one step, a killed batch leaves each
    // item visible under its old name or its new name, with no journal to settle. In a
    // folder that others share, no other user can take a name that items exchange
    // meanwhile; only a name of the chain is free, between its item leaving and the
    // next one arriving, and "alt.txt", given up for good.
    void exchangingBatchHidesNothing_data()
    {
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<QString>("free"); // the name another user can take then
        // "x-2.txt" ⇄ "x-1.txt" in one exchange; "x-3.txt" on to "x-4.txt", then
        // "alt.txt" to "x-3.txt".
        QTest::newRow("nach 1 Schritt") << 1 << "";
        QTest::newRow("nach 2 Schritten") << 2 << "x-3.txt";
        QTest::newRow("nach 3 Schritten") << 3 << "alt.txt";
    }
    void exchangingBatchHidesNothing()
    {
        QFETCH(int, stopAfter);
        QFETCH(QString, free);
        const SharedFolders shared;
        const QString folder = canBeOtherUser() ? shared.fresh(QStringLiteral("Fotos")) : TestSupport::makeFolder();
        const QList<BatchRename::Planned> plan = killedPlan(folder);
        QProcess child;
        startStopped(child, childArguments(plan, stopAfter, false));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!anyTemporary(folder));
        QVERIFY(journalsIn(folder).isEmpty());
        if (canBeOtherUser()) {
            QStringList oldNames;
            for (const BatchRename::Planned& each : plan)
                oldNames.append(each.url);
            const QStringList taken = otherUserCreates(oldNames);
            QCOMPARE(taken, free.isEmpty() ? QStringList() : QStringList{folder + u'/' + free});
        }
        child.kill();
        QVERIFY(child.waitForFinished());
        verifySound(folder, plan);
        verifyOldOrNew(folder, plan);
        QCOMPARE(BatchRenameJournal::settleNoted(), 0);
        verifySound(folder, plan);
    }

    void killedBatchIsSettled_data()
    {
        QTest::addColumn<int>("stopAfter"); // moves done when the batch is killed
        QTest::addColumn<bool>("byNextBatch"); // settled by the next batch there, else by the next start
        QTest::addColumn<QStringList>("expected"); // name: what it holds, once settled
        // The ring: "x-2.txt" to its passing name, "x-1.txt" to "x-2.txt", then the first
        // on to "x-1.txt"; the chain: "x-3.txt" to "x-4.txt", "alt.txt" to "x-3.txt".
        const QStringList before{"alt.txt:alt.txt", "x-1.txt:x-1.txt", "x-2.txt:x-2.txt", "x-3.txt:x-3.txt"};
        for (int moves = 0; moves <= 2; ++moves)
            QTest::addRow("nach %d Umbenennungen, nächster Start", moves) << moves << false << before;
        QTest::newRow("nach 3 Umbenennungen, nächster Start")
            << 3 << false << QStringList{"alt.txt:alt.txt", "x-1.txt:x-2.txt", "x-2.txt:x-1.txt", "x-3.txt:x-3.txt"};
        QTest::newRow("nach 4 Umbenennungen, nächster Start")
            << 4 << false << QStringList{"alt.txt:alt.txt", "x-1.txt:x-2.txt", "x-2.txt:x-1.txt", "x-4.txt:x-3.txt"};
        QTest::newRow("nach 5 Umbenennungen, nächster Start")
            << 5 << false << QStringList{"x-1.txt:x-2.txt", "x-2.txt:x-1.txt", "x-3.txt:alt.txt", "x-4.txt:x-3.txt"};
        for (const int moves : {1, 2})
            QTest::addRow("nach %d Umbenennungen, nächste Umbenennung im Ordner", moves)
                << moves << true << (before + QStringList{"Notiz alt.md:Notiz.md"});
    }

    // Where the file system cannot exchange names, a batch killed at any point leaves
    // every item visible, and once the next start or the next batch in the folder has
    // read its journal, the items of the ring all under their old names, or all under
    // their new ones when the ring was through, and those of the chain under their old
    // or their new name.
    void killedBatchIsSettled()
    {
        QFETCH(int, stopAfter);
        QFETCH(bool, byNextBatch);
        QFETCH(QStringList, expected);
        const QString folder = TestSupport::makeFolder();
        const QList<BatchRename::Planned> plan = killedPlan(folder);
        killStopped(childArguments(plan, stopAfter, true));
        if (QTest::currentTestFailed())
            return;
        // What the kill left: the journal names the ring, and nothing is hidden.
        QCOMPARE(journalsIn(folder).size(), 1);
        QCOMPARE(notes().size(), 1);
        QVERIFY2(nothingHidden(folder), qPrintable(namesIn(folder).join(u", ")));

        if (byNextBatch) {
            TestSupport::writeFile(folder + QStringLiteral("/Notiz.md"), "Notiz.md");
            BatchRename next(inFolder(folder, {"Notiz.md"}));
            next.fields = adding({}, QStringLiteral(" alt"));
            renameAfterSettling(next.plan());
        } else {
            BatchRename::settleAbandoned();
            QTRY_VERIFY(journalsIn(folder).isEmpty());
        }
        QTRY_VERIFY(notes().isEmpty());
        verifySound(folder, plan);
        QStringList held;
        for (const QString& name : itemsIn(folder))
            held.append(name + u':' + QString::fromUtf8(TestSupport::readFile(folder + u'/' + name)));
        std::sort(held.begin(), held.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(held, expected);
    }

    // What may happen to a folder between a killed batch and the next start, with an
    // item under its passing name: none stays there, and the journal goes only once
    // none is.
    void killedBatchSurvivesWhatComesBefore_data()
    {
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<QString>("event");
        // After 1 move "x-2.txt" is under its passing name; after 2 "x-1.txt" is
        // "x-2.txt" too.
        QTest::newRow("Ordner fehlt beim Start (Stick nicht eingesteckt)") << 2 << "fehlt";
        QTest::newRow("Ordner umbenannt") << 2 << "umbenannt";
        QTest::newRow("zwei sichtbare Dateien gelöscht") << 2 << "gelöscht";
        QTest::newRow("aus der Sicherung zurück: neue Inode-Nummern (erster Schritt)") << 1 << "Sicherung";
        QTest::newRow("aus der Sicherung zurück: neue Inode-Nummern (zweiter Schritt)") << 2 << "Sicherung";
        QTest::newRow("ein anderer Benutzer sperrt den Ordner (flock -s)") << 2 << "Sperre";
    }
    void killedBatchSurvivesWhatComesBefore()
    {
        QFETCH(int, stopAfter);
        QFETCH(QString, event);
        if (event == u"Sperre" && !canBeOtherUser())
            QSKIP("another user needs root");
        const SharedFolders shared;
        QString folder = event == u"Sperre" ? shared.fresh(QStringLiteral("Fotos")) : TestSupport::makeFolder();
        QList<BatchRename::Planned> plan = killedPlan(folder);
        killStopped(childArguments(plan, stopAfter, true));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(passingIn(folder).size(), 1);
        QVERIFY(nothingHidden(folder));

        QStringList removed;
        if (event == u"fehlt") {
            const QString away = folder + QStringLiteral(" (weg)");
            QVERIFY(QDir().rename(folder, away));
            BatchRenameJournal::settleNoted();
            QCOMPARE(notes().size(), 1); // waits for its folder
            QVERIFY(QDir().rename(away, folder));
            BatchRenameJournal::settleNoted();
        } else if (event == u"umbenannt") {
            const QString renamed = folder + QStringLiteral(" 2026");
            QVERIFY(QDir().rename(folder, renamed));
            BatchRenameJournal::settleNoted();
            QCOMPARE(notes().size(), 1);
            // The sheet opens there, or a batch starts there.
            folder = renamed;
            QList<BatchRename::Planned> there;
            for (const BatchRename::Planned& each : std::as_const(plan))
                there.append({folder + u'/' + Paths::fileName(each.url), each.newName});
            plan = there;
            QStringList urls;
            for (const BatchRename::Planned& each : std::as_const(plan))
                urls.append(each.url);
            (void)BatchRename::settled(urls);
        } else if (event == u"gelöscht") {
            removed = QStringList{"alt.txt", "x-3.txt"};
            for (const QString& name : std::as_const(removed))
                QVERIFY(QFile::remove(folder + u'/' + name));
            BatchRenameJournal::settleNoted();
        } else if (event == u"Sicherung") {
            copyBackFromBackup(folder);
            if (QTest::currentTestFailed())
                return;
            BatchRenameJournal::settleNoted();
        } else if (event == u"Sperre") {
            const OtherUsersLock lock(folder);
            QVERIFY2(lock.holding(), qPrintable(lock.error()));
            BatchRenameJournal::settleNoted();
            verifySound(folder, plan);
        }
        verifySound(folder, plan, removed);
    }

    // On a volume without Unix owners and modes (exFAT: every file shows the mount's)
    // the journal a killed batch wrote, finished or half made, is known for this user's
    // by its bytes (or, half made, as the user's own on such a volume), and settled.
    void journalOnAVolumeWithoutModes_data()
    {
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<bool>("caseOnly"); // a change of letter case, which exFAT folds
        QTest::newRow("beim Schreiben des Journals") << -1 << false;
        QTest::newRow("Journal geschrieben") << 0 << false;
        QTest::newRow("nach 1 Umbenennung") << 1 << false;
        QTest::newRow("nach 2 Umbenennungen") << 2 << false;
        QTest::newRow("nur Groß-/Kleinschreibung, nach 1 Umbenennung") << 1 << true;
    }
    void journalOnAVolumeWithoutModes()
    {
        QFETCH(int, stopAfter);
        QFETCH(bool, caseOnly);
        const ExFatVolume card;
        if (card.folder.isEmpty())
            QSKIP(qPrintable(card.reason));
        const QString folder = card.folder;
        QList<BatchRename::Planned> plan = killedPlan(folder);
        if (caseOnly) {
            BatchRename planner(makeItems(folder, {"bild.jpg"}));
            planner.fields = replacing(QStringLiteral("b"), QStringLiteral("B"));
            plan = planner.plan();
        }
        killStopped(childArguments(plan, stopAfter, !caseOnly));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(journalsIn(folder).size(), 1);
        struct stat journal {};
        QCOMPARE(::stat(Paths::encode(folder + u'/' + journalsIn(folder).constFirst()).constData(), &journal), 0);
        QVERIFY((journal.st_mode & 0777) != 0600);
        // A FUSE volume is settled by the rename sheet there (or the next batch), not by
        // the start (see startDoesNotWaitForAStoppedShare).
        QStringList urls;
        for (const BatchRename::Planned& each : std::as_const(plan))
            urls.append(each.url);
        (void)BatchRename::settled(urls);
        QVERIFY(!anyTemporary(folder));
        QVERIFY2(journalsIn(folder).isEmpty(), qPrintable(namesIn(folder).join(u", ")));
        QVERIFY(notes().isEmpty());
        verifySound(folder, plan);
        if (caseOnly) {
            QCOMPARE(namesIn(folder).filter(QStringLiteral("ild.jpg"), Qt::CaseInsensitive).size(), 1);
            QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/bild.jpg")), QByteArray("bild.jpg"));
        }
    }

    // The journal of an earlier version on such a volume (its note names no bytes) is
    // settled too: the item it hid gets its name back.
    void earlierJournalOnAVolumeWithoutModes()
    {
        const ExFatVolume card;
        if (card.folder.isEmpty())
            QSKIP(qPrintable(card.reason));
        const QString folder = card.folder;
        const QString hidden = QStringLiteral(".umbenennen-0000000A");
        makeItems(folder, {hidden, "c.txt"});
        plantJournal(folder, {{QStringLiteral("a.txt"), hidden, QStringLiteral("b.txt"), hidden}}, -1, 0600, true);
        (void)BatchRename::settled({folder + QStringLiteral("/c.txt")});
        QCOMPARE(namesIn(folder), (QStringList{"a.txt", "c.txt"}));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/a.txt")), hidden.toUtf8());
        QVERIFY(notes().isEmpty());
    }

    // A batch killed on a file system that cannot exchange names leaves its items
    // visible whatever keeps its journal from being settled: the journal or its note
    // lost, the folder renamed and its files numbered anew. The worst left is an odd
    // visible name.
    void withoutItsJournalNothingIsHidden_data()
    {
        QTest::addColumn<QString>("event");
        QTest::newRow("Journal gelöscht") << "Journal";
        QTest::newRow("Notiz gelöscht") << "Notiz";
        QTest::newRow("Ordner umbenannt, neue Inode-Nummern") << "umbenannt";
    }
    void withoutItsJournalNothingIsHidden()
    {
        QFETCH(QString, event);
        QString folder = TestSupport::makeFolder();
        const QList<BatchRename::Planned> plan = killedPlan(folder);
        killStopped(childArguments(plan, 2, true));
        if (QTest::currentTestFailed())
            return;
        if (event == u"Journal") {
            QVERIFY(QFile::remove(folder + u'/' + journalsIn(folder).constFirst()));
        } else if (event == u"Notiz") {
            QVERIFY(QDir(BatchRenameJournal::notesFolder()).removeRecursively());
        } else {
            const QString renamed = folder + QStringLiteral(" 2026");
            QVERIFY(QDir().rename(folder, renamed));
            folder = renamed;
            copyBackFromBackup(folder);
            if (QTest::currentTestFailed())
                return;
        }
        BatchRenameJournal::settleNoted();
        QVERIFY2(nothingHidden(folder), qPrintable(namesIn(folder).join(u", ")));
        QStringList held;
        for (const QString& name : itemsIn(folder))
            held.append(QString::fromUtf8(TestSupport::readFile(folder + u'/' + name)));
        held.sort();
        QCOMPARE(held, (QStringList{"alt.txt", "x-1.txt", "x-2.txt", "x-3.txt"}));
        QCOMPARE(passingIn(folder).size(), 1);
        QVERIFY2(passingIn(folder).constFirst().startsWith(QStringLiteral("x-2 (umbenennen ")),
                 qPrintable(passingIn(folder).constFirst()));
        QVERIFY(passingIn(folder).constFirst().endsWith(QStringLiteral(").txt")));
    }

    // A renumbering moves each picture once, from the free end of the chain: killed at
    // any point, every picture is under its old name or its new one, and there is
    // nothing to settle.
    void killedRenumberingLeavesOldOrNew_data()
    {
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<bool>("throughPassing");
        for (int moves = 1; moves <= 4; ++moves) {
            QTest::addRow("nach %d Umbenennungen", moves) << moves << false;
            QTest::addRow("nach %d Umbenennungen, ohne Tausch", moves) << moves << true;
        }
    }
    void killedRenumberingLeavesOldOrNew()
    {
        QFETCH(int, stopAfter);
        QFETCH(bool, throughPassing);
        const QString folder = TestSupport::makeFolder();
        BatchRename planner(makeItems(folder, {"Urlaub 1.jpg", "Urlaub 2.jpg", "Urlaub 3.jpg", "Urlaub 4.jpg",
                                               "Urlaub 5.jpg"}));
        planner.fields = numbered(QStringLiteral("Urlaub"), 2, 1, QStringLiteral(" "));
        const QList<BatchRename::Planned> plan = planner.plan();
        killStopped(childArguments(plan, stopAfter, throughPassing));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(journalsIn(folder).isEmpty());
        QVERIFY(notes().isEmpty());
        verifySound(folder, plan);
        verifyOldOrNew(folder, plan);
        QCOMPARE(itemsIn(folder).size(), 5);
    }

    // Items that trade names in a ring of more than two exchange them in several steps;
    // killed in between, they lie under each other's names until the journal of the
    // ring is settled by the next start or the rename sheet: each then has its new name.
    void killedRingIsFinished_data()
    {
        QTest::addColumn<int>("ring");
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<bool>("bySheet");
        QTest::newRow("drei im Ring, nach 1 Tausch, nächster Start") << 3 << 1 << false;
        QTest::newRow("drei im Ring, nach 1 Tausch, Umbenennen-Blatt") << 3 << 1 << true;
        QTest::newRow("vier im Ring, nach 2 Täuschen, nächster Start") << 4 << 2 << false;
        QTest::newRow("vier im Ring, nach 2 Täuschen, Umbenennen-Blatt") << 4 << 2 << true;
        QTest::newRow("vier im Ring, Journal geschrieben") << 4 << 0 << false;
    }
    void killedRingIsFinished()
    {
        QFETCH(int, ring);
        QFETCH(int, stopAfter);
        QFETCH(bool, bySheet);
        const QString folder = TestSupport::makeFolder();
        QStringList names;
        for (int i = 1; i <= ring; ++i)
            names.append(QStringLiteral("Bild %1.jpg").arg(i));
        const QStringList urls = makeItems(folder, names);
        // Each takes the next one's name, the last the first one's.
        QList<BatchRename::Planned> plan;
        for (int i = 0; i < ring; ++i)
            plan.append({urls.at(i), names.at((i + 1) % ring)});
        killStopped(childArguments(plan, stopAfter, false));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(journalsIn(folder).size(), 1);
        QCOMPARE(notes().size(), 1);
        QCOMPARE(itemsIn(folder), names);
        if (bySheet) {
            // The sheet opens on the items the user sees now, and goes on with each of
            // them under the name it has once the ring is finished.
            QStringList picked;
            for (const QString& url : urls)
                picked.append(QString::fromUtf8(TestSupport::readFile(url)));
            const QStringList now = BatchRename::settled(urls);
            QCOMPARE(now.size(), ring);
            for (int i = 0; i < ring; ++i)
                QCOMPARE(QString::fromUtf8(TestSupport::readFile(now.at(i))), picked.at(i));
        } else {
            BatchRenameJournal::settleNoted();
        }
        QVERIFY(journalsIn(folder).isEmpty());
        QVERIFY(notes().isEmpty());
        for (const BatchRename::Planned& each : plan)
            QCOMPARE(TestSupport::readFile(folder + u'/' + each.newName), Paths::fileName(each.url).toUtf8());
    }

    // A note names a folder on a share that stopped answering: the start settles the
    // other folders without looking there, and quitting does not wait for the share.
    // The note stays, for a batch or the rename sheet there.
    void startDoesNotWaitForAStoppedShare()
    {
        TestSupport::StoppingShare share({QStringLiteral("Fotos")}, {});
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        const QString folder = TestSupport::makeFolder();
        const QList<BatchRename::Planned> plan = killedPlan(folder);
        killStopped(childArguments(plan, 2, true));
        if (QTest::currentTestFailed())
            return;
        const QString onShare = share.path() + QStringLiteral("/Fotos");
        TestSupport::writeFile(BatchRenameJournal::notesFolder() + QStringLiteral("/00000000"), Paths::encode(onShare));
        share.stopAnswering();

        QProcess start;
        start.start(QStringLiteral(ORVALIS_BATCH_RENAME_CHILD), {QStringLiteral("--start"), folder});
        QVERIFY(start.waitForStarted());
        QVERIFY2(start.waitForFinished(TestSupport::kPatience), "quitting waits for the share");
        QCOMPARE(start.readAllStandardOutput(), QByteArray("fertig\n"));
        QVERIFY(!anyTemporary(folder));
        QVERIFY(journalsIn(folder).isEmpty());
        verifyOldOrNew(folder, plan);
        QCOMPARE(notes(), QStringList{"00000000"});

        // The same on this thread, which the share answers at once with an error: it
        // is asked nothing.
        BatchRenameJournal::settleNoted();
        QCOMPARE(share.askedByWindow(), QStringList());
        QCOMPARE(notes(), QStringList{"00000000"});
    }

    // Real kills at random moments, not at a point the batch offers: the batch runs on
    // its own and is killed once the folder has seen a random number of renames (the
    // kill lands somewhat later, wherever the batch then is). The next start leaves
    // every item visible.
    void batchKilledAtRandom_data()
    {
        QTest::addColumn<bool>("throughHidden");
        QTest::addColumn<bool>("reversed"); // the items listed the other way round: pairs swap names
        for (int trial = 1; trial <= 2; ++trial) {
            QTest::addRow("Kette, Namen getauscht, %d", trial) << false << false;
            QTest::addRow("paarweise, Namen getauscht, %d", trial) << false << true;
            QTest::addRow("Kette, über verborgene Namen, %d", trial) << true << false;
            QTest::addRow("paarweise, über verborgene Namen, %d", trial) << true << true;
        }
    }
    void batchKilledAtRandom()
    {
        QFETCH(bool, throughHidden);
        QFETCH(bool, reversed);
        const QString folder = TestSupport::makeFolder();
        QStringList names;
        for (int i = 1; i <= 120; ++i)
            names.append(QStringLiteral("f-%1.txt").arg(i, 3, 10, QChar(u'0')));
        if (reversed)
            std::reverse(names.begin(), names.end());
        BatchRename planner(makeItems(folder, names));
        // "f-001" … "f-120" one on; reversed, "f-120" takes "f-001" and so on.
        planner.fields = numbered(QStringLiteral("f"), reversed ? 1 : 2, 3, QStringLiteral("-"));
        const QList<BatchRename::Planned> plan = planner.plan();
        const int renames = int(QRandomGenerator::global()->bounded(1, 240));
        qInfo("killed after %d renames seen", renames);

        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        QVERIFY(watch >= 0);
        QVERIFY(::inotify_add_watch(watch, Paths::encode(folder).constData(), IN_MOVED_TO) >= 0);
        QProcess child;
        child.start(QStringLiteral(ORVALIS_BATCH_RENAME_CHILD), childArguments(plan, 1'000'000, throughHidden));
        QVERIFY(child.waitForStarted());
        int seen = 0;
        // Counts the renames the folder reports until enough are seen or the batch ends.
        while (seen < renames && !child.waitForFinished(10)) {
            alignas(inotify_event) char buffer[16384];
            for (ssize_t got = ::read(watch, buffer, sizeof buffer); got > 0; got = ::read(watch, buffer, sizeof buffer)) {
                for (const char* at = buffer; at < buffer + got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(at);
                    ++seen;
                    at += sizeof(inotify_event) + event->len;
                }
            }
        }
        if (child.state() == QProcess::Running) {
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(TestSupport::kPatience));
        }
        ::close(watch);

        BatchRenameJournal::settleNoted();
        verifySound(folder, plan);
    }

    // A batch that is still running is no abandoned one: neither the next batch in the
    // folder nor a start of the program touches it.
    void runningBatchIsLeftAlone()
    {
        const QString folder = TestSupport::makeFolder();
        // "b.txt" and "a.txt" trade names.
        const QStringList urls = makeItems(folder, {"b.txt", "a.txt"});
        const QList<BatchRename::Planned> plan{{urls.at(0), QStringLiteral("a.txt")}, {urls.at(1), QStringLiteral("b.txt")}};
        QProcess child;
        startStopped(child, childArguments(plan, 1, true));
        if (QTest::currentTestFailed())
            return;
        const QStringList during = namesIn(folder);
        QCOMPARE(BatchRenameJournal::settle(folder).journals, 0);
        QCOMPARE(BatchRenameJournal::settleNoted(), 0);
        QCOMPARE(namesIn(folder), during);
        QCOMPARE(notes().size(), 1);
        child.kill();
        QVERIFY(child.waitForFinished());
        QCOMPARE(BatchRenameJournal::settleNoted(), 1);
        QCOMPARE(namesIn(folder), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/b.txt")), QByteArray("b.txt"));
    }

    // Items that exchange their names need no journal, nor do items that each move
    // once; without room for a journal, items that would pass through hidden names are
    // not moved at all.
    void noRoomForTheJournal()
    {
        TestSupport::ScratchMount volume(QStringLiteral("tmpfs"), QStringLiteral("size=64k"));
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.reason()));
        const QString folder = volume.path();
        makeItems(folder, {"x-1.txt", "x-2.txt", "c.txt"});
        {
            QFile filler(folder + QStringLiteral("/.voll"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'v');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        BatchRename swapping(inFolder(folder, {"x-2.txt", "x-1.txt"}));
        swapping.fields = numbered(QStringLiteral("x"), 1, 1, QStringLiteral("-"));
        QProcess child;
        child.start(QStringLiteral(ORVALIS_BATCH_RENAME_CHILD), childArguments(swapping.plan(), 99, true));
        QVERIFY(child.waitForFinished(TestSupport::kPatience));
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
                 QStringLiteral("Umbenennen abgebrochen: Auf dem Datenträger ist nicht genug Platz.\n"));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x-1.txt")), QByteArray("x-1.txt"));
        QCOMPARE(namesIn(folder), (QStringList{".voll", "c.txt", "x-1.txt", "x-2.txt"}));

        const auto swapped = BatchRename::rename(swapping.plan());
        QVERIFY2(swapped, qPrintable(swapped.errorText()));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x-1.txt")), QByteArray("x-2.txt"));
        BatchRename once(inFolder(folder, {"c.txt"}));
        once.fields = adding(QStringLiteral("neu-"), {});
        QVERIFY(BatchRename::rename(once.plan()));
        QCOMPARE(namesIn(folder), (QStringList{".voll", "neu-c.txt", "x-1.txt", "x-2.txt"}));
    }

    // Only a journal of this user's own, that one of the user's notes names, is
    // settled, and it moves only items that lie under its hidden names (entries of this
    // user's) or under its other names as the very items it recorded. In a folder
    // others may write to (/tmp), anyone can plant a journal that names someone else's
    // file by its device and inode.
    void onlyOwnJournalsAreSettled_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("owner"); // -1: this user
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("noted");
        QTest::addColumn<QStringList>("after"); // the items then; empty: as before
        const QStringList unchanged;
        QTest::newRow("eigenes Journal (Gegenprobe)")
            << "Bericht" << -1 << 0600 << true << QStringList{".umbenennen-F0F0F0F0", "a", "b.txt", "geheim.pdf"};
        QTest::newRow("Journal eines anderen Benutzers") << "Bericht" << 65534 << 0600 << true << unchanged;
        QTest::newRow("für andere lesbar") << "Bericht" << -1 << 0600 + 044 << true << unchanged;
        QTest::newRow("ohne eigene Notiz") << "Bericht" << -1 << 0600 << false << unchanged;
        QTest::newRow("verborgener Name: Datei eines anderen Benutzers") << "fremd verborgen" << -1 << 0600 << true
                                                                          << unchanged;
        QTest::newRow("verborgener Name: eigene Datei mit neuer Inode-Nummer")
            << "neu verborgen" << -1 << 0600 << true << QStringList{"a", "b.txt", "report.pdf", "x"};
        QTest::newRow("verborgener Name ohne Vorsilbe") << "ohne Vorsilbe" << -1 << 0600 << true << unchanged;
        QTest::newRow("Element mit dem Namen des Journals") << "Journal" << -1 << 0600 << true << unchanged;
        QTest::newRow("NUL im Namen") << "NUL" << -1 << 0600 << true << unchanged;
        QTest::newRow("alter Name gleich dem verborgenen") << "alt verborgen" << -1 << 0600 << true << unchanged;
    }
    void onlyOwnJournalsAreSettled()
    {
        QFETCH(QString, kind);
        QFETCH(int, owner);
        QFETCH(int, mode);
        QFETCH(bool, noted);
        QFETCH(QStringList, after);
        if ((owner >= 0 || kind == u"fremd verborgen") && !canBeOtherUser())
            QSKIP("giving a file to another user needs root");
        const QString folder = TestSupport::makeFolder();
        makeItems(folder, {"report.pdf", "b.txt", "a", ".umbenennen-F0F0F0F0"});
        const QString hidden = QStringLiteral(".umbenennen-F0F0F0F0");
        // "b.txt" still under its old name: the batch looks unfinished, so it is taken back.
        const PlantedItem unfinished{QStringLiteral("b.txt"), {}, QStringLiteral("c.txt"), QStringLiteral("b.txt")};
        QList<PlantedItem> items{unfinished};
        if (kind == u"Bericht") {
            items.append({QStringLiteral("geheim.pdf"), {}, QStringLiteral("report.pdf"), QStringLiteral("report.pdf")});
        } else if (kind == u"fremd verborgen" || kind == u"neu verborgen") {
            // What lies at the hidden name is not the recorded item: another user's file,
            // or the user's own item copied back from a backup.
            items.append({QStringLiteral("x"), hidden, QStringLiteral("y"), QStringLiteral("b.txt")});
            if (kind == u"fremd verborgen")
                QCOMPARE(::chown(Paths::encode(folder + u'/' + hidden).constData(), otherUser, otherUser), 0);
        } else if (kind == u"ohne Vorsilbe") {
            items.append({QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("y"), QStringLiteral("a")});
        } else if (kind == u"Journal") {
            items.append({QStringLiteral("normal.txt"), {}, QStringLiteral(".umbenennen-journal-0A1B2C3D"),
                          QStringLiteral(".umbenennen-journal-0A1B2C3D")});
        } else if (kind == u"NUL") {
            items.append({QStringLiteral("q%00x"), {}, QStringLiteral("report.pdf"), QStringLiteral("report.pdf")});
        } else if (kind == u"alt verborgen") {
            // Its old name is its hidden one, and its new name is taken.
            items.append({hidden, hidden, QStringLiteral("report.pdf"), hidden});
        }
        if (kind == u"Journal") {
            // The journal records its own identity: written once to learn it, then again.
            QVERIFY(!plantJournal(folder, {}, owner, mode_t(mode), false).isEmpty());
        }
        const QString journal = plantJournal(folder, items, owner, mode_t(mode), noted);
        QVERIFY(!journal.isEmpty());
        const QStringList before = itemsIn(folder);

        BatchRenameJournal::settle(folder);
        BatchRenameJournal::settleNoted();
        if (!after.isEmpty()) {
            QCOMPARE(itemsIn(folder), after);
            if (kind == u"Bericht")
                QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/geheim.pdf")), QByteArray("report.pdf"));
            else
                QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x")), hidden.toUtf8());
            QVERIFY(journalsIn(folder).isEmpty());
            return;
        }
        QCOMPARE(itemsIn(folder), before);
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/report.pdf")), QByteArray("report.pdf"));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/a")), QByteArray("a"));
        // Not ours: it stays where it is, for its owner; nor does a journal go while
        // something lies at its hidden name.
        if (owner >= 0 || mode != 0600 || !noted || kind == u"fremd verborgen")
            QCOMPARE(journalsIn(folder), QStringList{Paths::fileName(journal)});
    }

    // An item under its hidden name gets a visible name even when its old name, its new
    // name and the numbered ones are all taken (another user in a shared folder may
    // have taken them all).
    void hiddenItemGetsANameWhateverIsTaken()
    {
        const QString folder = TestSupport::makeFolder();
        const QString hidden = QStringLiteral(".umbenennen-0000000A");
        makeItems(folder, {hidden, "a.txt", "b.txt"});
        for (int n = 2; n <= 100; ++n)
            makeItems(folder, {QStringLiteral("a (%1).txt").arg(n)});
        plantJournal(folder, {{QStringLiteral("a.txt"), hidden, QStringLiteral("b.txt"), hidden}}, -1, 0600, true);
        BatchRenameJournal::settleNoted();
        QVERIFY(!anyTemporary(folder));
        QVERIFY(journalsIn(folder).isEmpty());
        QVERIFY(notes().isEmpty());
        const QStringList names = itemsIn(folder);
        QCOMPARE(names.size(), 102);
        QCOMPARE(std::count_if(names.cbegin(), names.cend(),
                               [&folder, &hidden](const QString& name) {
                                   return TestSupport::readFile(folder + u'/' + name) == hidden.toUtf8();
                               }),
                 1);
    }

    // A batch killed while it writes its journal leaves it half made; the next start
    // removes it with its note.
    void halfWrittenJournalGoesAtStart()
    {
        const QString folder = TestSupport::makeFolder();
        const QStringList urls = makeItems(folder, {"a.txt", "b.txt"});
        killStopped(childArguments({{urls.at(0), QStringLiteral("b.txt")}, {urls.at(1), QStringLiteral("a.txt")}}, -1, true));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(journalsIn(folder).size(), 1);
        QVERIFY(journalsIn(folder).constFirst().endsWith(QStringLiteral(".neu")));

        BatchRename::settleAbandoned();
        QTRY_VERIFY(journalsIn(folder).isEmpty());
        QTRY_VERIFY(notes().isEmpty());
        QCOMPARE(namesIn(folder), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(TestSupport::readFile(urls.at(0)), QByteArray("a.txt"));
    }

    // Another process (another user may) holds the folder locked: the batch does not
    // wait for it, whether its items exchange names or pass through hidden names under
    // a journal, and leaves nothing behind.
    void lockedFolderDoesNotHoldTheBatch_data()
    {
        QTest::addColumn<bool>("throughHidden");
        QTest::newRow("Namen getauscht") << false;
        QTest::newRow("über verborgene Namen") << true;
    }
    void lockedFolderDoesNotHoldTheBatch()
    {
        QFETCH(bool, throughHidden);
        const QString folder = TestSupport::makeFolder();
        const QList<BatchRename::Planned> plan = killedPlan(folder);
        const TestSupport::LockHolder holder(folder);
        QVERIFY2(holder.holding(), qPrintable(holder.error()));
        QProcess child;
        child.start(QStringLiteral(ORVALIS_BATCH_RENAME_CHILD), childArguments(plan, 99, throughHidden));
        QVERIFY(child.waitForFinished(TestSupport::kPatience));
        QCOMPARE(child.readAllStandardOutput(), QByteArray("fertig\n"));
        QCOMPARE(namesIn(folder), (QStringList{"x-1.txt", "x-2.txt", "x-3.txt", "x-4.txt"}));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x-3.txt")), QByteArray("alt.txt"));
        QVERIFY(notes().isEmpty());
    }

    // A note whose folder is not there waits for it, but not for ever and not in any
    // number: past a year, or beyond the newest hundred, it goes.
    void notesOfAbsentFoldersAreBounded()
    {
        const QString absent = TestSupport::makeFolder() + QStringLiteral("/weg");
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < 102; ++i) {
            const QString note = BatchRenameJournal::notesFolder() + QStringLiteral("/%1").arg(i, 8, 10, QChar(u'0'));
            TestSupport::writeFile(note, Paths::encode(absent + QString::number(i)));
            // 0 is older than a year, 1 the oldest of the others.
            QVERIFY(TestSupport::setModified(note, i == 0 ? now.addDays(-400) : now.addSecs(i - 200)));
        }
        BatchRenameJournal::settleNoted();
        const QStringList left = notes();
        QCOMPARE(left.size(), 100);
        QVERIFY(!left.contains(QStringLiteral("00000000")));
        QVERIFY(!left.contains(QStringLiteral("00000001")));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_BatchRenameJournal)
#include "tst_BatchRenameJournal.moc"
