/*
 * Drives BrowserModel's file operations on real folders on disk: picking free names, creating,
 * renaming, trashing, emptying the Trash, copying paths, revealing and opening a terminal. A
 * typical test builds a folder, calls the model as a pane would, then compares the names on disk,
 * the model's own state and its error message. Functions ending in _data supply the rows for the
 * test of the same name. The Trash is shared by the tests and by the panes inside one test, so
 * init() empties it first. Listing the Trash, emptying it and running jobs finish later through
 * the event loop, so the tests wait with the QTRY macros before they look at the result.
 */
#include "core/BrowserModel.h"
#include "core/KnownFolders.h"
#include "core/PaneFileOperations.h"
#include "platform/Clipboard.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "platform/RunningWork.h"
#include "platform/Trash.h"
#include "support/TestMain.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QMimeData>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>
#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>
#include <unistd.h>

namespace {

using TestSupport::exists;
using TestSupport::readFile;


// Hidden and system entries are included, so comparing with a fixed list also catches a stray dot
// file or a link whose target is gone. A folder that does not exist gives an empty list, the same
// as an empty one.
QStringList namesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Plain code unit order puts capitals before small letters: "Neuer Ordner" comes before
    // "c.txt". Expected lists in the data rows have to be written in this order.
    names.sort();
    return names;
}

// A folder with real paths (no link on the way), so paths compare as the model reports them.
using TestSupport::realFolder;


// What a pane would write into the folder it shows.
enum class Writing { duplicate, newFolder, newTextFile, paste, drop, rename, alias, compress };

// Where the pane writing into the Trash stands: in its "files" or in the Trash folder
// itself, each by the Trash's path or, with the home reached through a link, by its
// real path.
enum class TrashPlace { files, trashFolder, realFiles, realTrashFolder };

} // namespace

// Makes the enums known to the meta type system, through which QTest's data tables store their
// cells. The macro specialises a Qt template, so it has to stand at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(Writing)
Q_DECLARE_METATYPE(TrashPlace)

