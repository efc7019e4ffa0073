#include "AgentTestSupport.h"
#include "agent/RunRecord.h"
#include "agent/RunSettlement.h"
#include "agent/UndoRun.h"
#include "platform/JsonFields.h"
#include "platform/RunningWork.h"
#include "platform/Trash.h"
#include "support/KilledChild.h"
#include "support/MailStoreTree.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSemaphore>

#include <memory>

using Kind = AgentProposal::Kind;
using namespace AgentTestSupport;
using namespace Qt::StringLiterals;

namespace {

// The point a child is killed at: before the n-th call of the volume test of a move
// ("umbenennen"), or before the n-th line of the record holding a key ("done",
// "copied", …), in an execution or, for "rueckgaengig-…", in an undo of the run the
// history holds.
struct KillPoint {
    QString what;
    int count = 0;

    static KillPoint parse(const QString& text)
    {
        const qsizetype colon = text.indexOf(u':');
        return {text.left(colon), text.mid(colon + 1).toInt()};
    }
};

// The child: an agent over the settings file (the first argument) carries out moves of
// the files of the list (source, target; an empty target: into the Trash) or undoes
// the newest run of its history, and is killed at the point (the second argument);
// "anders" (the third) tells it every folder lies on another volume.
int agentChild(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = KilledChild::arguments();
    Defaults defaults(arguments.at(0));
    const KillPoint point = KillPoint::parse(arguments.at(1));
    CleanupAgent agent(defaults);
    AgentVerify::FileOperations operations = AgentVerify::FileOperations::standard();
    if (arguments.at(2) == u"anders")
        operations = otherVolumeEverywhere(operations);
    auto seen = std::make_shared<QAtomicInt>(0);
    if (point.what == u"umbenennen") {
        operations.sameVolume = [seen, point](const QString&, const QString&) {
            if (seen->fetchAndAddOrdered(1) + 1 == point.count)
                KilledChild::reached();
            return true;
        };
    } else {
        const QString key = point.what.startsWith(u"rueckgaengig-") ? point.what.mid(13) : point.what;
        RunRecord::setObserver([seen, point, key](const QJsonObject& line) {
            if (line.contains(key) && seen->fetchAndAddOrdered(1) + 1 == point.count)
                KilledChild::reached();
        });
    }
    agent.setFileOperations(operations);
    QFuture<void> run;
    if (point.what.startsWith(u"rueckgaengig-")) {
        run = agent.undo(agent.history().first());
    } else {
        QList<AgentProposal> proposals;
        for (qsizetype i = 3; i + 1 < arguments.size(); i += 2) {
            const QString target = arguments.at(i + 1);
            proposals.append(AgentProposal(target.isEmpty() ? Kind::trash : Kind::move, arguments.at(i),
                                           target.isEmpty() ? std::nullopt : std::optional(target), u"x"_s, false));
        }
        run = startAll(agent, proposals);
    }
    // Ended without reaching the point: the test says so.
    run.then(&app, [] { QCoreApplication::exit(3); });
    return app.exec();
}

// Files a … f in a folder of their own, each with its move's target.
struct Moves {
    QString root = TestSupport::makeFolder(u"umzug"_s);
    QStringList sources;
    QStringList targets;

    explicit Moves(bool intoTheTrash = false, int count = 6)
    {
        for (int i = 0; i < count; ++i) {
            const QString name = QChar(u'a' + i) + u".txt"_s;
            sources.append(TestSupport::writeFile(root + u"/Quelle/"_s + name, name.toUtf8()));
            targets.append(intoTheTrash ? QString() : root + u"/Ziel/2026/"_s + name);
        }
    }

    QList<AgentProposal> proposals() const
    {
        QList<AgentProposal> made;
        for (qsizetype i = 0; i < sources.size(); ++i)
            made.append(AgentProposal(targets.at(i).isEmpty() ? Kind::trash : Kind::move, sources.at(i),
                                      targets.at(i).isEmpty() ? std::nullopt : std::optional(targets.at(i)), u"x"_s,
                                      false));
        return made;
    }

