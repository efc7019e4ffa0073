/*
 * Runs the cleanup agent's folder analysis on real folder trees and checks what it proposes, ticks
 * and reports. A test usually builds a tree, sets file times and a profile where they matter,
 * waits for the future from analyze() and then compares the proposals, flattened to text lines,
 * and the status line. Agent and defaults are made anew for each test, while one scripted language
 * model serves the whole run and is switched off again before each test. The expected texts are
 * the German ones shown to the user, so a change of wording, counting or order in the analysis
 * shows up here.
 */
#include "AgentTestSupport.h"
#include "agent/CheckReport.h"
#include "core/KnownFolders.h"
#include "mail/MailSettings.h"
#include "platform/ByteCount.h"
#include "recipes/RecipeBook.h"
#include "support/MailStoreTree.h"
#include "support/ScriptedLanguageModel.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "platform/Paths.h"

#include <memory>

using Kind = AgentProposal::Kind;
using Availability = LanguageModel::Availability;
using namespace AgentTestSupport;

namespace {

using TestSupport::day;

// Polls while the event loop keeps turning, so work that reports back to this thread can finish;
// blocking on the future would hold that up. After 30 seconds the check fails, but the macro
// returns from this helper alone: the calling test goes on to its own comparisons.
void waitForAnalysis(QFuture<void> future)
{
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 30000);
}


// One line per proposal: kind, source and destination below root, reason, ticked.
QStringList describe(const QList<AgentProposal>& proposals, const QSet<QUuid>& chosen, const QString& root)
{
    // Keeps the order of the proposals, which some tests compare directly and others sort away
    // first.
    QStringList lines;
    // Cuts the root and the slash after it. A missing destination arrives as an empty string, for
    // which mid() starts past the end and gives an empty field again. Paths are not checked to lie
    // below root.
    const auto below = [&root](const QString& path) { return path.mid(root.size() + 1); };
    for (const AgentProposal& proposal : proposals) {
        // An empty folder to be trashed reads "trash | Leer |  | Leerer Ordner | an": the gap is
        // the destination it lacks, and "an" or "aus" tells whether its id is among the chosen
        // ones. The review mark is appended only when set, so other lines end with the tick.
        lines.append(AgentProposal::toText(proposal.kind()) + u" | " + below(proposal.source()) + u" | "
                     + below(proposal.destination().value_or(QString())) + u" | " + proposal.reason()
                     + (chosen.contains(proposal.id()) ? u" | an" : u" | aus")
                     + (proposal.needsReview ? u" | prüfen" : u""));
    }
    return lines;
}

// A fresh folder of exactly that name.
QString namedFolder(const QString& name)
{
    // The fresh parent keeps trees of equal name apart, while the last path part stays exact
    // because the status line quotes it, as in „Ablage“.
    const QString folder = TestSupport::makeFolder() + u'/' + name;
    QDir().mkpath(folder);
    return folder;
}

// A file of that size without writing its bytes.
QString sizedFile(const QString& path, qint64 size)
{
    // The file has to exist before its length is set; resize() then extends it, and the added
    // bytes need not be supplied.
    TestSupport::writeFile(path);
    QFile file(path);
    // ReadWrite does not truncate. A failure ends the whole program, since a file of the wrong
    // size would make the tests around the size limit meaningless.
    if (!file.open(QIODevice::ReadWrite) || !file.resize(size))
        qFatal("cannot size %s", qPrintable(path));
    return path;
}

// Modified `ago` seconds back and not read since.
void unread(const QString& path, qint64 ago)
{
    // The second argument of setTimes() is the last access, the third the last change. An access
    // one minute before the change means nobody has opened the file since it was written, which
    // the analysis reports as "Nie geöffnet" for a large video.
    const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(-ago);
    QVERIFY(TestSupport::setTimes(path, when.addSecs(-60), when));
}

} // namespace

// Fixture for the analysis tests. The agent is built on m_defaults, so it is declared after them
// and destroyed before them; cleanup() keeps the same order between tests.
class tst_FolderAnalysis : public QObject {
    Q_OBJECT

    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<CleanupAgent> m_agent;
    // Shared with LanguageModel as the current model, so changing its availability here reaches
    // the agent of the running test.
    std::shared_ptr<ScriptedLanguageModel> m_model;
    // Handed to the recording agent. Tests look here for progress texts that status() has already
    // replaced by the closing line.
    QStringList m_statuses;

