/*
 * Drives a real CleanupAgent through executions on temporary folders and compares what remains on
 * disk with the status line, the journal and the Trash. The usual path is that proposals are built
 * by hand or by a scan, ticked, and carried out on a background worker, while the test waits for
 * the returned future before it looks at results. Slots ending in _data supply rows to the slot of
 * the same name without the suffix. A smaller group calls AgentVerify::verifyCopy,
 * AgentFiles::unique and RulePass::evaluate directly, without an execution. Since the Trash and
 * the home folder outlast a single test, init() and cleanup() empty the Trash, and tests that put
 * things in the home remove them at their end.
 */
#include "AgentTestSupport.h"
#include "agent/AgentFiles.h"
#include "agent/BuiltInRules.h"
#include "agent/DuplicateFinder.h"
#include "agent/RulePass.h"
#include "mail/MailSettings.h"
#include "core/FolderSizes.h"
#include "platform/Background.h"
#include "platform/Durability.h"
#include "platform/FileDigest.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "recipes/RecipeBook.h"
#include "support/MailStoreTree.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSignalSpy>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

using Kind = AgentProposal::Kind;
using namespace AgentTestSupport;
using namespace Qt::StringLiterals;

// Test table columns are carried as QVariant, so Kind has to be a known metatype for
// addColumn<Kind> and QFETCH(Kind, ...).
Q_DECLARE_METATYPE(AgentProposal::Kind)

namespace {

// A sparse file of the given size whose last byte is `last`.
void sparseFile(const QString& path, qint64 size, char last)
{
    // The size must be at least 1, because the last byte is written at offset size - 1. The
    // QVERIFYs below return from this helper alone: a failure is recorded, but the calling test
    // goes on.
    QDir().mkpath(Paths::parent(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // resize() extends the file without writing its content, so two billion bytes take next to no
    // disk space or time where the file system supports holes. The byte written at size - 1 lies
    // inside that length and leaves the size as it is.
    QVERIFY(file.resize(size));
    QVERIFY(file.seek(size - 1));
    QVERIFY(file.putChar(last));
}

} // namespace

// Test object whose agent is rebuilt for each row. The agent is constructed on *m_defaults, so the
// settings are declared first and have to outlive it.
class tst_AgentExecute : public QObject {
    Q_OBJECT

    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<CleanupAgent> m_agent;
    // Status texts of the current agent in the order they were set.
    // chosenOnesRunInListOrderAndOthersStay() reads the progress lines from its start, since
    // agent().status() gives just the last one.
    QStringList m_statuses;

    // Dereferences m_agent without a check, so it must not be called once a test has reset the
    // agent, as agentGoneDuringTheRun() does.
    CleanupAgent& agent() { return *m_agent; }
    // Offers the proposals, ticks them and waits for the run to end, so callers can look at
    // results right after it. The QVERIFY sits in this wrapper: when it fails, the failure counts
    // for the test, but the test function itself carries on with its next line.
    void executeAll(const QList<AgentProposal>& proposals)
    {
        QVERIFY(AgentTestSupport::executeAll(agent(), proposals));
    }


private Q_SLOTS:
    // Several tests compare the exact number of Trash entries, so what an earlier test left there
    // has to go first. With rules and duplicate folders cleared, a scan proposes nothing but what
    // the test sets up itself.
    void init()
    {
        Trash::empty({});
        m_defaults = quietDefaults();
        m_agent = recordingAgent(*m_defaults, m_statuses);
        agent().setRules({});
        agent().setDuplicateFolders({});
    }

    // The agent goes before the settings it was built on. Resetting an empty pointer does nothing,
    // so this also holds after agentGoneDuringTheRun(), which has destroyed its agent already.
    void cleanup()
    {
        m_agent.reset();
        m_defaults.reset();
        Trash::empty({});
    }

    // Destroys the agent while a run of two copies is under way, and checks that the run's future
    // still comes to an end and that the second copy does not happen.
    void agentGoneDuringTheRun()
    {
        const QString root = TestSupport::makeFolder();
        QList<AgentProposal> proposals;
        for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")})
            proposals.append(AgentProposal(Kind::copy, TestSupport::writeFile(root + u'/' + name, name.toUtf8()),
                                           root + QStringLiteral("/Kopien/") + name, QStringLiteral("x"), false));
        agent().setProposals(proposals);
        agent().setChosen({proposals.at(0).id(), proposals.at(1).id()});
        // The future is kept outside the agent, because it is the one handle left to ask about the
        // run once the agent has gone.
        const QFuture<void> run = agent().executeChosen();
        QVERIFY(agent().running());
        // The step in flight ends on its worker; what it hands back finds no agent.
        m_agent.reset();
        // First the worker has to finish the step in flight, then events it may have queued for
        // this thread are delivered. In the other order a late result could arrive after the
        // checks below.
        Background::pool().waitForDone();
        QCoreApplication::processEvents();
        // Finished and canceled together mean that nobody waiting on the future hangs, and that
        // they can tell the run did not complete. Nothing is claimed about a.txt, whose copy may
        // or may not have been done when the agent went; b.txt would have been the next step and
        // must not exist.
        QVERIFY(run.isFinished());
        QVERIFY(run.isCanceled());
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/Kopien/b.txt")));
    }

    // Every kind of proposal, within one volume and across two (a real second file
    // system where one can be mounted, and one volume that execution is told is
    // another), with copies that pass or fail the check, for a file and a folder.
    void performTable_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<bool>("copyIsGood");
        QTest::addColumn<bool>("folder");
        // Three kinds, three volume settings, good or spoilt copies, and file or folder give 3 × 3
        // × 2 × 2 = 36 rows. A row name reads like "move, other volume, spoilt copy, folder".
        const QList<std::pair<Kind, const char*>> kinds{
            {Kind::copy, "copy"}, {Kind::move, "move"}, {Kind::rename, "rename"}};
        for (const auto& [kind, kindName] : kinds) {
            // "same" leaves the volume question to the real file system, "told other" replaces the
            // answer in the file operations while the target stays on the same disk, and "other"
            // uses a SecondVolume. The middle one keeps the cross-volume path covered on machines
            // where the last is skipped.
            for (const char* volume : {"same", "told other", "other"}) {
                for (const bool good : {true, false}) {
                    for (const bool folder : {false, true}) {
                        QTest::addRow("%s, %s volume, %s copy, %s", kindName, volume, good ? "good" : "spoilt",
                                      folder ? "folder" : "file")
                            << kind << QString::fromLatin1(volume) << good << folder;
                    }
                }
            }
        }
    }

    // Carries out one proposal per row and derives the expected outcome from the row: whether a
    // copy was needed at all, and if so whether it passed the check.
    void performTable()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, volume);
        QFETCH(bool, copyIsGood);
        QFETCH(bool, folder);

        // Declared outside the if so that the second volume lives until the end of the function;
        // the target root points into it and is still read by the last checks.
        std::unique_ptr<TestSupport::SecondVolume> second;
        QString targetRoot = TestSupport::makeFolder(QStringLiteral("ziel"));
        if (volume == u"other") {
            second = std::make_unique<TestSupport::SecondVolume>();
            if (second->folder.isEmpty())
                QSKIP(qPrintable(QStringLiteral("no second file system: ") + second->reason));
            targetRoot = second->folder;
        }
        // The replacements are stacked: standard operations first, then the changed answer about
        // volumes, then spoiled copying around that. A row such as "move, told other volume,
        // spoilt copy" needs both at once.
        AgentVerify::FileOperations operations = AgentVerify::FileOperations::standard();
        if (volume == u"told other")
            operations = otherVolumeEverywhere(operations);
        if (!copyIsGood)
            operations = spoilingCopies(operations);
        agent().setFileOperations(operations);

        const QString root = TestSupport::makeFolder(QStringLiteral("quelle"));
        QString source = root + QStringLiteral("/Bericht.txt");
        // The tree holds the cases a folder copy can lose without notice: a subfolder, a hidden
        // file, an empty folder and a link.
        if (folder) {
            source = root + QStringLiteral("/Projekt");
            TestSupport::makeTree(source, {QStringLiteral("a.txt"), QStringLiteral("Unter/b.txt"),
                                           QStringLiteral(".versteckt"), QStringLiteral("leer/")});
            // The link's target is the relative name a.txt, so it means the same thing inside the
            // source and inside the copy, wherever the folder stands.
            QVERIFY(QFile::link(QStringLiteral("a.txt"), source + QStringLiteral("/Verweis")));
        } else {
            TestSupport::writeFile(source, QByteArray("Inhalt des Berichts\n").repeated(100));
        }
        // Taken before the execution, because a move takes the source away and the target then has
        // nothing else to be compared with.
        const QStringList before = snapshot(source);
        // Archiv/2025 does not exist yet below the target root, so the execution has to create the
        // parent folders itself.
        const QString target = targetRoot + QStringLiteral("/Archiv/2025/") + Paths::fileName(source);

        executeAll({AgentProposal(kind, source, target, QStringLiteral("Test"), false)});