    QStringList arguments() const
    {
        QStringList list;
        for (qsizetype i = 0; i < sources.size(); ++i)
            list << sources.at(i) << targets.at(i);
        return list;
    }

    // Where each item is: at its source, at its target (or in the Trash), never both,
    // never neither (the reason otherwise). The sources of those that left.
    QStringList moved(QString& fault) const
    {
        QStringList left;
        const QList<Trash::Entry> trashed = Trash::list();
        for (qsizetype i = 0; i < sources.size(); ++i) {
            const bool atSource = exists(sources.at(i));
            const bool arrived = targets.at(i).isEmpty()
                ? std::any_of(trashed.cbegin(), trashed.cend(),
                              [&](const Trash::Entry& entry) { return entry.originalPath == sources.at(i); })
                : exists(targets.at(i));
            if (atSource == arrived)
                fault += sources.at(i) + (atSource ? u" an zwei Orten; "_s : u" nirgends; "_s);
            if (arrived)
                left.append(sources.at(i));
        }
        if (!leftoverCopies(root).isEmpty())
            fault += u"Arbeitskopien blieben; "_s;
        return left;
    }

    // Every item back at its source with its content, nothing where the run put it
    // (the copies a move across volumes made are in the Trash then).
    bool allBack() const
    {
        for (const QString& source : sources) {
            if (TestSupport::readFile(source) != Paths::fileName(source).toUtf8())
                return false;
        }
        const QList<Trash::Entry> trashed = Trash::list();
        return !exists(root + u"/Ziel"_s) && std::none_of(trashed.cbegin(), trashed.cend(), [this](const Trash::Entry& entry) {
            return sources.contains(entry.originalPath);
        });
    }
};

// The sources of the steps of the history's newest run.
QStringList journalled(const QList<JournalRun>& history)
{
    QStringList froms;
    if (!history.isEmpty()) {
        for (const JournalStep& step : history.first().steps)
            froms.append(step.from);
    }
    froms.sort();
    return froms;
}

// The history as stored in the settings file now, read afresh.
QList<JournalRun> storedHistory(const QString& settingsFile)
{
    const Defaults stored(settingsFile);
    return AgentSettings::history(stored).value_or(QList<JournalRun>());
}

// The records in the record folder now whose names end so.
QStringList recordsEndingIn(const QString& suffix)
{
    QStringList paths;
    const QString folder = RunRecord::folder();
    for (const QString& name : QDir(folder).entryList({u"lauf-*"_s + suffix}, QDir::Files | QDir::Hidden))
        paths.append(folder + u'/' + name);
    return paths;
}

// A record begun as a run begins its own and left with these lines, as a killed
// process leaves it; its path.
QString leftRecord(RunRecord::Kind kind, const QString& settingsFile, const QList<QJsonObject>& lines)
{
    const QStringList before = recordsEndingIn(u".jsonl"_s);
    const Expected<std::shared_ptr<RunRecord>> record =
        RunRecord::begin(kind, QUuid::createUuid(), QDateTime::currentDateTimeUtc(), settingsFile);
    if (!record)
        return {};
    for (const QJsonObject& line : lines)
        (void)(*record)->write(line);
    QStringList made = recordsEndingIn(u".jsonl"_s);
    made.removeIf([&before](const QString& path) { return before.contains(path); });
    return made.value(0);
}

// The agent's work now registered for quitting.
QStringList registered()
{
    QStringList titles;
    for (const RunningWork::Work& work : RunningWork::shared().works())
        titles.append(work.title);
    return titles;
}

} // namespace

class tst_AgentQuit : public QObject {
    Q_OBJECT

    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<CleanupAgent> m_agent;

