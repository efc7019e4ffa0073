/*
 * Drives BrowserModel::transfer() against real folders and checks the outcome on disk as well as
 * in the pane's job, queue, selection and error message. A request first settles its name
 * conflicts, then publishes a job or is dropped, while later requests wait in the queue. Script
 * takes the place of the conflict dialogs and JobLog watches the published jobs; both hang on
 * signals of the model, so they have to be set up before the transfer they observe. The tests
 * check what transfer() settles on the spot straight after the call, and look at results on disk
 * once waitIdle() has seen both job and queue empty.
 */
#include "core/BrowserModel.h"
#include "core/FolderSizes.h"
#include "core/TransferEngine.h"
#include "core/TransferJob.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/Trash.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

namespace {

using TestSupport::exists;
using TestSupport::readFile;

// An upper limit in milliseconds, not a delay: the waits that use it end as soon as their
// condition holds.
constexpr int kWait = TestSupport::kPatience;

// Lists hidden and system entries too, so that a stray leftover or a dangling link makes a
// comparison fail instead of going unnoticed. The order is by name with capitals first, so
// "Ordner" comes before "a.txt"; expected lists have to be written in that order. A folder that
// does not exist gives an empty list.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Names of what lies in the home trash. Callers compare with a list taken before the transfer, so
// whatever the trash held already does not matter.
QStringList trashed()
{
    return entries(Paths::appending(Trash::homeTrash(), QStringLiteral("files")));
}

ConflictAnswer answer(ConflictChoice choice, bool applyToAll = false)
{
    return ConflictAnswer{choice, applyToAll};
}

// Answers the pane's conflict questions from a list, as its dialogs would, and
// remembers what was asked. An exhausted list answers "Abbrechen"; a held script
// leaves each question open for the test to answer.
struct Script {
    // Taken from the front, one for each question. An entry of std::nullopt cancels just as an
    // exhausted list does, which lets a test place the cancel at a chosen question.
    QList<std::optional<ConflictAnswer>> answers;
    // Copies in the order of asking. Held questions are recorded as well, so the size tells how
    // many were put even when nothing was answered.
    QList<ConflictQuestion> asked;
    bool hold = false;
};

enum class Answering { fromTheList, byTheTest };

// Has to run before the transfer: it is what tells the model that somebody answers conflicts. The
// connection shares ownership of the script, so a caller may ignore the returned pointer, and it
// uses the model as its context, so it ends together with the model.
std::shared_ptr<Script> install(BrowserModel& model, QList<std::optional<ConflictAnswer>> answers = {},
                                Answering answering = Answering::fromTheList)
{
    auto script = std::make_shared<Script>();
    script->answers = std::move(answers);
    script->hold = answering == Answering::byTheTest;
    model.setConflictsAnswered(true);
    // The signal also comes when a question closes; there is nothing to record or answer then.
    QObject::connect(&model, &BrowserModel::conflictChanged, &model, [&model, script] {
        if (!model.conflict())
            return;
        // Copied before the answer is given, because answering replaces or clears the model's
        // current question.
        script->asked.append(*model.conflict());
        if (script->hold)
            return;
        // Removed from the list before answerConflict() is called, since that call can raise the
        // next question, and so run this lambda again, before it returns. The nested run then
        // finds its own answer in front.
        const std::optional<ConflictAnswer> given = script->answers.isEmpty() ? std::nullopt : script->answers.takeFirst();
        model.answerConflict(given ? std::optional(given->choice) : std::nullopt, given && given->applyToAll);
    });
    return script;
}

// Waits until the pane has neither a job nor a waiting request.
bool waitIdle(const BrowserModel& model)
{
    // Both conditions are needed: a job may have ended while requests still wait for their turn.
    // An open conflict question does not count as busy, so with a held script the question has to
    // be answered before this wait says anything about the transfer. Gives false when the time
    // runs out, hence the QVERIFY around the calls.
    return QTest::qWaitFor([&model] { return !model.job() && model.queuedTransfers().isEmpty(); }, kWait);
}

// Records the title of every job the pane publishes, and checks that a job is only
// published while none runs.
struct JobLog {
    QStringList titles;
    // Stays true once set, so one check at the end of a test covers the whole run.
    bool overlapped = false;
    // The job seen at the previous signal. It is only tested for null and not dereferenced, so it
    // does not matter whether that job still exists.
    TransferJob* last = nullptr;

    // The connection points at this very object, so a copy of the log would record nothing. Create
    // it before the first transfer, because a job published earlier is missing from the titles.
    explicit JobLog(BrowserModel& model)
    {
        QObject::connect(&model, &BrowserModel::jobChanged, &model, [this, &model] {
            if (model.job()) {
                // Between two jobs the model has to signal once without a job, which sets last
                // back to null. A job that follows another one directly counts as an overlap.
                overlapped = overlapped || last;
                titles.append(model.job()->title());
            }
            last = model.job();
        });
    }
};

} // namespace

