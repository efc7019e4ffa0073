#include "features/BatchRename.h"
#include "features/BatchRenameJournal.h"
#include "platform/Paths.h"
#include "platform/WorkLocks.h"
#include "support/TestMain.h"

#include "BatchRenameFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

using namespace BatchRenameFixture;

namespace {

// A journal as a batch writes it, put into folder by hand: items are (old, hidden,
// new, the item whose identity it records) and names are written as given
// (percent-encoded bytes). owner -1 keeps the file this user's; noted writes this
// user's note that names the folder.
struct PlantedItem {
    QString oldName;
    QString hiddenName;
    QString newName;
    QString identityOf; // a name in the folder; empty: no identity
};

QString plantJournal(const QString& folder, const QList<PlantedItem>& items, int owner, mode_t mode, bool noted,
                     const QString& id = QStringLiteral("0A1B2C3D"))
{
    QJsonArray list;
    for (const PlantedItem& item : items) {
        struct stat info {};
        if (!item.identityOf.isEmpty())
            ::lstat(Paths::encode(folder + u'/' + item.identityOf).constData(), &info);
        QJsonObject entry{{QStringLiteral("old"), item.oldName},
                          {QStringLiteral("new"), item.newName},
                          {QStringLiteral("device"), QString::number(quint64(info.st_dev))},
                          {QStringLiteral("inode"), QString::number(quint64(info.st_ino))}};
        if (!item.hiddenName.isEmpty())
            entry[QStringLiteral("hidden")] = item.hiddenName;
        list.append(entry);
    }
    const QString path = folder + QStringLiteral("/.umbenennen-journal-") + id;
    TestSupport::writeFile(path, QJsonDocument(QJsonObject{{QStringLiteral("format"), 1}, {QStringLiteral("items"), list}})
                                     .toJson(QJsonDocument::Compact));
    ::chmod(Paths::encode(path).constData(), mode);
    if (owner >= 0 && ::chown(Paths::encode(path).constData(), uid_t(owner), gid_t(owner)) != 0)
        return {};
    if (noted)
        TestSupport::writeFile(BatchRenameJournal::notesFolder() + u'/' + id, Paths::encode(folder));
    return path;
}

} // namespace