    // An agent over the settings as the next start makes it, once what the runs of the
    // earlier process left on record is settled.
    void restart()
    {
        m_agent.reset();
        const QString file = m_defaults->filePath();
        m_defaults = std::make_unique<Defaults>(file);
        m_agent = std::make_unique<CleanupAgent>(*m_defaults);
        QVERIFY(finishes(m_agent->leftoversSettled()));
    }

private Q_SLOTS:
    void init()
    {
        Trash::empty({});
        m_defaults = quietDefaults();
        m_agent = std::make_unique<CleanupAgent>(*m_defaults);
        // What the start settles is settled before a test leaves records of its own:
        // else this agent's look at them may still run when the next start settles them.
        QVERIFY(finishes(m_agent->leftoversSettled()));
        m_agent->setRules({});
        m_agent->setDuplicateFolders({});
        m_defaults->sync();
    }

    void cleanup()
    {
        RunRecord::setObserver({});
        m_agent.reset();
        m_defaults.reset();
        Trash::empty({});
    }

    // The process is killed while the agent moves six files: before a move, after a
    // move before it is noted as done, while copies across volumes wait for their
    // originals to go, after an original went to the Trash, after a file went to the
    // Trash. At the next start every item is at exactly one place, every one that
    // left is in the history, no record is left over, and undo brings every one back
    // and says so.
    void killedRunLeavesNothingUnknown_data()
    {
        QTest::addColumn<QString>("point");
        QTest::addColumn<bool>("otherVolume");
        QTest::addColumn<bool>("intoTheTrash");
        QTest::addColumn<int>("left"); // how many items left their place by then
        QTest::newRow("vor dem vierten Verschieben") << u"umbenennen:4"_s << false << false << 3;
        QTest::newRow("viertes verschoben, nicht vermerkt") << u"done:4"_s << false << false << 4;
        QTest::newRow("dritte Kopie steht, Originale warten") << u"copied:3"_s << true << false << 0;
        QTest::newRow("zweites Original im Papierkorb, nicht vermerkt") << u"done:3"_s << true << false << 3;
        QTest::newRow("dritte Datei im Papierkorb, nicht vermerkt") << u"done:3"_s << false << true << 3;
    }
    void killedRunLeavesNothingUnknown()
    {
        QFETCH(QString, point);
        QFETCH(bool, otherVolume);
        QFETCH(bool, intoTheTrash);
        QFETCH(int, left);
        const Moves moves(intoTheTrash);
        QString reason;
        QVERIFY2(KilledChild::killWhenReady(u"agent"_s,
                                            QStringList{m_defaults->filePath(), point,
                                                        otherVolume ? u"anders"_s : u"gleich"_s}
                                                + moves.arguments(),
                                            reason),
                 qPrintable(reason));
        restart();

        QString fault;
        const QStringList moved = moves.moved(fault);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(moved.size(), left);
        QCOMPARE(journalled(m_agent->history()), moved);
        QCOMPARE(journalled(storedHistory(m_defaults->filePath())), moved);
        QVERIFY(RunRecord::leftovers(m_defaults->filePath()).isEmpty());
        if (moved.isEmpty()) {
            QVERIFY(m_agent->history().isEmpty());
            QVERIFY(moves.allBack());
            return;
        }
        QVERIFY(finishes(m_agent->undo(m_agent->history().first())));
        QCOMPARE(m_agent->status(), u"Rückgängig gemacht."_s);
        QVERIFY(moves.allBack());
    }

