/*
 * Drives the model's transfer to a chosen folder with a scripted chooser in place of a dialog.
 * Each run builds folders on disk, lets the pane ask, and checks both ends afterwards. The order
 * matters: the chooser has to exist before the pane asks, the answer is given by hand, the event
 * queue is drained, and only then do the checks look at the job and the folders. The cases cover
 * copying, moving, cancelling, moving out of the Trash, a pane deleted before the answer, and no
 * chooser at all.
 */
#include "core/BrowserModel.h"
#include "core/FolderChooser.h"
#include "core/KnownFolders.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "support/ScriptedChooser.h"
#include "support/TestMain.h"

#include <QDir>

#include <memory>

namespace {

using TestSupport::drainQueue;
using TestSupport::ScriptedChooser;

// Where "Verschieben nach …" takes an item: a folder on the same volume, one on another
// volume, or a folder that already holds an item of that name.
enum class Target { folder, otherVolume, nameTaken };

// Hidden entries are left out because QDir::Hidden is not in the filter. The list is sorted so
// that it can be compared whole with another sorted list.
QStringList visibleEntries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

// QtTest stores table cells as QVariant, so the enum has to be a known metatype for the Target
// column. The macro must stand at global scope, outside the namespace above.
Q_DECLARE_METATYPE(Target)

class tst_BrowserModelChooser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void transfersToTheChosenFolder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("prompt");