// A batch rename that did not end (killed, a power cut) leaves its journal; the next
// start or the next batch in the folder settles it. Only this user's own journals are
// ever settled, and a folder that another process holds locked never makes a batch
// wait without end.
class tst_BatchRenameJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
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

    // A batch killed at any point leaves every item under its old name, or under its
    // new one when the batch had given every item its new name, once the next start or
    // the next batch in the folder has read its journal.
    void killedBatchIsSettled()
    {
        QFETCH(int, stopAfter);
        QFETCH(bool, byNextBatch);
        const QString folder = TestSupport::makeFolder();
        const QStringList names{"x-2.txt", "x-1.txt", "alt.txt", "x-3.txt"};
        BatchRename planner(makeItems(folder, names));
        planner.fields = numbered(QStringLiteral("x"), 1, 1, QStringLiteral("-"));
        QStringList arguments{QString::number(stopAfter)};
        for (const BatchRename::Planned& each : planner.plan())
            arguments << each.url << each.newName;

        killStopped(arguments);
        if (QTest::currentTestFailed())
            return;
        // What the kill left: the journal names the batch.
        QCOMPARE(journalsIn(folder).size(), 1);
        QCOMPARE(QDir(BatchRenameJournal::notesFolder()).entryList(QDir::Files).size(), 1);

        QStringList expected = names;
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
        QTRY_VERIFY(QDir(BatchRenameJournal::notesFolder()).entryList(QDir::Files).isEmpty());
        QVERIFY(journalsIn(folder).isEmpty());
        QVERIFY(!anyTemporary(folder));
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
        for (const QString& name : names)
            QCOMPARE(TestSupport::readFile(folder + u'/' + name), name.toUtf8());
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
        startStopped(child, {QStringLiteral("1"), plan.at(0).url, plan.at(0).newName, plan.at(1).url, plan.at(1).newName});
        if (QTest::currentTestFailed())
            return;
        const QStringList during = namesIn(folder);
        QCOMPARE(BatchRenameJournal::settle(folder).journals, 0);
        QCOMPARE(BatchRenameJournal::settleNoted(), 0);
        QCOMPARE(namesIn(folder), during);
        QCOMPARE(QDir(BatchRenameJournal::notesFolder()).entryList(QDir::Files).size(), 1);
        child.kill();
        QVERIFY(child.waitForFinished());
        QCOMPARE(BatchRenameJournal::settleNoted(), 1);
        QCOMPARE(namesIn(folder), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/b.txt")), QByteArray("b.txt"));
    }

    // Without room for a journal, items that trade names are not moved at all; items
    // that each move once need none.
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
        const auto swapped = BatchRename::rename(swapping.plan());
        QVERIFY(!swapped);
        QCOMPARE(swapped.errorText(),
                 QStringLiteral("Umbenennen abgebrochen: Auf dem Datenträger ist nicht genug Platz."));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x-1.txt")), QByteArray("x-1.txt"));
        QCOMPARE(namesIn(folder), (QStringList{".voll", "c.txt", "x-1.txt", "x-2.txt"}));

        BatchRename once(inFolder(folder, {"c.txt"}));
        once.fields = adding(QStringLiteral("neu-"), {});
        QVERIFY(BatchRename::rename(once.plan()));
        QCOMPARE(namesIn(folder), (QStringList{".voll", "neu-c.txt", "x-1.txt", "x-2.txt"}));
    }

    // Only a journal of this user's own, that one of the user's notes names, is
    // settled, and it moves only items that lie under its names as the very items it
    // recorded. In a folder others may write to (/tmp), anyone can plant a journal
    // that names someone else's file by its device and inode.
    void onlyOwnJournalsAreSettled_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("owner"); // -1: this user
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("noted");
        QTest::addColumn<bool>("settled"); // "report.pdf" goes back to "geheim.pdf"
        QTest::newRow("eigenes Journal (Gegenprobe)") << "Bericht" << -1 << 0600 << true << true;
        QTest::newRow("Journal eines anderen Benutzers") << "Bericht" << 65534 << 0600 << true << false;
        QTest::newRow("für andere lesbar") << "Bericht" << -1 << 0644 << true << false;
        QTest::newRow("ohne eigene Notiz") << "Bericht" << -1 << 0600 << false << false;
        QTest::newRow("verborgener Name eines fremden Elements") << "fremd verborgen" << -1 << 0600 << true << false;
        QTest::newRow("verborgener Name ohne Vorsilbe") << "ohne Vorsilbe" << -1 << 0600 << true << false;
        QTest::newRow("Element mit dem Namen des Journals") << "Journal" << -1 << 0600 << true << false;
        QTest::newRow("NUL im Namen") << "NUL" << -1 << 0600 << true << false;
    }
    void onlyOwnJournalsAreSettled()
    {
        QFETCH(QString, kind);
        QFETCH(int, owner);
        QFETCH(int, mode);
        QFETCH(bool, noted);
        QFETCH(bool, settled);
        if (owner >= 0 && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        const QString folder = TestSupport::makeFolder();
        makeItems(folder, {"report.pdf", "b.txt", "a", ".umbenennen-F0F0F0F0"});
        // "b.txt" still under its old name: the batch looks unfinished, so it is taken back.
        const PlantedItem unfinished{QStringLiteral("b.txt"), {}, QStringLiteral("c.txt"), QStringLiteral("b.txt")};
        QList<PlantedItem> items{unfinished};
        if (kind == u"Bericht")
            items.append({QStringLiteral("geheim.pdf"), {}, QStringLiteral("report.pdf"), QStringLiteral("report.pdf")});
        else if (kind == u"fremd verborgen") // what lies at the hidden name is not the recorded item
            items.append({QStringLiteral("x"), QStringLiteral(".umbenennen-F0F0F0F0"), QStringLiteral("y"), QStringLiteral("b.txt")});
        else if (kind == u"ohne Vorsilbe")
            items.append({QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("y"), QStringLiteral("a")});
        else if (kind == u"Journal")
            items.append({QStringLiteral("normal.txt"), {}, QStringLiteral(".umbenennen-journal-0A1B2C3D"),
                          QStringLiteral(".umbenennen-journal-0A1B2C3D")});
        else if (kind == u"NUL")
            items.append({QStringLiteral("q%00x"), {}, QStringLiteral("report.pdf"), QStringLiteral("report.pdf")});
        if (kind == u"Journal") {
            // The journal records its own identity: written once to learn it, then again.
            QVERIFY(!plantJournal(folder, {}, owner, mode_t(mode), false).isEmpty());
        }
        const QString journal = plantJournal(folder, items, owner, mode_t(mode), noted);
        QVERIFY(!journal.isEmpty());
        const QStringList before = itemsIn(folder);

        BatchRenameJournal::settle(folder);
        BatchRenameJournal::settleNoted();
        if (settled) {
            QCOMPARE(itemsIn(folder), (QStringList{".umbenennen-F0F0F0F0", "a", "b.txt", "geheim.pdf"}));
            QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/geheim.pdf")), QByteArray("report.pdf"));
            QVERIFY(journalsIn(folder).isEmpty());
            return;
        }
        QCOMPARE(itemsIn(folder), before);
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/report.pdf")), QByteArray("report.pdf"));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/a")), QByteArray("a"));
        // Not ours: it stays where it is, for its owner.
        if (owner >= 0 || mode != 0600 || !noted)
            QCOMPARE(journalsIn(folder), QStringList{Paths::fileName(journal)});
    }

    // A batch killed while it writes its journal leaves it half made; the next start
    // removes it with its note.
    void halfWrittenJournalGoesAtStart()
    {
        const QString folder = TestSupport::makeFolder();
        const QStringList urls = makeItems(folder, {"a.txt", "b.txt"});
        killStopped({QStringLiteral("-1"), urls.at(0), QStringLiteral("b.txt"), urls.at(1), QStringLiteral("a.txt")});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(journalsIn(folder).size(), 1);
        QVERIFY(journalsIn(folder).constFirst().endsWith(QStringLiteral(".neu")));

        BatchRename::settleAbandoned();
        QTRY_VERIFY_WITH_TIMEOUT(journalsIn(folder).isEmpty(), 30'000);
        QTRY_VERIFY(QDir(BatchRenameJournal::notesFolder()).entryList(QDir::Files).isEmpty());
        QCOMPARE(namesIn(folder), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(TestSupport::readFile(urls.at(0)), QByteArray("a.txt"));
    }

    // Another process (another user may) holds the folder locked: the batch does not
    // wait for it for ever; after the set time it stops, and nothing is renamed.
    void lockedFolderStopsTheBatch()
    {
        const QString folder = TestSupport::makeFolder();
        BatchRename planner(makeItems(folder, {"x-2.txt", "x-1.txt"}));
        planner.fields = numbered(QStringLiteral("x"), 1, 1, QStringLiteral("-"));
        const auto patience = WorkLocks::lockPatience();
        WorkLocks::setLockPatience(std::chrono::milliseconds(50));
        const TestSupport::LockHolder holder(folder);
        QVERIFY2(holder.holding(), qPrintable(holder.error()));
        const auto renamed = BatchRename::rename(planner.plan());
        WorkLocks::setLockPatience(patience);
        QVERIFY(!renamed);
        QCOMPARE(renamed.errorText(), QStringLiteral("Umbenennen abgebrochen: Der Ordner „") + Paths::fileName(folder)
                                          + QStringLiteral("“ ist von einem anderen Programm gesperrt – abgebrochen, "
                                                           "nichts wurde geschrieben."));
        QCOMPARE(namesIn(folder), (QStringList{"x-1.txt", "x-2.txt"}));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x-1.txt")), QByteArray("x-1.txt"));
        QVERIFY(QDir(BatchRenameJournal::notesFolder()).entryList(QDir::Files).isEmpty());
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_BatchRenameJournal)
#include "tst_BatchRenameJournal.moc"