    // The program quits while the agent moves: asked to stop through the register of
    // running work, the run ends after the move in flight; once its ticket has ended,
    // every item that left is in the history on disk, moves across volumes whose
    // originals still waited went back, every item is at one place, and undo brings
    // every one back.
    void stoppedRunIsInTheHistory_data()
    {
        QTest::addColumn<bool>("otherVolume");
        QTest::addColumn<int>("left");
        QTest::newRow("auf einem Laufwerk") << false << 3;
        QTest::newRow("über Laufwerke hinweg") << true << 0;
    }
    void stoppedRunIsInTheHistory()
    {
        QFETCH(bool, otherVolume);
        QFETCH(int, left);
        const Moves moves;
        auto gate = std::make_shared<QSemaphore>();
        auto seen = std::make_shared<QAtomicInt>(0);
        AgentVerify::FileOperations operations = AgentVerify::FileOperations::standard();
        // The third move waits in its worker until the test lets it go.
        operations.sameVolume = [gate, seen, otherVolume](const QString&, const QString&) {
            if (seen->fetchAndAddOrdered(1) + 1 == 3)
                gate->acquire();
            return !otherVolume;
        };
        m_agent->setFileOperations(operations);
        const QFuture<void> run = startAll(*m_agent, moves.proposals());
        QTRY_COMPARE(seen->loadAcquire(), 3);
        QCOMPARE(registered(), QStringList{u"Aufräum-Agent: Vorschläge ausführen"_s});

        RunningWork::shared().cancel();
        gate->release();
        QTRY_VERIFY(RunningWork::shared().isEmpty());

        QVERIFY(run.isFinished());
        QVERIFY(!m_agent->running());
        QString fault;
        const QStringList moved = moves.moved(fault);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(moved.size(), left);
        QCOMPARE(journalled(storedHistory(m_defaults->filePath())), moved);
        QVERIFY(RunRecord::leftovers(m_defaults->filePath()).isEmpty());
        if (moved.isEmpty())
            return;
        QVERIFY(finishes(m_agent->undo(m_agent->history().first())));
        QCOMPARE(m_agent->status(), u"Rückgängig gemacht."_s);
        QVERIFY(moves.allBack());
    }

    // An undo stopped through the register of running work (the program quits) ends
    // after the item in hand: the history marks exactly the steps taken back, the
    // status says how many are still where the run put them, and the next undo takes
    // back the rest.
    void stoppedUndoSaysWhatIsLeft()
    {
        const Moves moves;
        QVERIFY(executeAll(*m_agent, moves.proposals()));
        QCOMPARE(m_agent->history().first().steps.size(), 6);
        auto gate = std::make_shared<QSemaphore>();
        auto seen = std::make_shared<QAtomicInt>(0);
        // The third item waits before it moves back, until the test lets it go.
        RunRecord::setObserver([gate, seen](const QJsonObject& line) {
            if (line.contains(u"item"_s) && seen->fetchAndAddOrdered(1) + 1 == 3)
                gate->acquire();
        });
        const QFuture<void> undo = m_agent->undo(m_agent->history().first());
        QTRY_COMPARE(seen->loadAcquire(), 3);
        QCOMPARE(registered(), QStringList{u"Aufräum-Agent: Rückgängig machen"_s});
        RunningWork::shared().cancel();
        gate->release();
        QTRY_VERIFY(RunningWork::shared().isEmpty());
        QVERIFY(undo.isFinished());

        QCOMPARE(m_agent->status(), u"Rückgängig abgebrochen – 3 Datei(en) noch nicht zurückgelegt."_s);
        const JournalRun run = storedHistory(m_defaults->filePath()).first();
        QVERIFY(!run.undone);
        QCOMPARE(run.stepsLeft(), 3);
        for (const JournalStep& step : run.steps)
            QCOMPARE(exists(step.from), step.undone);
        QVERIFY(finishes(m_agent->undo(m_agent->history().first())));
        QCOMPARE(m_agent->status(), u"Rückgängig gemacht."_s);
        QVERIFY(moves.allBack());
    }