        QTest::newRow("ein Element kopieren") << QStringList{QStringLiteral("Ordner")} << false << false
                                              << "1 Element kopieren nach …" << "Hierhin kopieren";
        QTest::newRow("zwei Elemente verschieben")
            << QStringList{QStringLiteral("a.txt"), QStringLiteral("Ordner")} << true << false
            << "2 Elemente verschieben nach …" << "Hierhin verschieben";
        QTest::newRow("abgebrochen") << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")} << true << true
                                     << "2 Elemente verschieben nach …" << "Hierhin verschieben";
    }

    void transfersToTheChosenFolder()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, move);
        QFETCH(bool, cancelled);
        QFETCH(QString, title);
        QFETCH(QString, prompt);

        const QString source = TestSupport::makeFolder(QStringLiteral("quelle"));
        const QString target = TestSupport::makeFolder(QStringLiteral("ziel"));
        TestSupport::makeTree(source, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("Ordner/c.txt")});
        QStringList urls;
        for (const QString& name : std::as_const(names))
            urls.append(Paths::appending(source, name));
        // Taken before the pane is asked, so that the cancelled case can show the source
        // unchanged.
        const QStringList before = visibleEntries(source);

        ScriptedChooser chooser;
        BrowserModel pane(source);
        pane.chooseFolderAndTransfer(urls, move);
        QCOMPARE(chooser.asked, 1);
        QCOMPARE(chooser.title, title);
        QCOMPARE(chooser.prompt, prompt);
        QCOMPARE(chooser.start, source);
        QVERIFY(!pane.job()); // nothing happens before the answer

        // The two branches need a common type: std::nullopt and a plain QString have none, so the
        // path is wrapped in an optional. An empty optional stands for a cancelled dialog.
        chooser.answer(cancelled ? std::nullopt : std::optional<QString>(target));
        drainQueue();
        if (cancelled) {
            QVERIFY(!pane.job());
            QVERIFY(visibleEntries(target).isEmpty());
            QCOMPARE(visibleEntries(source), before);
            return;
        }
        // The names must be in the same order as visibleEntries gives them. Sorting is
        // case-sensitive, so {"a.txt", "Ordner"} becomes {"Ordner", "a.txt"}.
        names.sort();
        // A missing job alone proves little, since there is none before the start either. Waiting
        // for the target's listing too makes sure the transfer has really run.
        QTRY_VERIFY(!pane.job() && visibleEntries(target) == names);
        for (const QString& name : std::as_const(names))
            QCOMPARE(TestSupport::exists(Paths::appending(source, name)), !move);
    }

    // "Verschieben nach …" out of the Trash takes an item's record along once the item
    // has left, as putting it back does; an item that stays keeps its record, and so
    // does every other trashed item.
    void moveOutOfTheTrashTakesTheRecordAlong_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Target>("target");
        QTest::newRow("Datei") << QStringLiteral("Foto.jpg") << Target::folder;
        QTest::newRow("Ordner") << QStringLiteral("Urlaub") << Target::folder;
        QTest::newRow("Datei auf ein anderes Laufwerk") << QStringLiteral("Foto.jpg") << Target::otherVolume;
        QTest::newRow("Ordner auf ein anderes Laufwerk") << QStringLiteral("Urlaub") << Target::otherVolume;
        QTest::newRow("Name im Ziel belegt") << QStringLiteral("Foto.jpg") << Target::nameTaken;
    }
    void moveOutOfTheTrashTakesTheRecordAlong()
    {
        QFETCH(QString, name);
        QFETCH(Target, target);
        // Starts from an empty Trash, as the count at the end relies on holding just the two items
        // trashed here.
        Trash::empty({});
        const QString origin = TestSupport::makeFolder(QStringLiteral("bilder"));
        TestSupport::makeTree(origin, {QStringLiteral("Foto.jpg"), QStringLiteral("Urlaub/a.jpg"),
                                       QStringLiteral("Notiz.txt")});
        const Expected<Trash::Location> trashed = Trash::moveToTrash(Paths::appending(origin, name));
        const Expected<Trash::Location> other = Trash::moveToTrash(Paths::appending(origin, QStringLiteral("Notiz.txt")));
        QVERIFY(trashed.ok() && other.ok());

        // Declared for every row, but only the rows for another volume need it; they are skipped
        // with its reason if there is none.
        TestSupport::SecondVolume volume;
        QString folder = TestSupport::makeFolder(QStringLiteral("ziel"));
        if (target == Target::otherVolume) {
            if (volume.folder.isEmpty())
                QSKIP(qPrintable(volume.reason));
            folder = volume.folder;
        }
        // Occupies the name beforehand, so the move cannot take place and the item must stay in
        // the Trash with its record.
        if (target == Target::nameTaken)
            TestSupport::writeFile(Paths::appending(folder, name), "schon da");

        ScriptedChooser chooser;
        BrowserModel pane(KnownFolders::trash());
        pane.setSelection({trashed->filesPath});
        pane.chooseFolderAndTransfer(pane.selection().values(), true);
        chooser.answer(folder);
        drainQueue();
        QTRY_VERIFY(!pane.job());

        // File and record must share one fate: both gone after a move, both still there when the
        // name was taken.
        const bool moved = target != Target::nameTaken;
        QCOMPARE(TestSupport::exists(trashed->filesPath), !moved);
        QCOMPARE(TestSupport::exists(trashed->infoPath), !moved);
        // A folder is checked through the file inside it. The expected content is the relative
        // path, so for "Urlaub" the file Urlaub/a.jpg must contain "Urlaub/a.jpg".
        const QString file = name == u"Urlaub" ? QStringLiteral("Urlaub/a.jpg") : name;
        if (moved)
            QCOMPARE(TestSupport::readFile(Paths::appending(folder, file)), file.toUtf8());
        QVERIFY(TestSupport::exists(other->infoPath));
        // Two items were trashed. Moving one out leaves 1, the untouched Notiz.txt; a refused move
        // leaves 2.
        QCOMPARE(Trash::list({}).size(), moved ? 1 : 2);
    }

    void paneGoneBeforeTheAnswerChangesNothing()
    {
        const QString source = TestSupport::makeFolder(QStringLiteral("quelle"));
        const QString target = TestSupport::makeFolder(QStringLiteral("ziel"));
        const QString file = TestSupport::writeFile(Paths::appending(source, QStringLiteral("a.txt")));
        ScriptedChooser chooser;
        // Held by pointer so that the pane can be destroyed between the question and the answer.
        // The answer then arrives for a model that no longer exists and must neither crash nor
        // move the file.
        auto pane = std::make_unique<BrowserModel>(source);
        pane->chooseFolderAndTransfer({file}, true);
        pane.reset();
        chooser.answer(target);
        drainQueue();
        QVERIFY(TestSupport::exists(file));
        QVERIFY(visibleEntries(target).isEmpty());
    }

    void withoutAChooserNothingHappens()
    {
        const QString source = TestSupport::makeFolder(QStringLiteral("quelle"));
        const QString file = TestSupport::writeFile(Paths::appending(source, QStringLiteral("a.txt")));
        // An empty handler leaves nobody to ask, so the request must end without a job.
        FolderChooser::setHandler({});
        BrowserModel pane(source);
        pane.chooseFolderAndTransfer({file}, true);
        drainQueue();
        QVERIFY(!pane.job());
        QCOMPARE(visibleEntries(source), QStringList{QStringLiteral("a.txt")});
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_BrowserModelChooser)
#include "tst_BrowserModelChooser.moc"