class tst_BrowserModelTransfer : public QObject {
    Q_OBJECT

private:
    QString m_source;
    QString m_target;

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so both paths
    // are set anew for every row. The tests compare complete listings, which requires both folders
    // to start out empty.
    void init()
    {
        m_source = TestSupport::makeFolder(QStringLiteral("quelle"));
        m_target = TestSupport::makeFolder(QStringLiteral("ziel"));
    }

    void copySelectsTheResults()
    {
        TestSupport::writeFile(m_source + QStringLiteral("/a.txt"), "A");
        // A trailing slash makes a folder; other entries become files whose content is their own
        // relative path, which the check of b.txt below relies on.
        TestSupport::makeTree(m_source, {QStringLiteral("Ordner/"), QStringLiteral("Ordner/b.txt")});
        BrowserModel model(m_target);
        QSignalSpy jobs(&model, &BrowserModel::jobChanged);

        model.transfer({m_source + QStringLiteral("/a.txt"), m_source + QStringLiteral("/Ordner")}, m_target, false);
        // The job is there as soon as transfer() returns, without the event loop having run,
        // because nothing in the target is in the way.
        QVERIFY(model.job());
        QCOMPARE(model.job()->title(), QStringLiteral("Kopiere 2 Elemente nach „") + Paths::fileName(m_target)
                     + QStringLiteral("“"));
        QVERIFY(waitIdle(model));

        // One signal when the job appears and one when it is gone. A third would mean that the
        // pane published something in between.
        QCOMPARE(jobs.count(), 2);
        QCOMPARE(entries(m_target), QStringList({QStringLiteral("Ordner"), QStringLiteral("a.txt")}));
        QCOMPARE(readFile(m_target + QStringLiteral("/Ordner/b.txt")), QByteArray("Ordner/b.txt"));
        QVERIFY(exists(m_source + QStringLiteral("/a.txt")));
        // The selection holds the paths of the results in the target, not those of the sources,
        // and only the top level: b.txt inside the folder is not part of it.
        QCOMPARE(model.selection(),
                 QSet<QString>({m_target + QStringLiteral("/a.txt"), m_target + QStringLiteral("/Ordner")}));
        QCOMPARE(model.items().size(), 2); // reloaded
        QVERIFY(!model.errorMessage());
    }

    void moveTakesTheSourceAway()
    {
        TestSupport::writeFile(m_source + QStringLiteral("/a.txt"), "A");
        BrowserModel model(m_target);
        // The last argument turns the copy into a move.
        model.transfer({m_source + QStringLiteral("/a.txt")}, m_target, true);
        QCOMPARE(model.job()->title(), QStringLiteral("Verschiebe 1 Element nach „") + Paths::fileName(m_target)
                     + QStringLiteral("“"));
        QVERIFY(waitIdle(model));
        QVERIFY(!exists(m_source + QStringLiteral("/a.txt")));
        QCOMPARE(readFile(m_target + QStringLiteral("/a.txt")), QByteArray("A"));
    }

    void conflictAnswers_data()
    {
        QTest::addColumn<std::optional<ConflictAnswer>>("given");
        QTest::addColumn<QStringList>("inTarget");
        QTest::addColumn<QByteArray>("underTheName");
        QTest::addColumn<bool>("oldOneTrashed");
        // Whether a job exists right after transfer() returns, once the script has answered. It is
        // true for "Überspringen" as well, because frei.txt is still left to copy.
        QTest::addColumn<bool>("jobShown");

        const QStringList both{QStringLiteral("Bericht (2).txt"), QStringLiteral("Bericht.txt"),
                               QStringLiteral("frei.txt")};
        const QStringList one{QStringLiteral("Bericht.txt"), QStringLiteral("frei.txt")};
        QTest::newRow("Ersetzen") << std::optional(answer(ConflictChoice::replace)) << one << QByteArray("neu") << true
                                  << true;
        // The newcomer gets the number and the existing file keeps its name, so "alt" stays under
        // "Bericht.txt" and "neu" lands in "Bericht (2).txt".
        QTest::newRow("Beide behalten") << std::optional(answer(ConflictChoice::keepBoth)) << both
                                        << QByteArray("alt") << false << true;
        QTest::newRow("Überspringen") << std::optional(answer(ConflictChoice::skip)) << one << QByteArray("alt")
                                      << false << true;
        // "Abbrechen" drops the whole request, the item without a conflict too.
        QTest::newRow("Abbrechen") << std::optional<ConflictAnswer>() << QStringList{QStringLiteral("Bericht.txt")}
                                   << QByteArray("alt") << false << false;
    }