    // Records that name one place at both ends of a step, directly or through a link,
    // or a kept folder, as a spoilt record or one written by hand may: the next start
    // compares nothing of them and puts nothing away. Every folder is still there with
    // its content, the home is untouched, nothing is in the Trash, and the records are
    // settled.
    void recordNamingOnePlaceIsNotSettled_data()
    {
        QTest::addColumn<bool>("undo");
        // As OnePlace names them.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("target");
        QTest::newRow("Ordner auf sich selbst kopiert") << false << u"Ordner"_s << u"Ordner"_s;
        QTest::newRow("Ordner auf sich selbst zurückgelegt") << true << u"Ordner"_s << u"Ordner"_s;
        QTest::newRow("Ordner über einen Verweis auf sich selbst") << false << u"Ordner"_s << u"Verweis/Ordner"_s;
        QTest::newRow("persönlicher Ordner auf sich selbst kopiert") << false << u"~"_s << u"~"_s;
        QTest::newRow("persönlicher Ordner auf sich selbst zurückgelegt") << true << u"~"_s << u"~"_s;
        QTest::newRow("Bilder als Ziel neben ihrer Kopie") << false << u"Gleich"_s << u"Bilder"_s;
        QTest::newRow("Bilder neben ihrer Kopie zurückgelegt") << true << u"Bilder"_s << u"Gleich"_s;
        QTest::newRow("Datei über einen Verweis und zurück auf sich selbst kopiert")
            << false << u"Ordner/Unter/a.txt"_s << u"Abkürzung/../Unter/a.txt"_s;
        QTest::newRow("Datei über einen Verweis und zurück auf sich selbst zurückgelegt")
            << true << u"Abkürzung/../Unter/a.txt"_s << u"Ordner/Unter/a.txt"_s;
    }
    void recordNamingOnePlaceIsNotSettled()
    {
        QFETCH(bool, undo);
        QFETCH(QString, item);
        QFETCH(QString, target);
        const QString home = TestSupport::home();
        TestSupport::writeFile(home + u"/Merkzettel.txt"_s, "bleibt");
        const OnePlace fixture;
        const auto place = [&fixture](const QString& name) { return fixture.place(name); };
        const QStringList before = fixture.contents();
        // An undo moves the item that execution left at `to` back to where it came from.
        const QJsonObject line = undo
            ? RunSettlement::undoing(0, JournalStep{Kind::move, place(target), place(item), std::nullopt}, place(item),
                                     place(target))
            : RunSettlement::intended(0, RunSettlement::Way::copy,
                                      JournalStep{Kind::move, place(item), place(target), std::nullopt});
        QVERIFY(!leftRecord(undo ? RunRecord::Kind::undo : RunRecord::Kind::execution, m_defaults->filePath(), {line})
                     .isEmpty());
        restart();

        QCOMPARE(fixture.contents(), before);
        QCOMPARE(TestSupport::readFile(home + u"/Merkzettel.txt"_s), QByteArray("bleibt"));
        QVERIFY(Trash::list().isEmpty());
        QVERIFY(m_agent->history().isEmpty());
        QVERIFY(recordsEndingIn(u".jsonl"_s).isEmpty());
    }

    // A record whose step did not happen names folders made for it, as a spoilt record
    // or one written by hand may name any: the next start removes only those that hold
    // the step's item and that nothing keeps. The standard folders stay, and so do a
    // Maildir's new and tmp.
    void madeFoldersOfARecordPassTheGuard()
    {
        const GermanHome german;
        const QString home = TestSupport::home();
        const QString root = TestSupport::makeFolder(u"gemacht"_s);
        QVERIFY(MailStoreTree::makeMaildirs({root + u"/Post"_s}));
        const QString source = TestSupport::writeFile(root + u"/Lied.mp3"_s, "Lied");
        const QString filed = root + u"/Ablage"_s;
        QVERIFY(QDir().mkpath(filed));
        const QStringList kept{home + u"/Musik"_s, home + u"/Templates"_s, root + u"/Post/new"_s, root + u"/Post/tmp"_s};
        JournalStep meant{Kind::move, source, filed + u"/Lied.mp3"_s, std::nullopt};
        meant.createdFolders = kept + QStringList{filed};
        QVERIFY(!leftRecord(RunRecord::Kind::execution, m_defaults->filePath(),
                            {RunSettlement::intended(0, RunSettlement::Way::copy, meant)})
                     .isEmpty());
        restart();

        for (const QString& folder : kept)
            QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
        QVERIFY(!exists(filed));
        QCOMPARE(TestSupport::readFile(source), QByteArray("Lied"));
        QVERIFY(m_agent->history().isEmpty());
        QVERIFY(recordsEndingIn(u".jsonl"_s).isEmpty());
    }

