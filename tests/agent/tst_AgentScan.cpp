/*
 * Runs CleanupAgent scans over temporary folders and checks what they propose, tick, report,
 * record and do to the files. init() gives each test a new agent with a fixed clock, no rules and
 * no duplicate folders; a test then sets those up, scans, and reads the agent's state back. A scan
 * works partly on worker threads and partly on the main thread, so waiting for it has to keep the
 * event loop running. Status texts are gathered in m_statuses, where their order can be compared.
 * The agent is built on the Defaults and has to go before them.
 */
#include "AgentTestSupport.h"
#include "agent/AgentFiles.h"
#include "agent/AgentSettings.h"
#include "core/Edition.h"
#include "platform/Background.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "support/MailStoreTree.h"
#include "support/ScriptedLanguageModel.h"
#include "support/TestMain.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>

#include <memory>

using Kind = AgentProposal::Kind;
using namespace AgentTestSupport;

namespace {

// Spins the event loop instead of blocking, because a run continues on the main thread between its
// steps and would not finish if that thread merely waited. On a timeout QTRY_VERIFY returns from
// this helper only: the test is marked as failed, but the caller carries on.
void waitFor(QFuture<void> future)
{
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 30000);
}

// Cuts the root and the slash after it, so the root must have no trailing slash and the sources
// must lie below it. With root "/tmp/a", mid(7) turns "/tmp/a/Foto.jpg" into "Foto.jpg".
QStringList sourcesOf(const QList<AgentProposal>& proposals, const QString& root)
{
    QStringList sources;
    for (const AgentProposal& proposal : proposals)
        sources.append(proposal.source().mid(root.size() + 1));
    return sources;
}

// The same in name order, for a folder whose listing order is the file system's.
QStringList sortedSourcesOf(const QList<AgentProposal>& proposals, const QString& root)
{
    QStringList sources = sourcesOf(proposals, root);
    sources.sort();
    return sources;
}

} // namespace

class tst_AgentScan : public QObject {
    Q_OBJECT

    std::unique_ptr<Defaults> m_defaults;
    // Declared after m_defaults, so it is destroyed first even where cleanup() did not reset it.
    std::unique_ptr<CleanupAgent> m_agent;
    // recordingAgent() gets this list and the status texts of the agent land in it in order.
    QStringList m_statuses;
    // The agent's clock reads this member on each call, so a test moves time on by assigning to
    // it.
    QDateTime m_now;

    CleanupAgent& agent() { return *m_agent; }

    // Starts a scan and returns when its future has finished. Tests that look at the future itself
    // call agent().scan() directly.
    void scan(bool withDuplicates = true) { waitFor(agent().scan(withDuplicates)); }

private Q_SLOTS:
    // Runs before each test and before each row of a data-driven one, so no row sees the proposals
    // or history of another.
    void init()
    {
        m_defaults = quietDefaults();
        m_agent = recordingAgent(*m_defaults, m_statuses);
        m_now = QDateTime(QDate(2025, 3, 14), QTime(9, 30), Qt::UTC);
        agent().setClock([this] { return m_now; });
        // Whatever rules and folders the agent brought from its settings are cleared, so a scan
        // covers just the temporary folders a test names.
        agent().setRules({});
        agent().setDuplicateFolders({});
    }

    void cleanup()
    {
        // The agent was built on *m_defaults and has to be gone before they are.
        m_agent.reset();
        m_defaults.reset();
        // The current model is global; left in place, it would answer in later tests that expect
        // no model.
        LanguageModel::setCurrent(nullptr);
    }