    void conflictAnswers()
    {
        QFETCH(std::optional<ConflictAnswer>, given);
        QFETCH(QStringList, inTarget);
        QFETCH(QByteArray, underTheName);
        QFETCH(bool, oldOneTrashed);
        QFETCH(bool, jobShown);

        TestSupport::writeFile(m_source + QStringLiteral("/Bericht.txt"), "neu");
        TestSupport::writeFile(m_source + QStringLiteral("/frei.txt"), "frei");
        TestSupport::writeFile(m_target + QStringLiteral("/Bericht.txt"), "alt");
        const QStringList trashedBefore = trashed();
        BrowserModel model(m_target);
        // A row without an answer puts std::nullopt into the list, which the script passes on as a
        // cancel.
        const auto script = install(model, {given});
        QSignalSpy jobs(&model, &BrowserModel::jobChanged);

        model.transfer({m_source + QStringLiteral("/Bericht.txt"), m_source + QStringLiteral("/frei.txt")}, m_target,
                       false);
        // Can be checked without waiting: question and answer both happen inside transfer().
        QCOMPARE(script->asked.size(), 1);
        QCOMPARE(script->asked[0].source, m_source + QStringLiteral("/Bericht.txt"));
        QCOMPARE(script->asked[0].existing, m_target + QStringLiteral("/Bericht.txt"));
        // Counts conflicts including the one being asked, not sources: two files are under way,
        // but only Bericht.txt meets an existing one.
        QCOMPARE(script->asked[0].remaining, 1);
        QCOMPARE(bool(model.job()), jobShown);
        QVERIFY(waitIdle(model));

        // A cancelled request must not publish a job even briefly, so no signal at all is
        // expected, rather than a pair of them.
        QCOMPARE(jobs.count(), jobShown ? 2 : 0);
        QCOMPARE(entries(m_target), inTarget);
        QCOMPARE(readFile(m_target + QStringLiteral("/Bericht.txt")), underTheName);
        if (inTarget.contains(QStringLiteral("Bericht (2).txt")))
            QCOMPARE(readFile(m_target + QStringLiteral("/Bericht (2).txt")), QByteArray("neu"));
        // Only "Ersetzen" may add to the trash, and exactly one item. The difference is taken
        // because the trash need not be empty at the start.
        QCOMPARE(trashed().size() - trashedBefore.size(), oldOneTrashed ? 1 : 0);
        QVERIFY(exists(m_source + QStringLiteral("/Bericht.txt")));
    }

    // A model on which setConflictsAnswered(true) was not called has nobody to ask. The request is
    // then dropped without a question being published, and the existing file stays as it is.
    void withoutAnAnswererConflictsCancel()
    {
        TestSupport::writeFile(m_source + QStringLiteral("/a.txt"), "neu");
        TestSupport::writeFile(m_target + QStringLiteral("/a.txt"), "alt");
        BrowserModel model(m_target);
        QSignalSpy questions(&model, &BrowserModel::conflictChanged);
        model.transfer({m_source + QStringLiteral("/a.txt")}, m_target, false);
        QVERIFY(!model.job());
        QCOMPARE(questions.count(), 0);
        QCOMPARE(readFile(m_target + QStringLiteral("/a.txt")), QByteArray("alt"));
    }

