// A name that is no UTF-8 (the bytes FF FE) beside a decoy named with what those bytes
// would wrongly become (two U+FFFD): every operation acts on the name it was given,
// byte for byte, and never touches the decoy.
#include "core/BrowserModel.h"
#include "core/FileTags.h"
#include "core/PaneListing.h"
#include "core/TransferEngine.h"
#include "core/TransferJob.h"
#include "core/TransferState.h"
#include "platform/Clipboard.h"
#include "platform/Paths.h"
#include "platform/Spawn.h"
#include "platform/Trash.h"
#include "platform/ZipArchive.h"
#include "support/TestMain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Both names are built during static initialisation, before the test's main runs, so Paths::decode
// has to work without an application object. The decoded form must differ from kDecoy, or both
// fixture files would share one path.
const QString kRaw = Paths::decode("\xff\xfe");
const QString kDecoy = u"\uFFFD\uFFFD"_s;

// Members are initialised in declaration order, so folder must stay first: the other two build
// their paths from it. The contents differ ("echt" and "Köder"), so a test can tell from what it
// reads which file an operation really took.
struct Fixture {
    QString folder = TestSupport::makeFolder(u"Köder"_s);
    QString raw = TestSupport::writeFile(folder + u'/' + kRaw, "echt");
    QString decoy = TestSupport::writeFile(folder + u'/' + kDecoy, "Köder");

    bool decoyUntouched() const { return TestSupport::readFile(decoy) == "Köder"; }
};

// Checks the queue as well as the running job, since a transfer may still be waiting when no job
// runs. The wait processes events for up to 30 seconds and returns false on timeout. It returns at
// once if the model is already idle, so call it only after the work was handed over.
bool settled(const BrowserModel& model)
{
    return QTest::qWaitFor([&model] { return !model.job() && model.queuedTransfers().isEmpty(); }, 30000);
}

} // namespace

