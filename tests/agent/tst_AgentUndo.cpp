/*
 * Checks that undoing a journalled run puts files back where they were, and that it leaves alone
 * whatever the user changed in the meantime. Most tests build a small tree, execute proposals
 * through the agent, take the run from history() and pass it to undo(), then compare the status
 * text, the journal and the disk. Others write a JournalRun by hand to reach states that execution
 * would not produce. The agent, its settings, the Trash and an optional second volume are shared
 * within a test and torn down in a fixed order. Several tests replace the agent over the same
 * settings to prove that the journal survives a restart.
 */
#include "AgentTestSupport.h"
#include "agent/AgentFiles.h"
#include "agent/UndoRun.h"
#include "platform/JsonFields.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "support/MailStoreTree.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>

#include <memory>

using Kind = AgentProposal::Kind;
using namespace AgentTestSupport;
using namespace Qt::StringLiterals;

namespace {

// Gives an empty string both for an empty file and for one that cannot be opened, so it proves
// something only when compared with content that is not empty.
QString contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A manifest of the tree made with the system's own tools: every entry with its type
// and link target, then the SHA-256 of every file.
QString manifest(const QString& root)
{
    // Running inside the root makes the paths start with "." instead of the root's own path.
    QProcess find;
    find.setWorkingDirectory(root);
    // Prints type, path and link target for each entry. The doubled backslash leaves the \n for
    // find to interpret.
    find.start(QStringLiteral("find"), {QStringLiteral("."), QStringLiteral("-printf"), QStringLiteral("%y %p %l\\n")});
    find.waitForFinished();
    QStringList entries = QString::fromUtf8(find.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // find lists entries in directory order, which may change when files leave and come back, so
    // the lines are sorted before they are compared.
    entries.sort();
    QProcess sums;
    sums.setWorkingDirectory(root);
    // Each output line holds digest and path, so two files that swapped their contents would show
    // up. Links are not followed by -type f; they are covered by the first listing.
    sums.start(QStringLiteral("find"), {QStringLiteral("."), QStringLiteral("-type"), QStringLiteral("f"),
                                        QStringLiteral("-exec"), QStringLiteral("sha256sum"), QStringLiteral("{}"),
                                        QStringLiteral("+")});
    sums.waitForFinished();
    QStringList digests = QString::fromUtf8(sums.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    digests.sort();
    return (entries + digests).join(u'\n');
}

// The SHA-256 of every file below the folders, read with the system's tools (names
// that are no UTF-8 included); a content that several files hold is listed once.
QSet<QString> contentsBelow(const QStringList& folders)
{
    // Folders that do not exist yet, such as a Trash nobody has used, are dropped so that find
    // does not fail on them.
    QStringList existing;
    for (const QString& folder : folders) {
        if (QFileInfo::exists(folder))
            existing.append(folder);
    }
    // Without a starting folder, GNU find would search the current directory and report digests of
    // unrelated files.
    if (existing.isEmpty())
        return {};
    QProcess sums;
    sums.start(QStringLiteral("find"), existing + QStringList{QStringLiteral("-type"), QStringLiteral("f"),
                                                           QStringLiteral("-exec"), QStringLiteral("sha256sum"),
                                                           QStringLiteral("{}"), QStringLiteral("+")});
    // Allows a minute instead of Qt's default of 30 seconds.
    sums.waitForFinished(60000);
    QSet<QString> found;
    for (const QByteArray& line : sums.readAllStandardOutput().split('\n')) {
        // A SHA-256 is 32 bytes, so 64 hex digits. The check drops the empty piece after the last
        // newline, and cutting at 64 leaves the file name undecoded.
        if (line.size() >= 64)
            found.insert(QString::fromLatin1(line.left(64)));
    }
    return found;
}

// Lower-case hex, the same form sha256sum prints, so the result can be looked up in the set from
// contentsBelow().
QString digestOf(const QByteArray& content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

} // namespace

// Each test gets a fresh agent without rules and duplicate folders, so the only steps in its
// journal come from the proposals or runs the test supplies. Replacing m_agent while keeping
// m_defaults stands for a restart of the program.
class tst_AgentUndo : public QObject {
    Q_OBJECT

    std::unique_ptr<Defaults> m_defaults;
    // Built on *m_defaults and therefore declared after it and reset before it.
    std::unique_ptr<CleanupAgent> m_agent;
    // Set only by tests that call otherVolume(). It is released last in cleanup(), so the volume
    // is still there while the agent goes and the Trash is emptied.
    std::unique_ptr<TestSupport::SecondVolume> m_second;

    CleanupAgent& agent() { return *m_agent; }
    // A QVERIFY that fails in here returns from this helper only; the failure is recorded, but the
    // calling test goes on to its next line.
    void executeAll(const QList<AgentProposal>& proposals)
    {
        QVERIFY(AgentTestSupport::executeAll(agent(), proposals));
    }


    // A folder on another volume: a small file system of our own where one can be
    // mounted, else a folder of this one that execution is told lies elsewhere (undo
    // puts copies in the Trash of their volume, which must not be a shared one).
    QString otherVolume()
    {
        // Call this before executing: the fallback changes the file operations of the agent that
        // exists at that moment, and the mounted folder lasts only as long as m_second.
        m_second = std::make_unique<TestSupport::SecondVolume>();
        if (m_second->mount->isMounted())
            return m_second->folder;
        // Nothing could be mounted, so the agent is told that targets lie on another volume while
        // the folder is really on this one.
        agent().setFileOperations(otherVolumeEverywhere());
        return TestSupport::makeFolder(QStringLiteral("anderswo"));
    }

    // Waits for the future to finish, so status, journal and disk can be read straight after the
    // call.
    void undo(const JournalRun& run) { QVERIFY(finishes(agent().undo(run))); }

private Q_SLOTS:
    // The Trash is shared by all tests in this process. Entries left by an earlier one would spoil
    // the checks that count Trash::list() or expect it to be empty.
    void init()
    {
        Trash::empty({});
        m_defaults = quietDefaults();
        m_agent = std::make_unique<CleanupAgent>(*m_defaults);
        agent().setRules({});
        agent().setDuplicateFolders({});
    }

    // The agent goes before the settings it was built on, and the Trash is emptied while the
    // second volume is still mounted.
    void cleanup()
    {
        m_agent.reset();
        m_defaults.reset();
        Trash::empty({});
        m_second.reset();
    }

    // The round trip for one trashed file: gone after execution, back with its content after undo,
    // and the run marked as undone.
    void trashedFileComesBack()
    {
        const QString file = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/a.txt"), "a");
        executeAll({AgentProposal(Kind::trash, file, std::nullopt, QStringLiteral("x"), false)});
        QVERIFY(!exists(file));
        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        QCOMPARE(contentOf(file), QStringLiteral("a"));
        QVERIFY(agent().history().first().undone);
        // Out of the Trash the freedesktop way: no record stays behind.
        QVERIFY(Trash::list().isEmpty());
        // In a freedesktop Trash every item has a record in the info folder. Hidden entries are
        // included in the check so that nothing left there is overlooked.
        QVERIFY(QDir(Trash::homeTrash() + QStringLiteral("/info")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                           QDir::Hidden));
    }

    // A name that is no UTF-8 beside its look-alike (two U+FFFD): execution, the journal
    // stored in the settings and undo all act on the real name; the decoy stays as it is.
    void undecodableNameBesideItsDecoy_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("in den Papierkorb") << Kind::trash;
        QTest::newRow("verschieben") << Kind::move;
        QTest::newRow("verschieben auf anderen Datenträger") << Kind::move;
    }
    // Moving or trashing the wrong one of the two names would show in the contents: the real file
    // holds "echt" and the decoy "Köder".
    void undecodableNameBesideItsDecoy()
    {
        QFETCH(Kind, kind);
        const QString root = TestSupport::makeFolder();
        // The bytes FF and FE cannot occur in UTF-8. The decoded string has to encode back to
        // exactly these bytes, whereas the decoy below really contains two U+FFFD characters.
        const QString raw = TestSupport::writeFile(root + u'/' + Paths::decode("\xff\xfe.pdf"), "echt");
        const QString decoy = TestSupport::writeFile(root + QStringLiteral("/\uFFFD\uFFFD.pdf"), "Köder");
        // The two move rows carry the same kind, so the row's name decides: only the third
        // contains "anderen" and goes to another volume.
        const QString elsewhere = QString::fromUtf8(QTest::currentDataTag()).contains(u"anderen") ? otherVolume() : root;
        // In the Trash row this path is never used as a target, and the last check of the test
        // holds trivially.
        const QString target = elsewhere + u"/Neu/" + Paths::fileName(raw);
        executeAll({AgentProposal(kind, raw, kind == Kind::move ? std::optional<QString>(target) : std::nullopt,
                                  QStringLiteral("x"), false)});
        QVERIFY2(!exists(raw), qPrintable(agent().status()));
        if (kind == Kind::move)
            QCOMPARE(TestSupport::readFile(target), QByteArray("echt"));
        QCOMPARE(TestSupport::readFile(decoy), QByteArray("Köder"));
        // The journal as the next start of the program reads it back from the settings.
        m_agent.reset();
        // Only the settings connect this agent with the one that executed, so the undecodable name
        // must have survived being stored and read.
        m_agent = std::make_unique<CleanupAgent>(*m_defaults);
        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        QCOMPARE(TestSupport::readFile(raw), QByteArray("echt"));
        QCOMPARE(TestSupport::readFile(decoy), QByteArray("Köder"));
        QVERIFY(!exists(target));
    }

    // The name is taken by a newer file when undo runs. That file keeps its name and content, and
    // the old one comes back as "Bericht (2).pdf".
    void takenNameGivesTheCollisionName()
    {
        const QString root = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/Bericht.pdf"), "alt");
        executeAll({AgentProposal(Kind::trash, file, std::nullopt, QStringLiteral("x"), false)});
        // Stands for the user saving a new file under the name that the trashing set free.
        TestSupport::writeFile(file, "neu");
        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        QCOMPARE(contentOf(file), QStringLiteral("neu"));
        QCOMPARE(contentOf(root + QStringLiteral("/Bericht (2).pdf")), QStringLiteral("alt"));
    }

    // Both levels, Alt and Alt/Tief, are removed after the move, so undo has to create the whole
    // path before it can put the file back.
    void vanishedFolderIsMadeAgain()
    {
        const QString root = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/Alt/Tief/a.txt"), "a");
        executeAll({AgentProposal(Kind::move, file, root + QStringLiteral("/Neu/a.txt"), QStringLiteral("x"), false)});
        QVERIFY(QDir(root + QStringLiteral("/Alt")).removeRecursively());
        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        QCOMPARE(contentOf(file), QStringLiteral("a"));
        QVERIFY(!exists(root + QStringLiteral("/Neu/a.txt")));
    }

    // The steps were executed as a, b, c and the failures are listed as c, b, a, because undo
    // works from the last step to the first. One failed step does not keep the others from being
    // tried.
    void emptiedTrashCountsEachStep()
    {
        const QString root = TestSupport::makeFolder();
        QList<AgentProposal> proposals;
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            const QString file = TestSupport::writeFile(root + u'/' + QString::fromLatin1(name), name);
            proposals.append(AgentProposal(Kind::trash, file, std::nullopt, QStringLiteral("x"), false));
        }
        executeAll(proposals);
        QCOMPARE(agent().history().first().steps.size(), 3);
        QVERIFY(Trash::empty({}).ok());
        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig – 3 Datei(en) konnten nicht zurückgelegt werden: "
                                                  "c.txt: Nicht mehr im Papierkorb; b.txt: Nicht mehr im Papierkorb; "
                                                  "a.txt: Nicht mehr im Papierkorb"));
        // Nothing came back, so all of it is still open.
        QVERIFY(!agent().history().first().undone);
        // Failed steps stay open, so all three still count and a later undo may try them again.
        QCOMPARE(agent().history().first().stepsLeft(), 3);
    }

    // The step has no target recorded, so undo cannot know where the item is. It reports that
    // instead of guessing.
    void stepWithoutPlaceIsAFailure()
    {
        JournalRun run;
        run.steps = {JournalStep{Kind::trash, TestSupport::makeFolder() + QStringLiteral("/a.txt"), std::nullopt,
                                 std::nullopt}};
        JournalRun other;
        // The run sits at index 1 on purpose: the result has to be written to the run that was
        // asked for, while the one before it stays equal to its old value.
        agent().setHistory({other, run});
        undo(run);
        QCOMPARE(agent().status(),
                 QStringLiteral("Rückgängig – 1 Datei(en) konnten nicht zurückgelegt werden: a.txt: Kein Ort vermerkt"));
        QCOMPARE(agent().history().at(1).steps.first().undoFailure, UndoRun::noPlaceMessage);
        QVERIFY(!agent().history().at(1).undone);
        QCOMPARE(agent().history().at(0), other);
    }

    // Undoing a copy puts the copy into the Trash rather than deleting it, hence one entry there
    // afterwards; the original is not touched.
    void copyGoesToTheTrash()
    {
        const QString root = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/a.txt"), "a");
        executeAll({AgentProposal(Kind::copy, file, root + QStringLiteral("/Kopien/a.txt"), QStringLiteral("x"), false)});
        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        QVERIFY(!exists(root + QStringLiteral("/Kopien/a.txt")));
        QCOMPARE(contentOf(file), QStringLiteral("a"));
        QCOMPARE(Trash::list().size(), 1);
    }

    // A move to another volume is a copy plus the trashing of the original. Undo therefore brings
    // the original back out of the Trash and sends the copy there.
    void moveAcrossVolumesTakesTheOriginalFromTheTrash()
    {
        const QString elsewhere = otherVolume();
        const QString root = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/a.txt"), "Original");
        const QString copy = elsewhere + QStringLiteral("/Ziel/a.txt");
        executeAll({AgentProposal(Kind::move, file, copy, QStringLiteral("x"), false)});
        const JournalStep step = agent().history().first().steps.first();
        // Without this record undo could not find the original in the Trash, and the rest of the
        // test would take the other route, moving the copy back.
        QVERIFY(step.trashedOriginal);
        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        QCOMPARE(contentOf(file), QStringLiteral("Original"));
        // The copy waits in the Trash of its own volume, and nothing else does.
        QVERIFY(!exists(copy));
        const QList<Trash::Entry> trashed = Trash::list();
        // One entry means the original has left the Trash and the copy has entered it; the path
        // checked next tells the two apart.
        QCOMPARE(trashed.size(), 1);
        QCOMPARE(trashed.first().originalPath, copy);
    }

    // The trashed original is gone for good, so the copy on the other volume is the last one left.
    // Undo has to move it back instead of trashing it.
    void moveAcrossVolumesAfterTheTrashWasEmptied()
    {
        const QString elsewhere = otherVolume();
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {QStringLiteral("Fotos/1.jpg"), QStringLiteral("Fotos/Urlaub/2.jpg"),
                                     QStringLiteral("Fotos/leer/")});
        const QString folder = root + QStringLiteral("/Fotos");
        // Taken before the move and covering a nested and an empty folder, which a copy of the
        // files alone would lose.
        const QStringList before = snapshot(folder);
        const QString copy = elsewhere + QStringLiteral("/Fotos");
        executeAll({AgentProposal(Kind::move, folder, copy, QStringLiteral("x"), false, true, true)});
        QVERIFY(Trash::empty({}).ok());
        undo(agent().history().first());
        // The copy itself comes back in the original's place.
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        QCOMPARE(snapshot(folder), before);
        QVERIFY(!exists(copy));
    }

    // After the first undo a new file takes the place of the moved one. A second undo that acted
    // would carry this file off to a.txt or "a (2).txt".
    void undoneRunIsNotUndoneAgain()
    {
        const QString root = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/a.txt"), "a");
        const QString moved = root + QStringLiteral("/Ziel/a.txt");
        executeAll({AgentProposal(Kind::move, file, moved, QStringLiteral("x"), false)});
        // A copy taken before the undo, so it still says the run is open. The agent has to go by
        // its own journal and not by the flags in the argument.
        const JournalRun stale = agent().history().first();
        undo(stale);
        TestSupport::writeFile(moved, "neu");
        undo(stale);
        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Dieser Lauf ist schon rückgängig gemacht."));
        QCOMPARE(contentOf(moved), QStringLiteral("neu"));
        QCOMPARE(contentOf(file), QStringLiteral("a"));
        QVERIFY(!exists(root + QStringLiteral("/a (2).txt")));
    }

    // The second call comes while the first is still at work. It returns a finished future at once
    // and must not restore the file again under a collision name.
    void runBeingUndoneIsNotUndoneTwice()
    {
        const QString root = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/a.txt"), "a");
        executeAll({AgentProposal(Kind::trash, file, std::nullopt, QStringLiteral("x"), false)});
        const JournalRun run = agent().history().first();
        QFuture<void> first = agent().undo(run);
        QVERIFY(agent().undo(run).isFinished());
        QVERIFY(finishes(first));
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        QVERIFY(!exists(root + QStringLiteral("/a (2).txt")));
    }

    // One run with three kinds of step: trash, copy, and a move across volumes, which also has to
    // store the Trash place of its original.
    void journalIsStoredAndReloaded()
    {
        const QString elsewhere = otherVolume();
        const QString root = TestSupport::makeFolder();
        const QString a = TestSupport::writeFile(root + QStringLiteral("/a.txt"), "a");
        const QString b = TestSupport::writeFile(root + QStringLiteral("/b.txt"), "b");
        const QString c = TestSupport::writeFile(root + QStringLiteral("/c.txt"), "c");
        executeAll({AgentProposal(Kind::trash, a, std::nullopt, QStringLiteral("x"), false),
                    AgentProposal(Kind::copy, b, root + QStringLiteral("/Kopie/b.txt"), QStringLiteral("x"), false),
                    AgentProposal(Kind::move, c, elsewhere + QStringLiteral("/c.txt"), QStringLiteral("x"), false)});
        const QList<JournalRun> written = agent().history();
        QCOMPARE(written.first().steps.size(), 3);
        const AgentVerify::FileOperations operations = AgentVerify::FileOperations::standard();

        // A new agent over the same settings finds the run and can take it back.
        m_agent = std::make_unique<CleanupAgent>(*m_defaults);
        // Compares whole runs, so any field that took part in the comparison and was lost in
        // storing would show here.
        QCOMPARE(agent().history(), written);
        QVERIFY(agent().history().first().steps.last().trashedOriginal);
        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        // Each file holds the letter it is named after: for a.txt the first character of the name
        // is "a", which is also its content.
        for (const QString& file : {a, b, c})
            QCOMPARE(contentOf(file), Paths::fileName(file).left(1));
        QVERIFY(!exists(root + QStringLiteral("/Kopie/b.txt")));

        m_agent = std::make_unique<CleanupAgent>(*m_defaults);
        // Undo marks the existing run and adds none, so the history still has one entry after
        // another restart.
        QCOMPARE(agent().history().size(), 1);
        QVERIFY(agent().history().first().undone);
        // Reads the stored bytes directly instead of asking the agent, so the settings themselves
        // are proven to hold the run.
        const auto stored = JsonFields::decodeList<JournalRun>(*m_defaults->data(AgentSettings::historyKey));
        QVERIFY(stored);
        QCOMPARE(stored->first().id, written.first().id);
    }

    // After executing every kind of operation on a generated tree and undoing the run,
    // the tree is the same to the byte, by the manifest the system's tools make.
    void executeThenUndoLeavesTheTreeAsItWas()
    {
        const QString elsewhere = otherVolume();
        const QString root = TestSupport::makeFolder(QStringLiteral("baum"));
        const QString outside = TestSupport::makeFolder(QStringLiteral("ablage"));
        TestSupport::makeTree(root, {QStringLiteral("Fotos/2024/bild1.jpg"), QStringLiteral("Fotos/2024/.xmp"),
                                     QStringLiteral("Fotos/leer/"), QStringLiteral("Notiz.txt"),
                                     QStringLiteral("alt.log"), QStringLiteral("Bericht.pdf"),
                                     QStringLiteral("Musik/lied.mp3"), QStringLiteral("Leer/")});
        // Larger than the few bytes of the other files, so the copy to the other volume has real
        // data to carry.
        TestSupport::writeFile(root + QStringLiteral("/Fotos/2024/gross.raw"), QByteArray(3'000'000, 'r'));
        // The link's text is relative and resolves inside Fotos. It has to come back as a link
        // with the same text, which the manifest records.
        QVERIFY(QFile::link(QStringLiteral("2024/bild1.jpg"), root + QStringLiteral("/Fotos/Verweis")));
        const QString before = manifest(root);
        // If find could not run, both manifests would be empty and equal; this makes sure the
        // first one has content.
        QVERIFY(before.contains(QStringLiteral("gross.raw")));

        // Six steps: a folder moved across volumes, a rename, a trashed file, a copy to the other
        // volume, a plain move out of the tree and a trashed empty folder.
        executeAll({
            AgentProposal(Kind::move, root + QStringLiteral("/Fotos"), elsewhere + QStringLiteral("/Fotos"),
                          QStringLiteral("x"), false, true, true),
            AgentProposal(Kind::rename, root + QStringLiteral("/Notiz.txt"), root + QStringLiteral("/Notiz alt.txt"),
                          QStringLiteral("x"), false),
            AgentProposal(Kind::trash, root + QStringLiteral("/alt.log"), std::nullopt, QStringLiteral("x"), false),
            AgentProposal(Kind::copy, root + QStringLiteral("/Bericht.pdf"), elsewhere + QStringLiteral("/Bericht.pdf"),
                          QStringLiteral("x"), false),
            AgentProposal(Kind::move, root + QStringLiteral("/Musik/lied.mp3"), outside + QStringLiteral("/lied.mp3"),
                          QStringLiteral("x"), false),
            AgentProposal(Kind::trash, root + QStringLiteral("/Leer"), std::nullopt, QStringLiteral("x"), false, true,
                          true),
        });
        QCOMPARE(agent().status(), QStringLiteral("6 erledigt."));
        // Proves that execution changed the tree, without which the comparison after undo would
        // mean nothing.
        QVERIFY(manifest(root) != before);
        QVERIFY(exists(elsewhere + QStringLiteral("/Fotos/2024/gross.raw")));

        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        QCOMPARE(manifest(root), before);
        // The tree alone does not show leftovers outside it, so the three targets are checked one
        // by one.
        QVERIFY(!exists(elsewhere + QStringLiteral("/Fotos")));
        QVERIFY(!exists(elsewhere + QStringLiteral("/Bericht.pdf")));
        QVERIFY(!exists(outside + QStringLiteral("/lied.mp3")));
    }

    // An undo that cannot take back every step marks the ones it did; once the user
    // puts the folder back, the next undo takes back the rest, and the folders that
    // execution made go with it.
    void partlyFailedUndoLeavesTheRestOpen()
    {
        const QString root = TestSupport::makeFolder();
        const QString a = TestSupport::writeFile(root + QStringLiteral("/a.txt"), "a");
        const QString b = TestSupport::writeFile(root + QStringLiteral("/b.txt"), "b");
        executeAll({AgentProposal(Kind::move, a, root + QStringLiteral("/Archiv/2026/a.txt"), QStringLiteral("x"), false),
                    AgentProposal(Kind::move, b, root + QStringLiteral("/Andere/b.txt"), QStringLiteral("x"), false)});
        // The folders are recorded from the outside in, Archiv before Archiv/2026, and only those
        // that this step had to create.
        QCOMPARE(agent().history().first().steps.first().createdFolders,
                 (QStringList{root + QStringLiteral("/Archiv"), root + QStringLiteral("/Archiv/2026")}));
        // Moves the first step's target out of reach while its content stays on disk under another
        // name.
        QVERIFY(FileTree::renameNoReplace(root + QStringLiteral("/Archiv"), root + QStringLiteral("/Weg")));

        undo(agent().history().first());
        QCOMPARE(agent().status(),
                 QStringLiteral("Rückgängig – 1 Datei(en) konnten nicht zurückgelegt werden: a.txt: Nicht mehr am Ziel"));
        JournalRun run = agent().history().first();
        QVERIFY(!run.undone);
        QCOMPARE(run.stepsLeft(), 1);
        QCOMPARE(run.steps.at(0).undoFailure, UndoRun::goneMessage);
        // The second step is taken back although the first fails, and the folder made for it goes
        // as well.
        QVERIFY(run.steps.at(1).undone);
        QCOMPARE(TestSupport::readFile(b), QByteArray("b"));
        QVERIFY(!exists(root + QStringLiteral("/Andere")));
        QVERIFY(!exists(a));
        // A failed step must not create its target folders again, nor search for the file under
        // the new folder name.
        QVERIFY(!exists(root + QStringLiteral("/Archiv")));
        QCOMPARE(TestSupport::readFile(root + QStringLiteral("/Weg/2026/a.txt")), QByteArray("a"));

        // Stored as such: the next start of the program knows what is left.
        m_agent = std::make_unique<CleanupAgent>(*m_defaults);
        // One step left, not two: the mark on the step that succeeded has been stored too.
        QCOMPARE(agent().history().first().stepsLeft(), 1);
        // With the folder back in place, the recorded target is valid again and the remaining step
        // can succeed.
        QVERIFY(FileTree::renameNoReplace(root + QStringLiteral("/Weg"), root + QStringLiteral("/Archiv")));
        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        QVERIFY(agent().history().first().undone);
        QCOMPARE(TestSupport::readFile(a), QByteArray("a"));
        QCOMPARE(TestSupport::readFile(b), QByteArray("b"));
        // Only a.txt and b.txt are left, so Archiv and the folder in it have gone along with the
        // last step.
        QCOMPARE(AgentFiles::entries(root).size(), 2);
        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Dieser Lauf ist schon rückgängig gemacht."));
    }

    // Undo removes the folders execution made once they are empty again, and no others.
    void foldersMadeByExecutionGoWhenEmpty_data()
    {
        // The second column lists what must remain below the target's base after undo, as paths
        // relative to it and sorted.
        QTest::addColumn<QString>("userChange");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("leer") << QString() << QStringList();
        QTest::newRow("vom Nutzer gefüllt")
            << "fill" << QStringList{u"/Archiv"_s, u"/Archiv/2026"_s, u"/Archiv/2026/meins.txt"_s};
        // Archiv was there before the run, so execution made only Archiv/2026, and only that one
        // goes.
        QTest::newRow("Ordner gab es schon") << "existed" << QStringList{u"/Archiv"_s};
        // Two items share the made folder; it can go only after both the moved file and the copy
        // have left it.
        QTest::newRow("zweiter Schritt im selben Ordner") << "second" << QStringList();
        QTest::newRow("anderer Datenträger") << "other volume" << QStringList();
    }
    void foldersMadeByExecutionGoWhenEmpty()
    {
        QFETCH(QString, userChange);
        QFETCH(QStringList, left);
        const QString root = TestSupport::makeFolder();
        const QString a = TestSupport::writeFile(root + QStringLiteral("/Quelle/a.txt"), "a");
        const QString b = TestSupport::writeFile(root + QStringLiteral("/Quelle/b.txt"), "b");
        // Has to happen before execution, so that the folder is not recorded as one the run
        // created.
        if (userChange == u"existed")
            QVERIFY(QDir().mkpath(root + QStringLiteral("/Archiv")));
        const QString base = userChange == u"other volume" ? otherVolume() : root;
        QList<AgentProposal> proposals{
            AgentProposal(Kind::move, a, base + QStringLiteral("/Archiv/2026/a.txt"), QStringLiteral("x"), false)};
        if (userChange == u"second")
            proposals.append(
                AgentProposal(Kind::copy, b, base + QStringLiteral("/Archiv/2026/b.txt"), QStringLiteral("x"), false));
        executeAll(proposals);
        // Comes after execution: a file of the user's in the made folder keeps that folder and its
        // parent from being removed.
        if (userChange == u"fill")
            TestSupport::writeFile(root + QStringLiteral("/Archiv/2026/meins.txt"), "meins");
        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        QCOMPARE(TestSupport::readFile(a), QByteArray("a"));
        QStringList found;
        QDirIterator it(base, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // Cuts off the base, so <base>/Archiv/2026 becomes "/Archiv/2026", the form used in
            // the table.
            const QString path = it.next().mid(base.size());
            // The source folder is no target, and a volume's own Trash folder may hold what undo
            // put there; neither says anything about made folders.
            if (!path.startsWith(u"/Quelle") && !path.startsWith(u"/.Trash"))
                found.append(path);
        }
        found.sort();
        QCOMPARE(found, left);
    }

    // Undo leaves alone what the user did after the run: an item changed at its target
    // stays where it is, and so does an item that took the trashed one's place in the
    // Trash; the step stays open and the reason is given.
    void userChangeAfterTheRunIsLeftAlone_data()
    {
        // Every row pairs a kind of step with a later change by the user. Edits at the target
        // expect changedMessage, and a reused name in the Trash expects otherInTrashMessage.
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("otherVolume");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("Kopie bearbeitet") << Kind::copy << false << false << UndoRun::changedMessage;
        QTest::newRow("Kopie eines Ordners ergänzt") << Kind::copy << false << true << UndoRun::changedMessage;
        QTest::newRow("verschoben, dann überschrieben") << Kind::move << false << false << UndoRun::changedMessage;
        QTest::newRow("umbenannt, dann bearbeitet") << Kind::rename << false << false << UndoRun::changedMessage;
        QTest::newRow("auf anderen Datenträger verschoben, dann bearbeitet")
            << Kind::move << true << false << UndoRun::changedMessage;
        QTest::newRow("Ordner auf anderen Datenträger verschoben, dann ergänzt")
            << Kind::move << true << true << UndoRun::changedMessage;
        QTest::newRow("Name im Papierkorb neu vergeben") << Kind::trash << false << false << UndoRun::otherInTrashMessage;
    }
    void userChangeAfterTheRunIsLeftAlone()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, otherVolume);
        QFETCH(bool, folder);
        QFETCH(QString, reason);
        // The fetched flag hides the method of the same name, hence this->. The call comes before
        // executeAll(), because the fallback changes how the agent executes.
        const QString elsewhere = otherVolume ? this->otherVolume() : TestSupport::makeFolder(QStringLiteral("Ziel"));
        const QString root = TestSupport::makeFolder();
        const QString source = root + QStringLiteral("/Bericht");
        if (folder)
            TestSupport::makeTree(source, {QStringLiteral("teil.txt"), QStringLiteral("Unter/tief.txt")});
        else
            TestSupport::writeFile(source, "Fassung 1");
        // A rename stays in its own folder, so its target lies beside the source; the other kinds
        // use the separate folder.
        const QString target = kind == Kind::rename ? root + QStringLiteral("/Bericht alt") : elsewhere + QStringLiteral("/Bericht");
        executeAll({AgentProposal(kind, source, kind == Kind::trash ? std::nullopt : std::optional(target),
                                  QStringLiteral("x"), false, true, folder)});
        QCOMPARE(agent().status(), QStringLiteral("1 erledigt."));
        // A copy, so the recorded places stay at hand while the user's change and the undo follow.
        const JournalStep step = agent().history().first().steps.first();

        QString changed = target;
        if (kind == Kind::trash) {
            // The Trash is emptied, and the next "Bericht" the user trashes gets the name.
            QVERIFY(Trash::empty({}).ok());
            // Lies in another folder but has the same name, so the emptied Trash can give it the
            // place the first item had.
            const QString other = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/Bericht"), "fremd");
            const Expected<Trash::Location> trashed = Trash::moveToTrash(other);
            QVERIFY(trashed.ok());
            // The case depends on this: with a different name in the Trash, undo would merely find
            // the old item gone.
            QCOMPARE(trashed->filesPath, *step.to);
            changed = *step.to;
        } else if (folder) {
            TestSupport::writeFile(target + QStringLiteral("/neu.txt"), "meine Arbeit");
        } else {
            // Written anew by an editor that saves through a new file.
            const QString saved = TestSupport::writeFile(target + QStringLiteral(".neu"), "Fassung 2");
            // rename() replaces the target in one step, so the path now leads to a different file,
            // with different content, than the one the run put there.
            QVERIFY(::rename(Paths::encode(saved).constData(), Paths::encode(target).constData()) == 0);
        }
        // Taken after the user's change, because it is that state which undo has to keep.
        const QStringList before = snapshot(changed);
        const int trashedBefore = Trash::list().size();

        undo(agent().history().first());
        QCOMPARE(agent().status(), u"Rückgängig – 1 Datei(en) konnten nicht zurückgelegt werden: Bericht: "_s + reason);
        QCOMPARE(snapshot(changed), before);
        // Nothing may enter or leave the Trash. For a move across volumes this means that the
        // original stays in it too.
        QCOMPARE(Trash::list().size(), trashedBefore);
        // A copy never removed its source, so that one is still there; for the other kinds the
        // source must not reappear.
        QVERIFY(kind == Kind::copy || !exists(source));
        // Nor may the item come back under a collision name.
        QVERIFY(!exists(root + QStringLiteral("/Bericht (2)")));
        const JournalRun run = agent().history().first();
        QVERIFY(!run.undone);
        QCOMPARE(run.stepsLeft(), 1);
        QCOMPARE(run.steps.first().undoFailure, reason);
    }

    // A step of the history that names one place at both ends (directly or through a
    // link), one inside the other, or a kept folder, as a history edited by hand or
    // spoilt may: undo leaves everything where it is, puts nothing in the Trash, and the
    // step stays open with the reason.
    void stepNamingOnePlaceIsNotUndone_data()
    {
        // Each row gives two places and the reason expected for refusing them; the names are
        // turned into paths by the fixture.
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("from"); // as OnePlace names them
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("reason");
        const QString same = u"Quelle und Ziel sind derselbe Ort"_s;
        QTest::newRow("Kopie an der Stelle ihres Originals") << Kind::copy << u"Ordner"_s << u"Ordner"_s << same;
        QTest::newRow("Kopie über einen Verweis") << Kind::copy << u"Ordner"_s << u"Verweis/Ordner"_s << same;
        // The target lies inside the source, so moving it back would mean putting a folder's own
        // part in the folder's place.
        QTest::newRow("in den eigenen Unterordner verschoben")
            << Kind::move << u"Ordner"_s << u"Ordner/Unter"_s << u"Der Zielordner liegt in der Quelle."_s;
        QTest::newRow("Kopie, die die Bilder nennt")
            << Kind::copy << u"Gleich"_s << u"Bilder"_s
            << u"Ordner, den das System oder das Programm braucht – bleibt, wo er ist"_s;
        // The step's source is a link and its target the folder behind it: two paths that compare
        // as different but lead to one place.
        QTest::newRow("Verweis und der Ordner, auf den er zeigt")
            << Kind::move << u"Abkürzung"_s << u"Ordner/Unter"_s << same;
        // The link leads to Ordner/Unter, so ".." after it means Ordner and the path ends at
        // Ordner/Unter/a.txt, the source itself. Shortening the text to "Unter/a.txt" would miss
        // that.
        QTest::newRow("Kopie über einen Verweis und zurück")
            << Kind::copy << u"Ordner/Unter/a.txt"_s << u"Abkürzung/../Unter/a.txt"_s << same;
    }
    void stepNamingOnePlaceIsNotUndone()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, reason);
        const OnePlace fixture;
        const QStringList before = fixture.contents();
        // Written by hand and placed in the history without executing anything, so the disk holds
        // just what the fixture made.
        JournalRun journalled;
        journalled.steps = {JournalStep{kind, fixture.place(from), fixture.place(to), std::nullopt}};
        agent().setHistory({journalled});

        undo(journalled);
        // The message names the last part of the source path, for example "a.txt" for
        // Ordner/Unter/a.txt.
        QCOMPARE(agent().status(), u"Rückgängig – 1 Datei(en) konnten nicht zurückgelegt werden: "_s
                                       + Paths::fileName(from) + u": " + reason);
        // A refused step must change nothing, neither at its source nor at its target.
        QCOMPARE(fixture.contents(), before);
        QVERIFY(Trash::list().isEmpty());
        const JournalRun run = agent().history().first();
        QVERIFY(!run.undone);
        QCOMPARE(run.steps.first().undoFailure, reason);
    }

    // A journal edited or spoilt since may name any empty folder as one execution made
    // for a step's item: undo takes the item back and removes only the folders made for
    // it that hold it and that nothing keeps. A standard folder stays, also one that
    // held the item, and so do a Maildir's new and tmp and a folder of the user's.
    void madeFoldersPassTheGuard_data()
    {
        // The folder named here is claimed to have been made for the item. In every row it has to
        // survive the undo, whether it held the item or not.
        QTest::addColumn<QString>("made"); // "~/…" below the home, else below the fixture's folder
        QTest::addColumn<QString>("target"); // where the step put its item, the same way
        QTest::newRow("Musik, in die die Datei kam") << u"~/Musik"_s << u"~/Musik/Lied.mp3"_s;
        QTest::newRow("Templates neben dem Ziel") << u"~/Templates"_s << u"Ablage/Lied.mp3"_s;
        QTest::newRow("new eines Maildirs") << u"Post/new"_s << u"Ablage/Lied.mp3"_s;
        QTest::newRow("tmp eines Maildirs") << u"Post/tmp"_s << u"Ablage/Lied.mp3"_s;
        QTest::newRow("leerer Ordner neben dem Ziel") << u"Leer"_s << u"Ablage/Lied.mp3"_s;
    }
    void madeFoldersPassTheGuard()
    {
        QFETCH(QString, made);
        QFETCH(QString, target);
        const GermanHome german;
        const QString root = TestSupport::makeFolder(u"gemacht"_s);
        // Turns a name from the table into a path: "~/Musik" loses its first character and becomes
        // <home>/Musik, while "Leer" becomes <root>/Leer.
        const auto place = [&root](const QString& name) {
            return name.startsWith(u"~/") ? QString(TestSupport::home() + name.mid(1)) : QString(root + u'/' + name);
        };
        QVERIFY(MailStoreTree::makeMaildirs({root + u"/Post"_s}));
        QVERIFY(QDir().mkpath(root + u"/Leer"_s));
        const QString filed = root + u"/Ablage"_s;
        // Puts the item where the step claims to have moved it, since nothing is executed here.
        TestSupport::writeFile(place(target), "Lied");
        JournalStep step{Kind::move, root + u"/Lied.mp3"_s, place(target), std::nullopt};
        step.createdFolders = {place(made)};
        // For targets in Ablage this folder is added as one that was really made for the item. It
        // has to go, which shows that undo still cleans up next to the folder it must keep.
        if (Paths::isInside(place(target), filed))
            step.createdFolders.append(filed);
        JournalRun journalled;
        journalled.steps = {step};
        agent().setHistory({journalled});

        undo(journalled);
        QCOMPARE(agent().status(), u"Rückgängig gemacht."_s);
        QCOMPARE(TestSupport::readFile(root + u"/Lied.mp3"_s), QByteArray("Lied"));
        // The item is back and the run counts as undone, although the folder named in the journal
        // was not removed.
        QVERIFY(QFileInfo(place(made)).isDir());
        QVERIFY(!exists(filed));
    }

    // A run cut short (the program quits, the agent goes) is journalled for what it did
    // by then, the step in flight included, and undo takes exactly that back.
    void interruptedRunIsUndoneForWhatItDid_data()
    {
        QTest::addColumn<bool>("thirdCompletes");
        QTest::newRow("dritter Schritt bricht ab") << false;
        QTest::newRow("dritter Schritt wird fertig") << true;
    }
    // Four copies are queued and the agent is destroyed during the third. The journal then holds
    // two or three steps, depending on how that copy ends, and the fourth never happens.
    void interruptedRunIsUndoneForWhatItDid()
    {
        QFETCH(bool, thirdCompletes);
        const QString root = TestSupport::makeFolder();
        QList<AgentProposal> proposals;
        for (int i = 1; i <= 4; ++i) {
            const QString file = TestSupport::writeFile(root + QStringLiteral("/%1.txt").arg(i), QByteArray::number(i));
            proposals.append(
                AgentProposal(Kind::copy, file, root + QStringLiteral("/Kopien/%1.txt").arg(i), QStringLiteral("x"), false));
        }
        const QStringList before = snapshot(root);
        // Shared pointers, because the operation holding them is copied into the agent and may run
        // on another thread.
        auto gate = std::make_shared<QSemaphore>();
        auto started = std::make_shared<QAtomicInt>(0);
        AgentVerify::FileOperations operations = AgentVerify::FileOperations::standard();
        // The standard copy is captured from the structure before its member is replaced, so the
        // wrapper calls the original and not itself.
        operations.copy = [copy = operations.copy, gate, started, thirdCompletes](const QString& src,
                                                                                    const QString& dst) {
            // fetchAndAddOrdered returns the value before the addition, so the third call gets 2
            // and compares 3. It then blocks until the test opens the gate.
            if (started->fetchAndAddOrdered(1) + 1 == 3) {
                gate->acquire();
                // Fails without having copied anything, so this step must not appear in the
                // journal.
                if (!thirdCompletes)
                    return Expected<void>(Error::message(QStringLiteral("abgebrochen")));
            }
            return copy(src, dst);
        };
        agent().setFileOperations(operations);
        agent().setProposals(proposals);
        QSet<QUuid> ids;
        for (const AgentProposal& proposal : proposals)
            ids.insert(proposal.id());
        agent().setChosen(ids);
        (void)agent().executeChosen();
        // From here on two copies are complete and the third is known to be in flight.
        QTRY_COMPARE(started->loadAcquire(), 3);
        // The gate opens before the agent is destroyed: a step still blocked could not end, and
        // the journal is expected to hold its result.
        gate->release();
        m_agent.reset();

        m_agent = std::make_unique<CleanupAgent>(*m_defaults);
        QCOMPARE(agent().history().size(), 1);
        // The failed copy leaves 2 steps, the completed one 3; the same number gives the copies on
        // disk and later the entries in the Trash.
        const int done = thirdCompletes ? 3 : 2;
        QCOMPARE(agent().history().first().steps.size(), done);
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(exists(root + QStringLiteral("/Kopien/%1.txt").arg(i)), i <= done);
        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        // Equal to the state before the run, so the folder Kopien has gone along with the copies.
        QCOMPARE(snapshot(root), before);
        QCOMPARE(Trash::list().size(), done);
    }

    // Random homes (a second volume, hard links, links, hostile names), random runs,
    // the user changing files between execute and undo: no content is ever lost,
    // nothing the user made is moved or trashed by undo, and an undo of an untouched
    // run restores the tree to the byte.
    void randomCyclesKeepEveryContent()
    {
        const QString elsewhere = otherVolume();
        const QStringList names{u"a.txt"_s,        u"Bericht (2).pdf"_s, u"ä ö ü.pdf"_s, u"-n.txt"_s,
                                u"*.txt"_s,        u"'x' \"y\".txt"_s,  u"$(true).txt"_s,
                                Paths::decode("\xff\xfe.pdf"), u"Leer zeichen .txt"_s};
        // The fixed seed gives the same sequence of trees, proposals and changes in each run, so a
        // failing cycle can be repeated.
        QRandomGenerator random(20261214);
        const int cycles = 16;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            const QString root = TestSupport::makeFolder(u"zyklus"_s);
            // Numbered, because the second volume is shared by all cycles and leftovers of one
            // must not meet the targets of the next.
            const QString other = elsewhere + u"/z"_s + QString::number(cycle);
            // Where content may be: the two trees and what the Trashes hold.
            const QStringList places{root, other, elsewhere + u"/.Trash-0/files"_s, Trash::homeTrash() + u"/files"_s};
            QSet<QString> contents;
            QStringList files;
            for (const QString& name : names) {
                // Leaves out about one name in three, so that the trees differ between cycles.
                if (random.bounded(3) == 0)
                    continue;
                const QString folder = random.bounded(2) ? root : root + u"/Unter"_s;
                // The random number and the name make each content distinct, so a lost file cannot
                // hide behind another with the same digest.
                const QByteArray content = QByteArray::number(random.generate64()) + name.toUtf8();
                files.append(TestSupport::writeFile(folder + u'/' + name, content));
                contents.insert(digestOf(content));
            }
            // The hard link needs the first file and the symbolic link the second.
            if (files.size() < 2)
                continue;
            // A second name of the first file, and a link to the second.
            QVERIFY(::link(Paths::encode(files.at(0)).constData(), Paths::encode(root + u"/zweiter Name"_s).constData())
                    == 0);
            // A further name for content already counted, so no digest is added; the same goes for
            // the link below.
            files.append(root + u"/zweiter Name"_s);
            QVERIFY(QFile::link(files.at(1), root + u"/Verweis"_s));
            files.append(root + u"/Verweis"_s);
            const QString before = manifest(root);

            QList<AgentProposal> proposals;
            for (const QString& file : std::as_const(files)) {
                // Draws an index from 0 to 3, one for each of the four kinds.
                const Kind kind = AgentProposal::allKinds.at(random.bounded(4));
                const QString base = random.bounded(2) ? root : other;
                // A rename stays in its folder and gets the prefix "neu ". Other targets look like
                // <base>/Archiv/2/a.txt; the upper bound of bounded(1, 3) is excluded, so the
                // number is 1 or 2.
                const QString target = kind == Kind::rename
                    ? QString(Paths::parent(file) + u"/neu "_s + Paths::fileName(file))
                    : QString(base + u"/Archiv/"_s + QString::number(random.bounded(1, 3)) + u'/' + Paths::fileName(file));
                proposals.append(AgentProposal(kind, file, kind == Kind::trash ? std::nullopt : std::optional(target),
                                               QStringLiteral("x"), false));
            }
            executeAll(proposals);
            // If no step could be carried out there is no run to undo.
            if (agent().history().isEmpty())
                continue;
            const JournalRun run = agent().history().first();
            // subtract() changes the set itself, so contents now holds what was lost, which must
            // be nothing. It is not used after this.
            QVERIFY(contents.subtract(contentsBelow(places))
                        .isEmpty());

            // The user's change, if any, between execute and undo.
            const int change = random.bounded(4);
            // Refers into the local copy of the run and therefore stays valid while undo updates
            // the agent's own journal.
            const JournalStep& step = run.steps.at(random.bounded(run.steps.size()));
            std::optional<std::pair<QString, QByteArray>> userItem;
            QString movedAway;
            if (change == 1 && step.to && step.kind != Kind::trash && AgentFiles::isFolder(*step.to) == false) {
                // Saved anew by an editor: a new file under the old name.
                const QByteArray mine = "meine Fassung " + QByteArray::number(cycle);
                // Replaces the item by a rename, as a saving editor does. The old content may
                // vanish here, which is why the baseline is taken only afterwards.
                const QString saved = TestSupport::writeFile(Paths::parent(*step.to) + u"/.speichern"_s, mine);
                QVERIFY(::rename(Paths::encode(saved).constData(), Paths::encode(*step.to).constData()) == 0);
                userItem = std::pair(*step.to, mine);
            } else if (change == 2 && step.to && step.kind == Kind::trash) {
                // Put back by hand, and another item of that name trashed since.
                QVERIFY(Trash::restore(*step.to, root + u"/von Hand zurück"_s));
                const QByteArray mine = "anderes " + QByteArray::number(cycle);
                const QString another = TestSupport::writeFile(
                    TestSupport::makeFolder(u"anderswo"_s) + u'/' + Paths::fileName(*step.to), mine);
                const Expected<Trash::Location> trashed = Trash::moveToTrash(another);
                QVERIFY(trashed.ok());
                // Only an item that got the very same name can be mistaken for the original;
                // otherwise there is nothing special to check.
                if (trashed->filesPath == *step.to)
                    userItem = std::pair(*step.to, mine);
            } else if (change == 3 && step.to && step.to->contains(u"/Archiv/"_s)) {
                // "/Archiv" has 7 characters, so the cut falls right behind it: /r/Archiv/2/a.txt
                // gives /r/Archiv.
                movedAway = step.to->left(step.to->indexOf(u"/Archiv/"_s) + 7);
                QVERIFY(FileTree::renameNoReplace(movedAway, movedAway + u" weg"_s));
            }
            // The baseline for undo: whatever exists now, including the user's own files, must
            // still exist afterwards.
            const QSet<QString> present = contentsBelow(places);

            undo(run);
            if (!movedAway.isEmpty()) {
                // The first undo ran while the folder was away. Once it is back, the remaining
                // steps are taken from the current journal, since run does not know which are
                // done.
                QVERIFY(FileTree::renameNoReplace(movedAway + u" weg"_s, movedAway));
                undo(agent().history().first());
            }
            const QSet<QString> after = contentsBelow(places);
            // Works on a copy because subtract() changes the set. Undo may add or move content,
            // but none of the baseline may be missing.
            QVERIFY2(QSet<QString>(present).subtract(after).isEmpty(), qPrintable(agent().status()));
            if (userItem) {
                // The user's item keeps its place and content, and the step it blocks stays open.
                QCOMPARE(TestSupport::readFile(userItem->first), userItem->second);
                QVERIFY(agent().history().first().stepsLeft() >= 1);
                continue;
            }
            // The original was put back by hand elsewhere, so this run cannot be expected to be
            // fully undone or to restore the tree.
            if (change == 2)
                continue;
            // A copy moved away with its folder does not keep its original in the Trash.
            QVERIFY2(agent().history().first().undone, qPrintable(agent().status()));
            // Only completion is required here. Status text and manifest are compared only for
            // runs undone in a single pass.
            if (!movedAway.isEmpty())
                continue;
            QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
            QCOMPARE(manifest(root), before);
            // Folders made by execution have to be gone from both trees; the second tree is not
            // covered by the manifest.
            QVERIFY(!QFileInfo::exists(other + u"/Archiv"_s));
            QVERIFY(!QFileInfo::exists(root + u"/Archiv"_s));
        }
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included below.
ORVALIS_TEST_GUILESS_MAIN(tst_AgentUndo)
#include "tst_AgentUndo.moc"
