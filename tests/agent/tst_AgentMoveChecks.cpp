// Moves of the agent to another volume, checked at both ends before anything goes: an
// original goes to the Trash only while it is what was copied, and a move taken back
// removes its copy only while that is what the run placed. A move that fails or is
// taken back leaves no folder made for it.
#include "AgentTestSupport.h"
#include "agent/ExecutionRun.h"
#include "core/TransferEngine.h"
#include "platform/Durability.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "support/BusyWriter.h"
#include "support/QuietChange.h"
#include "support/SparseFile.h"
#include "support/TestMain.h"

#include <QFileInfo>

#include <sys/mount.h>

#include <memory>

using Kind = AgentProposal::Kind;
using namespace AgentTestSupport;
using namespace Qt::StringLiterals;

namespace {

void append(const QString& path, const QByteArray& more)
{
    TestSupport::writeFile(path, TestSupport::readFile(path) + more);
}

// How an editor saves: the new content is written beside the file and renamed over it.
void saveOver(const QString& path, const QByteArray& content)
{
    const QString beside = Paths::parent(path) + u"/.gespeichert.tmp"_s;
    TestSupport::writeFile(beside, content);
    QVERIFY(::rename(Paths::encode(beside).constData(), Paths::encode(path).constData()) == 0);
}

} // namespace

class tst_AgentMoveChecks : public QObject {
    Q_OBJECT

    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<CleanupAgent> m_agent;
    std::unique_ptr<TestSupport::SecondVolume> m_second;
    QStringList m_statuses;

    CleanupAgent& agent() { return *m_agent; }

private Q_SLOTS:
    void init()
    {
        Trash::empty({});
        m_defaults = quietDefaults();
        m_agent = recordingAgent(*m_defaults, m_statuses);
        agent().setRules({});
        agent().setDuplicateFolders({});
        m_second = std::make_unique<TestSupport::SecondVolume>();
    }

    void cleanup()
    {
        m_agent.reset();
        m_defaults.reset();
        Trash::empty({});
        m_second.reset();
    }