    CleanupAgent& agent() { return *m_agent; }
    // Reads the proposals and the ticks at the moment of the call, so call it after the analysis
    // has finished.
    QStringList proposals(const QString& root) { return describe(agent().proposals(), agent().chosen(), root); }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed once for all tests; init() resets what a test may have changed on it.
        m_model = std::make_shared<ScriptedLanguageModel>(Availability::unsupportedSystem);
        LanguageModel::setCurrent(m_model);
    }

    void init()
    {
        // Undoes a test that made the model available. Without this, later tests would expect
        // sorting by file type but could get answers from the script.
        m_model->setAvailability(Availability::unsupportedSystem);
        m_defaults = quietDefaults();
        m_agent = recordingAgent(*m_defaults, m_statuses);
    }

    // The agent must go before init() replaces the defaults it was built on. Resetting twice does
    // no harm, so a test may drop the agent itself.
    void cleanup() { m_agent.reset(); }

    // On a fresh home every standard folder is empty, and so are the folders the
    // program made for itself: none of them is proposed, nor the home or a folder that
    // holds one, with or without a profile for the home. An ordinary empty folder beside
    // them is, and so is an empty folder inside one.
    void standardAndProgramFoldersAreNeverProposed_data()
    {
        QTest::addColumn<bool>("profile");
        QTest::newRow("ohne Profil") << false;
        QTest::newRow("mit Profil") << true;
    }
    void standardAndProgramFoldersAreNeverProposed()
    {
        // One run per row; the expectations are the same in both, since a profile for the home
        // must not open up these folders.
        QFETCH(bool, profile);
        const GermanHome german;
        const QString home = TestSupport::home();
        // The program's own folders, named by its parts while they live.
        const RecipeBook book(home + QStringLiteral("/Rezepte"));
        // Both receipt folders are placed below the home, so that the analysis of the home comes
        // across them. The settings object stays alive until the end of the test, and so through
        // the whole analysis.
        const std::unique_ptr<Defaults> mailDefaults = freshDefaults();
        mailDefaults->setValue(MailSettings::privatePathKey, QString(home + QStringLiteral("/Belege")));
        mailDefaults->setValue(MailSettings::businessPathKey, QString(home + QStringLiteral("/Belege Geschäftlich")));
        const MailSettings receipts(*mailDefaults);
        QStringList kept = german.folders;
        kept << german.holder << book.folder() << receipts.privatePath() << receipts.businessPath()
             << CheckReport::reportsFolder() << KnownFolders::photoLibrary();
        // mkpath() also succeeds for a folder that already exists, so the list may name folders
        // made earlier. as_const keeps the loop from detaching the list.
        for (const QString& folder : std::as_const(kept))
            QVERIFY(QDir().mkpath(folder));
        // The counterparts: one lies beside the standard folders, one inside Downloads. They show
        // that a protected folder does not shield an ordinary one within it.
        const QStringList ordinary{home + QStringLiteral("/Leer"), home + QStringLiteral("/Downloads/Leer")};
        for (const QString& folder : ordinary)
            QVERIFY(QDir().mkpath(folder));
        if (profile)
            agent().setProfiles({FolderProfile(home, QStringLiteral("Zuhause"))});

        waitForAnalysis(agent().analyze(home));

        QStringList sources;
        for (const AgentProposal& proposal : agent().proposals())
            sources.append(proposal.source());
        // The analyzed root joins the list just for the check; it needs no creating.
        kept << home;
        for (const QString& folder : std::as_const(kept))
            QVERIFY2(!sources.contains(folder), qPrintable(folder));
        // Guards against a hollow pass: a run that found nothing at all would satisfy the loop
        // above.
        for (const QString& folder : ordinary)
            QVERIFY2(sources.contains(folder), qPrintable(folder));
        // rmdir() removes nothing but empty folders, so this clears the home and also confirms
        // that the analysis left nothing in them.
        for (const QString& folder : ordinary)
            QVERIFY(QDir().rmdir(folder));
    }

    // "Ordner analysieren …" on a home that keeps mail stores (mbsync's layout: an
    // inbox holding a mail and the IMAP server's files, an empty drafts mailbox; and a
    // saved store of mbox files with an empty folder of sub-mailboxes) proposes no
    // folder of them, and carrying out everything it ticked leaves the stores whole,
    // byte for byte: the mail program still delivers into the inbox. An ordinary empty
    // folder is still proposed; one inside ~/Mail is the store's while the receipt scan,
    // which reads it, has its settings.
    void mailStoreOfTheHomeIsNeverProposed_data()
    {
        QTest::addColumn<bool>("receiptScan");
        QTest::newRow("ohne Belegscan") << false;
        QTest::newRow("mit Belegscan") << true;
    }
    void mailStoreOfTheHomeIsNeverProposed()
    {
        QFETCH(bool, receiptScan);
        const QString home = TestSupport::home();
        const QString inbox = home + QStringLiteral("/Mail/gmx/INBOX");
        const QString drafts = home + QStringLiteral("/Mail/gmx/Entwürfe");
        QVERIFY(MailStoreTree::makeMaildirs({inbox, drafts}));
        QVERIFY(!MailStoreTree::deliver(inbox, QStringLiteral("Rechnung")).isEmpty());
        MailStoreTree::addServerFiles(inbox);
        const QString mbox = home + QStringLiteral("/Thunderbird-Sicherung/Mail/Local Folders");
        MailStoreTree::makeMboxStore(mbox);
        // Taken after the delivery and the server files, and before the analysis, so any later
        // difference comes from the agent. The drafts are not part of it; they are checked through
        // mails() at the end.
        const QStringList before = snapshot(inbox) + snapshot(mbox);
        // Lies within ~/Mail but in neither of the two mailboxes, so what protects it is not the
        // layout of a mailbox but the receipt scan.
        const QString inStore = home + QStringLiteral("/Mail/gmx/Ordner");
        const QString ordinary = home + QStringLiteral("/Leer");
        for (const QString& folder : QStringList{inStore, ordinary})
            QVERIFY(QDir().mkpath(folder));
        const std::unique_ptr<Defaults> mailDefaults = freshDefaults();
        // The existence of this object is what the two rows differ in. It has to live through the
        // analysis, and being declared after the defaults it is destroyed before them.
        std::unique_ptr<MailSettings> receipts = receiptScan ? std::make_unique<MailSettings>(*mailDefaults) : nullptr;

        waitForAnalysis(agent().analyze(home));

        QStringList sources;
        for (const AgentProposal& proposal : agent().proposals())
            sources.append(proposal.source());
        // Covers the mailboxes, the empty parts inside them, the folder that holds them and the
        // empty sub-mailbox folder, each of which could pass for an empty or loose folder.
        for (const QString& folder : QStringList{inbox, drafts, inbox + QStringLiteral("/new"),
                                                 inbox + QStringLiteral("/tmp"), drafts + QStringLiteral("/cur"),
                                                 inbox + QStringLiteral("/courierimapkeywords"), home + QStringLiteral("/Mail"),
                                                 mbox, mbox + QStringLiteral("/Archiv.sbd")})
            QVERIFY2(!sources.contains(folder), qPrintable(folder));
        QVERIFY(sources.contains(ordinary));
        // Without the scan the folder is expected among the sources (!false), with the scan it
        // must be absent (!true).
        QCOMPARE(sources.contains(inStore), !receiptScan);
        // Carries out the ticked proposals as the user would. The comparisons that follow are
        // worth something only after this step.
        QVERIFY(finishes(agent().executeChosen()));
        QCOMPARE(snapshot(inbox) + snapshot(mbox), before);
        QVERIFY(!MailStoreTree::deliver(inbox, QStringLiteral("Noch eine Rechnung")).isEmpty());
        // The mail delivered at the start and the one just now. A mailbox that can no longer be
        // read falls back to an empty list and fails with 0 instead of 2.
        QCOMPARE(MailStoreTree::mails(inbox).value_or(QStringList()).size(), 2);
        // Empty but still a valid mailbox: a value without mails is fine, no value is not.
        QVERIFY(MailStoreTree::mails(drafts).has_value());
        // The stores must still be there to be removed, so these results are checked. The result
        // for the ordinary folder is dropped, as executing the ticked proposals may already have
        // taken it away.
        QVERIFY(FileTree::remove(home + QStringLiteral("/Mail")));
        QVERIFY(FileTree::remove(home + QStringLiteral("/Thunderbird-Sicherung")));
        (void)FileTree::remove(ordinary);
    }

    // Analysing a mail store itself proposes nothing: neither its own files and folders
    // nor its mails are sorted, and none of its folders is proposed as empty. Dovecot's
    // stores are made by doveadm.
    void mailStoreItselfGetsNoProposal_data()
    {
        // The value selects the way the store is built: names starting with "mbox" and "maildir"
        // have their own branch, the last three are folder names inside the copied Dovecot stores.
        QTest::addColumn<QString>("layout");
        QTest::newRow("Maildir mit den Dateien des Servers") << "maildir";
        QTest::newRow("Ablage aus mbox-Dateien") << "mbox";
        QTest::newRow("Local Folders ohne Index") << "mbox ohne Index";
        QTest::newRow("Dovecots mbox-Ablage ~/mail") << "mail";
        QTest::newRow("Dovecots sdbox-Ablage") << "dbox";
        QTest::newRow("Dovecots mdbox-Ablage") << "mdbox";
    }
    void mailStoreItselfGetsNoProposal()
    {
        QFETCH(QString, layout);
        const QString folder = TestSupport::makeFolder();
        QString store = folder + QStringLiteral("/Local Folders");
        // Catches "mbox" and "mbox ohne Index" but not "mdbox", which has a d after the m and
        // falls through to the copied stores.
        if (layout.startsWith(u"mbox")) {
            // The flag is true for the plain "mbox" row and false for "mbox ohne Index", which
            // leaves the index files out.
            MailStoreTree::makeMboxStore(store, layout == u"mbox");
        } else if (layout == u"maildir") {
            QVERIFY(MailStoreTree::makeMaildirs({store}));
            QVERIFY(!MailStoreTree::deliver(store, QStringLiteral("Rechnung")).isEmpty());
            MailStoreTree::addServerFiles(store);
        } else {
            QVERIFY(MailStoreTree::copyDovecotStores(folder));
            store = folder + u'/' + layout;
        }
        waitForAnalysis(agent().analyze(store));
        QCOMPARE(proposals(store), QStringList());
    }

    // Mailboxes of their own that mutt and mailx keep in the home (~/mbox, ~/sent) are
    // not sorted with the home's loose files; the other files are.
    void mailboxesOfTheHomeStay()
    {
        const QString home = TestSupport::home();
        const QString mbox = MailStoreTree::writeMbox(home + QStringLiteral("/mbox"));
        const QString sent = MailStoreTree::writeMbox(home + QStringLiteral("/sent"), "Gesendet");
        // A text file without an extension, like the two mailboxes, so the name alone cannot
        // explain a different treatment.
        const QString note = TestSupport::writeFile(home + QStringLiteral("/Notiz"), "Brot\nMilch\n");
        waitForAnalysis(agent().analyze(home));
        QStringList sources;
        for (const AgentProposal& proposal : agent().proposals())
            sources.append(proposal.source());
        // Deleted before the checks, because a failing check leaves the test at once and would
        // otherwise leave the files in the home.
        for (const QString& file : {mbox, sent, note})
            QVERIFY(FileTree::remove(file));
        QVERIFY2(!sources.contains(mbox), qPrintable(sources.join(u", ")));
        QVERIFY2(!sources.contains(sent), qPrintable(sources.join(u", ")));
        QVERIFY2(sources.contains(note), qPrintable(sources.join(u", ")));
    }

    void projectWithoutProfileGetsAPendingProfile()
    {
        const QString project = namedFolder(QStringLiteral("Webseite"));
        // A trailing slash makes an empty folder. "Leer/" would normally be proposed, so the empty
        // list below shows that the run stopped at the pending profile.
        TestSupport::makeTree(project, {".git/HEAD", "node_modules/x/index.js", "README.md", "Leer/", "Fotos/a.jpg"});
        waitForAnalysis(agent().analyze(project));
        QCOMPARE(agent().status(), QStringLiteral("Software-Projekt erkannt – bitte Schutzprofil prüfen …"));
        QVERIFY(!agent().running());
        QVERIFY(agent().proposals().isEmpty());
        QVERIFY(agent().pendingProfile());
        // Copied out of the optional, so the checks work on a value of their own.
        const FolderProfile pending = *agent().pendingProfile();
        QCOMPARE(pending.rootPath, project);
        QCOMPARE(pending.name, QStringLiteral("Webseite"));
        QVERIFY(pending.tidyAllowed);
        QCOMPARE(pending.groups, FolderProfile::newProfileGroups());
        QCOMPARE(pending.archiveAfterDays, 30);
        QCOMPARE(pending.suggestDeleteUnusedVideosDays, 30);
        QStringList paths;
        for (const ProtectedEntry& entry : pending.protectedEntries)
            paths.append(entry.path + u" | " + entry.reason);
        // Compared in order: by character code the capital R of README.md comes before the n of
        // node_modules. Leer and Fotos are no markers and get no entry.
        QCOMPARE(paths, (QStringList{".git | Versionsverwaltung (Git)", "README.md | Projektdatei (md)",
                                     "node_modules | Programmbausteine"}));

        // A subfolder without markers of its own gets a full run without a profile.
        waitForAnalysis(agent().analyze(project + QStringLiteral("/Fotos")));
        // The single picture is the one item to sort, and no profile part appears after the name.
        QCOMPARE(agent().status(), QStringLiteral("„Fotos“: 0 Ordner · 0 doppelt · 1 zum Einsortieren · 1 Vorschläge"));
    }

    void folderWithoutProfileSortsItsLooseFiles()
    {
        const QString root = namedFolder(QStringLiteral("Ablage"));
        // The kept copy lies in a folder that goes as a whole: its pair is dropped, so the
        // copy outside stays. A copy inside such a folder is not proposed on its own.
        writeInOrder(root + QStringLiteral("/Backup 2020/Vertrag.pdf"), "Vertrag");
        // Written after the copy in the backup, which makes the backup copy the one to keep. For
        // Bild.png the order is reversed, so there the loose file is kept.
        writeInOrder(root + QStringLiteral("/Vertrag.pdf"), "Vertrag");
        writeInOrder(root + QStringLiteral("/Bild.png"), "Bild");
        writeInOrder(root + QStringLiteral("/Backup 2020/Bild.png"), "Bild");
        TestSupport::writeFile(root + QStringLiteral("/Backup 2020/notiz.txt"), "alt");
        // Set once everything in the backup is written, so that the newest change in it lies 21
        // days back, the date the reason names.
        for (const QString& name : QStringList{"Vertrag.pdf", "Bild.png", "notiz.txt"})
            unread(root + QStringLiteral("/Backup 2020/") + name, 21 * day);
        // The loose picture stays the older one by its last change too.
        QVERIFY(TestSupport::setTimes(root + QStringLiteral("/Bild.png"), QDateTime::currentDateTimeUtc(),
                                      QDateTime::currentDateTimeUtc().addSecs(-22 * day)));
        // The older file in a subfolder is kept, and the loose "Rechnung (2).pdf" becomes the one
        // ticked duplicate.
        writeInOrder(root + QStringLiteral("/Originale/Rechnung.pdf"), "Rechnung");
        writeInOrder(root + QStringLiteral("/Rechnung (2).pdf"), "Rechnung");
        // "Scan_03 Kopie.pdf" is there for the cleaned name "Scan 03.pdf", "notes" for a file
        // without an extension. The hidden file must appear neither in the proposals nor in the
        // count of loose files.
        TestSupport::makeTree(root, {"Leer/", "Urlaub.jpg", "Scan_03 Kopie.pdf", "notes", ".versteckt.pdf"});
        // A script one level down names two of the loose files; they stay.
        TestSupport::writeFile(root + QStringLiteral("/Werkzeug/run.sh"), "python3 import.py data.csv Anleitung.pdf\n");
        TestSupport::writeFile(root + QStringLiteral("/data.csv"), "1;2");
        TestSupport::writeFile(root + QStringLiteral("/Anleitung.pdf"), "lies mich");

        waitForAnalysis(agent().analyze(root));

        const QString backupDate =
            QDateTime::currentDateTimeUtc().addSecs(-21 * day).toLocalTime().date().toString(u"dd.MM.yyyy");
        // The backup holds "Vertrag", "Bild" and "alt": 7 + 4 + 3 = 14 bytes in 3 files. It is
        // listed unticked, whereas the empty folder and the exact duplicate are ticked.
        const QStringList expectedStart{
            u"trash | Backup 2020 |  | Alte Sicherung/Archiv/Temp · 3 Dateien · 14 Byte · zuletzt geändert "_qs
                + backupDate + u" | aus",
            u"trash | Leer |  | Leerer Ordner | an"_qs,
            u"trash | Rechnung (2).pdf |  | Doppelt – gleicher Inhalt wie „Rechnung.pdf“ in Originale | an"_qs,
        };
        QStringList all = proposals(root);
        // Folders come first, then duplicates, and this order is checked. The moves after them are
        // sorted, so their order in the list is left open.
        QCOMPARE(all.mid(0, 3), expectedStart);
        QStringList moves = all.mid(3);
        moves.sort();
        QCOMPARE(moves, (QStringList{
                            u"move | Bild.png | Bilder/Bild.png | Dateiart: „Bilder“ | aus"_qs,
                            u"move | Scan_03 Kopie.pdf | Dokumente/Scan 03.pdf | Dateiart: „Dokumente“ · Name bereinigt | aus"_qs,
                            u"move | Urlaub.jpg | Bilder/Urlaub.jpg | Dateiart: „Bilder“ | aus"_qs,
                            u"move | notes | Sonstiges/notes | Dateiart: „Sonstiges“ | aus"_qs,
                        }));
        // 2 folders, 1 duplicate and 4 moves add up to the 7 proposals; the two files named by the
        // script are reported apart.
        QCOMPARE(agent().status(), QStringLiteral("„Ablage“: 2 Ordner · 1 doppelt · 4 zum Einsortieren · 7 Vorschläge · "
                                                  "2 bleiben (von Skripten benutzt)"));
        QVERIFY(!agent().running());
        QCOMPARE(m_statuses.first(), QStringLiteral("Suche doppelte Dokumente in „Ablage“ …"));
        QVERIFY(m_statuses.contains(u"Suche Ordner, die weg können …"_qs));
        // Six loose files remain: the four above, data.csv and Anleitung.pdf. Both copies
        // found as duplicates are left out, also Vertrag.pdf, whose pair was dropped:
        // it stays where it is.
        QVERIFY(m_statuses.contains(u"Ordne ein: 1 von 6 …"_qs));
        QVERIFY(m_statuses.contains(u"Ordne ein: 6 von 6 …"_qs));
        QVERIFY(!all.join(u'\n').contains(u"| Vertrag.pdf |"));

        // A second run adds nothing for items that are still listed; its line names the
        // proposals in the list, and follows the list when they are discarded.
        waitForAnalysis(agent().analyze(root));
        QCOMPARE(agent().proposals().size(), 7);
        QCOMPARE(agent().status(), QStringLiteral("„Ablage“: 2 Ordner · 1 doppelt · 4 zum Einsortieren · 7 Vorschläge · "
                                                  "2 bleiben (von Skripten benutzt)"));
        // Only the total drops, from 7 to 6. The numbers per group remain those found by the run.
        agent().discard({agent().proposals().first().id()});
        QCOMPARE(agent().status(), QStringLiteral("„Ablage“: 2 Ordner · 1 doppelt · 4 zum Einsortieren · 6 Vorschläge · "
                                                  "2 bleiben (von Skripten benutzt)"));
    }

    void profileThatAllowsTidying()
    {
        const QString root = namedFolder(QStringLiteral("Werkstatt"));
        // Four files of equal content, the loose one written first and therefore kept. Of the
        // others only the copy in "Sicherung 2021" is expected as a duplicate; those in Ablage and
        // in the protected src are not listed.
        writeInOrder(root + QStringLiteral("/Rechnung.pdf"), "Rechnung");
        writeInOrder(root + QStringLiteral("/Sicherung 2021/Rechnung.pdf"), "Rechnung");
        writeInOrder(root + QStringLiteral("/Ablage/Rechnung.pdf"), "Rechnung");
        writeInOrder(root + QStringLiteral("/src/Rechnung.pdf"), "Rechnung");
        TestSupport::makeTree(root, {"src/main.py", "Medien/alt.jpg", "unterlagen/a.txt", "Notizen.txt", "Foto.jpg",
                                     "Werkzeuge/a.pdf"});
        TestSupport::writeFile(root + QStringLiteral("/Werkzeuge/run.sh"), "echo hallo\n");
        // One byte above the limit and exactly on it: after 40 days unused the larger video is
        // suggested for the trash, the other is moved to the archive.
        unread(sizedFile(root + QStringLiteral("/film.mov"), 20'000'001), 40 * day);
        unread(sizedFile(root + QStringLiteral("/klein.mov"), 20'000'000), 40 * day);
        // The extra hour keeps the age clearly past the full day, so it is counted as 2 days, and
        // as 1 for the picture.
        unread(root + QStringLiteral("/Notizen.txt"), 2 * day + 3600);
        unread(root + QStringLiteral("/Foto.jpg"), day + 3600);
        // Copied today from June 2025: filed by the earlier date, when it was changed.
        const QString june = TestSupport::writeFile(root + QStringLiteral("/Juni.jpg"), "j");
        // Last read about a day ago, last changed in June 2025. The target folder follows the
        // change ("Aufnahmen 2025-06") while the reason follows the reading ("vor 1 Tag").
        QVERIFY(TestSupport::setTimes(june, QDateTime::currentDateTimeUtc().addSecs(-day - 3600),
                                      QDateTime(QDate(2025, 6, 14), QTime(12, 0), Qt::UTC)));
        agent().setProfiles({FolderProfile(root, QStringLiteral("Werkstatt"),
                                           {ProtectedEntry{QUuid::createUuid(), "src", "Eigenes Software-Projekt"}})});

        waitForAnalysis(agent().analyze(root));

        // Year and month depend on the day the test runs, so they are derived from the same
        // offsets that were used for the file times.
        const QString year = QString::number(QDateTime::currentDateTime().addSecs(-40 * day).date().year());
        const QString month = QDateTime::currentDateTime().addSecs(-day - 3600).toString(u"yyyy-MM");
        // The size in the reason is the sum of both files, read from disk instead of being written
        // down here.
        const QString werkzeugeSize = ByteCount::format(QFileInfo(root + QStringLiteral("/Werkzeuge/run.sh")).size()
                                                        + QFileInfo(root + QStringLiteral("/Werkzeuge/a.pdf")).size());
        QStringList all = proposals(root);
        QCOMPARE(all.first(),
                 u"trash | Sicherung 2021/Rechnung.pdf |  | Doppelt – gleicher Inhalt wie „Rechnung.pdf“ in Werkstatt | an"_qs);
        QStringList moves = all.mid(1);
        moves.sort();
        // The ten items below the root that are neither protected nor a collecting folder already.
        // Werkzeuge holds a script, so it alone carries the warning and the review mark, which
        // also adds the advice at the end of the status.
        QCOMPARE(moves, (QStringList{
                            u"move | Ablage | Unterlagen/Ablage | Sammelordner „Unterlagen“ · zuletzt benutzt vor 0 Tagen · 8 Byte | aus"_qs,
                            u"move | Foto.jpg | Medien/Aufnahmen "_qs + month
                                + u"/Foto.jpg | Sammelordner „Medien“ · zuletzt benutzt vor 1 Tag | aus",
                            u"move | Juni.jpg | Medien/Aufnahmen 2025-06/Juni.jpg | Sammelordner „Medien“ · zuletzt benutzt vor 1 Tag | aus"_qs,
                            u"move | Notizen.txt | Unterlagen/Notizen.txt | Sammelordner „Unterlagen“ · zuletzt benutzt vor 2 Tagen | aus"_qs,
                            u"move | Rechnung.pdf | Unterlagen/Rechnung.pdf | Sammelordner „Unterlagen“ · zuletzt benutzt vor 0 Tagen | aus"_qs,
                            u"move | Sicherung 2021 | Archiv/Sicherung 2021 | Sammelordner „Archiv“ · zuletzt benutzt vor 0 Tagen · 8 Byte | aus"_qs,
                            u"move | Werkzeuge | Unterlagen/Werkzeuge | Sammelordner „Unterlagen“ · zuletzt benutzt vor 0 Tagen · "_qs
                                + werkzeugeSize + u" · ⚠️ enthält Skripte – bitte prüfen | aus | prüfen",
                            u"move | klein.mov | Archiv/"_qs + year
                                + u"/Medien/klein.mov | Seit 40 Tagen nicht benutzt → Archiv · 20 MB | aus",
                            u"move | unterlagen | Unterlagen/unterlagen | Sammelordner „Unterlagen“ · zuletzt benutzt vor 0 Tagen · 16 Byte | aus"_qs,
                            u"trash | film.mov |  | Nie geöffnet · 20 MB · seit 40 Tagen – kann weg? | aus"_qs,
                        }));
        QCOMPARE(agent().status(), QStringLiteral("„Werkstatt“ (Profil: 1 geschützt): 0 Ordner · 1 doppelt · 10 zum "
                                                  "Einsortieren · 11 Vorschläge · ⚠️ Prüfung empfohlen"));
        QVERIFY(m_statuses.contains(u"Ordne ein: 10 von 10 …"_qs));
    }

    void keptVideoIsNeverTrashedToo()
    {
        const QString root = namedFolder(QStringLiteral("Filme"));
        QByteArray bytes(20'000'001, 'f');
        // The loose film is written first and kept, its twin in _alt is the duplicate. Being over
        // the size limit and 40 days old, the kept one would by itself be suggested for the trash,
        // and then both copies would go.
        writeInOrder(root + QStringLiteral("/Film.mov"), bytes);
        writeInOrder(root + QStringLiteral("/_alt/Film.mov"), bytes);
        unread(root + QStringLiteral("/Film.mov"), 40 * day);
        agent().setProfiles({FolderProfile(root, QStringLiteral("Filme"))});

        waitForAnalysis(agent().analyze(root));

        const QString year = QString::number(QDateTime::currentDateTime().addSecs(-40 * day).date().year());
        QStringList all = proposals(root);
        QCOMPARE(all.first(), u"trash | _alt/Film.mov |  | Doppelt – gleicher Inhalt wie „Film.mov“ in Filme | an"_qs);
        // The kept film is archived instead, so one copy remains when both proposals are carried
        // out.
        QVERIFY(all.contains(u"move | Film.mov | Archiv/"_qs + year
                             + u"/Medien/Film.mov | Seit 40 Tagen nicht benutzt → Archiv · 20 MB | aus"));
    }

    void profileThatForbidsTidying()
    {
        const QString root = namedFolder(QStringLiteral("Fest"));
        TestSupport::makeTree(root, {"Leer/", "a.pdf", "run.sh"});
        // The last argument switches tidying off. Empty folders are still looked for, but loose
        // files stay and the sorting step reports no progress.
        FolderProfile profile(root, QStringLiteral("Fest"), {}, false);
        agent().setProfiles({profile});
        waitForAnalysis(agent().analyze(root));
        QCOMPARE(proposals(root), QStringList{u"trash | Leer |  | Leerer Ordner | an"_qs});
        QCOMPARE(agent().status(),
                 QStringLiteral("„Fest“ (Profil: 0 geschützt): 1 Ordner · 0 doppelt · 0 zum Einsortieren · 1 Vorschläge"));
        QVERIFY(!m_statuses.join(u'\n').contains(u"Ordne ein"));
    }

    void protectedFindingsAndDuplicatesStay()
    {
        const QString root = namedFolder(QStringLiteral("Geschützt"));
        writeInOrder(root + QStringLiteral("/a.pdf"), "A");
        writeInOrder(root + QStringLiteral("/_alt/a.pdf"), "A");
        writeInOrder(root + QStringLiteral("/_alt/b.pdf"), "B");
        TestSupport::makeTree(root, {"build/leer/", "Leer/"});
        // Each entry covers a different finding: _alt the duplicate of a.pdf, Leer the empty
        // folder. build/leer has no entry and is expected to stay out as well.
        agent().setProfiles({FolderProfile(root, QStringLiteral("G"),
                                           {ProtectedEntry{QUuid::createUuid(), "_alt", "Sicherung"},
                                            ProtectedEntry{QUuid::createUuid(), "Leer", "Platzhalter"}},
                                           false)});
        waitForAnalysis(agent().analyze(root));
        QVERIFY(agent().proposals().isEmpty());
        // The line names the folder, not the profile, whose name here is just "G".
        QCOMPARE(agent().status(),
                 QStringLiteral("„Geschützt“ (Profil: 2 geschützt): 0 Ordner · 0 doppelt · 0 zum Einsortieren · 0 Vorschläge"));
    }

    void guardsAndRefusal()
    {
        agent().setStatus(QStringLiteral("vorher"));
        // Pretends that a run is under way. A second call must return a finished future at once
        // and leave the status alone.
        agent().setRunning(true);
        const QFuture<void> busy = agent().analyze(TestSupport::makeFolder());
        QVERIFY(busy.isFinished());
        QCOMPARE(agent().status(), QStringLiteral("vorher"));
        // Needed before the next call, which would otherwise be turned away in the same manner and
        // not reach the check of the folder.
        agent().setRunning(false);

        waitForAnalysis(agent().analyze(QStringLiteral("/usr/share")));
        QCOMPARE(agent().status(), QStringLiteral("Dieser Ordner ist geschützt und wird nicht angefasst."));
        QVERIFY(!agent().running());
        QVERIFY(agent().proposals().isEmpty());
    }

    void agentGoneDuringTheRun()
    {
        const QString root = namedFolder(QStringLiteral("Weg"));
        TestSupport::makeTree(root, {"Leer/", "a.pdf"});
        // The future is held here because it has to outlast the agent. The agent still counts as
        // running, so it is destroyed in the middle of the work.
        const QFuture<void> run = agent().analyze(root);
        QVERIFY(agent().running());
        // The results that come back find no agent; the run ends without touching it.
        m_agent.reset();
        waitForAnalysis(run);
    }

    void confirmingAProfileStartsTheRun()
    {
        const QString project = namedFolder(QStringLiteral("App"));
        TestSupport::makeTree(project, {"package.json", "Leer/"});
        // Has the same root as the profile to be confirmed and must be replaced by it; the profile
        // of another folder must survive.
        FolderProfile old(project, QStringLiteral("alt"));
        FolderProfile other(TestSupport::makeFolder(), QStringLiteral("andere"));
        agent().setProfiles({old, other});
        agent().setPendingProfile(FolderProfile(project, QStringLiteral("App")));
        // A copy, as confirming clears the pending profile. The added entry stands for an edit by
        // the user.
        FolderProfile confirmed = *agent().pendingProfile();
        confirmed.protectedEntries.append(ProtectedEntry{QUuid::createUuid(), "package.json", "Projektdatei (json)"});

        agent().confirmPendingProfile(confirmed);

        // The old profile for this root is gone and the confirmed one stands at the end.
        QCOMPARE(agent().profiles(), (QList<FolderProfile>{other, confirmed}));
        QVERIFY(!agent().pendingProfile());
        // Confirming hands back no future, so the test polls for the closing status. package.json
        // is protected, which leaves the empty folder as the one proposal.
        QTRY_COMPARE(agent().status(), QStringLiteral("„App“ (Profil: 1 geschützt): 1 Ordner · 0 doppelt · 0 zum "
                                                      "Einsortieren · 1 Vorschläge"));
    }

    void looseFilesWithAndWithoutTheModel_data()
    {
        QTest::addColumn<bool>("model");
        QTest::newRow("ohne KI") << false;
        QTest::newRow("mit KI") << true;
    }
    void looseFilesWithAndWithoutTheModel()
    {
        QFETCH(bool, model);
        const QString root = namedFolder(QStringLiteral("Viele"));
        // Empty files from "Brief 000.txt" to "Brief 304.txt", five more than one run handles.
        // They all have the same content, yet the status must say "0 doppelt".
        for (int i = 0; i < 305; ++i)
            QFile(root + QStringLiteral("/Brief %1.txt").arg(i, 3, 10, QLatin1Char('0'))).open(QIODevice::WriteOnly);
        // Makes the folder that the model's answer refers to; its file is not loose and is not
        // counted.
        TestSupport::writeFile(root + QStringLiteral("/Belege/x.pdf"), "x");
        if (model) {
            m_model->setAvailability(Availability::available);
            // "Brief 007.txt" gets no answer and is dropped without being counted.
            m_model->setScript([](const QString& prompt) -> std::optional<QString> {
                if (prompt.contains(u"Dateiname: Brief 007.txt"))
                    return std::nullopt;
                // In lower case on purpose: the reason and the destination below show that it is
                // matched to the existing folder "Belege".
                return QStringLiteral("belege");
            });
        }

        waitForAnalysis(agent().analyze(root));

        // With the model the limit of 300 is already part of the announced total; without it the
        // progress names all 305 files but still ends at 300.
        const QString total = model ? QStringLiteral("300") : QStringLiteral("305");
        QVERIFY(m_statuses.contains((model ? u"KI ordnet ein: 1 von "_qs : u"Ordne ein: 1 von "_qs) + total + u" …"));
        QVERIFY(m_statuses.contains((model ? u"KI ordnet ein: 300 von "_qs : u"Ordne ein: 300 von "_qs) + total + u" …"));
        // Holds for both rows: no file beyond the 300th is taken up.
        QVERIFY(!m_statuses.join(u'\n').contains(u"301 von"));
        const QList<AgentProposal>& listed = agent().proposals();
        // With the model 300 files are asked about and the one without an answer is missing, which
        // gives 299; by file type all 300 get a proposal.
        QCOMPARE(listed.size(), model ? 299 : 300);
        const AgentProposal& first = listed.first();
        QCOMPARE(first.reason(), model ? QStringLiteral("KI: „Belege“") : QStringLiteral("Dateiart: „Dokumente“"));
        QCOMPARE(Paths::parent(*first.destination()), root + (model ? u"/Belege" : u"/Dokumente"));
        // Moves of loose files are suggestions, so none of them is ticked beforehand, whoever
        // chose the folder.
        QVERIFY(agent().chosen().isEmpty());
        QCOMPARE(agent().status(), u"„Viele“: 0 Ordner · 0 doppelt · "_qs + QString::number(listed.size())
                                       + u" zum Einsortieren · " + QString::number(listed.size()) + u" Vorschläge");
    }
};

// The moc include after it is needed because a class with Q_OBJECT is defined in this source file
// itself; without it the generated code would be missing when linking.
ORVALIS_TEST_GUILESS_MAIN(tst_FolderAnalysis)
#include "tst_FolderAnalysis.moc"