    // A second scan while one is running is turned away with a finished future and leaves status,
    // proposals, ticks, badge and last run as they were.
    void runningScanBlocksAnother()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/a.pdf"), "a");
        agent().setRules({rule(QStringLiteral("R"), root, RuleAction::trash)});
        // Stands in for a run in progress, so that the test needs no timing. The rule above would
        // propose a.pdf if the scan did start.
        agent().setRunning(true);
        agent().setStatus(QStringLiteral("läuft"));
        QFuture<void> refused = agent().scan(true);
        QVERIFY(refused.isFinished());
        // Gives anything the refused call might have queued a chance to run before the state is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(agent().status(), QStringLiteral("läuft"));
        QVERIFY(agent().proposals().isEmpty());
        QVERIFY(agent().chosen().isEmpty());
        QCOMPARE(agent().newSinceViewed(), 0);
        QCOMPARE(agent().lastRun(), std::nullopt);
    }

    void statusLinesOfARun_data()
    {
        QTest::addColumn<bool>("withDuplicates");
        QTest::addColumn<bool>("folders");
        QTest::addColumn<QStringList>("statuses");
        QTest::newRow("mit Doppelten")
            << true << true
            << QStringList{QStringLiteral("Prüfe Ordner …"), QStringLiteral("Suche doppelte Dateien …"),
                           QStringLiteral("Prüfe Regeln …"),
                           QStringLiteral("0 Regeln aktiv · 0 Dateien geprüft · 0 doppelt · 0 Vorschläge")};
        QTest::newRow("Doppelte ausgeschaltet")
            << false << true
            << QStringList{QStringLiteral("Prüfe Ordner …"), QStringLiteral("Prüfe Regeln …"),
                           QStringLiteral("0 Regeln aktiv · 0 Dateien geprüft · 0 Vorschläge")};
        // Duplicates are asked for but there is no folder to search, so the run reports just as it
        // does with duplicates switched off: no search line and no count of duplicates in the
        // summary.
        QTest::newRow("keine Ordner für Doppelte")
            << true << false
            << QStringList{QStringLiteral("Prüfe Ordner …"), QStringLiteral("Prüfe Regeln …"),
                           QStringLiteral("0 Regeln aktiv · 0 Dateien geprüft · 0 Vorschläge")};
    }
    void statusLinesOfARun()
    {
        QFETCH(bool, withDuplicates);
        QFETCH(bool, folders);
        QFETCH(QStringList, statuses);
        if (folders)
            agent().setDuplicateFolders({TestSupport::makeFolder()});
        // Attached after the setup, so it sees the changes of this scan alone.
        QSignalSpy running(m_agent.get(), &CleanupAgent::runningChanged);
        scan(withDuplicates);
        QCOMPARE(m_statuses, statuses);
        QVERIFY(!agent().running());
        // Once to true at the start and once back to false at the end.
        QCOMPARE(running.size(), 2);
        // Set even when the run found nothing.
        QCOMPARE(agent().lastRun(), std::optional<QDateTime>(m_now));
    }

    void summaries_data()
    {
        QTest::addColumn<int>("rules");
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("disabledRule");
        QTest::addColumn<QString>("summary");
        // "Regel" and "Datei" have a singular form in the summary, whereas "Vorschläge" stays
        // plural for a count of 1.
        QTest::newRow("eine Regel, eine Datei") << 1 << 1 << false
                                               << QStringLiteral("1 Regel aktiv · 1 Datei geprüft · 1 Vorschläge");
        // Files are counted per rule but proposed once: two rules over the same three files give 2
        // × 3 = 6 checked and 3 proposals.
        QTest::newRow("zwei Regeln, drei Dateien")
            << 2 << 3 << false << QStringLiteral("2 Regeln aktiv · 6 Dateien geprüft · 3 Vorschläge");
        // The disabled rule adds neither to the active rules nor to the files checked, so it stays
        // at 2 files and not 4.
        QTest::newRow("ausgeschaltete Regel zählt nicht")
            << 1 << 2 << true << QStringLiteral("1 Regel aktiv · 2 Dateien geprüft · 2 Vorschläge");
    }
    void summaries()
    {
        QFETCH(int, rules);
        QFETCH(int, files);
        QFETCH(bool, disabledRule);
        QFETCH(QString, summary);
        const QString root = TestSupport::makeFolder();
        for (int i = 0; i < files; ++i)
            TestSupport::writeFile(root + QStringLiteral("/Datei %1.pdf").arg(i), "x");
        QList<CleanupRule> list;
        for (int i = 0; i < rules; ++i)
            list.append(rule(QStringLiteral("Regel %1").arg(i), root, RuleAction::trash));
        if (disabledRule) {
            list.append(rule(QStringLiteral("Aus"), root, RuleAction::trash));
            list.last().enabled = false;
        }
        agent().setRules(list);
        scan();
        QCOMPARE(agent().status(), summary);
        QCOMPARE(agent().proposals().size(), files);
    }

    // Automatic rules with subfolders over a folder that holds mail stores, or over a
    // store itself, and the duplicate search there: nothing of a Maildir (its mails,
    // the files and folders the IMAP server keeps beside cur, new and tmp, a document
    // lying in it) nor of a store of mbox files is proposed, moved or put in the Trash;
    // the stores stay byte for byte. An ordinary file beside them still goes.
    void mailStoresStayWholeUnderRules_data()
    {
        QTest::addColumn<QString>("source"); // below the fixture's root
        QTest::addColumn<RuleAction>("action");
        QTest::newRow("Papierkorb über den Ablagen") << "" << RuleAction::trash;
        QTest::newRow("Verschieben über den Ablagen") << "" << RuleAction::move;
        QTest::newRow("Papierkorb im Maildir") << "/Mail/Konto" << RuleAction::trash;
        QTest::newRow("Verschieben in der mbox-Ablage") << "/Thunderbird/Local Folders" << RuleAction::move;
        QTest::newRow("Papierkorb in Dovecots mbox-Ablage") << "/Dovecot/mail" << RuleAction::trash;
        QTest::newRow("Verschieben in der sdbox-Ablage") << "/Dovecot/dbox" << RuleAction::move;
        QTest::newRow("Papierkorb in der mdbox-Ablage") << "/Dovecot/mdbox" << RuleAction::trash;
        QTest::newRow("Verschieben in Local Folders ohne Index") << "/TB ohne Index/Local Folders" << RuleAction::move;
    }
    void mailStoresStayWholeUnderRules()
    {
        QFETCH(QString, source);
        QFETCH(RuleAction, action);
        const QString root = TestSupport::makeFolder();
        const QString maildir = root + QStringLiteral("/Mail/Konto");
        QVERIFY(MailStoreTree::makeMaildirs({maildir, maildir + QStringLiteral("/.Gesendet")}));
        QVERIFY(!MailStoreTree::deliver(maildir, QStringLiteral("Beleg")).isEmpty());
        MailStoreTree::addServerFiles(maildir);
        // This file and the next have the same content, one outside and one inside the Maildir. If
        // the duplicate search looked into the store, it would report a pair; the expected status
        // says "0 doppelt".
        const QString ordinary = writeInOrder(root + QStringLiteral("/Rechnung.pdf"), "gleich");
        writeInOrder(maildir + QStringLiteral("/Rechnung.pdf"), "gleich");
        MailStoreTree::makeMboxStore(root + QStringLiteral("/Thunderbird/Local Folders"));
        // The same kind of mbox store, made with the flag off, for the row that has no index.
        MailStoreTree::makeMboxStore(root + QStringLiteral("/TB ohne Index/Local Folders"), false);
        QVERIFY(MailStoreTree::copyDovecotStores(root + QStringLiteral("/Dovecot")));
        // A mailbox of its own, as mutt keeps ~/mbox.
        MailStoreTree::writeMbox(root + QStringLiteral("/mbox"));
        // Captures the contents of all stores as text. It is called before and after the scan, and
        // equal lists mean that nothing in them was moved, removed or altered.
        const auto stores = [&root] {
            QStringList all;
            for (const char* store : {"/Mail", "/Thunderbird", "/TB ohne Index", "/Dovecot"})
                all += snapshot(root + QLatin1StringView(store));
            return all << QString::fromUtf8(TestSupport::readFile(root + QStringLiteral("/mbox")));
        };
        const QStringList before = stores();
        // The target folder lies outside the stores, and a trash rule gets none.
        CleanupRule everything = rule(QStringLiteral("Alles"), root + source, action,
                                      action == RuleAction::move ? root + QStringLiteral("/Ablage") : QString());
        everything.includeSubfolders = true;
        // Rule and duplicate search both act by themselves here, so a wrong hit would change the
        // disk and show up in the snapshot instead of merely being listed.
        everything.automatic = true;
        agent().setRules({everything});
        agent().setDuplicateFolders({root});
        agent().setAutoDuplicates(true);

        scan();

        QCOMPARE(stores(), before);
        // An empty source puts the rule over the whole root. There it checks one file, the
        // ordinary Rechnung.pdf; the lone mbox beside it is not counted. In the other rows the
        // rule starts inside a store and checks none.
        const bool overStores = source.isEmpty();
        QCOMPARE(agent().status(), overStores ? QStringLiteral("1 Regel aktiv · 1 Datei geprüft · 0 doppelt · 0 Vorschläge · "
                                                               "1 automatisch erledigt")
                                              : QStringLiteral("1 Regel aktiv · 0 Dateien geprüft · 0 doppelt · 0 Vorschläge"));
        // The ordinary file is out of reach in the rows whose rule starts inside a store, so it
        // must still be there.
        QCOMPARE(QFileInfo::exists(ordinary), !overStores);
    }

    void threeEqualFilesKeepTheOldest()
    {
        const QString root = TestSupport::makeFolder();
        // The order of the writeInOrder() calls decides which file is the oldest, and the oldest
        // is the one kept. The names and the order of the folders do not decide it.
        const QString oldest = writeInOrder(root + QStringLiteral("/Downloads/Rechnung.pdf"), "gleich");
        const QString second = writeInOrder(root + QStringLiteral("/Schreibtisch/Rechnung Kopie.pdf"), "gleich");
        const QString third = writeInOrder(root + QStringLiteral("/Downloads/Rechnung (2).pdf"), "gleich");
        agent().setDuplicateFolders({root + QStringLiteral("/Downloads"), root + QStringLiteral("/Schreibtisch")});
        scan();
        // Files looked at by the duplicate search do not add to "geprüft", which counts for rules
        // alone. Three equal files make 2 duplicates, as the kept one is not counted.
        QCOMPARE(agent().status(), QStringLiteral("0 Regeln aktiv · 0 Dateien geprüft · 2 doppelt · 2 Vorschläge"));
        const QList<AgentProposal> proposals = agent().proposals();
        QCOMPARE(proposals.size(), 2);
        QSet<QString> sources;
        for (const AgentProposal& proposal : proposals) {
            sources.insert(proposal.source());
            QCOMPARE(proposal.kind(), Kind::trash);
            QCOMPARE(proposal.destination(), std::nullopt);
            // The reason names the kept file and its folder, so both copies, wherever they lie,
            // point to the same original.
            QCOMPARE(proposal.reason(), QStringLiteral("Doppelt – gleicher Inhalt wie „Rechnung.pdf“ in Downloads"));
            QVERIFY(!proposal.automatic());
            QVERIFY(proposal.preselected);
            QVERIFY(agent().chosen().contains(proposal.id()));
        }
        // Compared as a set, since the order of the two proposals does not matter here.
        QCOMPARE(sources, (QSet<QString>{second, third}));
        QCOMPARE(agent().newSinceViewed(), 2);
        QVERIFY(QFileInfo::exists(oldest));
    }

    void protectedDuplicateIsNeitherProposedNorCounted()
    {
        const QString root = TestSupport::makeFolder();
        writeInOrder(root + QStringLiteral("/a.pdf"), "gleich");
        writeInOrder(root + QStringLiteral("/Projekt/b.pdf"), "gleich");
        // The younger copy lies inside the protected folder. Being younger it would be the one to
        // go, so without the protection there would be one proposal.
        const ProtectedEntry entry{QUuid::createUuid(), QStringLiteral("Projekt"), QStringLiteral("Programmordner")};
        agent().setProfiles({FolderProfile(root, QStringLiteral("Ablage"), {entry})});
        agent().setDuplicateFolders({root});
        scan();
        QVERIFY(agent().proposals().isEmpty());
        // The count leaves the protected copy out too; the summary must not announce a duplicate
        // that is missing from the list.
        QVERIFY(agent().status().contains(QStringLiteral(" · 0 doppelt · ")));
    }

    void duplicateAndRuleHit()
    {
        const QString root = TestSupport::makeFolder();
        const QString kept = writeInOrder(root + QStringLiteral("/Alt.pdf"), "gleich");
        const QString copy = writeInOrder(root + QStringLiteral("/Neu.pdf"), "gleich");
        agent().setDuplicateFolders({root});
        // The rule matches both files, yet the copy must not receive a second proposal from it.
        agent().setRules({rule(QStringLiteral("Archiv"), root, RuleAction::move, root + QStringLiteral("/Archiv"))});
        scan();
        // The duplicate gets only its Trash proposal; the kept file may still be moved.
        QCOMPARE(agent().proposals().size(), 2);
        QCOMPARE(agent().proposals().at(0).source(), kept);
        QCOMPARE(agent().proposals().at(0).kind(), Kind::move);
        QCOMPARE(agent().proposals().at(1).source(), copy);
        QCOMPARE(agent().proposals().at(1).kind(), Kind::trash);
    }

    // A name that is no UTF-8 (FF FE) beside its look-alike (two U+FFFD): the scan's
    // proposals name the real file by its own bytes; the decoy is proposed only as
    // itself, and not at all where nothing matches it.
    void undecodableNameBesideItsDecoy_data()
    {
        QTest::addColumn<bool>("byRule"); // else: as a duplicate
        QTest::newRow("doppelt") << false;
        QTest::newRow("Regel") << true;
    }
    void undecodableNameBesideItsDecoy()
    {
        QFETCH(bool, byRule);
        const QString root = TestSupport::makeFolder();
        // Written first and therefore kept, which makes the undecodable name the duplicate that is
        // proposed.
        if (!byRule)
            writeInOrder(root + QStringLiteral("/Kopie.pdf"), "echt");
        const QString raw = writeInOrder(root + u'/' + Paths::decode("\xff\xfe.pdf"), "echt");
        // Its content differs from the real file, so the duplicate search has no reason to touch
        // it. A proposal for it there would mean that the two names were mixed up.
        const QString decoy = writeInOrder(root + QStringLiteral("/\uFFFD\uFFFD.pdf"), "Köder");
        if (byRule)
            agent().setRules({rule(QStringLiteral("Archiv"), root, RuleAction::move, root + QStringLiteral("/Archiv"))});
        else
            agent().setDuplicateFolders({root});
        scan();
        QList<AgentProposal> proposals = agent().proposals();
        // The rule matches both the real file and the decoy; as duplicates there is just one hit,
        // the real file.
        QCOMPARE(proposals.size(), byRule ? 2 : 1);
        const auto forRaw = std::find_if(proposals.cbegin(), proposals.cend(),
                                         [&raw](const AgentProposal& made) { return made.source() == raw; });
        QVERIFY(forRaw != proposals.cend());
        // Compared as bytes, because the decoded name and the decoy can look the same as text. The
        // escape \xfe ends at the dot, which is no hex digit.
        QCOMPARE(Paths::encode(forRaw->source()), Paths::encode(root) + "/\xff\xfe.pdf");
        if (byRule) {
            QCOMPARE(forRaw->destination(), std::optional<QString>(root + u"/Archiv/" + Paths::fileName(raw)));
            // With two proposals, the one that is not the real file has to be the decoy under its
            // own name.
            QCOMPARE(proposals.at(forRaw == proposals.cbegin() ? 1 : 0).source(), decoy);
        } else {
            QCOMPARE(forRaw->kind(), Kind::trash);
        }
        // Same path, same content: the scan has neither replaced nor removed the decoy.
        QCOMPARE(TestSupport::readFile(decoy), QByteArray("Köder"));
    }

    // The trash rule matches the kept file as well, but it is spared because its copy is already
    // on the way to the Trash. In duplicateAndRuleHit() a move of the kept file is still proposed,
    // since that leaves one copy in place.
    void keptFileIsNeverTrashedByARuleToo()
    {
        const QString root = TestSupport::makeFolder();
        const QString kept = writeInOrder(root + QStringLiteral("/Alt.pdf"), "gleich");
        const QString copy = writeInOrder(root + QStringLiteral("/Neu.pdf"), "gleich");
        agent().setDuplicateFolders({root});
        agent().setRules({rule(QStringLiteral("Weg damit"), root, RuleAction::trash)});
        scan();
        // Otherwise both copies would end in the Trash in one go.
        QCOMPARE(agent().proposals().size(), 1);
        QCOMPARE(agent().proposals().first().source(), copy);
        // The reason shows that the copy was proposed by the duplicate search and not by the rule.
        QVERIFY(agent().proposals().first().reason().startsWith(QStringLiteral("Doppelt")));
        QVERIFY(QFileInfo::exists(kept));
    }

    // A file that is already listed is not listed again, and the user's ticks survive the second
    // run.
    void secondScanAppendsNothingNew()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/a.pdf"), "a");
        TestSupport::writeFile(root + QStringLiteral("/b.pdf"), "b");
        agent().setRules({rule(QStringLiteral("R"), root, RuleAction::trash)});
        scan();
        const QList<AgentProposal> first = agent().proposals();
        QCOMPARE(first.size(), 2);
        // The user unticks one of them.
        agent().editChosen([&](QSet<QUuid>& chosen) { chosen.remove(first.first().id()); });
        const QSet<QUuid> ticks = agent().chosen();
        scan();
        QCOMPARE(agent().proposals(), first);
        // The proposal the user unticked stays unticked; the second scan must not preselect it
        // again.
        QCOMPARE(agent().chosen(), ticks);
        // Still 2 and not 4, because the second run found nothing that was not listed already.
        QCOMPARE(agent().newSinceViewed(), 2);
        // The summary names the proposals in the list, not those added by this run, so it still
        // says 2.
        QCOMPARE(agent().status(), QStringLiteral("1 Regel aktiv · 2 Dateien geprüft · 2 Vorschläge"));
    }

    void automaticDuplicatesAreCarriedOut()
    {
        const QString root = TestSupport::makeFolder();
        const QString kept = writeInOrder(root + QStringLiteral("/Alt.jpg"), "gleich");
        const QString copy = writeInOrder(root + QStringLiteral("/Neu.jpg"), "gleich");
        agent().setDuplicateFolders({root});
        // With this switched on, duplicates go straight to the Trash and do not appear as
        // proposals.
        agent().setAutoDuplicates(true);
        scan();
        QVERIFY(agent().proposals().isEmpty());
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(QFileInfo::exists(kept));
        // The badge counts the step although the list is empty, so the user learns that something
        // was done.
        QCOMPARE(agent().newSinceViewed(), 1);
        QCOMPARE(agent().status(),
                 QStringLiteral("0 Regeln aktiv · 0 Dateien geprüft · 1 doppelt · 0 Vorschläge · 1 automatisch erledigt"));
        QVERIFY(m_statuses.contains(QStringLiteral("Führe aus: 1 von 1 – Neu.jpg")));
        QCOMPARE(agent().history().size(), 1);
        // The step is recorded under the path the copy had before it went, which is what an undo
        // needs to put it back.
        QCOMPARE(agent().history().first().steps.first().from, copy);
        QVERIFY(!agent().running());
    }

    // An automatic step for an item that an earlier run listed is carried out, and the
    // listed proposal, whose item is no longer where it says, leaves the list.
    void automaticStepTakesTheListedProposalAlong()
    {
        const QString root = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/Bildschirmfoto.png"), "a");
        // Not automatic, so the first scan merely lists the file. The second scan then meets an
        // automatic rule for an item that is already in the list.
        CleanupRule manual = rule(QStringLiteral("Von Hand"), root, RuleAction::trash);
        agent().setRules({manual});
        scan();
        QCOMPARE(agent().proposals().size(), 1);
        CleanupRule automatic =
            rule(QStringLiteral("Automatisch"), root, RuleAction::move, root + QStringLiteral("/Bildschirmfotos"));
        automatic.automatic = true;
        // Replacing the rules leaves the earlier proposal in the list; it goes when the automatic
        // step has moved its file.
        agent().setRules({automatic});
        scan();
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/Bildschirmfotos/Bildschirmfoto.png")));
        QVERIFY(agent().proposals().isEmpty());
        QVERIFY(agent().chosen().isEmpty());
        // The badge counts the step done, no longer the proposal that went.
        QCOMPARE(agent().newSinceViewed(), 1);
        QVERIFY2(agent().status().endsWith(QStringLiteral(" · 0 Vorschläge · 1 automatisch erledigt")),
                 qPrintable(agent().status()));
    }

    // Screenshots moved by an automatic rule and taken back with "Rückgängig" stay
    // where the user put them back: the next scans (also after a restart) list the
    // moves instead of carrying them out. A new file that takes such a name later is a
    // stranger and is moved as usual; one of them renamed by the user is still held.
    void undoneAutomaticStepIsNotRedone()
    {
        const QString desktop = TestSupport::makeFolder(QStringLiteral("Schreibtisch"));
        const QString target = TestSupport::makeFolder(QStringLiteral("Bilder")) + QStringLiteral("/Bildschirmfotos");
        QStringList shots;
        for (int i = 1; i <= 3; ++i)
            shots.append(TestSupport::writeFile(desktop + QStringLiteral("/Bildschirmfoto %1.png").arg(i), "png"));
        CleanupRule screenshots =
            rule(QStringLiteral("Bildschirmfotos vom Schreibtisch"), desktop, RuleAction::move, target,
                 {condition(ConditionKind::nameContains, QStringLiteral("Bildschirmfoto"))});
        // The rule moves all three files in one run, which makes a single history entry with
        // several steps.
        screenshots.automatic = true;
        agent().setRules({screenshots});
        scan();
        for (const QString& shot : std::as_const(shots))
            QVERIFY(!QFileInfo::exists(shot));
        QCOMPARE(agent().history().size(), 1);
        QVERIFY(agent().history().first().steps.first().automatic);

        // Undoing the one entry puts all three files back, and each is remembered as an item that
        // automatic rules must leave alone.
        waitFor(agent().undo(agent().history().first()));
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        for (const QString& shot : std::as_const(shots))
            QVERIFY(QFileInfo::exists(shot));
        QCOMPARE(agent().undoneAutomatic().size(), 3);

        // The rule is unchanged and still matches all three, so this scan would move them again if
        // they were not remembered.
        scan();
        for (const QString& shot : std::as_const(shots))
            QVERIFY(QFileInfo::exists(shot));
        QCOMPARE(sortedSourcesOf(agent().proposals(), desktop),
                 (QStringList{QStringLiteral("Bildschirmfoto 1.png"), QStringLiteral("Bildschirmfoto 2.png"),
                              QStringLiteral("Bildschirmfoto 3.png")}));
        for (const AgentProposal& proposal : agent().proposals()) {
            QVERIFY(!proposal.automatic());
            QCOMPARE(proposal.reason(), QStringLiteral("Bildschirmfotos vom Schreibtisch · nach „Rückgängig“ nur "
                                                       "vorgeschlagen"));
        }
        // Listed unticked: "Ausgewählte ausführen" does not carry them out again.
        QVERIFY(agent().chosen().isEmpty());
        // No new entry, so the second scan carried nothing out.
        QCOMPARE(agent().history().size(), 1);

        // After a restart the agent still knows them. Meanwhile the user deletes one
        // and takes a new screenshot under its name, and renames another.
        agent().setProposals({});
        // Plays the restart. The new agent is built before the old one is destroyed, and it gets
        // its rules and the remembered items from the shared Defaults; just the clock has to be
        // set again.
        m_agent = recordingAgent(*m_defaults, m_statuses);
        agent().setClock([this] { return m_now; });
        // Removed before it is written again, so that a new file takes the name instead of the old
        // one getting new contents.
        QVERIFY(FileTree::remove(shots.at(0)));
        TestSupport::writeFile(shots.at(0), "neues png");
        const QString renamed = desktop + QStringLiteral("/Bildschirmfoto Tabelle.png");
        QVERIFY(QFile::rename(shots.at(1), renamed));
        scan();
        QVERIFY(!QFileInfo::exists(shots.at(0)));
        // The first move was undone, so the plain name in the target folder is free and the new
        // file gets it without a number.
        QCOMPARE(TestSupport::readFile(target + QStringLiteral("/Bildschirmfoto 1.png")), QByteArray("neues png"));
        // The renamed file still matches the rule by its name, and it stays although its path is
        // no longer the one that was remembered.
        QVERIFY(QFileInfo::exists(renamed));
        QVERIFY(QFileInfo::exists(shots.at(2)));
        QCOMPARE(sortedSourcesOf(agent().proposals(), desktop),
                 (QStringList{QStringLiteral("Bildschirmfoto 3.png"), QStringLiteral("Bildschirmfoto Tabelle.png")}));
        QVERIFY(agent().chosen().isEmpty());
        // The deleted one is forgotten; the two still there are remembered where they are.
        QStringList remembered;
        // The remembered path follows the rename, so the list holds the new name and not
        // "Bildschirmfoto 2.png".
        for (const UndoneItem& item : agent().undoneAutomatic())
            remembered.append(Paths::fileName(item.path));
        remembered.sort();
        QCOMPARE(remembered,
                 (QStringList{QStringLiteral("Bildschirmfoto 3.png"), QStringLiteral("Bildschirmfoto Tabelle.png")}));
    }

    // Before the first-run sheet is done, nothing happens by itself: no catch-up scan,
    // no scan from the timer, and a scan started by hand lists its automatic moves.
    // Once the sheet is done, the overdue scan runs and carries them out.
    void automaticStepsWaitForTheFirstRun()
    {
        const QString desktop = TestSupport::makeFolder(QStringLiteral("Schreibtisch"));
        const QString shot = TestSupport::writeFile(desktop + QStringLiteral("/Bildschirmfoto.png"), "png");
        CleanupRule screenshots = rule(QStringLiteral("Bildschirmfotos"), desktop, RuleAction::move,
                                       desktop + QStringLiteral("/Bildschirmfotos"));
        screenshots.automatic = true;
        // Stored before the agent is built, so that it starts out with the first run still open.
        m_defaults->setValue(AgentSettings::firstRunKey, false);
        m_defaults->setValue(AgentSettings::intervalKey, 24);
        // A separate agent, because the one from init() does not follow the first run and would
        // act at once.
        CleanupAgent waiting(*m_defaults);
        waiting.followFirstRun();
        waiting.setClock([this] { return m_now; });
        waiting.setRules({screenshots});
        waiting.setDuplicateFolders({});
        QVERIFY(!waiting.automaticStepsAllowed());
        // A catch-up scan would be queued and start from the event loop, so the loop has to run
        // once before its absence means anything.
        QCoreApplication::processEvents();
        QCOMPARE(waiting.lastRun(), std::nullopt);
        // The timer's handler hands back a finished future when it starts no scan.
        QVERIFY(waiting.handleScheduleTimer().isFinished());
        QVERIFY(!waiting.running());
        QCOMPARE(waiting.lastRun(), std::nullopt);

        // Started by hand, the scan does run, but the automatic rule only lists its move and the
        // file stays.
        waitFor(waiting.scan(true));
        QVERIFY(QFileInfo::exists(shot));
        QCOMPARE(waiting.proposals().size(), 1);
        QVERIFY(!waiting.proposals().first().automatic());
        QVERIFY(waiting.history().isEmpty());

        // Two days are more than the interval of 24 hours, so a scan is overdue at the moment the
        // answer is stored.
        m_now = m_now.addDays(2);
        // No call to the agent follows: it notices the change in the Defaults and starts the
        // overdue scan by itself.
        m_defaults->setValue(AgentSettings::firstRunKey, true);
        QVERIFY(waiting.automaticStepsAllowed());
        // The scan by hand has already set a last run, so waiting for any value would end too
        // early. Only the new run can carry the time moved on by two days.
        QTRY_VERIFY_WITH_TIMEOUT(waiting.lastRun() == m_now && !waiting.running(), 30000);
        QVERIFY(!QFileInfo::exists(shot));
        QVERIFY(QFileInfo::exists(desktop + QStringLiteral("/Bildschirmfotos/Bildschirmfoto.png")));
        // The listed move went with the file.
        QVERIFY(waiting.proposals().isEmpty());
    }

    // Without a stored answer, the public edition waits for its sheet; the in-house and
    // demo editions show none and count as done.
    void firstRunDefaultFollowsTheEdition()
    {
        // A stored answer would hide the default that the next check is about.
        QVERIFY(!m_defaults->contains(AgentSettings::firstRunKey));
        QCOMPARE(AgentSettings::firstRunDone(*m_defaults), Edition::kelvora() ? Edition::demo() : true);
        // An agent that does not follow the sheet (as here in the tests) acts at once.
        QVERIFY(agent().automaticStepsAllowed());
    }

    // The badge counts what is still new: proposals a scan listed, as long as they are
    // listed, and what was done by itself, which outlives a restart. Nothing is
    // counted while an agent screen is shown. The summary names the listed proposals
    // and follows the list.
    void badgeAndSummaryFollowTheList()
    {
        const QString root = TestSupport::makeFolder();
        for (int i = 1; i <= 4; ++i)
            TestSupport::writeFile(root + QStringLiteral("/alt%1.log").arg(i), "x");
        const QString shot = TestSupport::writeFile(root + QStringLiteral("/Bildschirmfoto.png"), "png");
        CleanupRule screenshots =
            rule(QStringLiteral("Bildschirmfotos"), root, RuleAction::move, root + QStringLiteral("/Bilder"),
                 {condition(ConditionKind::extensionIs, QStringLiteral("png"))});
        screenshots.automatic = true;
        // The first rule matches the png file alone, while the second has no condition. Five files
        // checked by two rules give the 10 in the summary below.
        agent().setRules({screenshots, rule(QStringLiteral("Protokolle"), root, RuleAction::trash)});
        scan();
        QVERIFY(!QFileInfo::exists(shot));
        QCOMPARE(agent().proposals().size(), 4);
        // Four listed proposals and one move carried out by itself.
        QCOMPARE(agent().newSinceViewed(), 5);
        const QString summary = QStringLiteral("2 Regeln aktiv · 10 Dateien geprüft · %1 Vorschläge · 1 automatisch "
                                               "erledigt");
        QCOMPARE(agent().status(), summary.arg(4));

        // Discarding takes a proposal out of the badge and the summary alike, here from 5 to 4 and
        // from 4 to 3.
        agent().discard({agent().proposals().at(0).id()});
        QCOMPARE(agent().newSinceViewed(), 4);
        QCOMPARE(agent().status(), summary.arg(3));
        // Replaces all ticks, so exactly one proposal is carried out.
        agent().setChosen({agent().proposals().at(0).id()});
        waitFor(agent().executeChosen());
        // Two proposals still listed plus the one automatic move. A step the user started by hand
        // is not news and does not count.
        QCOMPARE(agent().newSinceViewed(), 3);
        QCOMPARE(agent().status(), QStringLiteral("1 erledigt."));

        // The receipt scanner raises the count by what it filed by itself.
        agent().setNewSinceViewed(agent().newSinceViewed() + 2);
        QCOMPARE(agent().newSinceViewed(), 5);
        // The store holds the part that outlives a restart: 1 automatic move and the 2 added
        // above. The two listed proposals are missing from it, which is why it says 3 and not 5.
        QCOMPARE(m_defaults->integer(AgentSettings::newSinceViewedKey), 3);

        // A restart drops the listed proposals, and with them their part of the count.
        m_agent = recordingAgent(*m_defaults, m_statuses);
        QVERIFY(agent().proposals().isEmpty());
        QCOMPARE(agent().newSinceViewed(), 3);

        // Looked at: nothing new is counted while a screen shows the agent.
        agent().markViewed();
        // Any QObject can stand for a screen; the agent is told by its address which one is shown
        // or hidden.
        QObject screen;
        agent().setShown(&screen, true);
        agent().setRules({rule(QStringLiteral("Protokolle"), root, RuleAction::trash)});
        scan();
        // Four log files less the one carried out. The discarded proposal left its file in place,
        // so the new agent lists it again.
        QCOMPARE(agent().proposals().size(), 3);
        QCOMPARE(agent().newSinceViewed(), 0);
        // Raising the count has no effect while a screen shows the agent, so it stays at 0.
        agent().setNewSinceViewed(agent().newSinceViewed() + 2);
        QCOMPARE(agent().newSinceViewed(), 0);
        // From here on new finds count again, but the three already listed were seen and must not
        // be counted afterwards.
        agent().setShown(&screen, false);
        TestSupport::writeFile(root + QStringLiteral("/neu.log"), "x");
        scan();
        QCOMPARE(agent().proposals().size(), 4);
        // The list holds 4 proposals, of which neu.log alone is new.
        QCOMPARE(agent().newSinceViewed(), 1);
        // The scan appended the new proposal at the end, so discarding the last one takes the
        // badge back to 0.
        agent().discard({agent().proposals().constLast().id()});
        QCOMPARE(agent().newSinceViewed(), 0);
    }

    void modelHitsVanishWithoutModel()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/Beleg.pdf"), "a");
        TestSupport::writeFile(root + QStringLiteral("/Foto.jpg"), "b");
        // Both rules match Beleg.pdf, and the model rule comes first. Without a model its hit is
        // dropped and does not fall through to the trash rule; otherwise a document meant for
        // sorting would end in the Trash.
        agent().setRules({rule(QStringLiteral("KI"), root, RuleAction::aiSort, root + QStringLiteral("/Ablage"),
                               {condition(ConditionKind::extensionIs, QStringLiteral("pdf"))}),
                          rule(QStringLiteral("Rest"), root, RuleAction::trash)});
        scan();
        QCOMPARE(sourcesOf(agent().proposals(), root), QStringList{QStringLiteral("Foto.jpg")});
        for (const QString& status : std::as_const(m_statuses))
            QVERIFY(!status.startsWith(QStringLiteral("KI sortiert")));
    }

    void modelChoosesSubfolders()
    {
        auto model = std::make_shared<ScriptedLanguageModel>();
        // Three kinds of answer: an existing folder in another case, no answer at all, and a new
        // name wrapped in quotes with a full stop.
        model->setScript([](const QString& prompt) -> std::optional<QString> {
            if (prompt.contains(QStringLiteral("Dateiname: a.pdf")))
                return QStringLiteral("rechnungen");
            if (prompt.contains(QStringLiteral("Dateiname: b.pdf")))
                return std::nullopt;
            return QStringLiteral("„Verträge“.");
        });
        LanguageModel::setCurrent(model);
        const QString root = TestSupport::makeFolder();
        const QString base = root + QStringLiteral("/Ablage");
        QDir().mkpath(base + QStringLiteral("/Rechnungen"));
        // Takes the name a.pdf in the target folder, so the file moved there needs a number.
        TestSupport::writeFile(base + QStringLiteral("/Rechnungen/a.pdf"), "schon da");
        for (const QString& name : {QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("c.pdf")})
            TestSupport::writeFile(root + QStringLiteral("/in/") + name, name.toUtf8());
        agent().setRules({rule(QStringLiteral("Belege"), root + QStringLiteral("/in"), RuleAction::aiSort, base)});
        scan();
        const QStringList progress = m_statuses.filter(QStringLiteral("KI sortiert"));
        // The counter runs over all files put to the model, including b.pdf, which gets no answer.
        QCOMPARE(progress, (QStringList{QStringLiteral("KI sortiert 1 von 3 …"), QStringLiteral("KI sortiert 2 von 3 …"),
                                        QStringLiteral("KI sortiert 3 von 3 …")}));
        // For a.pdf and c.pdf. Without an answer b.pdf gets no proposal and stays where it is.
        QCOMPARE(agent().proposals().size(), 2);
        for (const AgentProposal& proposal : agent().proposals()) {
            QCOMPARE(proposal.kind(), Kind::move);
            if (proposal.source().endsWith(QStringLiteral("a.pdf"))) {
                // The existing folder's spelling, and a free name inside it.
                QCOMPARE(*proposal.destination(), base + QStringLiteral("/Rechnungen/a (2).pdf"));
                QCOMPARE(proposal.reason(), QStringLiteral("Belege (KI) → „Rechnungen“"));
            } else {
                // Quotes and full stop are stripped from the answer before it becomes a folder
                // name. The folder does not exist yet; the proposal may name it all the same.
                QCOMPARE(*proposal.destination(), base + QStringLiteral("/Verträge/c.pdf"));
                QCOMPARE(proposal.reason(), QStringLiteral("Belege (KI) → „Verträge“"));
            }
        }
        // The model was told the existing folders.
        QVERIFY(model->requests().first().prompt.contains(QStringLiteral("Vorhandene Ordner: Rechnungen")));
    }

    void subfolderNamesAreTheVisibleFolders()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {QStringLiteral(".versteckt/"), QStringLiteral("Belege/"), QStringLiteral("datei.txt")});
        // A link to a folder is not offered as a subfolder, and neither are the hidden folder and
        // the file made above.
        QVERIFY(QFile::link(root + QStringLiteral("/Belege"), root + QStringLiteral("/Verweis")));
        QCOMPARE(AgentFiles::subfolderNames(root), QStringList{QStringLiteral("Belege")});
        // A folder that does not exist gives an empty list, so a rule may name a base folder that
        // is still to be made.
        QVERIFY(AgentFiles::subfolderNames(root + QStringLiteral("/fehlt")).isEmpty());
    }

    void protectionOverAllProfiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("protectedPath");
        // The root of a profile is protected itself, since moving it would take its protected
        // entries along.
        QTest::newRow("Wurzel selbst") << "/x/app" << true;
        QTest::newRow("Eintrag") << "/x/app/build" << true;
        QTest::newRow("unter dem Eintrag") << "/x/app/build/out.txt" << true;
        // The match has to end at a path separator: "builder" begins with "build" but is another
        // folder. The next row asks the same of the root, with "/x/app2" against "/x/app".
        QTest::newRow("ähnlicher Name") << "/x/app/builder" << false;
        QTest::newRow("Nachbar mit gleichem Anfang") << "/x/app2/build" << false;
        // Lies under the second profile, so the check must not stop after the first one.
        QTest::newRow("zweites Profil") << "/y/docs/01 Entwurf/a.md" << true;
        QTest::newRow("außerhalb") << "/z/a.pdf" << false;
    }
    void protectionOverAllProfiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, protectedPath);
        const ProtectedEntry build{QUuid::createUuid(), QStringLiteral("build"), QStringLiteral("Programmordner")};
        const ProtectedEntry drafts{QUuid::createUuid(), QStringLiteral("01 Entwurf"),
                                    QStringLiteral("Nummerierter Doku-Bereich")};
        agent().setProfiles({FolderProfile(QStringLiteral("/x/app"), QStringLiteral("App"), {build}),
                             FolderProfile(QStringLiteral("/y/docs"), QStringLiteral("Doku"), {drafts})});
        QCOMPARE(agent().isProtected(path), protectedPath);
    }

    // Destroying the agent in the middle of a run must end its future as cancelled, and work that
    // comes back late must find nothing to touch.
    void agentGoneWhileAStepIsPending_data()
    {
        QTest::addColumn<bool>("duringModel");
        QTest::newRow("Suche nach Doppelten") << false;
        QTest::newRow("KI sortiert") << true;
    }
    void agentGoneWhileAStepIsPending()
    {
        QFETCH(bool, duringModel);
        // The model's script releases "asked" when a question arrives and then waits on "release",
        // so the test can destroy the agent while the answer is certainly outstanding.
        QSemaphore asked;
        QSemaphore release;
        // The held questions end also when a check fails.
        const auto letGo = qScopeGuard([&release] { release.release(2); Background::volumePool().waitForDone(); });
        auto model = std::make_shared<ScriptedLanguageModel>();
        model->setScript([&](const QString&) {
            asked.release();
            release.acquire();
            return std::optional<QString>(QStringLiteral("Belege"));
        });
        LanguageModel::setCurrent(model);
        const QString root = TestSupport::makeFolder();
        writeInOrder(root + QStringLiteral("/in/a.pdf"), "gleich");
        writeInOrder(root + QStringLiteral("/in/b.pdf"), "gleich");
        if (duringModel)
            agent().setRules({rule(QStringLiteral("Belege"), root + QStringLiteral("/in"), RuleAction::aiSort,
                                   root + QStringLiteral("/Ablage"))});
        else
            agent().setDuplicateFolders({root});

        // Called directly, because the future has to be held while the run is pending; the helper
        // would wait for an end that cannot come before the release.
        QFuture<void> future = agent().scan(true);
        // The run asks the model from the main thread once the rule pass is back.
        if (duringModel)
            QTRY_VERIFY_WITH_TIMEOUT(asked.available() > 0, 30000);
        m_agent.reset();
        // Two files can mean two held questions, so two permits are given. This has to come before
        // waitForDone(), which would otherwise wait for workers that are waiting for it.
        release.release(2);
        // What the workers hand back now finds no agent and no run.
        Background::volumePool().waitForDone();
        // Delivers whatever the workers queued for the main thread, now that the agent is gone.
        QCoreApplication::processEvents();
        // A future left open would keep anyone who waits for the scan waiting until the timeout.
        QVERIFY(future.isFinished());
        QVERIFY(future.isCanceled());
    }

    void unsafeRuleIsReported()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/a.pdf"), "a");
        // The target is a relative path, which the agent refuses because it would depend on the
        // current directory.
        agent().setRules({rule(QStringLiteral("Relativ"), root, RuleAction::move, QStringLiteral("Archiv"))});
        scan();
        QVERIFY(agent().proposals().isEmpty());
        // The rule still counts as active, but it is skipped before any file is checked, and its
        // name and the reason are added to the summary so that the user sees why nothing happened.
        QCOMPARE(agent().status(),
                 QStringLiteral("1 Regel aktiv · 0 Dateien geprüft · 0 Vorschläge · Regel „Relativ“ übersprungen: "
                                "Der Zielordner ist kein vollständiger Pfad – er muss mit „/“ beginnen."));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_AgentScan)
#include "tst_AgentScan.moc"