        // A move or rename on one volume makes no copy, so spoiled copying cannot hurt it: "move,
        // same volume, spoilt" has renamed true and succeeds, while "copy, same volume, spoilt"
        // has renamed false and fails. Of the 18 spoilt rows, 4 succeed this way and 14 fail.
        const bool sameVolume = volume == u"same";
        const bool renamed = kind != Kind::copy && sameVolume;
        const bool succeeds = copyIsGood || renamed;
        QVERIFY(!agent().running());
        // Holds for both outcomes: neither a finished nor a rejected copy may leave a temporary
        // piece in the target root.
        QVERIFY(leftoverCopies(targetRoot).isEmpty());
        // A copy that fails the check must have no effect: no target, no journal entry, nothing in
        // the Trash and an unchanged source. The wording differs for a plain copy and for the copy
        // that stands in for a move.
        if (!succeeds) {
            const QString message =
                kind == Kind::copy ? AgentVerify::badCopyMessage : AgentVerify::badMoveCopyMessage;
            QCOMPARE(agent().status(),
                     u"0 erledigt · 1 fehlgeschlagen: " + Paths::fileName(source) + u": " + message);
            QVERIFY(agent().history().isEmpty());
            QVERIFY(!exists(target));
            QCOMPARE(snapshot(source), before);
            QVERIFY(Trash::list().isEmpty());
            return;
        }
        QCOMPARE(agent().status(), QStringLiteral("1 erledigt."));
        QCOMPARE(agent().history().size(), 1);
        const JournalRun& run = agent().history().first();
        QVERIFY(!run.undone);
        QCOMPARE(run.steps.size(), 1);
        const JournalStep& step = run.steps.first();
        // The journal has to give both ends of the step exactly.
        QCOMPARE(step.from, source);
        QCOMPARE(step.to, std::optional(target));
        QCOMPARE(snapshot(target), before);
        if (kind == Kind::copy) {
            QCOMPARE(step.kind, Kind::copy);
            QCOMPARE(step.trashedOriginal, std::nullopt);
            QCOMPARE(snapshot(source), before);
        } else if (renamed) {
            // Within one volume the journal keeps the proposed kind, so a rename stays a rename
            // here. There is no trashed original, as the item itself went to the target.
            QCOMPARE(step.kind, kind);
            QCOMPARE(step.trashedOriginal, std::nullopt);
            QVERIFY(!exists(source));
            QVERIFY(Trash::list().isEmpty());
        } else {
            // Across volumes the original waits in the Trash, with its record.
            QCOMPARE(step.kind, Kind::move);
            // Has to hold before *step.trashedOriginal is read below. The kind compared above is
            // move for rename rows too: once volumes are crossed, the journal records a rename as
            // a move with an original in the Trash.
            QVERIFY(step.trashedOriginal);
            QVERIFY(!exists(source));
            QCOMPARE(snapshot(*step.trashedOriginal), before);
            const QList<Trash::Entry> trashed = Trash::list();
            QCOMPARE(trashed.size(), 1);
            // The journal and the Trash's own record must name the same item, and the record must
            // lead back to the source path; otherwise the original could not be found again from
            // the journal.
            QCOMPARE(trashed.first().filesPath, *step.trashedOriginal);
            QCOMPARE(trashed.first().originalPath, source);
        }
    }

    // For a Trash step the journal's `to` is the path the item got inside the Trash.
    // trashedOriginal stays empty, since that field belongs to moves that had to copy across
    // volumes.
    void trashRecordsWhereTheItemWent()
    {
        const QString file = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/alt.log"), "log");
        executeAll({AgentProposal(Kind::trash, file, std::nullopt, QStringLiteral("Alt"), false)});
        QCOMPARE(agent().status(), QStringLiteral("1 erledigt."));
        const JournalStep step = agent().history().first().steps.first();
        QCOMPARE(step.kind, Kind::trash);
        QCOMPARE(step.from, file);
        QCOMPARE(step.trashedOriginal, std::nullopt);
        const QList<Trash::Entry> trashed = Trash::list();
        QCOMPARE(trashed.size(), 1);
        QCOMPARE(step.to, std::optional(trashed.first().filesPath));
        QCOMPARE(trashed.first().originalPath, file);
        QVERIFY(!exists(file));
    }

    // Moves that became copies keep their originals until the copies are on stable
    // storage: one flush of the target's file system serves them all (two target
    // folders on it, and a copy and a Trash item in between), and no original goes
    // before it. The journal keeps the proposals' order.
    void movedOriginalsGoAfterOneFlush()
    {
        // Execution is told that source and target are on different volumes, so the three moves
        // become copies whose originals have to be removed afterwards.
        agent().setFileOperations(otherVolumeEverywhere());
        const QString root = TestSupport::makeFolder(QStringLiteral("quelle"));
        const QString target = TestSupport::makeFolder(QStringLiteral("ziel"));
        QList<AgentProposal> proposals;
        // The expected list starts with the single flush, reported for the folder of the first
        // move, Rechnungen. The loop then appends one removal per move, which gives: flush, a.pdf,
        // c.pdf, e.txt. Texte gets no flush event of its own although e.txt goes there.
        QStringList expected{u"gesichert " + target + u"/Rechnungen"};
        const QStringList names{QStringLiteral("a.pdf"), QStringLiteral("b.txt"), QStringLiteral("c.pdf"),
                                QStringLiteral("d.log"), QStringLiteral("e.txt")};
        // Names decide the kind: d.log goes to the Trash, b.txt is copied, and the other three are
        // moved. The copy and the Trash item lie between the moves to show that they neither
        // trigger a second flush nor add a removal event.
        for (const QString& name : names) {
            const QString file = TestSupport::writeFile(root + u'/' + name, name.toUtf8());
            if (name.endsWith(u".log")) {
                proposals.append(AgentProposal(Kind::trash, file, std::nullopt, QStringLiteral("Alt"), false));
            } else if (name == u"b.txt") {
                proposals.append(AgentProposal(Kind::copy, file, target + u"/Kopien/" + name, QStringLiteral("x"), false));
            } else {
                const QString folder = name.endsWith(u".pdf") ? QStringLiteral("/Rechnungen/") : QStringLiteral("/Texte/");
                proposals.append(AgentProposal(Kind::move, file, target + folder + name, QStringLiteral("x"), false));
                expected.append(u"entfernt " + file);
            }
        }
        // File work runs on a worker thread, so the observer may be called from there while the
        // list belongs to this function; the mutex guards the appends.
        QMutex lock;
        QStringList events;
        // The observer is global and this one refers to local variables, so the previous one is
        // kept and put back as soon as the execution is over.
        const Durability::Observer previous = Durability::setObserver([&](Durability::Event event, const QString& path) {
            QMutexLocker locker(&lock);
            events.append((event == Durability::Event::flushed ? u"gesichert "_s : u"entfernt "_s) + path);
        });
        executeAll(proposals);
        Durability::setObserver(previous);
        // Comparing the whole list checks order and number together: a removal before the flush,
        // or a second flush, would both show.
        QCOMPARE(events, expected);
        QCOMPARE(agent().status(), QStringLiteral("5 erledigt."));
        QStringList journalled;
        for (const JournalStep& step : agent().history().first().steps)
            journalled.append(Paths::fileName(step.from));
        // Removal of the originals is postponed, yet the journal lists the steps as proposed, a to
        // e, and not in the order in which they were completed.
        QCOMPARE(journalled, names);
        QCOMPARE(TestSupport::readFile(target + u"/Texte/e.txt"_s), QByteArray("e.txt"));
        QVERIFY(!exists(root + u"/a.pdf"_s));
        // The originals of a.pdf, c.pdf and e.txt plus the trashed d.log make four; the plain copy
        // b.txt adds none.
        QCOMPARE(Trash::list().size(), 4);
    }

    // A proposal is offered but not ticked. The run must end without touching the status, the
    // running state, the history or the proposal list.
    void nothingChosenChangesNothing()
    {
        const QString file = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/a.txt"), "a");
        agent().setProposals({AgentProposal(Kind::trash, file, std::nullopt, QStringLiteral("x"), false)});
        agent().setStatus(QStringLiteral("vorher"));
        // The spies count signals, so they would also catch a running state that went on and off
        // again before the checks.
        QSignalSpy running(m_agent.get(), &CleanupAgent::runningChanged);
        QSignalSpy history(m_agent.get(), &CleanupAgent::historyChanged);
        QVERIFY(finishes(agent().executeChosen()));
        QCOMPARE(agent().status(), QStringLiteral("vorher"));
        QCOMPARE(running.count(), 0);
        QCOMPARE(history.count(), 0);
        QCOMPARE(agent().proposals().size(), 1);
        QVERIFY(exists(file));
    }

    // One source does not exist and the other already lies in the Trash. Both are dropped before
    // the run starts, which shows in the running signal not firing and in the old status text
    // remaining in place.
    void vanishedAndForbiddenSourcesAreDroppedSilently()
    {
        const QString root = TestSupport::makeFolder();
        const QString gone = root + QStringLiteral("/weg.txt");
        QDir().mkpath(Trash::homeTrash() + QStringLiteral("/files"));
        // Written straight into the Trash's files folder, so it is an item at a forbidden place
        // and not one that was trashed through the agent.
        const QString inTrash = TestSupport::writeFile(Trash::homeTrash() + QStringLiteral("/files/x.txt"), "x");
        const AgentProposal first(Kind::move, gone, root + QStringLiteral("/neu.txt"), QStringLiteral("x"), false);
        const AgentProposal second(Kind::trash, inTrash, std::nullopt, QStringLiteral("x"), false);
        agent().setStatus(QStringLiteral("vorher"));
        QSignalSpy running(m_agent.get(), &CleanupAgent::runningChanged);
        executeAll({first, second});
        // They left the list before anything ran, and do not come back.
        QVERIFY(agent().proposals().isEmpty());
        QVERIFY(agent().chosen().isEmpty());
        QCOMPARE(agent().status(), QStringLiteral("vorher"));
        QCOMPARE(running.count(), 0);
        QVERIFY(agent().history().isEmpty());
        QVERIFY(exists(inTrash));
    }

    // Ticks the third and the first of three proposals and checks that the run follows the list
    // and leaves the second one alone.
    void chosenOnesRunInListOrderAndOthersStay()
    {
        const QString root = TestSupport::makeFolder();
        const QString a = TestSupport::writeFile(root + QStringLiteral("/a.txt"), "a");
        const QString b = TestSupport::writeFile(root + QStringLiteral("/b.txt"), "b");
        const QString c = TestSupport::writeFile(root + QStringLiteral("/c.txt"), "c");
        const AgentProposal pa(Kind::trash, a, std::nullopt, QStringLiteral("x"), false);
        const AgentProposal pb(Kind::trash, b, std::nullopt, QStringLiteral("x"), false);
        const AgentProposal pc(Kind::copy, c, root + QStringLiteral("/Kopien/c.txt"), QStringLiteral("x"), false);
        agent().setProposals({pa, pb, pc});
        // Given as c then a. The ticks are a set of ids without an order, so the order of the run
        // has to come from the proposal list.
        agent().setChosen({pc.id(), pa.id()});
        QVERIFY(finishes(agent().executeChosen()));
        QCOMPARE(agent().proposals(), QList<AgentProposal>{pb});
        QVERIFY(agent().chosen().isEmpty());
        // The total counts the ticked proposals, not the listed ones: two of three were chosen, so
        // the lines say "1 von 2" and "2 von 2".
        const QStringList progress = m_statuses.mid(0, 2);
        QCOMPARE(progress, (QStringList{QStringLiteral("Führe aus: 1 von 2 – a.txt"),
                                        QStringLiteral("Führe aus: 2 von 2 – c.txt")}));
        QCOMPARE(agent().status(), QStringLiteral("2 erledigt."));
        const JournalRun run = agent().history().first();
        QCOMPARE(run.steps.size(), 2);
        QCOMPARE(run.steps.at(0).from, a);
        QCOMPARE(run.steps.at(1).from, c);
    }

    // Both proposals name the same source file, so they can be told apart by id alone. Discarding
    // one must take its tick along and leave the other's, and must not touch the file.
    void discardDropsProposalsAndTicks()
    {
        const QString file = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/a.txt"), "a");
        const AgentProposal keep(Kind::trash, file, std::nullopt, QStringLiteral("x"), false);
        const AgentProposal drop(Kind::trash, file, std::nullopt, QStringLiteral("y"), false);
        agent().setProposals({drop, keep});
        agent().setChosen({drop.id(), keep.id()});
        agent().discard({drop.id()});
        QCOMPARE(agent().proposals(), QList<AgentProposal>{keep});
        QCOMPARE(agent().chosen(), QSet<QUuid>{keep.id()});
        QVERIFY(exists(file));
        QVERIFY(agent().history().isEmpty());
    }

    // The proposed target already exists with other content. The copy goes to the next free name,
    // and the file that was there first keeps its content.
    void takenNameGetsTheNextNumber()
    {
        const QString root = TestSupport::makeFolder();
        const QString source = TestSupport::writeFile(root + QStringLiteral("/a.txt"), "neu");
        const QString taken = TestSupport::writeFile(root + QStringLiteral("/Ziel/a.txt"), "alt");
        executeAll({AgentProposal(Kind::copy, source, taken, QStringLiteral("x"), false)});
        const QString numbered = root + QStringLiteral("/Ziel/a (2).txt");
        // The journal must hold the path really used, a (2).txt, and not the proposed one, or
        // later use of the step would hit the older file.
        QCOMPARE(agent().history().first().steps.first().to, std::optional(numbered));
        QCOMPARE(snapshot(numbered), snapshot(source));
        QCOMPARE(snapshot(taken).size(), 1);
        QVERIFY(snapshot(taken) != snapshot(source));
    }

    // Moves without a destination fail with "Kein Ziel". The count covers all five failures while
    // names and reasons are given for the first three, which keeps the line short.
    void summaryListsTheFirstThreeFailures()
    {
        const QString root = TestSupport::makeFolder();
        QList<AgentProposal> proposals;
        for (int i = 1; i <= 5; ++i) {
            const QString file = TestSupport::writeFile(root + QStringLiteral("/f%1.txt").arg(i), "f");
            proposals.append(AgentProposal(Kind::move, file, std::nullopt, QStringLiteral("x"), false));
        }
        executeAll(proposals);
        QCOMPARE(agent().status(), QStringLiteral("0 erledigt · 5 fehlgeschlagen: f1.txt: Kein Ziel; f2.txt: Kein "
                                                  "Ziel; f3.txt: Kein Ziel"));
        QVERIFY(agent().history().isEmpty());
    }

    // A folder copied to a place below itself would grow while it is being read, so this must be
    // refused before anything is written.
    void folderIsNotMovedIntoItself()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {QStringLiteral("Ordner/a.txt")});
        const QString folder = root + QStringLiteral("/Ordner");
        // With another volume reported, execution cannot lean on a plain rename being refused by
        // the system; the check on the paths has to catch it.
        agent().setFileOperations(otherVolumeEverywhere());
        executeAll({AgentProposal(Kind::copy, folder, folder + QStringLiteral("/Kopie/Ordner"), QStringLiteral("x"),
                                  false, true, true)});
        QCOMPARE(agent().status(),
                 QStringLiteral("0 erledigt · 1 fehlgeschlagen: Ordner: Der Zielordner liegt in der Quelle."));
        // Two entries for a folder with one file in it: no Kopie folder was created on the way to
        // the refusal.
        QCOMPARE(snapshot(folder).size(), 2);
    }

    // A scan or an analysis holds `running` while its own execution, or one the user
    // starts meanwhile, comes and goes; and an execution keeps it while they end.
    void executionLeavesAScansHoldAlone()
    {
        const QString root = TestSupport::makeFolder();
        const QString a = TestSupport::writeFile(root + QStringLiteral("/a.txt"), "a");
        // Stands in for a scan that is under way. The execution inside executeAll() takes and
        // releases its own hold, so running() must still be true afterwards and turn false when
        // this hold is released.
        agent().setRunning(true);
        executeAll({AgentProposal(Kind::trash, a, std::nullopt, QStringLiteral("x"), false)});
        QCOMPARE(agent().status(), QStringLiteral("1 erledigt."));
        QVERIFY(agent().running());
        agent().setRunning(false);
        QVERIFY(!agent().running());
    }

    // The opposite nesting: the scan's hold starts and ends while an execution is in progress. If
    // both shared one flag, setRunning(false) would clear it under the running execution.
    void scanEndingDoesNotEndAnExecution()
    {
        const QString root = TestSupport::makeFolder();
        const QString a = TestSupport::writeFile(root + QStringLiteral("/a.txt"), "a");
        agent().setProposals({AgentProposal(Kind::trash, a, std::nullopt, QStringLiteral("x"), false)});
        agent().setChosen({agent().proposals().first().id()});
        QCOMPARE(agent().chosen().size(), 1);
        // The future is not awaited yet, so the checks up to finishes(done) look at the agent in
        // the middle of its run.
        QFuture<void> done = agent().executeChosen();
        QVERIFY(agent().running());
        agent().setRunning(true);
        agent().setRunning(false);
        QVERIFY(agent().running());
        // So a scan is still refused.
        QVERIFY(agent().scan(false).isFinished());
        // With the scan's hold released earlier, the end of the execution is what finally clears
        // running().
        QVERIFY(finishes(done));
        QVERIFY(!agent().running());
    }

    // Each row gives a source tree, a copy tree and whether verifyCopy() has to accept the pair.
    void verifyCopy_data()
    {
        QTest::addColumn<QStringList>("source");
        QTest::addColumn<QStringList>("copy");
        QTest::addColumn<bool>("matches");
        // Entries: "name" a file holding its name, "name=text" a file holding text,
        // "name/" a folder, "name->target" a link.
        const QStringList tree{QStringLiteral("a.txt"), QStringLiteral("Unter/b.txt"), QStringLiteral(".c"),
                               QStringLiteral("leer/"), QStringLiteral("v->a.txt")};
        // The rows cut the copy out of the tree by position: 0 a.txt, 1 Unter/b.txt, 2 .c, 3
        // leer/, 4 the link v. For example, mid(0, 2) + mid(3) leaves out .c, and mid(1) leaves
        // out a.txt so that another version can be appended.
        QTest::newRow("identical") << tree << tree << true;
        QTest::newRow("a file missing") << tree << QStringList(tree.mid(0, 2) + tree.mid(3)) << false;
        QTest::newRow("an extra file") << tree << QStringList(tree + QStringList{QStringLiteral("Unter/d.txt")})
                                       << false;
        // A file holds its own name by default, so a.txt contains the five bytes "a.txt". "A.TXT"
        // has five bytes as well, which leaves the content as the one difference; "lang" in the
        // next row has four and differs in size already.
        QTest::newRow("same size, other bytes")
            << tree << QStringList(tree.mid(1) + QStringList{QStringLiteral("a.txt=A.TXT")}) << false;
        QTest::newRow("other size") << tree << QStringList(tree.mid(1) + QStringList{QStringLiteral("a.txt=lang")})
                                    << false;
        // The one difference between trees that is tolerated here: a .DS_Store is written by the
        // system's file manager and says nothing about the quality of the copy.
        QTest::newRow("finder file on one side")
            << tree << QStringList(tree + QStringList{QStringLiteral("Unter/.DS_Store")}) << true;
        QTest::newRow("empty folder missing") << tree << QStringList(tree.mid(0, 3) + tree.mid(4)) << false;
        QTest::newRow("extra empty folder") << tree << QStringList(tree + QStringList{QStringLiteral("neu/")})
                                            << false;
        QTest::newRow("link missing") << tree << tree.mid(0, 4) << false;
        QTest::newRow("link points elsewhere")
            << tree << QStringList(tree.mid(0, 4) + QStringList{QStringLiteral("v->.c")}) << false;
        // The plain file v holds the text a.txt, which is also what reading through the link v
        // yields. Comparing bytes alone would accept it, so the check has to look at the type of
        // the entry.
        QTest::newRow("link became a file")
            << tree << QStringList(tree.mid(0, 4) + QStringList{QStringLiteral("v=a.txt")}) << false;
    }

    void verifyCopy()
    {
        QFETCH(QStringList, source);
        QFETCH(QStringList, copy);
        QFETCH(bool, matches);
        const QString root = TestSupport::makeFolder();
        // Turns the entry notation into real files. "->" is looked for before "=", and what
        // contains neither is left to makeTree(), which handles plain names and names ending in a
        // slash.
        auto build = [](const QString& folder, const QStringList& entries) {
            // Created up front, because a link can only be made in a folder that exists.
            QDir().mkpath(folder);
            for (const QString& entry : entries) {
                if (entry.contains(QStringLiteral("->"))) {
                    const QStringList parts = entry.split(QStringLiteral("->"));
                    // For "v->a.txt" the split gives v and a.txt. The link stores the bare name,
                    // so it points at a.txt beside it in whichever tree it was built.
                    QVERIFY(QFile::link(parts.at(1), folder + u'/' + parts.at(0)));
                } else if (entry.contains(u'=')) {
                    const QStringList parts = entry.split(u'=');
                    TestSupport::writeFile(folder + u'/' + parts.at(0), parts.at(1).toUtf8());
                } else {
                    TestSupport::makeTree(folder, {entry});
                }
            }
        };
        build(root + QStringLiteral("/a"), source);
        build(root + QStringLiteral("/b"), copy);
        QCOMPARE(AgentVerify::verifyCopy(root + QStringLiteral("/a"), root + QStringLiteral("/b")), matches);
    }

    // The kinds must agree at the top level as well. File against folder is tried in both
    // directions, since a check that looks at one side's type alone would miss one of them; the
    // last line shows that a plain file does match itself.
    void fileAgainstFolderOrNothingIsNoMatch()
    {
        const QString root = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/a"), "a");
        QDir().mkpath(root + QStringLiteral("/b"));
        QVERIFY(!AgentVerify::verifyCopy(file, root + QStringLiteral("/b")));
        QVERIFY(!AgentVerify::verifyCopy(root + QStringLiteral("/b"), file));
        QVERIFY(!AgentVerify::verifyCopy(file, root + QStringLiteral("/fehlt")));
        QVERIFY(AgentVerify::verifyCopy(file, file));
    }

    // Two files that cannot be read give no digest on either side: that proves nothing
    // about the copy, so it does not count as one.
    void unreadableFilesAreNoMatch()
    {
        // /proc/self/mem is a regular file of size 0 whose first read fails, for root too.
        const QString unreadable = QStringLiteral("/proc/self/mem");
        // Confirms the premise first: no digest can be had for this path. Without that, the next
        // check could pass for another reason.
        QVERIFY(!FileDigest::sha256(unreadable));
        // Both sides lack a digest here. Comparing two empty results would call them equal, so a
        // missing digest has to count as a mismatch by itself.
        QVERIFY(!AgentVerify::verifyCopy(unreadable, unreadable));
        // Root reads files whatever their permissions, so this half makes sense for ordinary users
        // only. Both files hold the same byte "a"; the refusal therefore comes from their being
        // unreadable and not from a difference.
        if (::geteuid() != 0) {
            const QString root = TestSupport::makeFolder();
            const QString a = TestSupport::writeFile(root + QStringLiteral("/a"), "a");
            const QString b = TestSupport::writeFile(root + QStringLiteral("/b"), "a");
            QFile::setPermissions(a, {});
            QFile::setPermissions(b, {});
            QVERIFY(!AgentVerify::verifyCopy(a, b));
        }
    }

    // Pins the limit up to which copies are compared by content. The files of a pair have equal
    // sizes and differ in one byte, so "no match" proves that the content was hashed and "match"
    // proves that the size alone was compared.
    void hashingBudget_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<bool>("matches");
        // The files differ only in their last byte; the last one listed is the one
        // that differs when there are several.
        QTest::newRow("file of 2,000,000,000 bytes is hashed") << QList<qint64>{2'000'000'000} << false;
        // One byte over the limit: for a single file its own size decides, and the differing last
        // byte goes unnoticed.
        QTest::newRow("file of 2,000,000,001 bytes is compared by size") << QList<qint64>{2'000'000'001} << true;
        // In a folder the sum so far decides. Before the second file just 1 byte is used up, so it
        // is still hashed, although the total then reaches 2,000,000,001.
        QTest::newRow("folder: the file crossing the budget is hashed") << QList<qint64>{1, 2'000'000'000} << false;
        // The first file uses up the budget exactly, so the second is compared by size, even
        // though it is a single byte long.
        QTest::newRow("folder: nothing is hashed past the budget") << QList<qint64>{2'000'000'000, 1} << true;
    }

    void hashingBudget()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(bool, matches);
        const QString root = TestSupport::makeFolder();
        // One size means file against file; several sizes build two folders, which takes the path
        // where the budget is shared between files.
        if (sizes.size() == 1) {
            sparseFile(root + QStringLiteral("/a"), sizes.first(), 'a');
            sparseFile(root + QStringLiteral("/b"), sizes.first(), 'b');
            QCOMPARE(AgentVerify::verifyCopy(root + QStringLiteral("/a"), root + QStringLiteral("/b")), matches);
            return;
        }
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            // Numbered names make the order of the files by name the same as the order in the row.
            // The last two rows depend on that order: if the one-byte file came first, it would be
            // hashed and its difference found.
            const QString name = QStringLiteral("/%1.bin").arg(i);
            const bool last = i == sizes.size() - 1;
            sparseFile(root + QStringLiteral("/a") + name, sizes.at(i), 'a');
            sparseFile(root + QStringLiteral("/b") + name, sizes.at(i), last ? 'b' : 'a');
        }
        QCOMPARE(AgentVerify::verifyCopy(root + QStringLiteral("/a"), root + QStringLiteral("/b")), matches);
    }

    // Numbering starts at 2, goes to the next free number, and is placed before the last extension
    // only: archiv.tar.gz becomes archiv.tar (2).gz. A folder takes a name just as a file does.
    void uniqueNames_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList{} << QStringLiteral("Bericht.pdf") << QStringLiteral("Bericht.pdf");
        QTest::newRow("taken once") << QStringList{QStringLiteral("Bericht.pdf")} << QStringLiteral("Bericht.pdf")
                                    << QStringLiteral("Bericht (2).pdf");
        QTest::newRow("taken twice")
            << QStringList{QStringLiteral("Bericht.pdf"), QStringLiteral("Bericht (2).pdf")}
            << QStringLiteral("Bericht.pdf") << QStringLiteral("Bericht (3).pdf");
        QTest::newRow("no extension") << QStringList{QStringLiteral("Name"), QStringLiteral("Name (2)")}
                                      << QStringLiteral("Name") << QStringLiteral("Name (3)");
        QTest::newRow("folder name") << QStringList{QStringLiteral("Ordner/")} << QStringLiteral("Ordner")
                                     << QStringLiteral("Ordner (2)");
        QTest::newRow("last extension only") << QStringList{QStringLiteral("archiv.tar.gz")}
                                             << QStringLiteral("archiv.tar.gz") << QStringLiteral("archiv.tar (2).gz");
    }

    void uniqueNames()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, wanted);
        QFETCH(QString, expected);
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, taken);
        // unique() returns an Expected, so ok() is checked before the path is read from it.
        const Expected<QString> result = AgentFiles::unique(root + u'/' + wanted);
        QVERIFY(result.ok());
        QCOMPARE(*result, root + u'/' + expected);
    }

    // A duplicate found by the scan is put in the Trash only while the file that stays
    // is still there with the same bytes, and the duplicate is still that file.
    void duplicateIsCheckedAgainWhenCarriedOut_data()
    {
        // The text is an instruction that the test takes apart: a leading "duplicate" picks the
        // duplicate as the file to be replaced, anything else the kept one, and a trailing
        // "folder" asks for a folder in its place.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("trashed");
        QTest::addColumn<QString>("why"); // how the failure line ends
        // The first letter is left out on purpose. The message is capitalised when it speaks of
        // the duplicate itself and lower case after a file name, and endsWith() matches both this
        // way.
        const QString changed = QStringLiteral("at sich seit der Prüfung geändert");
        QTest::newRow("unverändert") << "" << true << "";
        QTest::newRow("Duplikat bearbeitet") << "edit duplicate" << false << changed;
        // An edit that keeps the length cannot be seen from the size, so this row needs a finer
        // comparison than the one before it.
        QTest::newRow("Duplikat gleich lang bearbeitet") << "spoil duplicate" << false << changed;
        QTest::newRow("Behaltene gelöscht") << "delete kept" << false << "„a.pdf“ wurde seit der Prüfung entfernt";
        QTest::newRow("Behaltene bearbeitet") << "edit kept" << false << changed;
        QTest::newRow("Behaltene durch Ordner ersetzt") << "kept folder" << false << "„a.pdf“ hat sich seit der Prüfung geändert";
        QTest::newRow("Duplikat durch Ordner ersetzt") << "duplicate folder" << false << changed;
        QTest::newRow("Duplikat durch Verknüpfung ersetzt") << "duplicate link" << false << changed;
    }
    void duplicateIsCheckedAgainWhenCarriedOut()
    {
        QFETCH(QString, change);
        QFETCH(bool, trashed);
        QFETCH(QString, why);
        const QString root = TestSupport::makeFolder(QStringLiteral("Downloads"));
        // a.pdf is written before b.pdf, and the scan keeps the earlier one; the check on the
        // proposal's source below confirms which of the two is to go.
        const QString kept = writeInOrder(root + QStringLiteral("/a.pdf"), "gleicher Inhalt");
        const QString duplicate = writeInOrder(root + QStringLiteral("/b.pdf"), "gleicher Inhalt");
        agent().setDuplicateFolders({root});
        QVERIFY(finishes(agent().scan(true)));
        QCOMPARE(agent().proposals().size(), 1);
        QCOMPARE(agent().proposals().first().source(), duplicate);

        // "kept folder" selects a.pdf here and "duplicate folder" b.pdf. Rows that replace nothing
        // compute it too but do not use it.
        const QString replaced = change.startsWith(u"duplicate") ? duplicate : kept;
        if (change == u"edit duplicate")
            TestSupport::writeFile(duplicate, "meine neue Fassung");
        else if (change == u"spoil duplicate")
            spoil(duplicate);
        else if (change == u"delete kept")
            QVERIFY(FileTree::remove(kept));
        else if (change == u"edit kept")
            TestSupport::writeFile(kept, "anderer Inhalt");
        // Puts a folder under the old name of the file, with a file of the same content inside, so
        // the path still exists but is no longer the file that was scanned.
        if (change.endsWith(u"folder")) {
            QVERIFY(FileTree::remove(replaced));
            TestSupport::writeFile(replaced + QStringLiteral("/drin.txt"), "gleicher Inhalt");
        }
        // Read through the link, the duplicate has exactly the bytes of the kept file. A
        // comparison of content would pass, so the check has to notice that the entry itself is
        // now a link.
        if (change == u"duplicate link") {
            QVERIFY(FileTree::remove(duplicate));
            QVERIFY(QFile::link(kept, duplicate));
        }
        // Taken after the outside change, so the comparison below shows what the execution did and
        // not what the test did. The scan has ticked its proposal, so no setChosen() is needed.
        const QStringList before = snapshot(root);
        QVERIFY(finishes(agent().executeChosen()));

        if (trashed) {
            QCOMPARE(agent().status(), QStringLiteral("1 erledigt."));
            QVERIFY(!exists(duplicate));
            QCOMPARE(Trash::list().size(), 1);
            return;
        }
        QVERIFY2(agent().status().startsWith(QStringLiteral("0 erledigt · 1 fehlgeschlagen: b.pdf: ")),
                 qPrintable(agent().status()));
        // The start of the line names the duplicate as the failed item, while its end tells which
        // of the two files changed. That is why both ends are checked separately.
        QVERIFY2(agent().status().endsWith(why), qPrintable(agent().status()));
        QCOMPARE(snapshot(root), before);
        QVERIFY(Trash::list().isEmpty());
        QVERIFY(agent().history().isEmpty());
    }

    // Within one execution the file a duplicate is kept for stays: a rule proposal that
    // puts it in the Trash or moves it away runs first, whatever the list order. The
    // duplicate's own check then finds the kept file in the Trash and leaves the
    // duplicate, or follows it to where the move put it and goes.
    void keptFileOfADuplicateStays_data()
    {
        QTest::addColumn<Kind>("ruleKind");
        QTest::addColumn<bool>("duplicateListedFirst");
        QTest::newRow("Papierkorb-Regel, Doppelte zuerst") << Kind::trash << true;
        QTest::newRow("Papierkorb-Regel, Regel zuerst") << Kind::trash << false;
        QTest::newRow("Verschiebe-Regel, Doppelte zuerst") << Kind::move << true;
        QTest::newRow("Umbenenn-Regel, Regel zuerst") << Kind::rename << false;
    }
    // Builds a duplicate proposal and a rule proposal for the file that is kept, runs them
    // together in either order, and checks that the rule's step came first.
    void keptFileOfADuplicateStays()
    {
        QFETCH(Kind, ruleKind);
        QFETCH(bool, duplicateListedFirst);
        const QString root = TestSupport::makeFolder(QStringLiteral("Downloads"));
        const QString kept = writeInOrder(root + QStringLiteral("/a.pdf"), "gleicher Inhalt");
        const QString duplicate = writeInOrder(root + QStringLiteral("/b.pdf"), "gleicher Inhalt");
        // The first path in the list is the file to go and the second the one it is a duplicate
        // of; the reason checked next names a.pdf accordingly.
        const AgentProposal twin = DuplicateFinder::proposal({duplicate, kept}, false);
        QVERIFY(twin.reason().startsWith(QStringLiteral("Doppelt – gleicher Inhalt wie „a.pdf“ in Downloads")));
        // Has a meaning for move and rename rows. For a Trash rule it is computed but not passed
        // on, as that proposal gets no destination.
        const QString placed = ruleKind == Kind::move ? root + QStringLiteral("/Archiv/a.pdf")
                                                      : root + QStringLiteral("/Rechnung.pdf");
        const AgentProposal byRule(ruleKind, kept, ruleKind == Kind::trash ? std::nullopt : std::optional(placed),
                                   QStringLiteral("PDF aufräumen"), false);
        executeAll(duplicateListedFirst ? QList{twin, byRule} : QList{byRule, twin});

        // The rule's step ran first.
        QVERIFY(!exists(kept));
        // In the rows that list the duplicate first, this shows that the run reordered the steps.
        // Run as listed, the duplicate would go first while a.pdf was still in place, and the rule
        // would then trash the last copy.
        const JournalRun run = agent().history().first();
        QCOMPARE(run.steps.first().from, kept);
        if (ruleKind == Kind::trash) {
            // The duplicate stays as the one copy left in place.
            QVERIFY(exists(duplicate));
            QCOMPARE(Trash::list().size(), 1);
            QCOMPARE(agent().status(), QStringLiteral("1 erledigt · 1 fehlgeschlagen: b.pdf: „a.pdf“ wurde seit der Prüfung entfernt"));
            QCOMPARE(run.steps.size(), 1);
            return;
        }
        // The kept file lives on where the run put it; the duplicate goes.
        QCOMPARE(TestSupport::readFile(placed), QByteArray("gleicher Inhalt"));
        // The Trash holds one item, the duplicate: the rule's move or rename on the same volume
        // put nothing there.
        QVERIFY(!exists(duplicate));
        QCOMPARE(Trash::list().size(), 1);
        QCOMPARE(agent().status(), QStringLiteral("2 erledigt."));
        QCOMPARE(run.steps.size(), 2);
        QCOMPARE(run.steps.last().from, duplicate);
    }

    // Two equal PDFs in Downloads: the scan proposes filing the first by the built-in
    // rule and putting the second in the Trash as its duplicate, both ticked. Carried
    // out, the duplicate is compared with the first where the run filed it, and goes.
    // A filed file that other hands change or remove before the duplicate's turn
    // leaves the duplicate, and the line says which.
    void duplicateOfAFileTheRunFiled_data()
    {
        // What happens to the filed file between the two steps of the run; the status hook in the
        // test acts on it.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("why"); // after the filed file's name; empty when the duplicate goes
        QTest::newRow("unverändert") << "" << "";
        QTest::newRow("Abgelegte danach bearbeitet") << "edit" << " hat sich seit der Prüfung geändert";
        // The replacement has the very same bytes, and the duplicate must still stay. Equal
        // content is therefore not enough; the filed file has to be the one this run put there.
        QTest::newRow("Abgelegte danach ersetzt") << "replace" << " hat sich seit der Prüfung geändert";
        QTest::newRow("Abgelegte danach gelöscht") << "delete" << " wurde seit der Prüfung entfernt";
    }
    void duplicateOfAFileTheRunFiled()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, why);
        const QString downloads = KnownFolders::downloads();
        const QString kept = writeInOrder(downloads + u"/Rechnung Telekom.pdf"_s, "%PDF-1.4 Rechnung 0815");
        const QString duplicate = writeInOrder(downloads + u"/Rechnung Telekom (1).pdf"_s, "%PDF-1.4 Rechnung 0815");
        QList<CleanupRule> rules = BuiltInRules::examples();
        // Leaves the one built-in rule this test is about. The size check after it catches a rule
        // name that no longer matches, which would otherwise leave an empty list and a scan with
        // nothing to file.
        rules.removeIf([](const CleanupRule& rule) { return rule.name != u"Rechnungen (PDF) ablegen"; });
        QCOMPARE(rules.size(), 1);
        agent().setRules(rules);
        agent().setDuplicateFolders({downloads});
        // A full pass: rules and duplicates in one scan. The checks that follow fix the order,
        // filing first, and that the scan ticked both, which is why executeChosen() can be called
        // directly later.
        QVERIFY(finishes(agent().scan(true)));

        const QList<AgentProposal> proposals = agent().proposals();
        QCOMPARE(proposals.size(), 2);
        QCOMPARE(proposals.at(0).source(), kept);
        QCOMPARE(proposals.at(0).reason(), u"Rechnungen (PDF) ablegen"_s);
        QCOMPARE(proposals.at(1).source(), duplicate);
        QCOMPARE(proposals.at(1).kind(), Kind::trash);
        QCOMPARE(agent().chosen().size(), 2);
        // Read before the run, because the proposals leave the agent's list once they are carried
        // out.
        const QString filed = *proposals.at(0).destination();
        // Other hands act once the filing is done, just before the duplicate's turn.
        const QMetaObject::Connection hands =
            connect(m_agent.get(), &CleanupAgent::statusChanged, this, [&] {
                if (!agent().status().startsWith(u"Führe aus: 2 von 2"_s))
                    return;
                // "edit" rewrites the filed file. "replace" writes a second file beside it and
                // renames it over the first, so path and bytes stay the same while the file is
                // another one. "delete" removes it. The unchanged row matches none of these.
                if (meanwhile == u"edit")
                    TestSupport::writeFile(filed, "%PDF-1.4 Rechnung 0815, bezahlt");
                else if (meanwhile == u"replace")
                    QCOMPARE(::rename(Paths::encode(TestSupport::writeFile(filed + u".neu"_s, "%PDF-1.4 Rechnung 0815")).constData(),
                                  Paths::encode(filed).constData()),
                         0);
                else if (meanwhile == u"delete")
                    QVERIFY(FileTree::remove(filed));
            });
        QVERIFY(finishes(agent().executeChosen()));
        // The lambda refers to local variables, and the agent lives on until cleanup(), so the
        // connection must not outlast this function.
        disconnect(hands);

        // Holds for each row: the filing step itself succeeds, whatever happens to the filed file
        // afterwards.
        QVERIFY(!exists(kept));
        if (why.isEmpty()) {
            QCOMPARE(agent().status(), u"2 erledigt."_s);
            QCOMPARE(TestSupport::readFile(filed), QByteArray("%PDF-1.4 Rechnung 0815"));
            QVERIFY(!exists(duplicate));
            QCOMPARE(Trash::list().size(), 1);
        } else {
            // The kept file has moved, so the message names the folder it was filed in as well as
            // its name. One step counts as done, the filing, and one as failed, the duplicate.
            QCOMPARE(agent().status(), u"1 erledigt · 1 fehlgeschlagen: Rechnung Telekom (1).pdf: „Rechnung Telekom.pdf“ in „"_s
                                           + Paths::fileName(Paths::parent(filed)) + u"“" + why);
            QCOMPARE(TestSupport::readFile(duplicate), QByteArray("%PDF-1.4 Rechnung 0815"));
            QVERIFY(Trash::list().isEmpty());
        }
        (void)FileTree::remove(duplicate);
        (void)FileTree::remove(filed);
    }

    // A file the rule pass proposed that has since become a folder or a link is left alone.
    void ruleSourceThatChangedKindIsLeftAlone_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("jetzt ein Ordner") << false;
        QTest::newRow("jetzt eine Verknüpfung") << true;
    }
    // Scans while alt.log is a plain file, swaps it for a folder or a link, and then carries out
    // the proposal that the scan made.
    void ruleSourceThatChangedKindIsLeftAlone()
    {
        QFETCH(bool, link);
        const QString root = TestSupport::makeFolder(QStringLiteral("Downloads"));
        const QString file = TestSupport::writeFile(root + QStringLiteral("/alt.log"), "x");
        // Lies in a folder outside the rule's, so in the link row the path leads to a file that
        // the rule did not cover.
        const QString elsewhere = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/fremd.log"), "y");
        agent().setRules({rule(QStringLiteral("Protokolle weg"), root, RuleAction::trash)});
        QVERIFY(finishes(agent().scan(false)));
        QCOMPARE(agent().proposals().size(), 1);
        QVERIFY(FileTree::remove(file));
        // Either the link or a folder containing wichtig.txt takes the place of alt.log. Trashing
        // by path alone would take away something the scan has not seen.
        if (link)
            QVERIFY(QFile::link(elsewhere, file));
        else
            TestSupport::writeFile(file + QStringLiteral("/wichtig.txt"), "z");
        QVERIFY(finishes(agent().executeChosen()));
        QCOMPARE(agent().status(),
                 QStringLiteral("0 erledigt · 1 fehlgeschlagen: alt.log: Hat sich seit der Prüfung geändert"));
        QVERIFY(exists(file));
        QVERIFY(Trash::list().isEmpty());
    }

    // A move or copy never puts anything into settings, system folders or a Trash, also
    // not through a link, and also not when the link came after the scan.
    void targetsOutsideTheAllowedPlacesAreRefused_data()
    {
        // The folder that a rule or proposal wants to put things in. When the second column is not
        // empty, ~/Ablage is made a link to it first.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("link");
        const QString home = TestSupport::home();
        QTest::newRow("Autostart") << home + u"/.config/autostart" << QString();
        QTest::newRow("/var/tmp") << u"/var/tmp/orvalis-test-ziel"_s << QString();
        QTest::newRow("Papierkorb-Dateien") << Trash::homeTrash() + u"/files" << QString();
        QTest::newRow("Papierkorb eines Datenträgers") << home + u"/Stick/.Trash-0/files" << QString();
        // The target path looks harmless but resolves to ~/.config/Neu. Neu does not exist, so the
        // check has to resolve the part of the path that does exist.
        QTest::newRow("Verweis auf die Einstellungen") << home + u"/Ablage/Neu" << home + u"/.config";
        QTest::newRow("Verweis auf den Papierkorb") << home + u"/Ablage" << Trash::homeTrash() + u"/files";
    }
    // Checks the refusal twice: when rules are evaluated, and again when a proposal is carried out
    // that did not come from the rule pass.
    void targetsOutsideTheAllowedPlacesAreRefused()
    {
        QFETCH(QString, target);
        QFETCH(QString, link);
        const QString home = TestSupport::home();
        // The link rows point at these two folders, so they have to exist for the links to lead
        // anywhere.
        QDir().mkpath(home + u"/.config");
        QDir().mkpath(Trash::homeTrash() + u"/files");
        const QString root = TestSupport::makeFolder(QStringLiteral("Quelle"));
        const QString file = TestSupport::writeFile(root + QStringLiteral("/a.pdf"), "Inhalt");
        if (!link.isEmpty()) {
            (void)FileTree::remove(home + u"/Ablage");
            QVERIFY(QFile::link(link, home + u"/Ablage"));
        }
        // An unsuitable target turns up as one refusal and no candidate, for moving and copying
        // alike, so the user is told about the rule without being offered anything.
        for (const RuleAction action : {RuleAction::move, RuleAction::copy}) {
            const RulePass::Result passed = RulePass::evaluate({rule(QStringLiteral("Ablegen"), root, action, target)},
                                                               QDateTime::currentDateTime(), KeptFolders());
            QVERIFY(passed.candidates.isEmpty());
            QCOMPARE(passed.refusals.size(), 1);
        }

        // A proposal made before the place became forbidden fails when carried out.
        for (const Kind kind : {Kind::move, Kind::copy}) {
            // Built by hand, so the rule pass has had no say in it and the execution has to refuse
            // the target on its own. The source must stay readable with its old content and
            // nothing may appear at the target.
            executeAll({AgentProposal(kind, file, target + u"/a.pdf", QStringLiteral("x"), false)});
            QVERIFY2(agent().status().startsWith(u"0 erledigt · 1 fehlgeschlagen: a.pdf: Das Ziel „"_s),
                     qPrintable(agent().status()));
            QVERIFY(agent().status().endsWith(u"liegt an einem Ort, den der Agent nicht verändert"_s));
            QCOMPARE(TestSupport::readFile(file), QByteArray("Inhalt"));
            QVERIFY(!exists(target + u"/a.pdf"));
        }
        // Neither folder existed before, so this shows that the refusal comes before parent
        // folders are created.
        QVERIFY(!exists(u"/var/tmp/orvalis-test-ziel"_s));
        QVERIFY(!exists(home + u"/.config/autostart"));
        QVERIFY(agent().history().isEmpty());
        (void)FileTree::remove(home + u"/Ablage");
    }

    // However old the proposal: a standard folder, a folder of the program and a folder
    // that holds one stay where they are, nor are they copied, and the summary says why.
    // What lies in them may still go.
    void keptFoldersStayWhenCarriedOut_data()
    {
        QTest::addColumn<QString>("folder"); // below the home
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("reason");
        // The reason given when the folder itself is needed. The row for Daten has another one,
        // because that folder is not needed itself but holds Dokumente, which the message names.
        const QString needed = u"Ordner, den das System oder das Programm braucht – bleibt, wo er ist"_s;
        QTest::newRow("Schreibtisch") << u"Schreibtisch"_s << Kind::trash << needed;
        QTest::newRow("Öffentlich") << u"Öffentlich"_s << Kind::trash << needed;
        QTest::newRow("Templates, englisch") << u"Templates"_s << Kind::move << needed;
        QTest::newRow("Musik, mit vollem Pfad benannt") << u"Musik"_s << Kind::rename << needed;
        QTest::newRow("Bilder, kopiert") << u"Bilder"_s << Kind::copy << needed;
        QTest::newRow("Ordner, der die Dokumente enthält")
            << u"Daten"_s << Kind::trash
            << u"Enthält „Dokumente“, einen Ordner, den das System oder das Programm braucht – bleibt, wo er ist"_s;
        // The path goes through a link to the home folder, so comparing path texts would not
        // recognise the desktop folder.
        QTest::newRow("Schreibtisch über einen Verweis") << u"Zugang/Schreibtisch"_s << Kind::trash << needed;
        QTest::newRow("Rezepte") << u"Rezepte"_s << Kind::trash << needed;
        QTest::newRow("Belege") << u"Belege"_s << Kind::move << needed;
        QTest::newRow("Fotos-Mediathek") << u"Bilder/Fotos-Mediathek"_s << Kind::trash << needed;
        QTest::newRow("Prüfberichte") << u"Daten/Dokumente/Orvalis-Prüfungen"_s << Kind::trash << needed;
    }
    // Makes the folder of the row a real one, tries to trash, move, rename or copy it, and then
    // trashes a subfolder of it to show that the protection covers the folder and not its content.
    void keptFoldersStayWhenCarriedOut()
    {
        QFETCH(QString, folder);
        QFETCH(Kind, kind);
        QFETCH(QString, reason);
        // Kept in a named variable, like the recipe book and the mail settings below, so that it
        // lasts through both executions and not just for one statement.
        const GermanHome german;
        const QString home = TestSupport::home();
        // The recipe book and the mail settings name ~/Rezepte and ~/Belege as their folders. That
        // makes these two folders of the program for the rows that try to remove them.
        const RecipeBook book(home + u"/Rezepte"_s);
        const std::unique_ptr<Defaults> mailDefaults = freshDefaults();
        mailDefaults->setValue(MailSettings::privatePathKey, QString(home + u"/Belege"_s));
        const MailSettings receipts(*mailDefaults);
        // A row that fails returns early and leaves its link behind, and QFile::link() does not
        // overwrite an existing name.
        const QString link = home + u"/Zugang"_s;
        (void)FileTree::remove(link);
        QVERIFY(QFile::link(home, link));
        const QString source = home + u'/' + folder;
        QVERIFY(QDir().mkpath(source));
        const QString name = Paths::fileName(source);
        // Stays empty for Trash rows. A rename keeps the parent folder and changes the name, while
        // move and copy go to ~/Ablage.
        std::optional<QString> destination;
        if (kind == Kind::move || kind == Kind::copy)
            destination = home + u"/Ablage/"_s + name;
        else if (kind == Kind::rename)
            destination = Paths::parent(source) + u"/Neu "_s + name;

        executeAll({AgentProposal(kind, source, destination, u"Leerer Ordner"_s, false)});

        QCOMPARE(agent().status(), u"0 erledigt · 1 fehlgeschlagen: "_s + name + u": " + reason);
        QVERIFY(QFileInfo(source).isDir());
        QVERIFY(!destination || !exists(*destination));
        QVERIFY(agent().history().isEmpty());

        // Same agent and same kept folder, but now the proposal is for something inside it, and
        // this must succeed.
        const QString inside = source + u"/Alt"_s;
        QVERIFY(QDir().mkpath(inside));
        executeAll({AgentProposal(Kind::trash, inside, std::nullopt, u"Leerer Ordner"_s, false)});
        QCOMPARE(agent().status(), u"1 erledigt."_s);
        QVERIFY(!exists(inside));
        // Removes the link itself and not the home folder it points to.
        QVERIFY(QFile::remove(link));
    }

    // However old the proposal: no folder of a mail store (a Maildir, its cur, new and
    // tmp and the IMAP server's files and folders beside them, an MH folder, a store of
    // mbox files and its folders of sub-mailboxes, a folder of a store the receipt scan
    // reads), no mail in one and no folder holding one is put in the Trash, moved or
    // renamed; the summary says why, nothing of the stores changes, and the mail
    // program still delivers into the inbox afterwards.
    void mailStoresStayWhenCarriedOut_data()
    {
        QTest::addColumn<QString>("item"); // below the fixture's root; "~/" below the home
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("reason");
        // Two wordings: this one for items that are folders of a store, the next for single files
        // in one. The row for Sicherung has a third, since that folder belongs to no store but
        // holds one, named by its path below it.
        const QString folder = u"Ordner einer Mail-Ablage, die ein Mail-Programm führt – bleibt, wo er ist"_s;
        const QString part = u"Teil einer Mail-Ablage, die ein Mail-Programm führt – bleibt, wo es ist"_s;
        QTest::newRow("new des Posteingangs") << u"Mail/gmx/INBOX/new"_s << Kind::trash << folder;
        QTest::newRow("tmp des Posteingangs") << u"Mail/gmx/INBOX/tmp"_s << Kind::trash << folder;
        QTest::newRow("leeres Postfach") << u"Mail/gmx/Entwürfe"_s << Kind::trash << folder;
        QTest::newRow("Posteingang verschoben") << u"Mail/gmx/INBOX"_s << Kind::move << folder;
        QTest::newRow("Posteingang umbenannt") << u"Mail/gmx/INBOX"_s << Kind::rename << folder;
        QTest::newRow("Mail im Posteingang") << u"Mail/gmx/INBOX/cur/1797000000.M1P1.rechner:2,S"_s << Kind::trash << part;
        QTest::newRow("Sicherung, die ein Postfach hält")
            << u"Sicherung"_s << Kind::trash
            << u"Enthält „2019/Postfach“, eine Mail-Ablage, die ein Mail-Programm führt – bleibt, wo er ist"_s;
        QTest::newRow("MH-Ordner") << u"Post/inbox"_s << Kind::move << folder;
        // An empty folder shows no sign of a mail store by itself. It counts as one because the
        // mail settings created in the test name the stores that are read.
        QTest::newRow("leerer Ordner der Ablage, die der Belegscan liest") << u"~/Mail/Ordner"_s << Kind::trash << folder;
        QTest::newRow("Dovecot-Liste neben cur") << u"Mail/gmx/INBOX/dovecot-uidlist"_s << Kind::trash << part;
        QTest::newRow("Courier-Ordner neben cur verschoben") << u"Mail/gmx/INBOX/courierimapkeywords"_s << Kind::move << folder;
        QTest::newRow("leeres Archiv.sbd der mbox-Ablage") << u"Thunderbird/Local Folders/Archiv.sbd"_s << Kind::trash << folder;
        QTest::newRow("mbox-Postfach verschoben") << u"Thunderbird/Local Folders/Inbox"_s << Kind::move << part;
        QTest::newRow("mbox-Ablage umbenannt") << u"Thunderbird/Local Folders"_s << Kind::rename << folder;
        QTest::newRow("muttes ~/mbox verschoben") << u"~/mbox"_s << Kind::move << part;
        QTest::newRow("Postfach in Dovecots mbox-Ablage") << u"Dovecot/mail/Archiv"_s << Kind::trash << part;
        // An empty mailbox file has no content to be recognised by, so its place in the store has
        // to be enough.
        QTest::newRow("leeres Postfach in Dovecots mbox-Ablage verschoben")
            << u"Dovecot/mail/Entw&APw-rfe"_s << Kind::move << part;
        QTest::newRow("Postfächer der sdbox-Ablage verschoben") << u"Dovecot/dbox/mailboxes"_s << Kind::move << folder;
        QTest::newRow("Mails der mdbox-Ablage") << u"Dovecot/mdbox/storage/m.1"_s << Kind::trash << part;
        QTest::newRow("leerer Papierkorb in Local Folders ohne Index verschoben")
            << u"TB ohne Index/Local Folders/Trash"_s << Kind::move << part;
    }
    // Builds the same set of stores for each row, attempts the one forbidden change, and then
    // checks both that nothing in them differs and that mail can still be delivered.
    void mailStoresStayWhenCarriedOut()
    {
        QFETCH(QString, item);
        QFETCH(Kind, kind);
        QFETCH(QString, reason);
        const QString home = TestSupport::home();
        const QString root = TestSupport::makeFolder(u"Ablagen"_s);
        const QString inbox = root + u"/Mail/gmx/INBOX"_s;
        QVERIFY(MailStoreTree::makeMaildirs({inbox, root + u"/Mail/gmx/Entwürfe"_s, root + u"/Sicherung/2019/Postfach"_s}));
        QVERIFY(!MailStoreTree::deliver(inbox, u"Beleg"_s).isEmpty());
        // A mail already read lies in cur, beside the one just delivered. It is also the item of
        // one of the rows, so its name has to match the one in the table.
        TestSupport::writeFile(inbox + u"/cur/1797000000.M1P1.rechner:2,S"_s, "Subject: Gelesen\n\nText\n");
        MailStoreTree::addServerFiles(inbox);
        MailStoreTree::makeMhFolder(root + u"/Post/inbox"_s, 2);
        MailStoreTree::makeMboxStore(root + u"/Thunderbird/Local Folders"_s);
        MailStoreTree::makeMboxStore(root + u"/TB ohne Index/Local Folders"_s, false);
        QVERIFY(MailStoreTree::copyDovecotStores(root + u"/Dovecot"_s));
        const QString mutt = MailStoreTree::writeMbox(home + u"/mbox"_s);
        QVERIFY(QDir().mkpath(home + u"/Mail/Ordner"_s));
        // Covers the stores below root. The rows starting with "~/" lie outside it and rely on the
        // check that the source still exists.
        const QStringList before = snapshot(root);
        // The receipt scan's settings name the stores it reads while they live.
        const std::unique_ptr<Defaults> mailDefaults = freshDefaults();
        // Has to be alive during the execution, although no line below uses it by name.
        const MailSettings receipts(*mailDefaults);
        // For "~/mbox", mid(1) drops the tilde and keeps the slash, which gives home + "/mbox".
        const QString source = item.startsWith(u"~/") ? QString(home + item.mid(1)) : QString(root + u'/' + item);
        std::optional<QString> destination;
        if (kind == Kind::move)
            destination = root + u"/Ablage/"_s + Paths::fileName(source);
        else if (kind == Kind::rename)
            destination = Paths::parent(source) + u"/Neu"_s;

        executeAll({AgentProposal(kind, source, destination, u"Leerer Ordner"_s, false)});

        QCOMPARE(agent().status(), u"0 erledigt · 1 fehlgeschlagen: "_s + Paths::fileName(source) + u": " + reason);
        QVERIFY(exists(source));
        QVERIFY(!destination || !exists(*destination));
        // Compares the whole set of stores and not just the item, so a side effect on a
        // neighbouring file would show too. It has to come before the delivery below, which adds a
        // mail.
        QCOMPARE(snapshot(root), before);
        QVERIFY(agent().history().isEmpty());
        QVERIFY(Trash::list().isEmpty());
        QVERIFY(!MailStoreTree::deliver(inbox, u"Noch ein Beleg"_s).isEmpty());
        // One mail delivered at the start, one written into cur and one delivered just now make
        // three.
        QCOMPARE(MailStoreTree::mails(inbox).value_or(QStringList()).size(), 3);
        // These two lie in the home folder, which the following tests share, and would still count
        // as mail stores there.
        QVERIFY(FileTree::remove(home + u"/Mail"_s));
        QVERIFY(FileTree::remove(mutt));
    }

    // A run learns each folder once and keeps it true as its own steps change it: once a
    // step has made a folder a mail store (brought a mailbox's index beside its mailbox,
    // or a Maildir's new beside its cur), a later step of the same run takes nothing out
    // of that folder, though an earlier one did while it was none.
    void storeTheRunMakesStaysWhole_data()
    {
        QTest::addColumn<QString>("there");   // in the folder before the run: "Inbox" is a mailbox
        QTest::addColumn<QString>("brought"); // what a step brings into it
        QTest::newRow("Index neben das Postfach") << u"Inbox"_s << u"Inbox.msf"_s;
        QTest::newRow("new neben cur") << u"cur/"_s << u"new/"_s;
    }
    // Three moves in one run: one out of the folder while it is ordinary, one into it that makes
    // it a mail store, and one out of it that must now be refused.
    void storeTheRunMakesStaysWhole()
    {
        QFETCH(QString, there);
        QFETCH(QString, brought);
        const QString root = TestSupport::makeFolder(u"laufend"_s);
        const QString post = root + u"/Post"_s;
        const QString filed = root + u"/Ablage"_s;
        TestSupport::makeTree(post, {there, u"Erste.txt"_s, u"Zweite.txt"_s});
        // makeTree() has created Inbox with placeholder content; this overwrites it with text that
        // starts with a "From " line, as an mbox file does.
        if (there == u"Inbox")
            TestSupport::writeFile(post + u"/Inbox"_s, "From - Mon Dec 14 10:00:00 2026\nSubject: Beleg\n\nText\n\n");
        TestSupport::makeTree(root + u"/Downloads"_s, {brought});
        // Drops the slash that marks a folder in the tree notation: "new/" becomes "new", while
        // "Inbox.msf" stays as it is.
        const QString name = brought.chopped(brought.endsWith(u'/') ? 1 : 0);

        // The order carries the test. Erste.txt and Zweite.txt are alike, so the different
        // outcomes can only come from the step between them. A verdict on Post remembered from the
        // first step and not renewed would let the third one through.
        executeAll({AgentProposal(Kind::move, post + u"/Erste.txt"_s, filed + u"/Erste.txt"_s, u"x"_s, false),
                    AgentProposal(Kind::move, root + u"/Downloads/"_s + name, post + u'/' + name, u"x"_s, false),
                    AgentProposal(Kind::move, post + u"/Zweite.txt"_s, filed + u"/Zweite.txt"_s, u"x"_s, false)});

        QCOMPARE(agent().status(),
                 u"2 erledigt · 1 fehlgeschlagen: Zweite.txt: Teil einer Mail-Ablage, die ein Mail-Programm führt – bleibt, wo es ist"_s);
        QVERIFY(exists(filed + u"/Erste.txt"_s));
        QVERIFY(exists(post + u'/' + name));
        QVERIFY(exists(post + u"/Zweite.txt"_s));
        QVERIFY(!exists(filed + u"/Zweite.txt"_s));
    }

    // A run cut short when the program quits still has the sizes of the folders that its
    // steps done by then changed computed again.
    void runCutShortRenewsFolderSizes()
    {
        // Checks that a finished step's effect on folder sizes is not lost when the agent goes
        // away before the run is complete.
        const QString root = TestSupport::makeFolder(QStringLiteral("groessen"));
        const QString filed = root + QStringLiteral("/Ablage");
        QVERIFY(QDir().mkpath(filed));
        const QString moved = TestSupport::writeFile(root + QStringLiteral("/Bericht.pdf"), QByteArray(300, 'b'));
        FolderSizes& sizes = FolderSizes::shared();
        // The size has to be known as 0 before the run. Without a stored value, the request after
        // it would be pending anyway and would prove nothing.
        sizes.request({filed});
        QTRY_COMPARE(sizes.size(filed), std::optional<qint64>(0));
        // The move within the volume is no copy: the run's first copy comes after it.
        QVERIFY(quitWhileLastCopyWaits(
            m_agent, {AgentProposal(Kind::move, moved, filed + QStringLiteral("/Bericht.pdf"), QStringLiteral("x"), false)},
            root, 1));
        QVERIFY(QFileInfo::exists(filed + QStringLiteral("/Bericht.pdf")));
        // Asked again right after the run. Pending means that the stored 0 was dropped and is
        // being computed anew; the 300 bytes of the moved file confirm that the new value is
        // right.
        sizes.request({filed});
        QVERIFY(sizes.isPending(filed));
        QTRY_COMPARE(sizes.size(filed), std::optional<qint64>(300));
    }
};

// The class is declared in a .cpp file, so the code moc generates for it has to be included below,
// after the class is complete.
ORVALIS_TEST_GUILESS_MAIN(tst_AgentExecute)
#include "tst_AgentExecute.moc"