// Qt Test runs a slot once for each row of its _data partner, and every run builds its own
// Fixture, so a file moved or renamed in one row is back for the next.
class tst_UndecodableNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::prepareEnvironment(); }

    void listingKeepsBothApart()
    {
        const Fixture fixture;
        const PaneListing::Snapshot snapshot = PaneListing::read(fixture.folder, false);
        // A failed QVERIFY leaves the slot, which keeps the loop below from dereferencing missing
        // items.
        QVERIFY(snapshot.items);
        QStringList urls;
        for (const FileItem& item : *snapshot.items)
            urls.append(item.url());
        // Both lists are sorted because the order of the listing is not under test. A merged,
        // missing or doubled entry still fails the comparison.
        urls.sort();
        QStringList expected{fixture.raw, fixture.decoy};
        expected.sort();
        QCOMPARE(urls, expected);
        QCOMPARE(Paths::display(kRaw), kDecoy); // shown with the replacement mark
    }

    void copyAndMove_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("Kopieren") << false;
        QTest::newRow("Verschieben") << true;
    }
    void copyAndMove()
    {
        QFETCH(bool, move);
        const Fixture fixture;
        const QString target = TestSupport::makeFolder(u"Ziel"_s);
        TransferState state;
        QCOMPARE(TransferEngine::run({{fixture.raw, target + u'/' + kRaw, false}}, move, state), QStringList());
        QCOMPARE(TestSupport::readFile(target + u'/' + kRaw), QByteArray("echt"));
        // A name recoded on the way would turn up in the target under the decoy's name.
        QVERIFY(!TestSupport::exists(target + u'/' + kDecoy));
        // A copy leaves the source in place (move false, exists true); a move takes it away.
        QCOMPARE(TestSupport::exists(fixture.raw), !move);
        QVERIFY(fixture.decoyUntouched());
    }

    void renameByTheEngine()
    {
        const Fixture fixture;
        TransferState state;
        const QString renamed = fixture.folder + u"/umbenannt"_s;
        // The engine renames by moving within the same folder, hence the true for move.
        QCOMPARE(TransferEngine::run({{fixture.raw, renamed, false}}, true, state), QStringList());
        QCOMPARE(TestSupport::readFile(renamed), QByteArray("echt"));
        QVERIFY(fixture.decoyUntouched());
    }

    void trashAndRestore()
    {
        const Fixture fixture;
        const Expected<Trash::Location> trashed = Trash::moveToTrash(fixture.raw);
        QVERIFY2(trashed, qPrintable(trashed.errorText()));
        QVERIFY(!TestSupport::exists(fixture.raw));
        QVERIFY(fixture.decoyUntouched());
        bool listed = false;
        // An entry counts only if its place in the trash and its original path both match, so
        // other trashed files cannot satisfy the check.
        for (const Trash::Entry& entry : Trash::list())
            listed = listed || (entry.filesPath == trashed->filesPath && entry.originalPath == fixture.raw);
        QVERIFY(listed);
        QVERIFY(Trash::restore(trashed->filesPath, fixture.raw));
        QCOMPARE(TestSupport::readFile(fixture.raw), QByteArray("echt"));
        QVERIFY(fixture.decoyUntouched());
    }

    // The prompt offers the name as shown; left as it is, nothing happens (it must not
    // become the look-alike), and a new name renames the real file.
    void renameInThePane_data()
    {
        QTest::addColumn<QString>("typed"); // empty: left as offered
        QTest::newRow("neuer Name") << u"umbenannt"_s;
        QTest::newRow("unverändert") << QString();
    }
    void renameInThePane()
    {
        QFETCH(QString, typed);
        const Fixture fixture;
        BrowserModel model(fixture.folder);
        model.beginRename(*FileItem::read(fixture.raw));
        // For the empty row the text is never set, so the commit works with the name the prompt
        // itself offered.
        if (!typed.isEmpty())
            model.setRenameText(typed);
        model.commitRename();
        QVERIFY(!model.renameTarget());
        QCOMPARE(model.errorMessage(), std::nullopt);
        // With "umbenannt" typed, the content must be found under folder/umbenannt and the old
        // path must be gone. With nothing typed, the file must still be at its raw path.
        const QString expected = typed.isEmpty() ? fixture.raw : fixture.folder + u'/' + typed;
        QCOMPARE(TestSupport::readFile(expected), QByteArray("echt"));
        QCOMPARE(TestSupport::exists(fixture.raw), typed.isEmpty());
        QVERIFY(fixture.decoyUntouched());
    }

    // The clipboard's URI list carries the name's own bytes, so a paste copies the
    // real file.
    void clipboardCopyAndPaste()
    {
        const Fixture fixture;
        const QString target = TestSupport::makeFolder(u"Ziel"_s);
        // The clipboard is shared by the whole process, so it is emptied first and the URI check
        // sees only what this copy puts there.
        Clipboard::shared().clear();
        BrowserModel model(fixture.folder);
        model.copy({fixture.raw});
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // Percent-encoding turns the bytes FF FE into %FF%FE. Had the name become two U+FFFD, the
        // list would hold %EF%BF%BD twice instead.
        QVERIFY(data && data->data(u"text/uri-list"_s).contains("%FF%FE"));
        model.paste(target);
        // The paste runs as a transfer of the model, so the target may be read only once that has
        // finished.
        QVERIFY(settled(model));
        QCOMPARE(TestSupport::readFile(target + u'/' + kRaw), QByteArray("echt"));
        QVERIFY(!TestSupport::exists(target + u'/' + kDecoy));
        QVERIFY(TestSupport::exists(fixture.raw));
        QVERIFY(fixture.decoyUntouched());
    }

    // Tidying moves both into the same subfolder, each under its own name.
    void tidy()
    {
        const Fixture fixture;
        BrowserModel model(fixture.folder);
        model.tidy(BrowserModel::TidyMode::byType);
        QCOMPARE(model.errorMessage(), std::nullopt);
        // The subfolder is worked out from the raw file alone, and the decoy is then looked for in
        // the same place.
        const QString into = fixture.folder + u'/' + BrowserModel::category(fixture.raw) + u'/';
        QCOMPARE(TestSupport::readFile(into + kRaw), QByteArray("echt"));
        // decoyUntouched() would not do here, as it reads the old path and tidying moves the decoy
        // too.
        QCOMPARE(TestSupport::readFile(into + kDecoy), QByteArray("Köder"));
    }

    void tags()
    {
        const Fixture fixture;
        if (!TestSupport::supportsUserXattrs(fixture.folder))
            QSKIP("no user extended attributes on this file system");
        const QString tag = FileTags::all().first().name;
        QVERIFY(FileTags::toggle(tag, {fixture.raw}));
        QCOMPARE(FileTags::tags(fixture.raw), QStringList{tag});
        QCOMPARE(FileTags::tags(fixture.decoy), QStringList());
        QVERIFY(FileTags::find(tag, fixture.folder).contains(fixture.raw));
    }

    void zip()
    {
        const Fixture fixture;
        const QString archive = TestSupport::makeFolder(u"Archiv"_s) + u"/a.zip"_s;
        // The archive lies in a folder of its own, outside the one being packed, and the entry is
        // given relative to the fixture folder.
        const Expected<QString> made = ZipArchive::create(fixture.folder, archive, {kRaw});
        QVERIFY2(made, qPrintable(made.errorText()));
        // The archive's table of contents holds the name's own bytes (unzip itself would
        // recode them on unpacking).
        const QString contents = archive + u".txt"_s;
        // After -c and the script, sh takes the next arguments as $0 and $1, here the archive and
        // the output file. The quotes keep spaces in the paths intact.
        const Expected<Spawn::Outcome> listed =
            Spawn::run(u"sh"_s, {u"-c"_s, u"unzip -Z1 \"$0\" >\"$1\""_s, archive, contents});
        QVERIFY(listed && listed->exitCode == 0);
        // The listing prints one name per line, so the two bytes and a newline also prove that the
        // archive holds no second entry.
        QCOMPARE(TestSupport::readFile(contents), QByteArray("\xff\xfe\n"));
    }
};

ORVALIS_TEST_GUI_MAIN(tst_UndecodableNames)
#include "tst_UndecodableNames.moc"