class tst_BrowserModelFileOps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row. Without it the
    // exact Trash counts checked below, such as two entries after a partly failing trash, would
    // depend on what ran earlier.
    void init()
    {
        Trash::empty({});
    }

    // The rows fix the numbering rule: a free name stays as it is, a taken one gets the first free
    // number from 2 upwards, set before the last extension.
    void uniqueURL_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        // Only the last path component; the test puts the folder in front of it.
        QTest::addColumn<QString>("expected");
        QTest::newRow("frei") << QStringList{} << QStringLiteral("Bericht.pdf") << QStringLiteral("Bericht.pdf");
        QTest::newRow("zwei belegt") << QStringList{QStringLiteral("Bericht.pdf"), QStringLiteral("Bericht (2).pdf")}
                                     << QStringLiteral("Bericht.pdf") << QStringLiteral("Bericht (3).pdf");
        // Without an extension the number goes at the very end.
        QTest::newRow("ohne Endung") << QStringList{QStringLiteral("Notizen")} << QStringLiteral("Notizen")
                                     << QStringLiteral("Notizen (2)");
        // Only what follows the last dot counts as the extension, so the number lands between
        // ".tar" and ".gz".
        QTest::newRow("doppelte Endung") << QStringList{QStringLiteral("archiv.tar.gz")}
                                         << QStringLiteral("archiv.tar.gz") << QStringLiteral("archiv.tar (2).gz");
        // The entry ending in a slash is a folder. Its name is split at the dot just like a
        // file's.
        QTest::newRow("Ordner mit Punkt") << QStringList{QStringLiteral("Projekt.alt/")} << QStringLiteral("Projekt.alt")
                                          << QStringLiteral("Projekt (2).alt");
        // A leading dot starts a hidden name, not an extension: the result is ".bashrc (2)" and
        // not " (2).bashrc".
        QTest::newRow("versteckt") << QStringList{QStringLiteral(".bashrc")} << QStringLiteral(".bashrc")
                                   << QStringLiteral(".bashrc (2)");
    }

    // The existing entries have to be on disk before the call, since the answer depends on what
    // the folder holds. With "Bericht.pdf" and "Bericht (2).pdf" there, the result is the full
    // path ending in "Bericht (3).pdf".
    void uniqueURL()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString folder = realFolder();
        TestSupport::makeTree(folder, existing);
        const Expected<QString> result = BrowserModel::uniqueURL(name, folder);
        // Checked before the dereference below, as an Expected holds either a value or an error.
        QVERIFY(result.ok());
        QCOMPARE(*result, folder + u'/' + expected);
    }

    // The folder is made on disk first and only then is a name asked for, so the prompt refers to
    // an item that exists. Because "Neuer Ordner" is taken here, the new one becomes "Neuer Ordner
    // (2)", and that name is also the text offered. Nothing waits for a listing: once newFolder()
    // returns, the items must already contain it.
    void newFolderIsSelectedWithItsNameOffered()
    {
        const QString folder = realFolder();
        TestSupport::makeTree(folder, {QStringLiteral("Neuer Ordner/")});
        BrowserModel model(folder);
        model.newFolder();
        const QString made = folder + QStringLiteral("/Neuer Ordner (2)");
        QVERIFY(QFileInfo(made).isDir());
        QCOMPARE(model.selection(), QSet<QString>{made});
        // renameTarget() is an optional; this check guards the dereference in the next line.
        QVERIFY(model.renameTarget());
        QCOMPARE(model.renameTarget()->url(), made);
        QCOMPARE(model.renameText(), QStringLiteral("Neuer Ordner (2)"));
        QVERIFY(!model.errorMessage());
        bool listed = false;
        for (const FileItem& item : model.items())
            listed = listed || item.url() == made;
        QVERIFY(listed);
    }

    // Creation fails when the shown folder is gone. The user then gets a message, and no prompt
    // may open for an item that was never made.
    void newFolderInAVanishedFolderReports()
    {
        const QString folder = realFolder();
        BrowserModel model(folder);
        QVERIFY(QDir(folder).removeRecursively());
        // Cleared so that the message compared below can only come from newFolder(), not from the
        // model having noticed the removal.
        model.setErrorMessage(std::nullopt);
        model.newFolder();
        QCOMPARE(model.errorMessage(), std::optional<QString>(QStringLiteral("Das Objekt existiert nicht (mehr).")));
        QVERIFY(!model.renameTarget());
    }

    // Each row renames "a.txt" in a folder that also holds "c.txt". The column "after" is the
    // whole folder in the order of namesIn(), and an empty message means no error is shown.
    void commitRename_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("message");
        const QString none;
        const QString badChar = QStringLiteral("Der Name darf keine Zeichen „/“ oder „:“ enthalten.");
        const QStringList unchanged{QStringLiteral("a.txt"), QStringLiteral("c.txt")};
        // Trimming covers more than ASCII blanks: here a space, a tab and a no-break space lead
        // the name, and an em space and a space end it.
        QTest::newRow("Leerzeichen außen")
            << QStringLiteral(" \t\u00a0b.txt\u2003 ") << QStringList{QStringLiteral("b.txt"), QStringLiteral("c.txt")}
            << none;
        QTest::newRow("Schrägstrich") << QStringLiteral("x/y.txt") << unchanged << badChar;
        QTest::newRow("Doppelpunkt") << QStringLiteral("x:y.txt") << unchanged << badChar;
        // An empty name, or one that is empty after trimming, counts as giving up: the file keeps
        // its name and no error appears.
        QTest::newRow("leer") << QString() << unchanged << none;
        QTest::newRow("nur Leerzeichen") << QStringLiteral("  \t ") << unchanged << none;
        QTest::newRow("unverändert") << QStringLiteral("a.txt") << unchanged << none;
        // The comparison with the old name comes after trimming, otherwise this would be reported
        // as a name already taken.
        QTest::newRow("unverändert mit Leerzeichen") << QStringLiteral(" a.txt ") << unchanged << none;
        const QString taken = QStringLiteral("Ein Objekt mit diesem Namen ist bereits vorhanden.");
        QTest::newRow("vorhandener Name") << QStringLiteral("c.txt") << unchanged << taken;
        // A change of case alone is a real rename and must not be mistaken for a clash with the
        // item itself.
        QTest::newRow("nur Großschreibung") << QStringLiteral("A.txt")
                                            << QStringList{QStringLiteral("A.txt"), QStringLiteral("c.txt")} << none;
        // Only the ends are trimmed. The line break inside is a legal character in a file name and
        // stays, while the space after "Zeilen" goes.
        QTest::newRow("Zeilenumbruch bleibt")
            << QStringLiteral("zwei\nZeilen ") << QStringList{QStringLiteral("c.txt"), QStringLiteral("zwei\nZeilen")}
            << none;
        // "." and ".." exist in any folder, so they are refused as taken names and not as names
        // with forbidden characters.
        QTest::newRow("Punkt-Punkt") << QStringLiteral("..") << unchanged << taken;
        QTest::newRow("Punkt") << QStringLiteral(".") << unchanged << taken;
    }

    // The prompt closes in every case; nothing is ever overwritten.
    void commitRename()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, after);
        QFETCH(QString, message);
        const QString folder = realFolder();
        TestSupport::writeFile(folder + QStringLiteral("/a.txt"), "a");
        TestSupport::writeFile(folder + QStringLiteral("/c.txt"), "c");
        BrowserModel model(folder);
        // read() gives an optional-like result; it can be dereferenced here because the file was
        // written just above.
        model.beginRename(*FileItem::read(folder + QStringLiteral("/a.txt")));
        QCOMPARE(model.renameText(), QStringLiteral("a.txt"));
        model.setRenameText(typed);
        model.commitRename();
        QVERIFY(!model.renameTarget());
        QCOMPARE(namesIn(folder), after);
        // An absent message becomes an empty string, which equals the null string of the rows
        // without an error.
        QCOMPARE(model.errorMessage().value_or(QString()), message);
        // The content, not just the name, shows that a rename onto "c.txt" did not replace it.
        QCOMPARE(readFile(folder + QStringLiteral("/c.txt")), QByteArray("c"));
        // Only rows that really renamed something go in here. The new name is whichever entry is
        // not "c.txt": the first for "b.txt" or "A.txt", the last for the name with the line
        // break, which sorts after it. The selection has to follow the item to its new path.
        if (message.isEmpty() && after != QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt")}) {
            const QString renamed = after.first() == u"c.txt" ? after.last() : after.first();
            QCOMPARE(model.selection(), QSet<QString>{folder + u'/' + renamed});
        }
    }

    // A folder or text document just made goes again while it is empty when its name
    // prompt is cancelled or the name typed there is refused; one filled meanwhile,
    // or given a name, stays.
    void madeItemGoesWithoutAName_data()
    {
        // "textFile" chooses between newTextFile() and newFolder(), "cancel" between
        // cancelRename() and commitRename(). "typed" plays no part in rows that cancel. "filled"
        // puts content into the new item while its prompt is still open.
        QTest::addColumn<bool>("textFile");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QStringList>("after");
        const QString folder = QStringLiteral("Neuer Ordner");
        const QString text = QStringLiteral("Neues Textdokument.txt");
        const QString other = QStringLiteral("c.txt");
        QTest::newRow("Ordner, Schrägstrich im Namen") << false << false << "a/b" << false << QStringList{other};
        QTest::newRow("Ordner, Name vergeben") << false << false << other << false << QStringList{other};
        // The name is refused as in the row above, but the folder now holds a file, so removing it
        // would lose data. It stays under the name it was made with.
        QTest::newRow("Ordner, Name vergeben, inzwischen gefüllt")
            << false << false << other << true << QStringList{folder, other};
        QTest::newRow("Ordner, Abbrechen") << false << true << QString() << false << QStringList{other};
        QTest::newRow("Textdokument, Abbrechen") << true << true << QString() << false << QStringList{other};
        QTest::newRow("Textdokument, inzwischen beschrieben, Abbrechen")
            << true << true << QString() << true << QStringList{text, other};
        QTest::newRow("Textdokument, Doppelpunkt im Namen") << true << false << "x:y" << false << QStringList{other};
        QTest::newRow("Textdokument, neuer Name") << true << false << "Notiz.txt" << false
                                                  << QStringList{"Notiz.txt", other};
        // Confirming the offered name counts as naming the item, so the document stays although it
        // is empty.
        QTest::newRow("Textdokument, Name gelassen") << true << false << text << false << QStringList{text, other};
    }

    // The steps have to keep this order: create, fill while the prompt is open, then close the
    // prompt. Whether the item is empty matters at the moment of closing.
    void madeItemGoesWithoutAName()
    {
        QFETCH(bool, textFile);
        QFETCH(bool, cancel);
        QFETCH(QString, typed);
        QFETCH(bool, filled);
        QFETCH(QStringList, after);
        const QString folder = realFolder();
        TestSupport::writeFile(folder + QStringLiteral("/c.txt"), "c");
        BrowserModel model(folder);
        if (textFile)
            model.newTextFile();
        else
            model.newFolder();
        QVERIFY(model.renameTarget());
        // The model chose the name, so the path is taken from the prompt. It has to be read now,
        // since closing the prompt clears the target.
        const QString made = model.renameTarget()->url();
        if (filled && textFile)
            TestSupport::writeFile(made, "Notiz");
        else if (filled)
            TestSupport::writeFile(made + QStringLiteral("/Notiz.txt"), "Notiz");
        if (cancel) {
            model.cancelRename();
        } else {
            model.setRenameText(typed);
            model.commitRename();
        }
        QVERIFY(!model.renameTarget());
        QCOMPARE(namesIn(folder), after);
        QCOMPARE(readFile(folder + QStringLiteral("/c.txt")), QByteArray("c"));
    }

    // Text alone does not open a prompt. A commit without a target must not fall back to the
    // selection or to the only file in the folder.
    void commitRenameWithoutPromptDoesNothing()
    {
        const QString folder = realFolder();
        TestSupport::writeFile(folder + QStringLiteral("/a.txt"));
        BrowserModel model(folder);
        model.setRenameText(QStringLiteral("b.txt"));
        model.commitRename();
        QCOMPARE(namesIn(folder), QStringList{QStringLiteral("a.txt")});
    }

    // A search hit from a subfolder keeps its own folder.
    void renameKeepsTheEntrysFolder()
    {
        const QString folder = realFolder();
        const QString deep = TestSupport::writeFile(folder + QStringLiteral("/Unter/alt.txt"), "x");
        BrowserModel model(folder);
        // The item passed in lies one level below the shown folder. The new path is built from the
        // item's own parent, so "Unter/alt.txt" becomes "Unter/neu.txt" and does not move up into
        // the shown folder.
        model.beginRename(*FileItem::read(deep));
        model.setRenameText(QStringLiteral("neu.txt"));
        model.commitRename();
        QVERIFY(exists(folder + QStringLiteral("/Unter/neu.txt")));
        QVERIFY(!exists(folder + QStringLiteral("/neu.txt")));
    }

    // One command with three outcomes, depending on how many selected paths are really listed:
    // none opens nothing, one opens the name prompt, several fill batchRename() and leave the
    // prompt closed.
    void beginRenameSelection()
    {
        const QString folder = realFolder();
        TestSupport::makeTree(folder, {QStringLiteral("c.txt"), QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        BrowserModel model(folder);

        // The path is selected but no such item exists, as can happen when a file vanishes after
        // being selected.
        model.setSelection({folder + QStringLiteral("/weg.txt")});
        model.beginRenameSelection();
        QVERIFY(!model.renameTarget());
        QVERIFY(!model.batchRename());

        model.setSelection({folder + QStringLiteral("/b.txt")});
        model.beginRenameSelection();
        QVERIFY(model.renameTarget());
        QCOMPARE(model.renameText(), QStringLiteral("b.txt"));
        // Closes the prompt without renaming, so that the check after the next call does not see
        // this one still open.
        model.setRenameTarget(std::nullopt);

        model.setSelection({folder + QStringLiteral("/c.txt"), folder + QStringLiteral("/a.txt"),
                            folder + QStringLiteral("/b.txt")});
        model.beginRenameSelection();
        QVERIFY(!model.renameTarget());
        // The selection is a set and has no order, so the model must supply one. The files were
        // made as c, a, b and selected as c, a, b, yet the batch lists a, b, c.
        QCOMPARE(model.batchRename(),
                 std::optional<QStringList>({folder + QStringLiteral("/a.txt"), folder + QStringLiteral("/b.txt"),
                                             folder + QStringLiteral("/c.txt")}));
    }

    // An empty request must leave both the listing and the selection alone. The selected path does
    // not exist, so it also shows that the selection was not tidied up on the way.
    void trashOfNothingDoesNotReload()
    {
        const QString folder = realFolder();
        BrowserModel model(folder);
        model.setSelection({folder + QStringLiteral("/x")});
        // Created after the model, so a load signalled during construction is not counted.
        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);
        model.trash({});
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(model.selection().size(), 1);
    }

    // One failing item leaves its message; the others still go to the Trash.
    void trashGoesOnAfterAFailure()
    {
        const QString folder = realFolder();
        const QString first = TestSupport::writeFile(folder + QStringLiteral("/eins.txt"), "1");
        const QString second = TestSupport::writeFile(folder + QStringLiteral("/zwei.txt"), "2");
        BrowserModel model(folder);
        model.setSelection({first, second});
        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);
        // The missing path stands between the two real ones: that "zwei.txt" is gone afterwards
        // proves the loop went on past the failure.
        model.trash({first, folder + QStringLiteral("/fehlt.txt"), second});
        QCOMPARE(model.errorMessage(), std::optional<QString>(QStringLiteral("Das Objekt existiert nicht (mehr).")));
        QVERIFY(!exists(first));
        QVERIFY(!exists(second));
        QVERIFY(model.selection().isEmpty());
        // One reload for the whole batch, not one per item.
        QCOMPARE(loaded.count(), 1);
        QVERIFY(model.items().isEmpty());
        QCOMPARE(Trash::list({}).size(), 2);
    }

    // An item in the Trash is trashed already: put there again it would take a new
    // name beside its own record and leave that record pointing at nothing.
    void trashedItemsAreNotTrashedAgain()
    {
        const QString folder = realFolder();
        const QString file = TestSupport::writeFile(folder + QStringLiteral("/Brief.txt"), "b");
        const QString other = TestSupport::writeFile(folder + QStringLiteral("/Notiz.txt"), "n");
        BrowserModel model(folder);
        // With nothing selected the question is about the shown folder itself, which lies outside
        // the Trash here.
        QVERIFY(model.canTrashSelection());
        model.setSelection({file});
        QVERIFY(model.canTrashSelection());
        model.trashSelection();
        const QList<Trash::Entry> before = Trash::list({});
        QCOMPARE(before.size(), 1);

        // A second pane, showing the Trash. Its listing arrives later, so the item count may only
        // be read after the wait.
        BrowserModel trash(KnownFolders::trash());
        QTRY_VERIFY(!trash.loading());
        QCOMPARE(trash.items().size(), 1);
        QVERIFY(!trash.canTrashSelection()); // nothing selected: the folder decides
        trash.selectAll();
        QVERIFY(!trash.canTrashSelection());
        QVERIFY(!trash.canTrash({trash.items().constFirst().url()}));
        // canTrash() says no as soon as one path is already in the Trash, even beside an ordinary
        // file. trash() is more lenient: given the same mix at the end of this test, it skips the
        // trashed item and takes the other.
        QVERIFY(!trash.canTrash({other, trash.items().constFirst().url()}));
        QVERIFY(trash.canTrash({other}));
        QSignalSpy loaded(&trash, &BrowserModel::folderLoaded);
        trash.trashSelection();
        // Having nothing to do is neither an error nor a reason to list again.
        QCOMPARE(loaded.count(), 0);
        QVERIFY(!trash.errorMessage());
        QCOMPARE(Trash::list({}).size(), 1);
        // The same stored path shows that the item was not moved to a new name, and the record
        // read below still has its contents.
        QCOMPARE(Trash::list({}).constFirst().filesPath, before.constFirst().filesPath);
        QCOMPARE(TestSupport::readFile(before.constFirst().infoPath).isEmpty(), false);

        // Mixed with other items, only the others go.
        model.trash({trash.items().constFirst().url(), other});
        QVERIFY(!exists(other));
        QCOMPARE(Trash::list({}).size(), 2);
    }

    // Inside the Trash nothing new is written: a duplicate, a new folder or document,
    // a paste, a drop, an alias or an archive there would be an item without its
    // ".trashinfo" that no desktop can put back, and a renamed item would lose its
    // record. Each is refused, the Trash stays as it was, and no job starts. The same
    // holds for the Trash folder itself (the parent of "files" and "info"), whose new
    // items no Trash view lists and no emptying removes, and for both when the home
    // is reached through a link and the pane shows the Trash's real path.
    void nothingNewIsWrittenInsideTheTrash_data()
    {
        // The message is empty for the operations that are refused silently. Creating a folder, a
        // document or an alias gives the reason instead.
        QTest::addColumn<Writing>("writing");
        QTest::addColumn<TrashPlace>("place");
        QTest::addColumn<QString>("message");
        const QString refused = PaneFileOperations::trashWritesNothingMessage;
        const QList<std::pair<const char*, TrashPlace>> places{
            {"Papierkorb", TrashPlace::files},
            {"Papierkorb-Ordner selbst", TrashPlace::trashFolder},
            {"Papierkorb am echten Pfad", TrashPlace::realFiles},
            {"Papierkorb-Ordner am echten Pfad", TrashPlace::realTrashFolder},
        };
        const QList<std::tuple<const char*, Writing, QString>> writings{
            {"Duplizieren", Writing::duplicate, QString()},
            {"Neuer Ordner", Writing::newFolder, refused},
            {"Neues Textdokument", Writing::newTextFile, refused},
            {"Einfügen", Writing::paste, QString()},
            {"Ablegen", Writing::drop, QString()},
            {"Umbenennen", Writing::rename, QString()},
            {"Verknüpfung erstellen", Writing::alias, refused},
            {"Als ZIP komprimieren", Writing::compress, QString()},
        };
        // Builds the full product of places and operations: 4 places by 8 operations give 32 rows,
        // named like "Papierkorb: Einfügen". A new entry in either list is covered for all of the
        // other.
        for (const auto& [placeName, place] : places)
            for (const auto& [name, writing, message] : writings)
                QTest::addRow("%s: %s", placeName, name) << writing << place << message;
    }
    // The test puts one item in the Trash, records the names in the Trash folder, "files" and
    // "info", tries a single operation, and requires all three lists to be unchanged.
    void nothingNewIsWrittenInsideTheTrash()
    {
        QFETCH(Writing, writing);
        QFETCH(TrashPlace, place);
        QFETCH(QString, message);
        const bool real = place == TrashPlace::realFiles || place == TrashPlace::realTrashFolder;
        std::optional<TestSupport::ReachedHome> linked;
        // The linked home has to be in place before anything is trashed or any Trash path is asked
        // for. The optional keeps it alive until the function ends, and it stays empty for rows
        // that use the ordinary path.
        if (real) {
            linked.emplace(TestSupport::ReachedHome::Way::link);
            QVERIFY2(linked->isReady(), qPrintable(linked->reason()));
        }
        const QString folder = realFolder();
        const QString outside = TestSupport::writeFile(folder + QStringLiteral("/Notiz.txt"), "n");
        QVERIFY(Trash::moveToTrash(TestSupport::writeFile(folder + QStringLiteral("/IMG_2041.jpg"), "jpg")).ok());
        // For the "real" rows this is the same Trash seen past the link. The item was trashed by
        // the usual way, so finding it under this path in the check below confirms that both paths
        // lead to one folder.
        const QString trashFolder = real ? linked->realTrash() : Trash::homeTrash();
        const QString files = trashFolder + QStringLiteral("/files");
        const QString info = trashFolder + QStringLiteral("/info");
        const QStringList trashBefore = namesIn(trashFolder);
        const QStringList filesBefore = namesIn(files);
        const QStringList infoBefore = namesIn(info);
        QCOMPARE(filesBefore, QStringList{QStringLiteral("IMG_2041.jpg")});

        const bool inFiles = place == TrashPlace::files || place == TrashPlace::realFiles;
        BrowserModel trash(inFiles ? files : trashFolder);
        QTRY_VERIFY(!trash.loading());
        QVERIFY(!trash.errorMessage());
        QVERIFY(!trash.items().isEmpty());
        const FileItem item = trash.items().constFirst();
        trash.setSelection({item.url()});
        if (inFiles)
            QVERIFY(!trash.canTrashSelection()); // "In den Papierkorb" is not offered

        // Only the compress case uses this spy. It is set up before the switch so that it is
        // listening before the job could start.
        QSignalSpy compressed(&trash, &BrowserModel::compressFinished);
        switch (writing) {
        case Writing::duplicate:
            trash.duplicateSelection();
            break;
        case Writing::newFolder:
            trash.newFolder();
            break;
        case Writing::newTextFile:
            trash.newTextFile();
            break;
        case Writing::paste:
            // The clipboard holds a valid file and canPaste() agrees, so the refusal has to come
            // from paste() itself.
            trash.copy({outside});
            QVERIFY(trash.canPaste());
            trash.paste();
            break;
        case Writing::drop: {
            // Dropped from the same volume: a move.
            auto data = std::make_unique<QMimeData>();
            // The unique_ptr keeps ownership of the data; handleDrop() is only lent the raw
            // pointer. A result of false means the drop was not accepted.
            data->setUrls({QUrl::fromLocalFile(outside)});
            QVERIFY(!trash.handleDrop(data.get(), trash.current(), {}));
            break;
        }
        case Writing::rename:
            // Both ways to a prompt are tried, through the selection and with the item directly,
            // and neither may open one.
            trash.beginRenameSelection();
            QVERIFY(!trash.renameTarget());
            trash.beginRename(item);
            QVERIFY(!trash.renameTarget());
            break;
        case Writing::alias:
            trash.makeAlias({outside}, trash.current());
            break;
        case Writing::compress:
            // Compressing may answer at once or start work. Only if a busy text is shown is there
            // an end to wait for, otherwise wait() would run into its time limit.
            trash.compressSelection();
            if (trash.busyMessage())
                QVERIFY(compressed.wait(TestSupport::kPatience));
            break;
        }
        // Had a job started, its copy would land in the Trash once it ends.
        if (trash.job())
            QTRY_VERIFY(!trash.job());
        QCOMPARE(namesIn(trashFolder), trashBefore);
        QCOMPARE(namesIn(files), filesBefore);
        QCOMPARE(namesIn(info), infoBefore);
        QCOMPARE(trash.errorMessage().value_or(QString()), message);
        // The drop would be a move, so a drop that went through would show here as a missing
        // source even if the Trash lists looked right.
        QCOMPARE(readFile(outside), QByteArray("n"));
    }

    // Moving or renaming the Trash's own folders, or a folder that holds the Trash,
    // would leave a Trash that lists nothing beside records of items gone: refused
    // with the reason, and everything stays where it was.
    void theTrashsOwnFoldersStayInPlace_data()
    {
        // The path is relative to the folder that contains the Trash; an empty one stands for that
        // folder itself. Each of the four items is tried once as a move and once as a rename,
        // giving eight rows.
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("rename");
        for (const bool rename : {false, true}) {
            const char* how = rename ? "umbenennen" : "verschieben";
            QTest::addRow("files %s", how) << QStringLiteral("Trash/files") << rename;
            QTest::addRow("info %s", how) << QStringLiteral("Trash/info") << rename;
            QTest::addRow("Papierkorb-Ordner %s", how) << QStringLiteral("Trash") << rename;
            QTest::addRow("Ordner darüber %s", how) << QString() << rename;
        }
    }
    void theTrashsOwnFoldersStayInPlace()
    {
        QFETCH(QString, item);
        QFETCH(bool, rename);
        const QString folder = realFolder();
        QVERIFY(Trash::moveToTrash(TestSupport::writeFile(folder + QStringLiteral("/Brief.txt"), "b")));
        const QString data = Paths::parent(Trash::homeTrash());
        const QString path = item.isEmpty() ? data : data + u'/' + item;
        const QStringList files = namesIn(Trash::homeTrash() + QStringLiteral("/files"));
        const QStringList info = namesIn(Trash::homeTrash() + QStringLiteral("/info"));

        // The pane shows the parent, so that the folder under test appears as one of its entries.
        BrowserModel pane(Paths::parent(path));
        // Hidden entries are shown because the folder above the Trash, or the one that holds it,
        // may have a name with a leading dot.
        pane.setShowHidden(true);
        // A local copy: the iterator found below points into it and stays valid while the model
        // changes its own list.
        const QList<FileItem> listed = pane.items();
        const auto found = std::find_if(listed.cbegin(), listed.cend(), [&](const FileItem& entry) { return entry.url() == path; });
        QVERIFY(found != listed.cend());
        // In the Trash folder itself nothing is renamed at all: the command is off there.
        const bool said = Trash::receivesNewItems(Paths::parent(path));
        // For "Trash/files" the parent is the Trash folder, so "said" is false and the refusal is
        // silent. For "Trash" the parent is an ordinary folder, "said" is true, and the message
        // has to name the item and give the reason.
        if (rename) {
            pane.beginRename(*found);
            QVERIFY(!pane.renameTarget());
            QCOMPARE(bool(pane.errorMessage()), said);
            // Clears the message of beginRename(), so the comparison below sees only what
            // commitRename() reports.
            pane.setErrorMessage(std::nullopt);
            // A prompt opened before the check still renames nothing.
            pane.setRenameTarget(*found);
            pane.setRenameText(QStringLiteral("Anders"));
            pane.commitRename();
            QCOMPARE(pane.errorMessage().value_or(QString()),
                     said ? QStringLiteral("„") + Paths::fileName(path) + QStringLiteral("“ kann nicht umbenannt werden: ")
                             + Trash::staysInPlaceMessage()
                          : QString());
        } else {
            // The last argument asks for a move. The transfer may run as a job, so its message is
            // read only after the job is gone.
            pane.transfer({path}, folder, true);
            QTRY_VERIFY(!pane.job());
            QCOMPARE(pane.errorMessage().value_or(QString()),
                     Paths::fileName(path) + QStringLiteral(": ") + Trash::staysInPlaceMessage());
        }
        QVERIFY(exists(path));
        // The target folder is empty again since "Brief.txt" went to the Trash, so any entry here
        // would be a part of the refused move.
        QCOMPARE(namesIn(folder), QStringList());
        QCOMPARE(namesIn(Trash::homeTrash() + QStringLiteral("/files")), files);
        QCOMPARE(namesIn(Trash::homeTrash() + QStringLiteral("/info")), info);
        // A newly opened view must still list the trashed item: the names on disk could be right
        // while the link between item and record is broken.
        const BrowserModel trashView(Trash::homeTrash() + QStringLiteral("/files"));
        QTRY_COMPARE(trashView.items().size(), 1);
    }

    // What the pane puts in the Trash, the desktop's tools list under its original path.
    void trashIsSeenByDesktopTools()
    {
        // Without the external tool the test is skipped rather than failed.
        if (QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty())
            QSKIP("trash-list (package trash-cli) is not installed");
        const QString folder = realFolder();
        const QString file = TestSupport::writeFile(folder + QStringLiteral("/Mein Bericht.pdf"), "1");
        BrowserModel model(folder);
        model.setSelection({file});
        model.trashSelection();
        QVERIFY(!model.errorMessage());
        const auto listed = TestSupport::runTool(QStringLiteral("trash-list"), {});
        QVERIFY(listed);
        // The tool prints the original path at the end of a line, after a space. Matching up to
        // the line break keeps a longer path with the same beginning from passing.
        QVERIFY2(listed->contains(u' ' + file + u'\n'), qPrintable(*listed));
    }
    // What the desktop's tools put in the Trash, the pane empties, and they see it gone.
    void emptyTrashTakesWhatOthersTrashed()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("trash-put")).isEmpty())
            QSKIP("trash-put (package trash-cli) is not installed");
        const QString folder = realFolder();
        const QString theirs = TestSupport::writeFile(folder + QStringLiteral("/Fremd.txt"), "1");
        const QString viaGio = TestSupport::writeFile(folder + QStringLiteral("/Auch fremd.txt"), "2");
        const QString ours = TestSupport::writeFile(folder + QStringLiteral("/Unser.txt"), "3");
        QVERIFY(TestSupport::runTool(QStringLiteral("trash-put"), {theirs}));
        // If gio is missing or cannot trash the file, trash-put takes it instead, so three items
        // are in the Trash either way.
        if (!TestSupport::runTool(QStringLiteral("gio"), {QStringLiteral("trash"), viaGio}))
            QVERIFY(TestSupport::runTool(QStringLiteral("trash-put"), {viaGio}));
        // The pane is a temporary that is gone after this statement, and the count is checked at
        // once: trashing has to be complete when trash() returns.
        BrowserModel(folder).trash({ours});
        QCOMPARE(Trash::list().size(), 3);

        BrowserModel model(KnownFolders::trash());
        QTRY_COMPARE(model.items().size(), 3);
        // Attached after the first listing has arrived, so that what it counts belongs to the
        // emptying.
        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);
        model.emptyTrash();
        // emptyTrash() only starts the work. The error message says nothing reliable until this
        // turns false.
        QTRY_VERIFY(!model.emptyingTrash());
        QVERIFY(!model.errorMessage());
        // The Trash view lists again whenever a Trash changes, so the emptying may show
        // it once more midway: what counts is that a listing came and shows it empty.
        QTRY_VERIFY(!loaded.isEmpty() && model.items().isEmpty());
        QCOMPARE(Trash::count(), 0);
        const auto listed = TestSupport::runTool(QStringLiteral("trash-list"), {});
        QVERIFY(listed);
        // Other test programs may have volumes of their own mounted meanwhile, whose
        // Trashes the tool lists too: only our items count.
        for (const QString& path : {theirs, viaGio, ours})
            QVERIFY2(!listed->contains(path), qPrintable(*listed));
    }

    // Emptying takes what the Trash view lists, what another volume's Trash holds
    // included: neither hidden items while they are not shown, nor an item that left
    // the Trash after the listing (no failure for it).
    void emptyTrashTakesWhatTheViewLists()
    {
        const QString folder = realFolder();
        const QString put = TestSupport::writeFile(folder + QStringLiteral("/Zurückgelegt.txt"), "1");
        for (const QString& name : {QStringLiteral("Weg.txt"), QStringLiteral(".Versteckt.txt")})
            QVERIFY(Trash::moveToTrash(TestSupport::writeFile(folder + u'/' + name, "x")));
        // The place in the Trash is kept, because restore() needs it later to put exactly this
        // item back.
        const Expected<Trash::Location> putBack = Trash::moveToTrash(put);
        QVERIFY(putBack);
        // Mounting may not be possible on the machine. In that case "onVolume" stays empty and the
        // checks below leave the volume out.
        TestSupport::ScratchMount volume(QStringLiteral("tmpfs"), QStringLiteral("size=4m"));
        QString onVolume;
        if (volume.isMounted()) {
            const QString top = QFileInfo(volume.path()).canonicalFilePath();
            const Expected<Trash::Location> result = Trash::moveToTrash(TestSupport::writeFile(top + QStringLiteral("/Stick.txt"), "y"));
            QVERIFY(result);
            onVolume = result->filesPath;
        }
        BrowserModel model(KnownFolders::trash());
        QTRY_VERIFY(!model.loading());
        // Three files went to the home Trash, but ".Versteckt.txt" is not shown: that leaves 2
        // items, or 3 with "Stick.txt" from the volume.
        QCOMPARE(model.items().size(), onVolume.isEmpty() ? 2 : 3);
        // Done after the listing and with no wait before emptyTrash(), so that the pane still
        // names an item which has already left the Trash. Restoring it earlier would not reach
        // that case.
        QVERIFY(Trash::restore(putBack->filesPath, put).ok());

        model.emptyTrash();
        QTRY_VERIFY(!model.emptyingTrash());
        QVERIFY(!model.errorMessage());
        // The restored file is back at its old path, and emptying must not follow it there.
        QVERIFY(exists(put));
        QCOMPARE(Trash::list({}).size(), 1);
        QCOMPARE(Paths::fileName(Trash::list({}).constFirst().filesPath), QStringLiteral(".Versteckt.txt"));
        // A pane that does not show the Trash has nothing of it to empty.
        BrowserModel elsewhere(folder);
        elsewhere.emptyTrash();
        QVERIFY(!elsewhere.emptyingTrash());
        QCOMPARE(Trash::list({}).size(), 1);
        if (!onVolume.isEmpty())
            QVERIFY(!exists(onVolume));
    }

    // Emptying is work that quitting asks about; stopped there, it ends between two
    // items: each is gone with its record, or still in the Trash with it.
    void emptyTrashStoppedForQuittingEndsBetweenItems()
    {
        // Each folder holds three entries at all depths: "a.txt", "b" and "b/c.txt". A folder
        // deleted only in part is therefore recognised by a smaller number.
        const QString folder = realFolder();
        for (int i = 0; i < 20; ++i) {
            const QString item = folder + QStringLiteral("/Ordner %1").arg(i);
            TestSupport::makeTree(item, {QStringLiteral("a.txt"), QStringLiteral("b/c.txt")});
            QVERIFY(Trash::moveToTrash(item));
        }
        BrowserModel model(KnownFolders::trash());
        QTRY_COMPARE(model.items().size(), 20);
        model.emptyTrash();
        // Read without waiting: the work has to be registered by the time emptyTrash() returns, or
        // quitting right then would not know of it.
        const QList<RunningWork::Work> running = RunningWork::shared().works();
        QCOMPARE(running.size(), 1);
        QCOMPARE(running.first().title, QStringLiteral("Papierkorb leeren"));
        RunningWork::shared().cancel({running.first().id});
        // Cancelling is a request, so both ends are awaited: the pane's flag and the entry in the
        // list of running work. How many items are left is open; the checks below hold for any
        // number.
        QTRY_VERIFY(!model.emptyingTrash());
        QTRY_VERIFY(RunningWork::shared().isEmpty());
        const QStringList files = QDir(KnownFolders::trash()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QStringList records = QDir(Paths::appending(Paths::parent(KnownFolders::trash()), QStringLiteral("info")))
                                        .entryList(QDir::Files);
        // Equal counts together with the lookup below make the pairing complete: no item without a
        // record, and no record left without its item.
        QCOMPARE(records.size(), files.size());
        for (const QString& name : files) {
            QVERIFY(records.contains(name + QStringLiteral(".trashinfo")));
            // A folder emptied only in part would have lost some of these.
            QDirIterator each(Paths::appending(KnownFolders::trash(), name),
                              QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
            int found = 0;
            // hasNext() is asked before each step and next() moves on, so each entry is counted
            // once and an empty folder gives 0.
            for (; each.hasNext(); each.next())
                ++found;
            QCOMPARE(found, 3);
        }
    }

    // Emptying returns at once and works on a worker with the pane's busy text; a
    // second request meanwhile, from this pane or another, is ignored.
    void emptyTrashRunsOnAWorker()
    {
        const QString folder = realFolder();
        for (int i = 0; i < 20; ++i)
            QVERIFY(Trash::moveToTrash(TestSupport::writeFile(folder + QStringLiteral("/Datei %1.txt").arg(i), "x")));
        // The pane needs an existing folder to show; mkpath() does no harm when it is already
        // there.
        QDir().mkpath(KnownFolders::trash());
        BrowserModel model(KnownFolders::trash());
        BrowserModel other(folder);
        QTRY_COMPARE(model.items().size(), 20);
        QSignalSpy running(&model, &BrowserModel::emptyingTrashChanged);
        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);

        model.emptyTrash();
        // These checks run before the event loop gets another turn, so they see the state right
        // after the start.
        QCOMPARE(model.busyMessage(), BrowserModel::emptyTrashText());
        QVERIFY(model.emptyingTrash());
        // Whether the Trash is being emptied is known to all panes, while the busy text belongs
        // only to the one that started it. That is why the other pane reports the emptying but has
        // no text.
        QVERIFY(other.emptyingTrash());
        model.emptyTrash();
        other.emptyTrash();
        QCOMPARE(other.busyMessage(), std::nullopt);
        // One signal for the start. The two further requests must not add any, and the end brings
        // the count to 2.
        QCOMPARE(running.count(), 1);

        QTRY_VERIFY(!model.emptyingTrash());
        QCOMPARE(running.count(), 2);
        QCOMPARE(model.busyMessage(), std::nullopt);
        QVERIFY(!model.errorMessage());
        // Listed again after the emptying, and perhaps meanwhile too as the Trash changed.
        QTRY_VERIFY(!loaded.isEmpty() && model.items().isEmpty());
        QCOMPARE(Trash::count(), 0);
    }

    // The filter lets only folders through, yet the selection takes in "a.txt" and "b.jpg" as
    // well: selectAll() works on the listed items, not on the filtered view.
    void selectAllTakesHiddenByFilterToo()
    {
        const QString folder = realFolder();
        TestSupport::makeTree(folder, {QStringLiteral("a.txt"), QStringLiteral("b.jpg"), QStringLiteral("Ordner/")});
        BrowserModel model(folder);
        model.setItemFilter([](const FileItem& item) { return item.isFolder; });
        model.selectAll();
        QCOMPARE(model.selection(), (QSet<QString>{folder + QStringLiteral("/a.txt"), folder + QStringLiteral("/b.jpg"),
                                                   folder + QStringLiteral("/Ordner")}));
    }

    // Paths go on the clipboard as text only: nothing there to paste as files.
    void copyPathOfSelection()
    {
        const QString folder = realFolder();
        TestSupport::makeTree(folder, {QStringLiteral("a.txt"), QStringLiteral("b c.txt")});
        BrowserModel model(folder);
        // Puts a file on the clipboard first, so that hasFiles() being false later means it was
        // replaced and not that nothing was ever there.
        Clipboard::shared().writeFiles({folder + QStringLiteral("/a.txt")});
        const qint64 before = Clipboard::shared().changeCount();

        // With nothing selected, the path of the shown folder is copied.
        model.copyPathOfSelection();
        QCOMPARE(QGuiApplication::clipboard()->text(), folder);
        QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasUrls());
        QVERIFY(!Clipboard::shared().hasFiles());
        // A single write: a rise by 2 would mean that the clipboard was changed in two steps.
        QCOMPARE(Clipboard::shared().changeCount(), before + 1);

        model.setSelection({folder + QStringLiteral("/a.txt"), folder + QStringLiteral("/b c.txt")});
        model.copyPathOfSelection();
        QStringList lines = QGuiApplication::clipboard()->text().split(u'\n');
        // The order of the lines is not part of the check, since they come from a set; sorting
        // makes them comparable.
        lines.sort();
        QCOMPARE(lines, (QStringList{folder + QStringLiteral("/a.txt"), folder + QStringLiteral("/b c.txt")}));
    }

    // Paths are grouped by their parent, with one signal per folder, in the order in which the
    // folders first appear. The input a.txt, Unter/c.txt, b.txt gives two signals: the shown
    // folder with a.txt and b.txt, then "Unter" with c.txt.
    void reveal()
    {
        const QString folder = realFolder();
        TestSupport::makeTree(folder, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("Unter/c.txt")});
        BrowserModel model(folder);
        QSignalSpy requested(&model, &BrowserModel::revealRequested);
        model.reveal({folder + QStringLiteral("/a.txt"), folder + QStringLiteral("/Unter/c.txt"),
                      folder + QStringLiteral("/b.txt")});
        QCOMPARE(requested.count(), 2);
        // The first index picks the signal, the second its argument: 0 is the folder, 1 the list
        // of paths in it.
        QCOMPARE(requested.at(0).at(0).toString(), folder);
        QCOMPARE(requested.at(0).at(1).toStringList(),
                 (QStringList{folder + QStringLiteral("/a.txt"), folder + QStringLiteral("/b.txt")}));
        QCOMPARE(requested.at(1).at(0).toString(), folder + QStringLiteral("/Unter"));
        QCOMPARE(requested.at(1).at(1).toStringList(), QStringList{folder + QStringLiteral("/Unter/c.txt")});

        requested.clear();
        // An empty list means the shown folder itself, which is revealed as an item inside its
        // parent.
        model.reveal({});
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.at(0).at(0).toString(), Paths::parent(folder));
        QCOMPARE(requested.at(0).at(1).toStringList(), QStringList{folder});
    }

    // With no window listening, the desktop-wide reveal gets the first item per folder.
    void revealWithoutAWindow()
    {
        const QString folder = realFolder();
        TestSupport::makeTree(folder, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("Unter/c.txt")});
        BrowserModel model(folder);
        QStringList revealed;
        // No one is connected to revealRequested here, so the model turns to this handler. For the
        // shown folder it receives a.txt but not b.txt.
        const Opener::Handler previous = Opener::setRevealHandler([&revealed](const QString& path) { revealed.append(path); });
        model.reveal({folder + QStringLiteral("/a.txt"), folder + QStringLiteral("/b.txt"),
                      folder + QStringLiteral("/Unter/c.txt")});
        // The handler holds a reference to the local list, so it has to be replaced before this
        // function ends.
        Opener::setRevealHandler(previous);
        QCOMPARE(revealed, (QStringList{folder + QStringLiteral("/a.txt"), folder + QStringLiteral("/Unter/c.txt")}));
    }

    // The terminal starts in the folder; its path reaches no shell.
    void openTerminal()
    {
        // A script stands in for the terminal and reports its working folder and its number of
        // arguments. It writes to a ".tmp" file and renames that at the end, so the marker is
        // complete as soon as it exists.
        const QString bin = realFolder(QStringLiteral("bin"));
        const QString marker = realFolder(QStringLiteral("marke")) + QStringLiteral("/ort");
        const QString script = TestSupport::writeFile(bin + QStringLiteral("/x-terminal-emulator"),
                                                      "#!/bin/sh\npwd -P > \"$ORVALIS_TEST_MARKER.tmp\"\n"
                                                      "echo \"$#\" >> \"$ORVALIS_TEST_MARKER.tmp\"\n"
                                                      "mv \"$ORVALIS_TEST_MARKER.tmp\" \"$ORVALIS_TEST_MARKER\"\n");
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        // The script's folder goes first in PATH, so that it is found before an installed terminal
        // of that name.
        qputenv("PATH", Paths::encode(bin) + ':' + path);
        qputenv("ORVALIS_TEST_MARKER", Paths::encode(marker));
        // A shell would treat the quotes, the spaces and "$HOME" in this name specially. It
        // arrives unchanged only if it is handed over as the working folder.
        const QString folder = realFolder(QStringLiteral("Ordner mit 'Hochkomma' und $HOME"));
        BrowserModel model(realFolder());
        // The pane shows a different folder, so the argument decides where the terminal starts.
        // The second half leaves the argument out and gets the pane's own folder.
        model.openTerminal(folder);
        QTRY_VERIFY(exists(marker));
        // The "0" means that the terminal got no arguments.
        QCOMPARE(readFile(marker), Paths::encode(folder) + "\n0\n");

        // Otherwise the next wait would be satisfied at once by the marker of the first run.
        QVERIFY(QFile::remove(marker));
        BrowserModel here(folder);
        here.openTerminal();
        QTRY_VERIFY(exists(marker));
        QCOMPARE(readFile(marker), Paths::encode(folder) + "\n0\n");
        // The environment belongs to the whole process, so later lookups must not find the script.
        qputenv("PATH", path);
    }
};

// The Q_OBJECT class is defined in a .cpp, so the moc output is included here, after the full
// class definition that it needs.
ORVALIS_TEST_GUI_MAIN(tst_BrowserModelFileOps)
#include "tst_BrowserModelFileOps.moc"