    // The agent's checked copies keep a sparse file's holes: a disk image far larger
    // than the free space of the target that holds little arrives, copied or moved.
    void sparseFileKeepsItsHoles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("Kopieren") << int(Kind::copy);
        QTest::newRow("Verschieben") << int(Kind::move);
    }
    void sparseFileKeepsItsHoles()
    {
        QFETCH(int, kind);
        TestSupport::SecondVolume small(u"size=8m"_s);
        if (!small.mount->isMounted())
            QSKIP(qPrintable(u"no small volume of our own: "_s + small.reason));
        const QString original = TestSupport::makeFolder(u"quelle"_s) + u"/Abbild.img"_s;
        QVERIFY(SparseFile::make(original, SparseFile::kImageSize, SparseFile::imagePieces(true)));
        if (SparseFile::allocated(original) >= SparseFile::kImageSize / 2)
            QSKIP("the temporary home keeps no holes");
        const QByteArray content = TestSupport::readFile(original);
        const QString copy = small.folder + u"/Abbild.img"_s;
        QVERIFY(executeAll(agent(), {AgentProposal(Kind(kind), original, copy, u"x"_s, false)}));
        QCOMPARE(agent().status(), u"1 erledigt."_s);
        QCOMPARE(QFileInfo(copy).size(), SparseFile::kImageSize);
        QVERIFY(TestSupport::readFile(copy) == content);
        QVERIFY2(SparseFile::allocated(copy) <= 2 * 1024 * 1024, qPrintable(QString::number(SparseFile::allocated(copy))));
        QCOMPARE(exists(original), Kind(kind) == Kind::copy);
    }

    // An original changed after its copy in a way that keeps its size and
    // modification time is no longer what was copied: it stays, out of the Trash, its
    // copy goes again, and the run says so.
    void originalChangedWithoutNewSizeOrTimeStays_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("überschrieben, Zeit zurückgesetzt") << int(QuietChange::Kind::rewritten);
        QTest::newRow("gelöscht und neu angelegt") << int(QuietChange::Kind::madeAnew);
        QTest::newRow("Rechte geändert") << int(QuietChange::Kind::modeChanged);
        QTest::newRow("Schlagwort gesetzt") << int(QuietChange::Kind::tagged);
    }
    void originalChangedWithoutNewSizeOrTimeStays()
    {
        QFETCH(int, kind);
        if (m_second->folder.isEmpty())
            QSKIP(qPrintable(m_second->reason));
        const QString original =
            TestSupport::writeFile(TestSupport::makeFolder(u"quelle"_s) + u"/Brief.txt"_s, "Sehr geehrte Damen");
        ::chmod(Paths::encode(original).constData(), 0644);
        bool applied = false;
        QByteArray changedContent;
        const Durability::Observer previous = Durability::setObserver([&](Durability::Event event, const QString& path) {
            if (event != Durability::Event::removingSource || path != Paths::standardized(original))
                return;
            applied = QuietChange::apply(original, QuietChange::Kind(kind));
            changedContent = TestSupport::readFile(original);
        });
        QVERIFY(executeAll(agent(), {AgentProposal(Kind::move, original, m_second->folder + u"/Ablage/Brief.txt"_s,
                                                   u"x"_s, false)}));
        Durability::setObserver(previous);
        if (!applied && QuietChange::Kind(kind) == QuietChange::Kind::tagged)
            QSKIP("no extended attributes here");
        QVERIFY(applied);
        QCOMPARE(agent().status(),
                 u"0 erledigt · 1 fehlgeschlagen: "_s + TransferEngine::changedDuringMove(original));
        QCOMPARE(TestSupport::readFile(original), changedContent);
        QVERIFY(!exists(m_second->folder + u"/Ablage"_s));
        QVERIFY(Trash::list().isEmpty());
        QVERIFY(agent().history().isEmpty());
    }

    // A move taken back because its original changed: a copy the user edited
    // meanwhile, or saved another file over, is not the run's any more and stays, and
    // the failure line says so; so does the original.
    void withdrawnMoveKeepsACopyChangedMeanwhile_data()
    {
        QTest::addColumn<bool>("savedOver");
        QTest::newRow("Kopie bearbeitet") << false;
        QTest::newRow("andere Datei unter dem Namen der Kopie gesichert") << true;
    }
    void withdrawnMoveKeepsACopyChangedMeanwhile()
    {
        QFETCH(bool, savedOver);
        if (m_second->folder.isEmpty())
            QSKIP(qPrintable(m_second->reason));
        const QString original =
            TestSupport::writeFile(TestSupport::makeFolder(u"quelle"_s) + u"/Bericht.pdf"_s, "Bericht");
        const QString copy = m_second->folder + u"/Ablage/Bericht.pdf"_s;
        const Durability::Observer previous = Durability::setObserver([&](Durability::Event event, const QString& path) {
            if (event != Durability::Event::removingSource || path != Paths::standardized(original))
                return;
            append(original, " am Original");
            if (savedOver)
                saveOver(copy, "ganz andere Datei");
            else
                append(copy, " an der Kopie");
        });
        QVERIFY(executeAll(agent(), {AgentProposal(Kind::move, original, copy, u"x"_s, false)}));
        Durability::setObserver(previous);
        QCOMPARE(agent().status(), u"0 erledigt · 1 fehlgeschlagen: "_s + TransferEngine::changedDuringMove(original)
                     + ExecutionRun::copyStaysNote(copy));
        QCOMPARE(TestSupport::readFile(original), QByteArray("Bericht am Original"));
        QCOMPARE(TestSupport::readFile(copy), savedOver ? QByteArray("ganz andere Datei") : QByteArray("Bericht an der Kopie"));
        QVERIFY(Trash::list().isEmpty());
    }

    // Another program saves a file of its own at the copy's path the moment the copy
    // is placed, before the run looks at it again: the move, taken back because its
    // original changed, removes only the copy it made, never that file.
    void withdrawnMoveLeavesWhatOthersPutAtTheCopysPath()
    {
        if (m_second->folder.isEmpty())
            QSKIP(qPrintable(m_second->reason));
        const QString original =
            TestSupport::writeFile(TestSupport::makeFolder(u"quelle"_s) + u"/Bericht.pdf"_s, "Bericht");
        const QString copy = m_second->folder + u"/Ablage/Bericht.pdf"_s;
        bool savedOver = false;
        AgentVerify::FileOperations operations = AgentVerify::FileOperations::standard();
        operations.place = [place = operations.place, &savedOver, copy](const QString& temporary, const QString& dst) {
            Expected<void> placed = place(temporary, dst);
            if (placed && dst == copy) {
                saveOver(copy, "ganz andere Datei");
                savedOver = true;
            }
            return placed;
        };
        agent().setFileOperations(operations);
        const Durability::Observer previous = Durability::setObserver([&](Durability::Event event, const QString& path) {
            if (event == Durability::Event::removingSource && path == Paths::standardized(original))
                append(original, " am Original");
        });
        QVERIFY(executeAll(agent(), {AgentProposal(Kind::move, original, copy, u"x"_s, false)}));
        Durability::setObserver(previous);
        QVERIFY(savedOver);
        QCOMPARE(agent().status(), u"0 erledigt · 1 fehlgeschlagen: "_s + TransferEngine::changedDuringMove(original)
                     + ExecutionRun::copyStaysNote(copy));
        QCOMPARE(TestSupport::readFile(copy), QByteArray("ganz andere Datei"));
        QCOMPARE(TestSupport::readFile(original), QByteArray("Bericht am Original"));
        QVERIFY(Trash::list().isEmpty());
    }

    // The program quits while copies wait for their flush: the moves are taken back,
    // but a copy the user edited meanwhile, or saved another file over, stays; the
    // copy nobody touched goes. Every original stays.
    void quittingKeepsCopiesChangedMeanwhile()
    {
        if (m_second->folder.isEmpty())
            QSKIP(qPrintable(m_second->reason));
        const QString sources = TestSupport::makeFolder(u"quelle"_s);
        const QStringList names{u"a.pdf"_s, u"b.pdf"_s, u"c.pdf"_s};
        QList<AgentProposal> proposals;
        for (const QString& name : names) {
            const QString file = TestSupport::writeFile(sources + u'/' + name, name.toUtf8());
            proposals.append(AgentProposal(Kind::move, file, m_second->folder + u"/Ablage/"_s + name, u"x"_s, false));
        }
        const QString filed = m_second->folder + u"/Ablage/"_s;
        QVERIFY(quitWhileLastCopyWaits(m_agent, proposals, sources, 4, [&] {
            append(filed + u"a.pdf"_s, " bearbeitet");
            saveOver(filed + u"b.pdf"_s, "andere Datei");
        }));
        for (const QString& name : names)
            QCOMPARE(TestSupport::readFile(sources + u'/' + name), name.toUtf8());
        QCOMPARE(TestSupport::readFile(filed + u"a.pdf"_s), QByteArray("a.pdf bearbeitet"));
        QCOMPARE(TestSupport::readFile(filed + u"b.pdf"_s), QByteArray("andere Datei"));
        QVERIFY(!exists(filed + u"c.pdf"_s));
    }

    // When the original of a move across volumes cannot go to the Trash, its checked
    // copy goes again, with the folder made for it: nothing changed, and that is said.
    void copyOfAnUntrashableOriginalIsRemoved()
    {
        TestSupport::ScratchMount sourceVolume(QStringLiteral("tmpfs"), QStringLiteral("size=1m"));
        if (!m_second->mount->isMounted() || !sourceVolume.isMounted())
            QSKIP(qPrintable(sourceVolume.reason()));
        const QString file = TestSupport::writeFile(sourceVolume.path() + QStringLiteral("/a.txt"), "Original");
        // Read-only from now on: the original can be copied but not put in the Trash.
        QCOMPARE(::mount(nullptr, Paths::encode(sourceVolume.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                         nullptr),
                 0);
        const QString target = m_second->folder + QStringLiteral("/Ablage/2026/a.txt");
        QVERIFY(executeAll(agent(), {AgentProposal(Kind::move, file, target, QStringLiteral("x"), false)}));
        QVERIFY2(agent().status().startsWith(QStringLiteral("0 erledigt · 1 fehlgeschlagen: a.txt: ")),
                 qPrintable(agent().status()));
        QCOMPARE(TestSupport::readFile(file), QByteArray("Original"));
        QVERIFY(!exists(m_second->folder + QStringLiteral("/Ablage")));
        QVERIFY(agent().history().isEmpty());
    }

    // An original written to after it was copied (another program adds files and
    // appends to a log while the move waits for its flush) is no longer what was
    // copied: it stays whole where it is, with everything written into it, its copy and
    // the folders made for it go again, nothing lands in the Trash, and the run says so.
    void originalWrittenToDuringTheMoveStays()
    {
        if (m_second->folder.isEmpty())
            QSKIP(qPrintable(m_second->reason));
        const QString folder = TestSupport::makeFolder(QStringLiteral("quelle")) + QStringLiteral("/Projekt");
        QStringList old;
        for (int i = 0; i < 200; ++i) {
            const QString name = (i % 2 ? u"Unterordner/"_s : QString()) + u"alt-%1.txt"_s.arg(i);
            TestSupport::writeFile(folder + u'/' + name, name.toUtf8());
            old.append(name);
        }
        const QString log = folder + QStringLiteral("/protokoll.log");
        const QByteArray start = QByteArray(1 << 20, 'x') + '\n';
        TestSupport::writeFile(log, start);

        BusyWriter writer(folder, {QString(), QStringLiteral("Unterordner")}, log);
        const Durability::Observer previous = Durability::setObserver([&](Durability::Event event, const QString& path) {
            if (event != Durability::Event::removingSource || path != Paths::standardized(folder))
                return;
            writer.start();
            writer.writeMore(20);
            writer.stop();
        });
        QVERIFY(executeAll(agent(), {AgentProposal(Kind::move, folder,
                                                   m_second->folder + QStringLiteral("/Ablage/2026/Projekt"),
                                                   QStringLiteral("x"), false)}));
        Durability::setObserver(previous);
        QVERIFY(!writer.failed());
        QVERIFY(writer.files().size() >= 20);

        QCOMPARE(agent().status(), QStringLiteral("0 erledigt · 1 fehlgeschlagen: Projekt wurde während des "
                                                  "Verschiebens verändert und bleibt am alten Ort"));
        for (const QString& name : std::as_const(old))
            QCOMPARE(TestSupport::readFile(folder + u'/' + name), name.toUtf8());
        for (const QString& file : writer.files())
            QCOMPARE(TestSupport::readFile(folder + u'/' + file), BusyWriter::contentOf(file));
        QCOMPARE(TestSupport::readFile(log), start + writer.records());
        QVERIFY(!exists(m_second->folder + QStringLiteral("/Ablage")));
        QVERIFY(Trash::list().isEmpty());
        QVERIFY(agent().history().isEmpty());
    }

    // Moves across volumes withdrawn together leave no folder made for them, also when
    // one folder holds several of their copies or a folder made for another: every copy
    // goes first, then the folders, innermost first.
    void withdrawnMovesLeaveNoFolders_data()
    {
        QTest::addColumn<bool>("quitting");
        QTest::newRow("Papierkorb nimmt die Originale nicht") << false;
        QTest::newRow("Programm endet vor dem Sichern") << true;
    }
    void withdrawnMovesLeaveNoFolders()
    {
        QFETCH(bool, quitting);
        std::unique_ptr<TestSupport::ScratchMount> sourceVolume;
        QString sourceFolder;
        if (quitting) {
            sourceFolder = TestSupport::makeFolder(QStringLiteral("quelle"));
        } else {
            sourceVolume = std::make_unique<TestSupport::ScratchMount>(QStringLiteral("tmpfs"), QStringLiteral("size=1m"));
            if (!sourceVolume->isMounted())
                QSKIP(qPrintable(sourceVolume->reason()));
            sourceFolder = sourceVolume->path();
        }
        if (m_second->folder.isEmpty())
            QSKIP(qPrintable(m_second->reason));
        const QStringList names{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"),
                                QStringLiteral("d.txt")};
        const QStringList targets{QStringLiteral("/Ablage/2026/a.txt"), QStringLiteral("/Ablage/2026/b.txt"),
                                  QStringLiteral("/Ablage/2026/Mai/c.txt"), QStringLiteral("/Ablage/d.txt")};
        QList<AgentProposal> proposals;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString file = TestSupport::writeFile(sourceFolder + u'/' + names.at(i), names.at(i).toUtf8());
            proposals.append(AgentProposal(Kind::move, file, m_second->folder + targets.at(i), QStringLiteral("x"), false));
        }
        if (!quitting) {
            // Read-only from now on: the originals can be copied but not put in the Trash.
            QCOMPARE(::mount(nullptr, Paths::encode(sourceFolder).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr),
                     0);
            QVERIFY(executeAll(agent(), proposals));
            QVERIFY2(agent().status().startsWith(QStringLiteral("0 erledigt · 4 fehlgeschlagen: a.txt: ")),
                     qPrintable(agent().status()));
        } else {
            QVERIFY(quitWhileLastCopyWaits(m_agent, proposals, sourceFolder, 5));
        }
        for (const QString& name : names)
            QCOMPARE(TestSupport::readFile(sourceFolder + u'/' + name), name.toUtf8());
        QVERIFY(!exists(m_second->folder + QStringLiteral("/Ablage")));
        QVERIFY(leftoverCopies(m_second->folder).isEmpty());
    }

    // A move that fails for lack of space leaves no folder it made behind.
    void foldersMadeForAFailedMoveGo()
    {
        m_second = std::make_unique<TestSupport::SecondVolume>(QStringLiteral("size=1m"));
        if (!m_second->mount->isMounted())
            QSKIP(qPrintable(m_second->reason));
        const QString file = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/gross.bin"),
                                                    QByteArray(3'000'000, 'g'));
        QVERIFY(executeAll(agent(), {AgentProposal(Kind::move, file,
                                                   m_second->folder + QStringLiteral("/Ablage/2026/gross.bin"),
                                                   QStringLiteral("x"), false)}));
        QVERIFY2(agent().status().startsWith(QStringLiteral("0 erledigt · 1 fehlgeschlagen: gross.bin: ")),
                 qPrintable(agent().status()));
        QCOMPARE(QFileInfo(file).size(), 3'000'000);
        QVERIFY(!exists(m_second->folder + QStringLiteral("/Ablage")));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_AgentMoveChecks)
#include "tst_AgentMoveChecks.moc"
