#include "AgentTestSupport.h"
#include "platform/JsonFields.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <memory>

using Kind = AgentProposal::Kind;
using namespace AgentTestSupport;

namespace {

QString contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A manifest of the tree made with the system's own tools: every entry with its type
// and link target, then the SHA-256 of every file.
QString manifest(const QString& root)
{
    QProcess find;
    find.setWorkingDirectory(root);
    find.start(QStringLiteral("find"), {QStringLiteral("."), QStringLiteral("-printf"), QStringLiteral("%y %p %l\\n")});
    find.waitForFinished();
    QStringList entries = QString::fromUtf8(find.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    entries.sort();
    QProcess sums;
    sums.setWorkingDirectory(root);
    sums.start(QStringLiteral("find"), {QStringLiteral("."), QStringLiteral("-type"), QStringLiteral("f"),
                                        QStringLiteral("-exec"), QStringLiteral("sha256sum"), QStringLiteral("{}"),
                                        QStringLiteral("+")});
    sums.waitForFinished();
    QStringList digests = QString::fromUtf8(sums.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    digests.sort();
    return (entries + digests).join(u'\n');
}

} // namespace

class tst_AgentUndo : public QObject {
    Q_OBJECT

    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<CleanupAgent> m_agent;
    std::unique_ptr<TestSupport::SecondVolume> m_second;

    CleanupAgent& agent() { return *m_agent; }
    void executeAll(const QList<AgentProposal>& proposals)
    {
        QVERIFY(AgentTestSupport::executeAll(agent(), proposals));
    }


    // A folder on another volume: a small file system of our own where one can be
    // mounted, else a folder of this one that execution is told lies elsewhere (undo
    // puts copies in the Trash of their volume, which must not be a shared one).
    QString otherVolume()
    {
        m_second = std::make_unique<TestSupport::SecondVolume>();
        if (m_second->mount->isMounted())
            return m_second->folder;
        agent().setFileOperations(otherVolumeEverywhere());
        return TestSupport::makeFolder(QStringLiteral("anderswo"));
    }

    void undo(const JournalRun& run) { QVERIFY(finishes(agent().undo(run))); }

private Q_SLOTS:
    void init()
    {
        Trash::empty({});
        m_defaults = quietDefaults();
        m_agent = std::make_unique<CleanupAgent>(*m_defaults);
        agent().setRules({});
        agent().setDuplicateFolders({});
    }

    void cleanup()
    {
        m_agent.reset();
        m_defaults.reset();
        Trash::empty({});
        m_second.reset();
    }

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
    void undecodableNameBesideItsDecoy()
    {
        QFETCH(Kind, kind);
        const QString root = TestSupport::makeFolder();
        const QString raw = TestSupport::writeFile(root + u'/' + Paths::decode("\xff\xfe.pdf"), "echt");
        const QString decoy = TestSupport::writeFile(root + QStringLiteral("/\uFFFD\uFFFD.pdf"), "Köder");
        const QString elsewhere = QString::fromUtf8(QTest::currentDataTag()).contains(u"anderen") ? otherVolume() : root;
        const QString target = elsewhere + u"/Neu/" + Paths::fileName(raw);
        executeAll({AgentProposal(kind, raw, kind == Kind::move ? std::optional<QString>(target) : std::nullopt,
                                  QStringLiteral("x"), false)});
        QVERIFY2(!exists(raw), qPrintable(agent().status()));
        if (kind == Kind::move)
            QCOMPARE(TestSupport::readFile(target), QByteArray("echt"));
        QCOMPARE(TestSupport::readFile(decoy), QByteArray("Köder"));
        // The journal as the next start of the program reads it back from the settings.
        m_agent.reset();
        m_agent = std::make_unique<CleanupAgent>(*m_defaults);
        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        QCOMPARE(TestSupport::readFile(raw), QByteArray("echt"));
        QCOMPARE(TestSupport::readFile(decoy), QByteArray("Köder"));
        QVERIFY(!exists(target));
    }

    void takenNameGivesTheCollisionName()
    {
        const QString root = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/Bericht.pdf"), "alt");
        executeAll({AgentProposal(Kind::trash, file, std::nullopt, QStringLiteral("x"), false)});
        TestSupport::writeFile(file, "neu");
        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        QCOMPARE(contentOf(file), QStringLiteral("neu"));
        QCOMPARE(contentOf(root + QStringLiteral("/Bericht (2).pdf")), QStringLiteral("alt"));
    }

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
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig – 3 Datei(en) konnten nicht zurückgelegt werden."));
        QVERIFY(agent().history().first().undone);
    }

    void stepWithoutPlaceIsAFailure()
    {
        JournalRun run;
        run.steps = {JournalStep{Kind::trash, TestSupport::makeFolder() + QStringLiteral("/a.txt"), std::nullopt,
                                 std::nullopt}};
        JournalRun other;
        agent().setHistory({other, run});
        undo(run);
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig – 1 Datei(en) konnten nicht zurückgelegt werden."));
        QVERIFY(agent().history().at(1).undone);
        QVERIFY(!agent().history().at(0).undone);
    }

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

    void moveAcrossVolumesTakesTheOriginalFromTheTrash()
    {
        const QString elsewhere = otherVolume();
        const QString root = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/a.txt"), "Original");
        const QString copy = elsewhere + QStringLiteral("/Ziel/a.txt");
        executeAll({AgentProposal(Kind::move, file, copy, QStringLiteral("x"), false)});
        const JournalStep step = agent().history().first().steps.first();
        QVERIFY(step.trashedOriginal);
        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        QCOMPARE(contentOf(file), QStringLiteral("Original"));
        // The copy waits in the Trash of its own volume, and nothing else does.
        QVERIFY(!exists(copy));
        const QList<Trash::Entry> trashed = Trash::list();
        QCOMPARE(trashed.size(), 1);
        QCOMPARE(trashed.first().originalPath, copy);
    }

    void moveAcrossVolumesAfterTheTrashWasEmptied()
    {
        const QString elsewhere = otherVolume();
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {QStringLiteral("Fotos/1.jpg"), QStringLiteral("Fotos/Urlaub/2.jpg"),
                                     QStringLiteral("Fotos/leer/")});
        const QString folder = root + QStringLiteral("/Fotos");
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

    void undoneRunIsNotUndoneAgain()
    {
        const QString root = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/a.txt"), "a");
        const QString moved = root + QStringLiteral("/Ziel/a.txt");
        executeAll({AgentProposal(Kind::move, file, moved, QStringLiteral("x"), false)});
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
        QCOMPARE(agent().history(), written);
        QVERIFY(agent().history().first().steps.last().trashedOriginal);
        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        for (const QString& file : {a, b, c})
            QCOMPARE(contentOf(file), Paths::fileName(file).left(1));
        QVERIFY(!exists(root + QStringLiteral("/Kopie/b.txt")));

        m_agent = std::make_unique<CleanupAgent>(*m_defaults);
        QCOMPARE(agent().history().size(), 1);
        QVERIFY(agent().history().first().undone);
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
        TestSupport::writeFile(root + QStringLiteral("/Fotos/2024/gross.raw"), QByteArray(3'000'000, 'r'));
        QVERIFY(QFile::link(QStringLiteral("2024/bild1.jpg"), root + QStringLiteral("/Fotos/Verweis")));
        const QString before = manifest(root);
        QVERIFY(before.contains(QStringLiteral("gross.raw")));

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
        QVERIFY(manifest(root) != before);
        QVERIFY(exists(elsewhere + QStringLiteral("/Fotos/2024/gross.raw")));

        undo(agent().history().first());
        QCOMPARE(agent().status(), QStringLiteral("Rückgängig gemacht."));
        QCOMPARE(manifest(root), before);
        QVERIFY(!exists(elsewhere + QStringLiteral("/Fotos")));
        QVERIFY(!exists(elsewhere + QStringLiteral("/Bericht.pdf")));
        QVERIFY(!exists(outside + QStringLiteral("/lied.mp3")));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_AgentUndo)
#include "tst_AgentUndo.moc"