    // A record that cannot be read (a byte of its first line changed, or written while
    // the home was reached through a link) is set aside once, beside where it was, and
    // the status names it in one line: the next start neither reads it nor names it
    // again, and nothing of it joins the history.
    void unreadableRecordIsSetAsideOnce_data()
    {
        // The byte after this text in the first line is changed; none for "-".
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("erstes Zeichen verändert") << QString() << false;
        QTest::newRow("Kennung des Laufs verändert") << u"\"run\":\""_s << false;
        QTest::newRow("Name der Einstellungen verändert") << u"settings."_s << false;
        QTest::newRow("persönlicher Ordner über einen Verweis") << u"-"_s << true;
    }
    void unreadableRecordIsSetAsideOnce()
    {
        QFETCH(QString, before);
        QFETCH(bool, throughLink);
        const QString home = TestSupport::home();
        const QString root = TestSupport::makeFolder(u"unlesbar"_s);
        const QString moved = TestSupport::writeFile(root + u"/Ziel/a.txt"_s, "a");
        QString settings = m_defaults->filePath();
        const QString link = root + u"/Zuhause"_s;
        if (throughLink) {
            QVERIFY(QFile::link(home, link));
            QVERIFY(settings.startsWith(home + u'/'));
            settings = link + settings.mid(home.size());
        }
        const QString record =
            leftRecord(RunRecord::Kind::execution, settings,
                       {RunSettlement::done(0, JournalStep{Kind::move, root + u"/Quelle/a.txt"_s, moved, std::nullopt})});
        QVERIFY(!record.isEmpty());
        if (before != u"-") {
            QFile file(record);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const QByteArray text = file.readAll();
            const qsizetype at = text.indexOf(before.toUtf8()) + before.toUtf8().size();
            QVERIFY(at >= before.size() && at < text.indexOf('\n'));
            QVERIFY(file.seek(at));
            QVERIFY(file.putChar('X'));
        }
        restart();

        const QString aside = record + u".beiseite"_s;
        QCOMPARE(m_agent->status(), u"Unlesbarer Verlauf eines abgebrochenen Laufs beiseitegelegt als „"_s + aside + u"“."_s);
        QVERIFY(!exists(record));
        QVERIFY(exists(aside));
        QVERIFY(m_agent->history().isEmpty());
        restart();
        QCOMPARE(m_agent->status(), QString());
        QCOMPARE(recordsEndingIn(u".jsonl.beiseite"_s), QStringList{aside});
        QVERIFY(recordsEndingIn(u".jsonl"_s).isEmpty());
        QVERIFY(m_agent->history().isEmpty());
        QVERIFY(QFile::remove(aside));
    }

    // The process is killed while undo takes a run back, after an item moved back but
    // before that is noted: at the next start the history marks every item that is
    // back, and the next undo takes back exactly the rest and says so.
    void killedUndoIsSettled()
    {
        const Moves moves;
        QVERIFY(executeAll(*m_agent, moves.proposals()));
        m_agent.reset();
        QString reason;
        QVERIFY2(KilledChild::killWhenReady(u"agent"_s, {m_defaults->filePath(), u"rueckgaengig-done:3"_s, u"gleich"_s},
                                            reason),
                 qPrintable(reason));
        restart();

        const JournalRun run = m_agent->history().first();
        QCOMPARE(run.stepsLeft(), 3);
        for (const JournalStep& step : run.steps)
            QCOMPARE(exists(step.from), step.undone);
        QVERIFY(RunRecord::leftovers(m_defaults->filePath()).isEmpty());
        QVERIFY(finishes(m_agent->undo(run)));
        QCOMPARE(m_agent->status(), u"Rückgängig gemacht."_s);
        QVERIFY(moves.allBack());
    }
};

ORVALIS_TEST_MAIN_WITH_CHILD(tst_AgentQuit, QCoreApplication, agentChild)
#include "tst_AgentQuit.moc"
