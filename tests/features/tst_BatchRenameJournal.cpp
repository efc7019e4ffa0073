#include "features/BatchRename.h"
#include "features/BatchRenameJournal.h"
#include "platform/Paths.h"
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


// A batch rename that did not end (killed, a power cut) leaves no item hidden: where the
// file system exchanges two names in one step it never hides one, and elsewhere it
// leaves its journal, which the next start or the next batch in the folder settles,
// whatever happened to the folder meanwhile. Only this user's own journals are ever
// settled, and no other process's lock holds a batch or its settling.
namespace {

// The batch that the kill tests stop: "x-2.txt" and "x-1.txt" trade names, "alt.txt"
// takes "x-3.txt", which moves on to the free "x-4.txt".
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
    // item visible under its old name, its new name or, mid-way, another old name of the
    // batch, with no journal to settle. In a folder that others share, no other user
    // can take a name that the batch trades meanwhile; only "alt.txt", given up for
    // good, is free once its item has moved on.
    void exchangingBatchHidesNothing_data()
    {
        QTest::addColumn<int>("stopAfter");
        // "x-2.txt" ⇄ "x-1.txt" in one exchange; "alt.txt" ⇄ "x-3.txt", then "x-3.txt"
        // from "alt.txt" on to "x-4.txt".
        for (int moves = 1; moves <= 3; ++moves)
            QTest::addRow("nach %d Schritten", moves) << moves;
    }
    void exchangingBatchHidesNothing()
    {
        QFETCH(int, stopAfter);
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
            for (const QString& taken : otherUserCreates(oldNames))
                QCOMPARE(taken, folder + QStringLiteral("/alt.txt"));
        }
        child.kill();
        QVERIFY(child.waitForFinished());
        verifySound(folder, plan);
        QCOMPARE(BatchRenameJournal::settleNoted(), 0);
        verifySound(folder, plan);
    }

    void killedBatchIsSettled_data()
    {
        QTest::addColumn<int>("stopAfter"); // moves done when the batch is killed
        QTest::addColumn<bool>("byNextBatch"); // settled by the next batch there, else by the next start
        // Phase one: three items that trade names go to hidden names, "x-3.txt" straight
        // to "x-4.txt"; phase two: the three on to their new names.
        for (int moves = 0; moves <= 7; ++moves)
            QTest::addRow("nach %d Umbenennungen, nächster Start", moves) << moves << false;
        for (const int moves : {2, 5})
            QTest::addRow("nach %d Umbenennungen, nächste Umbenennung im Ordner", moves) << moves << true;
    }

    // Where the file system cannot exchange names, a batch killed at any point leaves
    // every item under its old name, or under its new one when the batch had given
    // every item its new name, once the next start or the next batch in the folder has
    // read its journal.
    void killedBatchIsSettled()
    {
        QFETCH(int, stopAfter);
        QFETCH(bool, byNextBatch);
        const QString folder = TestSupport::makeFolder();
        const QList<BatchRename::Planned> plan = killedPlan(folder);
        killStopped(childArguments(plan, stopAfter, true));
        if (QTest::currentTestFailed())
            return;
        // What the kill left: the journal names the batch.
        QCOMPARE(journalsIn(folder).size(), 1);
        QCOMPARE(notes().size(), 1);

        QStringList expected{"alt.txt", "x-1.txt", "x-2.txt", "x-3.txt"};
        if (byNextBatch) {
            TestSupport::writeFile(folder + QStringLiteral("/Notiz.md"), "Notiz.md");
            BatchRename next(inFolder(folder, {"Notiz.md"}));
            next.fields = adding({}, QStringLiteral(" alt"));
            renameAfterSettling(next.plan());
            expected.append(QStringLiteral("Notiz alt.md"));
        } else {
            BatchRename::settleAbandoned();
            QTRY_VERIFY_WITH_TIMEOUT(journalsIn(folder).isEmpty(), 30'000);
        }
        QTRY_VERIFY(notes().isEmpty());
        verifySound(folder, plan);
        if (stopAfter == 7) {
            // The batch had done its work: the new names stay.
            QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x-1.txt")), QByteArray("x-2.txt"));
            QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x-2.txt")), QByteArray("x-1.txt"));
            QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x-3.txt")), QByteArray("alt.txt"));
            QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x-4.txt")), QByteArray("x-3.txt"));
            return;
        }
        std::sort(expected.begin(), expected.end());
        QCOMPARE(namesIn(folder), expected);
        for (const BatchRename::Planned& each : plan)
            QCOMPARE(TestSupport::readFile(each.url), Paths::fileName(each.url).toUtf8());
    }

    // What may happen to a folder between a killed batch and the next start, with
    // items hidden: none stays hidden, and the journal goes only once none is.
    void killedBatchSurvivesWhatComesBefore_data()
    {
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<QString>("event");
        // After 2 moves "x-2.txt" and "x-1.txt" are hidden; after 4 "alt.txt" too and
        // "x-3.txt" is "x-4.txt"; after 6 "x-2.txt" is "x-1.txt" and "x-1.txt" "x-2.txt".
        QTest::newRow("Ordner fehlt beim Start (Stick nicht eingesteckt)") << 4 << "fehlt";
        QTest::newRow("Ordner umbenannt") << 4 << "umbenannt";
        QTest::newRow("zwei sichtbare Dateien gelöscht") << 2 << "gelöscht";
        QTest::newRow("aus der Sicherung zurück: neue Inode-Nummern (erste Phase)") << 4 << "Sicherung";
        QTest::newRow("aus der Sicherung zurück: neue Inode-Nummern (zweite Phase)") << 6 << "Sicherung";
        QTest::newRow("ein anderer Benutzer sperrt den Ordner (flock -s)") << 4 << "Sperre";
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
        QVERIFY(anyTemporary(folder));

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
        // "b.txt" takes "a.txt", which "a.txt" gives up for "c.txt".
        const QStringList urls = makeItems(folder, {"b.txt", "a.txt"});
        const QList<BatchRename::Planned> plan{{urls.at(0), QStringLiteral("a.txt")}, {urls.at(1), QStringLiteral("c.txt")}};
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
        QTRY_VERIFY_WITH_TIMEOUT(journalsIn(folder).isEmpty(), 30'000);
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