    // A folder replaced by a copy or move of another one of its name shows the size of
    // what it holds now, not the size it had before.
    void replacedFolderShowsItsNewSize_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("kopiert") << false;
        QTest::newRow("verschoben") << true;
    }

    void replacedFolderShowsItsNewSize()
    {
        QFETCH(bool, move);
        TestSupport::writeFile(m_source + QStringLiteral("/Fotos/neu.jpg"), QByteArray(3000, 'n'));
        TestSupport::writeFile(m_target + QStringLiteral("/Fotos/alt.jpg"), QByteArray(10, 'a'));
        const QString replaced = m_target + QStringLiteral("/Fotos");
        BrowserModel model(m_target);
        const FolderSizes& sizes = FolderSizes::shared();
        // The old size has to be known before the replacement. Otherwise the last check could pass
        // on a first measurement and would say nothing about an outdated one. Sizes arrive some
        // time later, hence the repeated tries, and -1 stands for "not known yet", which keeps it
        // apart from an empty folder's 0.
        QTRY_COMPARE(sizes.size(replaced).value_or(-1), qint64(10));
        install(model, {answer(ConflictChoice::replace)});
        model.transfer({m_source + QStringLiteral("/Fotos")}, m_target, move);
        QVERIFY(waitIdle(model));
        // Replacing does not merge: alt.jpg is gone from the folder, so the new size is 3000 and
        // not 3010.
        QCOMPARE(entries(replaced), QStringList{QStringLiteral("neu.jpg")});
        QTRY_COMPARE(sizes.size(replaced).value_or(-1), qint64(3000));
    }

    // The question waits for its answer, one at a time; when the view stops answering,
    // the open question counts as "Abbrechen".
    void questionWaitsForTheView()
    {
        QStringList sources;
        for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")}) {
            sources.append(TestSupport::writeFile(m_source + u'/' + name, "neu"));
            TestSupport::writeFile(m_target + u'/' + name, "alt");
        }
        BrowserModel model(m_target);
        const auto script = install(model, {}, Answering::byTheTest);
        model.transfer(sources, m_target, false);
        // Two conflicts are open, this one included. After the answer for "a" the count goes down
        // to 1 for "b".
        QCOMPARE(model.conflict(), std::optional(ConflictQuestion{sources[0], m_target + QStringLiteral("/a"), 2}));
        QVERIFY(!model.job());
        // Only noted for now. No job may start while "b" is undecided, as the checks after the
        // next question show.
        model.answerConflict(ConflictChoice::keepBoth);
        QCOMPARE(model.conflict(), std::optional(ConflictQuestion{sources[1], m_target + QStringLiteral("/b"), 1}));
        QCOMPARE(script->asked.size(), 2);

        // Takes back the answerer while "b" is being asked. This drops the whole request, so the
        // "keep both" already given for "a" has no effect either, and the listing below has no "a
        // (2)".
        model.setConflictsAnswered(false);
        QVERIFY(!model.conflict());
        QVERIFY(!model.job());
        model.answerConflict(ConflictChoice::replace); // no question: nothing happens
        QVERIFY(!model.job());
        QCOMPARE(entries(m_target), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    }

    void applyToAll_data()
    {
        QTest::addColumn<QList<std::optional<ConflictAnswer>>>("answers");
        // The expected value of remaining at each question, so the length of the list is also the
        // number of questions asked.
        QTest::addColumn<QList<int>>("remaining");
        QTest::addColumn<QStringList>("inTarget");

        const QStringList original{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        QTest::newRow("für alle überspringen") << QList<std::optional<ConflictAnswer>>{answer(ConflictChoice::skip, true)}
                                               << QList<int>{3} << original;
        // The answer for all covers the current conflict and those after it, not the ones already
        // decided. "a" is skipped at 3 remaining, then "keep both" at 2 remaining applies to "b"
        // and "c", so there is a "b (2)" and a "c (2)" but no "a (2)".
        QTest::newRow("einzeln, dann für die letzten zwei")
            << QList<std::optional<ConflictAnswer>>{answer(ConflictChoice::skip), answer(ConflictChoice::keepBoth, true)}
            << QList<int>{3, 2}
            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b (2)"), QStringLiteral("c"),
                           QStringLiteral("c (2)")};
        QTest::newRow("jeder einzeln")
            << QList<std::optional<ConflictAnswer>>{answer(ConflictChoice::skip), answer(ConflictChoice::skip),
                                                    answer(ConflictChoice::keepBoth)}
            << QList<int>{3, 2, 1} << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                                  QStringLiteral("c (2)")};
    }

    void applyToAll()
    {
        QFETCH(QList<std::optional<ConflictAnswer>>, answers);
        QFETCH(QList<int>, remaining);
        QFETCH(QStringList, inTarget);

        QStringList sources;
        for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            sources.append(TestSupport::writeFile(m_source + u'/' + name, "neu"));
            TestSupport::writeFile(m_target + u'/' + name, "alt");
        }
        BrowserModel model(m_target);
        // The answers cover exactly the expected questions. One question too many would find the
        // list exhausted and cancel, which then shows in the target as well.
        const auto script = install(model, answers);
        model.transfer(sources, m_target, false);
        QVERIFY(waitIdle(model));

        QList<int> asked;
        for (const ConflictQuestion& question : std::as_const(script->asked))
            asked.append(question.remaining);
        QCOMPARE(asked, remaining);
        QCOMPARE(entries(m_target), inTarget);
    }

    // Answers are collected first and carried out only when all conflicts are decided. The request
    // has six sources, five of them with a conflict; "1" is to be replaced, "2" kept twice, and
    // "3" cancels. Had the earlier answers been acted on, "1" would read "neu" and the target
    // would hold "2 (2)" and "frei" besides the five old files.
    void cancelInTheThirdOfFiveDropsEverything()
    {
        QStringList sources{TestSupport::writeFile(m_source + QStringLiteral("/frei"), "neu")};
        for (int n = 1; n <= 5; ++n) {
            const QString name = QString::number(n);
            sources.append(TestSupport::writeFile(m_source + u'/' + name, "neu"));
            TestSupport::writeFile(m_target + u'/' + name, "alt");
        }
        BrowserModel model(m_target);
        const auto script = install(
            model, {answer(ConflictChoice::replace), answer(ConflictChoice::keepBoth), std::nullopt});
        model.transfer(sources, m_target, false);
        // The cancel ends the questioning, so "4" and "5" are not asked about.
        QCOMPARE(script->asked.size(), 3);
        QVERIFY(!model.job());
        QCOMPARE(entries(m_target).size(), 5);
        QCOMPARE(readFile(m_target + QStringLiteral("/1")), QByteArray("alt"));
    }

    void conflictTexts_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<QString>("trashLine");
        // Empty for the last conflict, because there is nothing further an answer could apply to.
        QTest::addColumn<QString>("checkBox");

        QTest::newRow("Datei, letzter Konflikt") << false << 1 << QStringLiteral("die vorhandene Datei") << QString();
        QTest::newRow("Ordner, drei übrig") << true << 3 << QStringLiteral("den vorhandenen Ordner")
                                            << QStringLiteral("Für alle 3 Konflikte übernehmen");
    }

    void conflictTexts()
    {
        QFETCH(bool, folder);
        QFETCH(int, remaining);
        QFETCH(QString, trashLine);
        QFETCH(QString, checkBox);

        // File and folder share a name without an extension, so the message is the same in both
        // rows and only the details differ.
        const QString existing = m_target + QStringLiteral("/Projekt");
        if (folder)
            QDir().mkpath(existing);
        else
            TestSupport::writeFile(existing, QByteArray(1500, 'x'));
        const QString source = TestSupport::writeFile(m_source + QStringLiteral("/Projekt"), "neu");
        const QDateTime when(QDate(2024, 3, 15), QTime(14, 5));
        // Set after the writing, which would itself change the modification time. Both items get
        // the same fixed time so that the expected text can be spelled out.
        TestSupport::setModified(existing, when);
        TestSupport::setModified(source, when);

        const ConflictQuestion question{source, existing, remaining};
        QCOMPARE(question.message(), QStringLiteral("„Projekt“ ist im Ziel schon vorhanden"));
        // A folder is described by its kind instead of a size. For the file, 1500 bytes are
        // expected as "2 KB", in whole kilobytes, while the 3 bytes of "neu" are given exactly.
        const QString existingInfo = folder ? QStringLiteral("Ordner, 15.03.2024, 14:05")
                                            : QStringLiteral("2 KB, 15.03.2024, 14:05");
        QCOMPARE(question.informativeText(), QStringLiteral("Im Ziel: ") + existingInfo
                     + QStringLiteral("\nNeu: 3 Byte, 15.03.2024, 14:05\n\n„Ersetzen“ legt ") + trashLine
                     + QStringLiteral(" in den Papierkorb."));
        QCOMPARE(question.applyToAllTitle(), checkBox);
        // An item that is gone by the time of the question still gets a description: size 0 and a
        // question mark for the date.
        QCOMPARE(ConflictQuestion::info(m_target + QStringLiteral("/fehlt")), QStringLiteral("0 Byte, ?"));
    }

    void replaceNeverTrashesTheSource_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Ordner, der die Quelle enthält") << QStringLiteral("enthält");
        QTest::newRow("harter Link auf die Quelle") << QStringLiteral("hardlink");
    }

    // Trashing the existing item would here take the source with it or trash the source's own
    // content. "Ersetzen" therefore has to act like "Beide behalten": the copy gets a free name,
    // the trash stays unchanged and no error is reported.
    void replaceNeverTrashesTheSource()
    {
        QFETCH(QString, how);
        QString source;
        QString expected;
        if (how == u"enthält") {
            // Ersetzen of "Projekt" with its own subfolder "Projekt/Projekt".
            TestSupport::makeTree(m_target, {QStringLiteral("Projekt/Projekt/"), QStringLiteral("Projekt/Projekt/x")});
            source = m_target + QStringLiteral("/Projekt/Projekt");
            expected = m_target + QStringLiteral("/Projekt (2)");
        } else {
            source = TestSupport::writeFile(m_source + QStringLiteral("/f"), "inhalt");
            // Both names now lead to the same inode, although their paths have nothing in common,
            // so comparing paths cannot tell that they are one file. A hard link needs source and
            // target on the same file system; link() fails otherwise, and the test with it.
            QCOMPARE(::link(Paths::encode(source).constData(),
                            Paths::encode(m_target + QStringLiteral("/f")).constData()),
                     0);
            expected = m_target + QStringLiteral("/f (2)");
        }
        const QStringList trashedBefore = trashed();
        BrowserModel model(m_target);
        const auto script = install(model, {answer(ConflictChoice::replace)});
        model.transfer({source}, m_target, false);
        // The question is still put as usual; only the way its answer is carried out differs.
        QCOMPARE(script->asked.size(), 1);
        QVERIFY(waitIdle(model));
        QVERIFY(!model.errorMessage());
        QVERIFY(exists(source));
        QVERIFY(exists(expected));
        QCOMPARE(trashed(), trashedBefore);
        QCOMPARE(model.selection(), QSet<QString>{expected});
    }

    void sourceAlreadyInTheTarget_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("derselbe Ordner") << false;
        QTest::newRow("Ziel ist ein Link auf den Ordner") << true;
    }

    void sourceAlreadyInTheTarget()
    {
        QFETCH(bool, throughLink);
        const QString source = TestSupport::writeFile(m_source + QStringLiteral("/Bericht.pdf"), "pdf");
        QString target = m_source;
        if (throughLink) {
            // The target path now differs from the source's folder as text while both mean the
            // same place, so the model has to resolve links to notice it.
            target = m_target + QStringLiteral("/link");
            QVERIFY(QFile::link(m_source, target));
        }
        BrowserModel model(target);
        // Ready to replace, so a question asked by mistake would show up in asked instead of being
        // cancelled quietly.
        const auto script = install(model, {answer(ConflictChoice::replace)});

        model.transfer({source}, target, true);
        QVERIFY(!model.job()); // a move there does nothing
        // A copy into its own folder duplicates the file under a free name and is no conflict. The
        // number goes before the extension: "Bericht.pdf" gives "Bericht (2).pdf".
        model.transfer({source}, target, false);
        QVERIFY(model.job());
        QVERIFY(waitIdle(model));
        QVERIFY(script->asked.isEmpty());
        QCOMPARE(entries(m_source), QStringList({QStringLiteral("Bericht (2).pdf"), QStringLiteral("Bericht.pdf")}));
        QCOMPARE(readFile(m_source + QStringLiteral("/Bericht (2).pdf")), QByteArray("pdf"));
    }

    void copiesOfOneNameGetDistinctNames()
    {
        // Duplicating an item twice in one request hands out two free names.
        const QString source = TestSupport::writeFile(m_source + QStringLiteral("/a.txt"), "a");
        BrowserModel model(m_source);
        // The same path is listed twice and not merged into one. The second copy has to pass over
        // "a (2).txt", which already belongs to the first, and becomes "a (3).txt".
        model.transfer({source, source}, m_source, false);
        QVERIFY(waitIdle(model));
        QCOMPARE(entries(m_source),
                 QStringList({QStringLiteral("a (2).txt"), QStringLiteral("a (3).txt"), QStringLiteral("a.txt")}));
    }

    // A folder never goes into itself. Dropped onto itself it stays where it was, as a
    // drag that ends where it began; pasted or dropped into one of its own folders, the
    // pane says why nothing happens.
    void sourceThatHoldsTheTargetIsDropped_data()
    {
        // Relative to one of the two folders: the test looks for names with "Ordner" in the source
        // and for the links in the target.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        const QString said = QStringLiteral("Ordner: Der Zielordner liegt in der Quelle.");
        // An empty message stands for no error at all, which the test turns into std::nullopt.
        QTest::newRow("auf sich selbst") << QStringLiteral("Ordner") << QString();
        QTest::newRow("in den eigenen Unterordner") << QStringLiteral("Ordner/Unter") << said;
        QTest::newRow("über einen Link in den Unterordner") << QStringLiteral("link") << said;
        QTest::newRow("über einen Link auf sich selbst") << QStringLiteral("selbst") << QString();
    }

    void sourceThatHoldsTheTargetIsDropped()
    {
        QFETCH(QString, target);
        QFETCH(QString, message);
        TestSupport::makeTree(m_source, {QStringLiteral("Ordner/Unter/"), QStringLiteral("Ordner/x"),
                                         QStringLiteral("anders.txt")});
        QVERIFY(QFile::link(m_source + QStringLiteral("/Ordner/Unter"), m_target + QStringLiteral("/link")));
        QVERIFY(QFile::link(m_source + QStringLiteral("/Ordner"), m_target + QStringLiteral("/selbst")));
        const QString folder = Paths::appending(target.contains(u"Ordner") ? m_source : m_target, target);
        // Listed through the link where the target is one, so this is the content of the real
        // folder.
        const QStringList before = entries(folder);

        const std::optional<QString> said = message.isEmpty() ? std::nullopt : std::optional(message);
        BrowserModel model(m_target);
        for (const bool move : {false, true}) {
            model.transfer({m_source + QStringLiteral("/Ordner")}, folder, move);
            QVERIFY(!model.job());
            QCOMPARE(model.errorMessage(), said);
            // Cleared so that the move has to produce the message itself and cannot pass on the
            // one left by the copy.
            model.setErrorMessage(std::nullopt);
        }
        // The other sources of the request still go.
        model.transfer({m_source + QStringLiteral("/Ordner"), m_source + QStringLiteral("/anders.txt")}, folder, false);
        // Only anders.txt is left in the job; the folder was taken out before the job was made.
        QCOMPARE(model.job()->count(), 1);
        QVERIFY(waitIdle(model));
        // The message about the dropped folder has to outlast the job that succeeds for the other
        // source.
        QCOMPARE(model.errorMessage(), said);
        QStringList after = QStringList(before) << QStringLiteral("anders.txt");
        // Brings the added name into the order that entries() uses.
        after.sort();
        QCOMPARE(entries(folder), after);
        QVERIFY(exists(m_source + QStringLiteral("/Ordner/x")));
    }

    void queueKeepsTheOrder()
    {
        const QString second = TestSupport::makeFolder(QStringLiteral("zweites"));
        TestSupport::makeTree(m_source, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
        BrowserModel model(m_target);
        JobLog log(model);

        // Starts at once, so it does not show up in the queue below; the two requests after it
        // wait there in the order they were made.
        model.transfer({m_source + QStringLiteral("/1")}, m_target, false);
        // Goes to a folder other than the one the pane shows, and moves instead of copying. Each
        // request keeps its own target and kind while it waits.
        model.transfer({m_source + QStringLiteral("/2")}, second, true);
        model.transfer({m_source + QStringLiteral("/3")}, m_target, false);
        QCOMPARE(model.queuedTransfers(),
                 QList<BrowserModel::TransferRequest>(
                     {{{m_source + QStringLiteral("/2")}, second, true},
                      {{m_source + QStringLiteral("/3")}, m_target, false}}));
        QVERIFY(waitIdle(model));

        const QString into = QStringLiteral(" Element nach „");
        QCOMPARE(log.titles, QStringList({QStringLiteral("Kopiere 1") + into + Paths::fileName(m_target) + u"“",
                                          QStringLiteral("Verschiebe 1") + into + Paths::fileName(second) + u"“",
                                          QStringLiteral("Kopiere 1") + into + Paths::fileName(m_target) + u"“"}));
        // The titles prove the order, this proves that the jobs ran one after the other.
        QVERIFY(!log.overlapped);
        QCOMPARE(entries(second), QStringList{QStringLiteral("2")});
        QCOMPARE(entries(m_target), QStringList({QStringLiteral("1"), QStringLiteral("3")}));
    }

    void requestDuringTheConflictQuestionWaits()
    {
        TestSupport::writeFile(m_source + QStringLiteral("/a"), "neu");
        TestSupport::writeFile(m_target + QStringLiteral("/a"), "alt");
        const QString other = TestSupport::writeFile(m_source + QStringLiteral("/b"), "b");
        const QString second = TestSupport::makeFolder(QStringLiteral("zweites"));
        BrowserModel model(m_target);
        JobLog log(model);
        const auto script = install(model, {}, Answering::byTheTest);

        model.transfer({m_source + QStringLiteral("/a")}, m_target, false);
        QCOMPARE(script->asked.size(), 1);
        // Has no conflict and could start right away, but an open question occupies the pane like
        // a running job does.
        model.transfer({other}, second, false);
        const bool queuedWhileAsking = !model.job() && model.queuedTransfers().size() == 1;
        QVERIFY(queuedWhileAsking);
        // Starts the job of the request that was asked about. The waiting one keeps its place in
        // the queue until that job has ended.
        model.answerConflict(ConflictChoice::replace);
        QVERIFY(model.job());
        QCOMPARE(model.queuedTransfers().size(), 1);
        QVERIFY(waitIdle(model));
        QCOMPARE(log.titles.size(), 2);
        QVERIFY(!log.overlapped);
        QCOMPARE(readFile(m_target + QStringLiteral("/a")), QByteArray("neu"));
        QCOMPARE(entries(second), QStringList{QStringLiteral("b")});
    }

    void requestWithoutAJobDoesNotStallTheQueue()
    {
        const QString a = TestSupport::writeFile(m_source + QStringLiteral("/a"), "a");
        const QString b = TestSupport::writeFile(m_target + QStringLiteral("/b"), "b");
        const QString c = TestSupport::writeFile(m_source + QStringLiteral("/c"), "c");
        BrowserModel model(m_target);
        JobLog log(model);

        model.transfer({a}, m_target, false);
        // Turns out to need no job only when its turn comes. No job means no end of a job that
        // would call up the next request, so the model has to go on to "c" by itself.
        model.transfer({b}, m_target, true); // a move within its own folder: no job
        model.transfer({c}, m_target, false);
        QVERIFY(waitIdle(model));
        // Titles for "a" and "c" only; the move in between published nothing.
        QCOMPARE(log.titles.size(), 2);
        QCOMPARE(entries(m_target), QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        // The selection is that of the last transfer; "a" is no longer part of it.
        QCOMPARE(model.selection(), QSet<QString>{m_target + QStringLiteral("/c")});
    }

    void failuresReachTheErrorMessage()
    {
        // Two sources of one name from different folders: the second finds its place
        // taken. A source that vanished fails too.
        const QString other = TestSupport::makeFolder(QStringLiteral("andere"));
        const QString first = TestSupport::writeFile(m_source + QStringLiteral("/gleich.txt"), "1");
        const QString same = TestSupport::writeFile(other + QStringLiteral("/gleich.txt"), "2");
        BrowserModel model(m_target);
        // No question comes up, because the target is still empty when the conflicts are looked
        // for. The clash arises only while the job runs, once the first gleich.txt has been
        // copied.
        model.transfer({first, m_source + QStringLiteral("/fehlt.txt"), same}, m_target, false);
        QVERIFY(waitIdle(model));
        // One line for each failed source, in the order of the request. The missing file does not
        // stop the job, or the second gleich.txt would not have been tried and reported.
        QCOMPARE(model.errorMessage(), QStringLiteral("fehlt.txt: ") + SystemError::text(ENOENT)
                     + QStringLiteral("\ngleich.txt: ") + SystemError::text(EEXIST));
        // The file copied first keeps its content, so the later one of that name did not overwrite
        // it.
        QCOMPARE(readFile(m_target + QStringLiteral("/gleich.txt")), QByteArray("1"));
        QCOMPARE(entries(m_target), QStringList{QStringLiteral("gleich.txt")});
    }

    void cancelledTransferSelectsNothingAndTheQueueGoesOn()
    {
        const QString a = TestSupport::writeFile(m_source + QStringLiteral("/a"), "a");
        const QString b = TestSupport::writeFile(m_source + QStringLiteral("/b"), "b");
        const QString before = TestSupport::writeFile(m_target + QStringLiteral("/vorher"));
        BrowserModel model(m_target);
        model.setSelection({before});
        // Created after the model, so a load completed during its construction is not counted.
        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);

        // Cancelled as soon as it is published, before the engine starts.
        const QMetaObject::Connection cancelFirst = connect(&model, &BrowserModel::jobChanged, this, [&model] {
            if (model.job())
                model.job()->state()->cancel();
        });
        model.transfer({a}, m_target, false);
        // The first job has been published and cancelled by now. With the connection still in
        // place, the job for "b" would be cancelled too.
        disconnect(cancelFirst);
        // What the cancelled one left, as the next one is published: the next one may have
        // ended too before a wait looks again.
        struct Left {
            bool copied;
            QSet<QString> selection;
            qsizetype reloads;
            std::optional<QString> error;
        };
        std::optional<Left> left;
        // Connected after the first job was published, so the first job it sees is the one for
        // "b". The check for an empty left keeps later signals from overwriting the picture.
        connect(&model, &BrowserModel::jobChanged, this, [&] {
            if (model.job() && !left)
                left = Left{exists(m_target + QStringLiteral("/a")), model.selection(), loaded.count(), model.errorMessage()};
        });
        model.transfer({b}, m_target, false);
        QVERIFY(waitIdle(model));
        QVERIFY(left);
        QVERIFY(!left->copied);
        // A cancelled transfer leaves the earlier selection alone instead of clearing it.
        QCOMPARE(left->selection, QSet<QString>{before});
        QVERIFY(left->reloads >= 1); // the cancelled one still reloads
        QVERIFY(!left->error);
        QCOMPARE(model.selection(), QSet<QString>{m_target + QStringLiteral("/b")});
    }

    void paneShowingAnotherFolderSelectsNothing()
    {
        const QString a = TestSupport::writeFile(m_source + QStringLiteral("/a"), "a");
        BrowserModel model(m_target);
        model.transfer({a}, m_target, false);
        // Leaves the target while the copy is under way. The results may be selected only in a
        // pane that shows their folder, yet the copy itself has to be completed.
        model.navigate(m_source);
        QVERIFY(waitIdle(model));
        QVERIFY(model.selection().isEmpty());
        QVERIFY(exists(m_target + QStringLiteral("/a")));
    }

    void closedPaneLetsTheTransferFinish()
    {
        const QString a = TestSupport::writeFile(m_source + QStringLiteral("/a"), "a");
        auto* model = new BrowserModel(m_target);
        model->transfer({a}, m_target, true);
        // A QPointer becomes null when its object is deleted, so it can be tested after the model
        // is gone.
        QPointer<TransferJob> job = model->job();
        delete model;
        // The job object goes together with the model. The work does not depend on it and goes on
        // in the engine.
        QVERIFY(!job);
        // With no model left to ask, the engine's own count tells when the work has ended.
        QTRY_COMPARE_WITH_TIMEOUT(TransferEngine::runningCount(), 0, kWait);
        QVERIFY(exists(m_target + QStringLiteral("/a")));
        // A move has to be completed in full, including the removal of the source.
        QVERIFY(!exists(a));
    }

    void closedPaneDuringTheQuestion()
    {
        TestSupport::writeFile(m_source + QStringLiteral("/a"), "neu");
        TestSupport::writeFile(m_target + QStringLiteral("/a"), "alt");
        auto model = std::make_unique<BrowserModel>(m_target);
        const auto script = install(*model, {}, Answering::byTheTest);
        model->transfer({m_source + QStringLiteral("/a")}, m_target, false);
        QVERIFY(model->conflict());
        // Closing the pane counts as no answer: the request must not be carried out afterwards.
        model.reset();
        // Lets pending events run once, so that a transfer started late by one of them would show
        // in the checks below.
        QTest::qWait(0);
        QCOMPARE(TransferEngine::runningCount(), 0);
        QCOMPARE(readFile(m_target + QStringLiteral("/a")), QByteArray("alt"));
    }
};

// The class is declared in a source file, so the generated meta-object code has to be included
// after it; without that the Q_OBJECT members would have no definition.
ORVALIS_TEST_GUILESS_MAIN(tst_BrowserModelTransfer)
#include "tst_BrowserModelTransfer.moc"
