/*
 * Exercises the Trash functions on real files: moving in, listing, counting, restoring and
 * emptying, in the home Trash and in the Trash folders at the top of volumes. A test typically
 * writes a file, hands it to moveToTrash, and uses the two paths in the result (the item under
 * "files", its record under "info") for later restore, identify and emptying calls. The home Trash
 * is shared by the tests, so init empties it before each one, and the exact counts below depend on
 * that. Calls given an empty list concern the home Trash alone; a list of top folders adds the
 * Trash folders of those volumes. Tests that need a mount, root or a desktop tool skip themselves
 * where it is lacking.
 */
#include "platform/GioMounts.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "platform/VolumeName.h"
#include "support/HostileTargets.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

#include <sys/mount.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <future>
#include <memory>

namespace {

using TestSupport::exists;
using TestSupport::readFile;

// The number used in the names of a volume's Trash folders: with user id 1000 they are
// ".Trash-1000" or ".Trash/1000". It is the effective id, the one that owns the files this process
// creates.
QString uid()
{
    return QString::number(::geteuid());
}



// Dates the file two days back, as a record left behind long ago.
void makeOld(const QString& path)
{
    // 2 * 24 * 60 * 60 is 172800 seconds. That is well past the one day for which emptying spares
    // a record without an item, so a slow test run cannot blur the result.
    const timespec twoDaysAgo{::time(nullptr) - 2 * 24 * 60 * 60, 0};
    // utimensat takes the access time first and the modification time second; both are set to the
    // same moment.
    const timespec times[2] = {twoDaysAgo, twoDaysAgo};
    // QCOMPARE returns from the function it stands in. A failure here marks the test as failed but
    // leaves just this helper, and the calling test runs on with the file's times unchanged.
    QCOMPARE(::utimensat(AT_FDCWD, Paths::encode(path).constData(), times, 0), 0);
}

// Finds the first entry with exactly this original path, or gives nullptr. The result points into
// the caller's list, so it may be dereferenced only while that list lives unchanged. Calls that
// pass a temporary, such as findEntry(Trash::list({}), path), can do no more than test it for
// null.
const Trash::Entry* findEntry(const QList<Trash::Entry>& entries, const QString& original)
{
    for (const Trash::Entry& entry : entries) {
        if (entry.originalPath == original)
            return &entry;
    }
    return nullptr;
}


// The ways volumeChecks builds a volume's Trash. The "shared" ones use the folder ".Trash" with a
// subfolder per user id, the "own" ones a folder ".Trash-" plus the user id. Of the seven, just
// sharedSticky and own are expected to be usable; each of the others breaks one condition.
enum class Layout { sharedSticky, sharedNotSticky, sharedIsLink, own, ownIsLink, ownFilesIsLink, ownForeignOwner };

// How the home Trash is kept from taking anything.
enum class Spoiled { trashIsFile, trashIsDanglingLink, trashOfAnotherOwner, filesIsFile };

} // namespace

// Qt Test keeps the columns of a data table as QVariant, so addColumn and QFETCH need these types
// declared as metatypes. The macro has to stand at global scope, hence after the unnamed namespace
// is closed.
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(TestSupport::ReachedHome::Way)
Q_DECLARE_METATYPE(Trash::Place)
Q_DECLARE_METATYPE(Spoiled)

class tst_Trash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each row of a data table.
    // Volumes are not covered, so a test that leaves items in a volume's Trash has to clear them
    // itself. If the check fails, the test function that follows is not run.
    void init()
    {
        // Every test starts with an empty home Trash.
        Trash::empty({});
        // Counts items, not records: a fresh record without an item may outlast the emptying and
        // still leave this at 0.
        QCOMPARE(Trash::count({}), 0);
    }

    // Follows one file through the whole cycle: into the Trash, through the listing, and back to
    // its old place, checking item and record on disk at each stage.
    void homeRoundTrip()
    {
        // The record names the folder with its links resolved. Using the canonical path from the
        // start keeps the comparisons with originalPath true even if the test folder is reached
        // through a link.
        const QString folder = QFileInfo(TestSupport::makeFolder()).canonicalFilePath();
        const QString original = TestSupport::writeFile(folder + QStringLiteral("/Bericht.pdf"), "pdf");

        const Expected<Trash::Location> result = Trash::moveToTrash(original);
        QVERIFY2(result.ok(), qPrintable(result.errorText()));
        QVERIFY(!exists(original));
        QCOMPARE(result->filesPath, Trash::homeTrash() + QStringLiteral("/files/Bericht.pdf"));
        // The record has the full name of the item plus ".trashinfo". This pairing by name is what
        // ties the two folders together, so an item and its record must keep matching names.
        QCOMPARE(result->infoPath, Trash::homeTrash() + QStringLiteral("/info/Bericht.pdf.trashinfo"));
        QCOMPARE(readFile(result->filesPath), QByteArray("pdf"));
        const QByteArray info = readFile(result->infoPath);
        // Fixes the order of the lines as well as their content: header, Path, DeletionDate. The
        // home Trash records the absolute path. It is compared unescaped here, which holds only
        // while the folder's path contains no character that the record escapes; "Bericht.pdf" has
        // none.
        QVERIFY(info.startsWith(QByteArray("[Trash Info]\nPath=" + Paths::encode(original) + "\nDeletionDate=")));

        const QList<Trash::Entry> entries = Trash::list({});
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().originalPath, original);
        QCOMPARE(entries.first().filesPath, result->filesPath);
        // The date cannot be compared exactly, since time passes between the move and this line.
        // Taking the absolute value lets a difference in either direction pass, as long as it
        // stays under a minute.
        QVERIFY(qAbs(entries.first().deletionDate.secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(Trash::count({}), 1);

        // Code 0 stands for success. Restoring has to undo both halves of the move: the item
        // returns to its path and the record disappears, or the listing would keep naming
        // something that is gone.
        QCOMPARE(Trash::restore(result->filesPath, original).errorCode(), 0);
        QCOMPARE(readFile(original), QByteArray("pdf"));
        QVERIFY(!exists(result->infoPath));
        QVERIFY(Trash::list({}).isEmpty());
    }

    void hostileRecordsAreSkipped_data() { HostileTargets::addRows(); }

    // A record in "info" that is no regular file is passed over at once: a pipe named
    // like a record does not hold the listing, and the other entries are listed.
    void hostileRecordsAreSkipped()
    {
        // The kind decides what is planted under the record's name; HostileTargets supplies the
        // rows, and a fresh trap is made for each of them.
        QFETCH(HostileTargets::Kind, hostile);
        const QString folder = QFileInfo(TestSupport::makeFolder()).canonicalFilePath();
        const QString original = TestSupport::writeFile(folder + QStringLiteral("/Bericht.pdf"), "pdf");
        QVERIFY(Trash::moveToTrash(original).ok());
        // The trap gets a real item under "files" with the matching name. Without it the entry
        // could be missing from the listing just because there is no item, and the test would not
        // show how the record is treated.
        const QString item = Trash::homeTrash() + QStringLiteral("/files/Falle.txt");
        const QString record = Trash::homeTrash() + QStringLiteral("/info/Falle.txt.trashinfo");
        TestSupport::writeFile(item, "Falle");
        // Both unlink and rmdir are tried on each path, because the planted entry may be a folder
        // or something else; the call that does not fit simply fails. The guard is declared before
        // the planted entry, so it runs after that object has been destroyed, also when a check
        // ends the test early.
        const auto removeTrap = qScopeGuard([&] {
            for (const QString& path : QStringList{record, record + QStringLiteral(".rohr"), item}) {
                ::unlink(Paths::encode(path).constData());
                ::rmdir(Paths::encode(path).constData());
            }
        });
        HostileTargets::Planted planted(hostile, record);
        if (!planted.made())
            QSKIP("This machine cannot make the entry.");
        QList<Trash::Entry> entries;
        // The listing runs inside the helper so that waiting on the trap shows up as a failed
        // check. The lambda stores its result in entries, which is read after the helper has
        // returned.
        QVERIFY2(HostileTargets::returnsByItself(planted, [&] { entries = Trash::list({}); }),
                 "the listing waits on the record");
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().originalPath, original);
    }

    // Two items of the same name cannot share one name under "files", nor can their records under
    // "info". The second one takes a new name there, while each record keeps the path its item
    // came from.
    void sameNamesGetFreeNamesInTheTrash()
    {
        // makeFolder is called once for each file: the same name has to come from two folders, or
        // the second write would replace the first file.
        const QString one = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/Brief.txt"), "1");
        const QString two = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/Brief.txt"), "2");
        const Expected<Trash::Location> first = Trash::moveToTrash(one);
        const Expected<Trash::Location> second = Trash::moveToTrash(two);
        QVERIFY(first.ok() && second.ok());
        QCOMPARE(Paths::fileName(first->filesPath), QStringLiteral("Brief.txt"));
        // The number goes before the extension and starts at 2, so "Brief.txt" becomes "Brief
        // (2).txt" and keeps its file type.
        QCOMPARE(Paths::fileName(second->filesPath), QStringLiteral("Brief (2).txt"));
        QCOMPARE(readFile(second->filesPath), QByteArray("2"));
        const QList<Trash::Entry> entries = Trash::list({});
        QCOMPARE(entries.size(), 2);
        QVERIFY(findEntry(entries, QFileInfo(one).absoluteFilePath()));
        QVERIFY(findEntry(entries, QFileInfo(two).absoluteFilePath()));
    }

    void unusualNamesSurviveTheRecord()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("Ordner mit Blank"));
        // The name combines what can upset a record: a percent sign, blanks, a hash, letters
        // beyond ASCII and a line break. Written raw, the line break would cut the Path value in
        // two.
        const QString original = TestSupport::writeFile(folder + QStringLiteral("/100% fertig #1 – Übersicht\n.txt"));
        const Expected<Trash::Location> result = Trash::moveToTrash(original);
        QVERIFY2(result.ok(), qPrintable(result.errorText()));
        const QByteArray info = readFile(result->infoPath);
        // The bytes are percent-escaped: "%" becomes %25, a blank %20 and "#" %23, so "100% fertig
        // #1" is stored as "100%25%20fertig%20%231". The percent sign itself has to be escaped, or
        // reading the record back could take it for the start of an escape.
        QVERIFY(info.contains("100%25%20fertig%20%231"));
        QVERIFY(!info.contains("fertig #1")); // escaped, so the record stays one line per key
        const QList<Trash::Entry> entries = Trash::list({});
        QCOMPARE(entries.size(), 1);
        // Reading has to undo the escaping exactly, line break included, because this path is
        // where a restore would put the item.
        QCOMPARE(entries.first().originalPath, original);
    }

    void restoreNeverOverwrites()
    {
        // The old content "alt" goes to the Trash and a new file "neu" takes its place, so the two
        // can be told apart after the refused restore.
        const QString original = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/a.txt"), "alt");
        const Expected<Trash::Location> result = Trash::moveToTrash(original);
        QVERIFY(result.ok());
        TestSupport::writeFile(original, "neu");
        // A refused restore must change nothing on either side: the new file keeps its content,
        // and the item stays in the Trash with its record, so that it can still be restored
        // elsewhere or later.
        QCOMPARE(Trash::restore(result->filesPath, original).errorCode(), EEXIST);
        QCOMPARE(readFile(original), QByteArray("neu"));
        QCOMPARE(readFile(result->filesPath), QByteArray("alt"));
        QVERIFY(exists(result->infoPath));
        // The target is still occupied here, yet the answer is EINVAL and not EEXIST: a source
        // that is not in a Trash is refused for that reason first.
        QCOMPARE(Trash::restore(QStringLiteral("/tmp/nicht-im-papierkorb"), original).errorCode(), EINVAL);
    }

    void linkGoesAsLink()
    {
        const QString folder = TestSupport::makeFolder();
        TestSupport::writeFile(folder + QStringLiteral("/Ziel/inhalt.txt"), "bleibt");
        // The link points to a folder that has content. A move that followed it would take away
        // the folder "Ziel" itself; the checks below want the link in the Trash and the folder's
        // file where it was.
        QVERIFY(QFile::link(folder + QStringLiteral("/Ziel"), folder + QStringLiteral("/Verweis")));
        const Expected<Trash::Location> result = Trash::moveToTrash(folder + QStringLiteral("/Verweis"));
        QVERIFY(result.ok());
        QVERIFY(QFileInfo(result->filesPath).isSymLink());
        QCOMPARE(readFile(folder + QStringLiteral("/Ziel/inhalt.txt")), QByteArray("bleibt"));
    }

    void refusals()
    {
        // A missing source is an ordinary failure with its own message, not a success with nothing
        // done.
        const Expected<Trash::Location> missing = Trash::moveToTrash(TestSupport::makeFolder() + QStringLiteral("/fehlt"));
        QCOMPARE(missing.errorCode(), ENOENT);
        QCOMPARE(missing.errorText(), QStringLiteral("Das Objekt existiert nicht (mehr)."));

        // The Trash, its own folders, or a folder holding it cannot go into itself.
        const QString bait = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/x"));
        // Trashing and restoring a file makes sure that the home Trash and its folders exist and
        // are empty again. Otherwise the paths tried below could be refused merely for not
        // existing, which is a different error.
        QVERIFY(Trash::restore(Trash::moveToTrash(bait)->filesPath, bait).ok());
        const QString data = Paths::parent(Trash::homeTrash());
        // Three levels are tried: the Trash, a folder in it, and the folder above that holds it.
        // Moving any of these three would mean moving a folder into itself.
        for (const QString& path : QStringList{Trash::homeTrash(), Trash::homeTrash() + QStringLiteral("/files"), data}) {
            const Expected<Trash::Location> itself = Trash::moveToTrash(path);
            QVERIFY2(!itself.ok(), qPrintable(path));
            QCOMPARE(itself.errorText(), QStringLiteral("Der Papierkorb kann nicht in sich selbst gelegt werden."));
        }
        QVERIFY(QFileInfo(Trash::homeTrash() + QStringLiteral("/files")).isDir());
        QVERIFY(Trash::list({}).isEmpty());
        // Looks for records left by the refused moves. A refusal has to come before a record is
        // written, or has to take the record back.
        QCOMPARE(QDir(Trash::homeTrash() + QStringLiteral("/info")).entryList(QDir::Files).size(), 0);
    }

    // An item counts as inside once it lies below "files" or "info"; the Trash and its folder
    // "files" themselves do not. The paths under /media/stick are not created by this test, so
    // those rows are decided by the path alone. The row with the user id plus one and the row with
    // an ordinary folder called "Trash" show that a similar look is not enough.
    void isInside_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");
        const QString home = Trash::homeTrash();
        QTest::newRow("im Papierkorb") << home + QStringLiteral("/files/Bericht.pdf") << true;
        QTest::newRow("tief im Papierkorb") << home + QStringLiteral("/files/Ordner/a/b.txt") << true;
        QTest::newRow("Eintrag des Papierkorbs") << home + QStringLiteral("/info/Bericht.pdf.trashinfo") << true;
        QTest::newRow("der Papierkorb selbst") << home << false;
        QTest::newRow("sein Ordner files") << home + QStringLiteral("/files") << false;
        QTest::newRow("Papierkorb eines Datenträgers")
            << QStringLiteral("/media/stick/.Trash-") + uid() + QStringLiteral("/files/x") << true;
        QTest::newRow("gemeinsamer Papierkorb eines Datenträgers")
            << QStringLiteral("/media/stick/.Trash/") + uid() + QStringLiteral("/files/x") << true;
        QTest::newRow("Papierkorb eines anderen Benutzers")
            << QStringLiteral("/media/stick/.Trash/") + QString::number(::geteuid() + 1) + QStringLiteral("/files/x")
            << false;
        QTest::newRow("gewöhnlicher Ordner") << TestSupport::home() + QStringLiteral("/Dokumente/Trash/files/x") << false;
        QTest::newRow("Wurzel") << QStringLiteral("/") << false;
    }

    void isInside()
    {
        QFETCH(QString, path);
        QFETCH(bool, inside);
        QCOMPARE(Trash::isInside(path), inside);
    }

    // An item in the Trash put into the Trash again would take a new name there and
    // leave its record behind, pointing at nothing.
    void trashedItemsAreNotTrashedAgain()
    {
        const QString folder = QFileInfo(TestSupport::makeFolder()).canonicalFilePath();
        const QString original = TestSupport::writeFile(folder + QStringLiteral("/Notiz.txt"), "n");
        const Expected<Trash::Location> trashed = Trash::moveToTrash(original);
        QVERIFY(trashed.ok());
        // Kept byte for byte, so that the check after the two refused moves notices even a
        // rewritten date.
        const QByteArray record = readFile(trashed->infoPath);

        // Also when reached through a link to the Trash.
        const QString link = folder + QStringLiteral("/Verweis");
        QVERIFY(QFile::link(Trash::homeTrash() + QStringLiteral("/files"), link));
        // The second path ends in the file's own name, with the link further up. Comparing the
        // path as text with the home Trash would miss it; the folder part has to be resolved
        // first.
        for (const QString& path : QStringList{trashed->filesPath, link + QStringLiteral("/Notiz.txt")}) {
            QVERIFY(Trash::isInside(path));
            const Expected<Trash::Location> again = Trash::moveToTrash(path);
            QVERIFY2(!again.ok(), qPrintable(path));
            QCOMPARE(again.errorText(), QStringLiteral("„Notiz.txt“ liegt schon im Papierkorb."));
        }
        QVERIFY(exists(trashed->filesPath));
        QCOMPARE(readFile(trashed->infoPath), record);
        QCOMPARE(Trash::list({}).size(), 1);
        // "Notiz (2).txt" is the name a second move into the same Trash would pick, as
        // sameNamesGetFreeNamesInTheTrash shows for "Brief.txt".
        QVERIFY(!exists(Trash::homeTrash() + QStringLiteral("/files/Notiz (2).txt")));
    }

    // A home reached through a link or another mount finds its Trash by the Trash's
    // real path too: the folders there are the Trash and what it holds, and a trashed
    // item is not trashed again under a new name with a record pointing into the Trash.
    void homeReachedAnotherWay_data()
    {
        QTest::addColumn<TestSupport::ReachedHome::Way>("way");
        QTest::newRow("Heim über einen Link") << TestSupport::ReachedHome::Way::link;
        QTest::newRow("Heim über einen Bind-Mount") << TestSupport::ReachedHome::Way::bindMount;
    }
    void homeReachedAnotherWay()
    {
        QFETCH(TestSupport::ReachedHome::Way, way);
        // The object sets up the other way to the home for the length of the test. A bind mount
        // may not be possible on every machine, and the row is then skipped with the reason.
        TestSupport::ReachedHome home(way);
        if (!home.isReady())
            QSKIP(qPrintable(home.reason()));
        const QString original = TestSupport::writeFile(home.home() + QStringLiteral("/Bilder/Foto.jpg"), "jpg");
        // The record names the folder with its links resolved.
        const QString recorded = QFileInfo(original).canonicalFilePath();
        // The move has to come after the canonical path was taken: canonicalFilePath gives an
        // empty string for a file that no longer exists.
        const Expected<Trash::Location> trashed = Trash::moveToTrash(original);
        QVERIFY2(trashed.ok(), qPrintable(trashed.errorText()));
        QCOMPARE(trashed->filesPath, Trash::homeTrash() + QStringLiteral("/files/Foto.jpg"));
        const QByteArray record = readFile(trashed->infoPath);

        // From here the same Trash is addressed by its real path, while the item above was trashed
        // by way of the home. Both spellings have to lead to the same answers. The trailing slash
        // on "info" is deliberate: it must not change the result.
        const QString real = home.realTrash();
        QVERIFY(QFileInfo(real + QStringLiteral("/files/Foto.jpg")).isFile());
        QCOMPARE(Trash::placeOf(real), Trash::Place::trash);
        QCOMPARE(Trash::placeOf(real + QStringLiteral("/files")), Trash::Place::inside);
        QCOMPARE(Trash::placeOf(real + QStringLiteral("/info/")), Trash::Place::inside);
        QCOMPARE(Trash::placeOf(Paths::parent(real)), Trash::Place::outside);
        QCOMPARE(Trash::placeOf(Paths::parent(original)), Trash::Place::outside);
        QVERIFY(Trash::holdsTrashedItems(real + QStringLiteral("/files")));
        QVERIFY(Trash::isInside(real + QStringLiteral("/files/Foto.jpg")));
        // isInside asks about trashed items and placeOf about folders. So "files" is Place::inside
        // and holdsTrashedItems is true for it, but it is not itself an item in the Trash.
        QVERIFY(!Trash::isInside(real + QStringLiteral("/files")));

        const Expected<Trash::Location> again = Trash::moveToTrash(real + QStringLiteral("/files/Foto.jpg"));
        QVERIFY(!again.ok());
        QCOMPARE(again.errorText(), QStringLiteral("„Foto.jpg“ liegt schon im Papierkorb."));
        QVERIFY(!exists(real + QStringLiteral("/files/Foto (2).jpg")));
        QCOMPARE(readFile(trashed->infoPath), record);
        const QList<Trash::Entry> entries = Trash::list({});
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().originalPath, recorded);
        QVERIFY(Trash::restore(trashed->filesPath, original).ok());
    }

    void placeOf_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Trash::Place>("place");
        const QString home = Trash::homeTrash();
        QTest::newRow("Papierkorb") << home << Trash::Place::trash;
        QTest::newRow("Papierkorb mit Schrägstrich") << home + u'/' << Trash::Place::trash;
        // Here "files" is inside, whereas isInside answers false for the same path. Place tells
        // the Trash folder itself from what lies in it and from the rest; code that means trashed
        // items has to ask isInside.
        QTest::newRow("sein Ordner files") << home + QStringLiteral("/files") << Trash::Place::inside;
        QTest::newRow("Ordner im Papierkorb") << home + QStringLiteral("/files/Ordner") << Trash::Place::inside;
        QTest::newRow("Ordner darüber") << Paths::parent(home) << Trash::Place::outside;
        QTest::newRow("Papierkorb eines Datenträgers")
            << QStringLiteral("/media/stick/.Trash-") + uid() << Trash::Place::trash;
        QTest::newRow("sein Ordner info")
            << QStringLiteral("/media/stick/.Trash-") + uid() + QStringLiteral("/info") << Trash::Place::inside;
        QTest::newRow("gemeinsamer Papierkorb eines Datenträgers")
            << QStringLiteral("/media/stick/.Trash/") + uid() << Trash::Place::trash;
        // The shared folder is not a Trash of its own. The user's Trash is the subfolder named
        // after the user id, so ".Trash/1000" is the Trash for user 1000 and ".Trash" lies outside
        // it.
        QTest::newRow("gemeinsamer Ordner .Trash") << QStringLiteral("/media/stick/.Trash") << Trash::Place::outside;
        QTest::newRow("Papierkorb eines anderen Benutzers")
            << QStringLiteral("/media/stick/.Trash/") + QString::number(::geteuid() + 1) << Trash::Place::outside;
        QTest::newRow("Wurzel") << QStringLiteral("/") << Trash::Place::outside;
    }

    void placeOf()
    {
        QFETCH(QString, path);
        QFETCH(Trash::Place, place);
        // Gives the row for a folder in the Trash something real on disk. It is made for the other
        // rows too and is cleared by init before the next one.
        QDir().mkpath(Trash::homeTrash() + QStringLiteral("/files/Ordner"));
        QCOMPARE(Trash::placeOf(path), place);
    }

    void emptyDeletesWithoutFollowingLinks()
    {
        const QString folder = TestSupport::makeFolder();
        const QString outside = TestSupport::writeFile(folder + QStringLiteral("/draußen/wichtig.txt"), "bleibt");
        TestSupport::writeFile(folder + QStringLiteral("/Müll/a.txt"), "a");
        TestSupport::writeFile(folder + QStringLiteral("/Müll/schreibgeschützt/b.txt"), "b");
        // The link leads out of the folder that is about to be trashed. Emptying has to remove the
        // link and not descend through it, or "wichtig.txt" would be deleted with the rest.
        QVERIFY(QFile::link(folder + QStringLiteral("/draußen"), folder + QStringLiteral("/Müll/Verweis")));
        // Mode 0555 takes away the right to remove entries from the folder. For an ordinary user
        // "b.txt" cannot be deleted until that is dealt with, yet the folder still has to go
        // completely. Root is not held up by the mode.
        QVERIFY(::chmod(Paths::encode(folder + QStringLiteral("/Müll/schreibgeschützt")).constData(), 0555) == 0);
        TestSupport::writeFile(folder + QStringLiteral("/einzeln.txt"), "x");
        QVERIFY(Trash::moveToTrash(folder + QStringLiteral("/Müll")).ok());
        QVERIFY(Trash::moveToTrash(folder + QStringLiteral("/einzeln.txt")).ok());
        // A stray item without record and a record without item, written long ago.
        TestSupport::writeFile(Trash::homeTrash() + QStringLiteral("/files/verwaist"), "v");
        // The record has to look old, because emptying keeps a fresh record without an item.
        // Written just now it would survive and fail the check of the "info" folder below.
        makeOld(TestSupport::writeFile(Trash::homeTrash() + QStringLiteral("/info/weg.trashinfo"), "[Trash Info]\nPath=/weg\n"));
        // The three are "Müll", "einzeln.txt" and the stray "verwaist". A folder counts once,
        // whatever it contains, and the record "weg.trashinfo" does not count because it has no
        // item.
        QCOMPARE(Trash::count({}), 3);

        const Trash::EmptyResult result = Trash::empty({});
        QVERIFY2(result.ok(), qPrintable(result.failures.join(u'\n')));
        // Three again, although the old record goes as well: removed counts items, not the records
        // cleared along the way.
        QCOMPARE(result.removed, 3);
        QCOMPARE(Trash::count({}), 0);
        // Hidden and System are needed to see everything: without them QDir leaves out dot files,
        // dangling links and special files, and leftovers of that sort would go unnoticed.
        QCOMPARE(QDir(Trash::homeTrash() + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size(), 0);
        QCOMPARE(QDir(Trash::homeTrash() + QStringLiteral("/info")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size(), 0);
        QCOMPARE(readFile(outside), QByteArray("bleibt"));
    }

    // Quitting stops emptying between two items: what is left stays listed with its
    // record, as before.
    void emptyStopsBetweenItems()
    {
        const QString folder = TestSupport::makeFolder();
        for (int i = 0; i < 5; ++i)
            QVERIFY(Trash::moveToTrash(TestSupport::writeFile(folder + QStringLiteral("/%1.txt").arg(i), "x")).ok());
        int asked = 0;
        // The function is asked before each item. The first two times asked is 1 and 2, neither
        // above 2, so two items go; the third time 3 > 2 is true and the emptying stops. That
        // gives 2 removed and 5 - 2 = 3 left.
        const Trash::EmptyResult result = Trash::empty({}, [&] { return ++asked > 2; });
        // Being stopped is not a failure: ok() stays true and the separate flag tells that items
        // are left.
        QVERIFY(result.ok());
        QVERIFY(result.stopped);
        QCOMPARE(result.removed, 2);
        const QList<Trash::Entry> left = Trash::list({});
        QCOMPARE(left.size(), 3);
        for (const Trash::Entry& entry : left) {
            QVERIFY(exists(entry.filesPath));
            QVERIFY(exists(entry.infoPath));
        }
        QCOMPARE(Trash::count({}), 3);
        // Without a stop function the emptying runs to the end, and what the interrupted one left
        // behind can still be deleted.
        QVERIFY(!Trash::empty({}).stopped);
        QCOMPARE(Trash::count({}), 0);
    }

    // Emptying what the Trash view listed: the items listed go with their records, one
    // gone meanwhile is passed over, paths that lead out of "files" are ignored, and
    // nothing else of the Trash goes.
    void emptyItemsTakesTheListedItems()
    {
        const QString folder = QFileInfo(TestSupport::makeFolder()).canonicalFilePath();
        QList<Trash::Item> listed;
        // One name begins with a dot, so that hidden items are covered too. identify is called
        // while the items are in place, as a view would do when it lists them.
        for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral(".c.txt")}) {
            const Expected<Trash::Location> result = Trash::moveToTrash(TestSupport::writeFile(folder + u'/' + name, "x"));
            QVERIFY(result.ok());
            const std::optional<Trash::Item> item = Trash::identify(result->filesPath);
            QVERIFY(item);
            listed.append(*item);
        }
        const QString files = Trash::homeTrash() + QStringLiteral("/files/");
        const QString bait = TestSupport::writeFile(Trash::homeTrash() + QStringLiteral("/köder.txt"), "k");
        const std::optional<Trash::Item> baitItem = Trash::identify(bait);
        QVERIFY(baitItem);
        // Builds an item with the identity of the bait file but another path. For the two paths
        // that really lead to the bait the identity is therefore right, and nothing but the check
        // of the path can keep the file from being deleted.
        const auto asked = [&](const QString& path) {
            Trash::Item item = *baitItem;
            item.filesPath = path;
            return item;
        };
        // In order: a listed item, one that is gone, a path climbing out with "..", the folder
        // above itself, a path beside "files", and an empty path. Just the first may be deleted,
        // and the other five must not be reported as failures.
        const Trash::EmptyResult result = Trash::emptyItems(
            {listed.at(0), asked(files + QStringLiteral("weg.txt")), asked(files + QStringLiteral("../köder.txt")),
             asked(files + QStringLiteral("..")), asked(Trash::homeTrash() + QStringLiteral("/köder.txt")), asked({})});
        QVERIFY2(result.ok(), qPrintable(result.failures.join(u'\n')));
        QCOMPARE(result.removed, 1);
        QStringList left;
        for (const Trash::Entry& entry : Trash::list({}))
            left.append(Paths::fileName(entry.filesPath));
        left.sort();
        // The dot sorts before the letter b, hence this order. These two were listed but not
        // passed to emptyItems, so they stay.
        QCOMPARE(left, (QStringList{QStringLiteral(".c.txt"), QStringLiteral("b.txt")}));
        QVERIFY(!exists(Trash::homeTrash() + QStringLiteral("/info/a.txt.trashinfo")));
        QCOMPARE(readFile(bait), QByteArray("k"));
        QCOMPARE(Trash::emptyItems({}).removed, 0);
        QCOMPARE(Trash::count({}), 2);
    }

    // An item asked about is put back, and another of the same name trashed before
    // the user confirms: emptying deletes neither, in the home Trash or a volume's.
    void emptyingSparesWhatTookTheName_data()
    {
        QTest::addColumn<bool>("onVolume");
        QTest::newRow("Papierkorb im Home") << false;
        QTest::newRow("Papierkorb auf dem Stick") << true;
    }

    void emptyingSparesWhatTookTheName()
    {
        QFETCH(bool, onVolume);
        // Mounted for both rows but used just for the one on a volume, so a machine that cannot
        // mount still runs the home row.
        TestSupport::ScratchMount volume(QStringLiteral("tmpfs"), QStringLiteral("size=4m"));
        QString folder = QFileInfo(TestSupport::makeFolder()).canonicalFilePath();
        if (onVolume) {
            if (!volume.isMounted())
                QSKIP(qPrintable(volume.reason()));
            folder = QFileInfo(volume.path()).canonicalFilePath();
        }
        // init does not reach a volume's Trash, so it is emptied here. The guard is declared after
        // the mount and therefore runs before the volume is taken away.
        const auto cleanUp = qScopeGuard([&] { Trash::empty({folder}); });
        const QString original = TestSupport::writeFile(folder + QStringLiteral("/Brief.txt"), "alt");
        const Expected<Trash::Location> first = Trash::moveToTrash(original);
        QVERIFY(first.ok());
        const std::optional<Trash::Item> asked = Trash::identify(first->filesPath);
        QVERIFY(asked);
        // Restoring frees the name "Brief.txt" in the Trash while the first file lives on at its
        // old place. The newcomer is thus a different file under the same name.
        QVERIFY(Trash::restore(first->filesPath, original).ok());
        const QString newcomer = TestSupport::writeFile(folder + QStringLiteral("/neu/Brief.txt"), "neu");
        const Expected<Trash::Location> second = Trash::moveToTrash(newcomer);
        QVERIFY(second.ok());
        // Makes sure that the situation under test has arisen. If the newcomer had received
        // another name, the emptying below would spare it without proving anything.
        QCOMPARE(second->filesPath, first->filesPath);

        // The item was identified before the exchange. Its path now leads to another file, so the
        // emptying must compare the identity and not trust the path; a mismatch is passed over,
        // with nothing removed and no failure.
        const Trash::EmptyResult result = Trash::emptyItems({*asked});
        QVERIFY2(result.ok(), qPrintable(result.failures.join(u'\n')));
        QCOMPARE(result.removed, 0);
        QCOMPARE(readFile(second->filesPath), QByteArray("neu"));
        QVERIFY(exists(second->infoPath));
        QCOMPARE(readFile(original), QByteArray("alt"));
    }

    // With the question open, an item asked about is deleted elsewhere, record and
    // all, and a new file of its name is trashed: ext4 gives the new file the freed
    // inode number at once. Emptying leaves the new one alone, told apart by its birth
    // time, or where the file system keeps none (ext4 with small inodes) by its
    // record's date; the item asked about itself still goes.
    void emptyingSparesANewItemOnAFreedInode_data()
    {
        QTest::addColumn<bool>("birthTimes");
        QTest::newRow("ext4 mit Geburtszeiten") << true;
        QTest::newRow("ext4 ohne Geburtszeiten") << false;
    }

    void emptyingSparesANewItemOnAFreedInode()
    {
        QFETCH(bool, birthTimes);
        // Both pointers live at function level, so that whichever volume is made outlasts the
        // branch that made it. They are destroyed after the clean-up guard has emptied the Trash
        // on it.
        std::unique_ptr<TestSupport::Ext4Volume> fine;
        std::unique_ptr<TestSupport::CoarseVolume> coarse;
        QString folder;
        QString reason;
        if (birthTimes) {
            fine = std::make_unique<TestSupport::Ext4Volume>();
            folder = fine->folder;
            reason = fine->reason;
        } else {
            coarse = std::make_unique<TestSupport::CoarseVolume>();
            folder = coarse->folder;
            reason = coarse->reason;
        }
        // An empty folder is how either helper reports that its volume could not be made; the
        // reason then says why the row is skipped.
        if (folder.isEmpty())
            QSKIP(qPrintable(reason));
        const QString top = QFileInfo(folder).canonicalFilePath();
        const auto cleanUp = qScopeGuard([&] { Trash::empty({top}); });
        const QString original = TestSupport::writeFile(top + QStringLiteral("/Brief.txt"), "alt");
        const Expected<Trash::Location> first = Trash::moveToTrash(original);
        QVERIFY2(first.ok(), qPrintable(first.errorText()));
        const std::optional<Trash::Item> asked = Trash::identify(first->filesPath);
        QVERIFY(asked);
        // An item carries one of two extra marks: the birth time where the file system keeps one,
        // otherwise the deletion date from its record. The two checks make sure that the row
        // really exercises the mark it is meant for.
        QCOMPARE(asked->born.has_value(), birthTimes);
        QCOMPARE(asked->deleted.isEmpty(), birthTimes);

        // Deleted elsewhere as a shell deletes, then a new file of the name trashed, in a
        // later second than the first: a question stays open for a moment.
        QVERIFY(QFile::remove(first->filesPath) && QFile::remove(first->infoPath));
        // Records store the deletion date in whole seconds. Waiting until the clock shows a later
        // second gives the two records different dates; within the same second they could not be
        // told apart on the volume without birth times.
        const qint64 askedAt = QDateTime::currentSecsSinceEpoch();
        QTRY_VERIFY(QDateTime::currentSecsSinceEpoch() > askedAt);
        const QString newcomer = TestSupport::writeFile(original, "neu");
        const Expected<Trash::Location> second = Trash::moveToTrash(newcomer);
        QVERIFY(second.ok());
        QCOMPARE(second->filesPath, first->filesPath);
        const std::optional<Trash::Item> now = Trash::identify(second->filesPath);
        QVERIFY(now);
        // Device and inode alone cannot tell the two apart.
        QCOMPARE(now->device, asked->device);
        // Also a precondition of the test: if the file system handed out a fresh inode number, a
        // plain comparison of device and inode would be enough and the extra mark would not be
        // tested.
        QCOMPARE(now->inode, asked->inode);

        const Trash::EmptyResult result = Trash::emptyItems({*asked});
        QVERIFY2(result.ok(), qPrintable(result.failures.join(u'\n')));
        QCOMPARE(result.removed, 0);
        QCOMPARE(readFile(second->filesPath), QByteArray("neu"));
        QVERIFY(exists(second->infoPath));

        // The counter-check: with an identity taken from the new file, the same call does delete
        // it and its record. So the item was spared above for not matching, and not because
        // emptying fails on this volume.
        QCOMPARE(Trash::emptyItems({*now}).removed, 1);
        QVERIFY(!exists(second->filesPath));
        QVERIFY(!exists(second->infoPath));
    }

    // A folder that holds the mount point of another volume, or is one, stays where it
    // is: in the Trash, emptying would delete what that volume holds with it. The
    // refusal names the mount point. A link to such a folder goes as a link.
    void foldersHoldingAMountStay_data()
    {
        QTest::addColumn<QString>("mountAt");
        QTest::addColumn<QString>("trashed");
        QTest::addColumn<QString>("message"); // empty: it goes to the Trash
        // The first gap takes the name of the refused folder, the second the path of the mount
        // point starting at that folder. Trashing "Projekt" with a volume at
        // "Projekt/a/b/Sicherung" names "Projekt" and "Projekt/a/b/Sicherung"; trashing the mount
        // point itself puts "Sicherung" in both.
        const QString refused = QStringLiteral("„%1“ kann nicht in den Papierkorb gelegt werden: In „%2“ ist ein "
                                               "anderer Datenträger eingehängt.");
        QTest::newRow("Laufwerk direkt darin") << QStringLiteral("Projekt/Sicherung") << QStringLiteral("Projekt")
                                               << refused.arg(QStringLiteral("Projekt"), QStringLiteral("Projekt/Sicherung"));
        QTest::newRow("Laufwerk tiefer darin") << QStringLiteral("Projekt/a/b/Sicherung") << QStringLiteral("Projekt")
                                               << refused.arg(QStringLiteral("Projekt"), QStringLiteral("Projekt/a/b/Sicherung"));
        QTest::newRow("der Einhängepunkt selbst") << QStringLiteral("Projekt/Sicherung") << QStringLiteral("Projekt/Sicherung")
                                                  << refused.arg(QStringLiteral("Sicherung"), QStringLiteral("Sicherung"));
        // "Verweis" leads back to the base folder, so this is the same "Projekt" by another way.
        // The mount is found all the same, and the message names it without the link.
        QTest::newRow("über einen Verweis erreicht") << QStringLiteral("Projekt/Sicherung") << QStringLiteral("Verweis/Projekt")
                                                     << refused.arg(QStringLiteral("Projekt"), QStringLiteral("Projekt/Sicherung"));
        QTest::newRow("Ordner daneben") << QStringLiteral("Projekt/Sicherung") << QStringLiteral("Anderes") << QString();
        QTest::newRow("Verweis auf den Ordner") << QStringLiteral("Projekt/Sicherung") << QStringLiteral("Zeiger") << QString();
    }

    void foldersHoldingAMountStay()
    {
        QFETCH(QString, mountAt);
        QFETCH(QString, trashed);
        QFETCH(QString, message);
        const QString base = QFileInfo(TestSupport::makeFolder()).canonicalFilePath();
        const QString mountPoint = base + u'/' + mountAt;
        QVERIFY(QDir().mkpath(mountPoint));
        QVERIFY(QDir().mkpath(base + QStringLiteral("/Anderes")));
        // The two links differ in where they stand. "Verweis" is passed on the way to a folder,
        // which is then really moved; "Zeiger" is itself the item, so trashing it moves a link and
        // leaves the mounted volume alone.
        QVERIFY(QFile::link(base, base + QStringLiteral("/Verweis")));
        QVERIFY(QFile::link(base + QStringLiteral("/Projekt"), base + QStringLiteral("/Zeiger")));
        TestSupport::ScratchMount volume(QStringLiteral("tmpfs"), QStringLiteral("size=1m"), 0, mountPoint);
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.reason()));
        // Written after the mount, so that the file lies on the mounted volume and not in the
        // folder hidden beneath it.
        const QString kept = TestSupport::writeFile(mountPoint + QStringLiteral("/wichtig.txt"), "bleibt");
        const QString item = base + u'/' + trashed;

        const Expected<Trash::Location> result = Trash::moveToTrash(item);
        if (message.isEmpty()) {
            QVERIFY2(result.ok(), qPrintable(result.errorText()));
            // exists() follows links and is false for one that leads nowhere, so isSymLink is
            // asked as well to be sure that the entry itself is gone.
            QVERIFY(!QFileInfo(item).exists() && !QFileInfo(item).isSymLink());
        } else {
            QVERIFY(!result.ok());
            // The refusal has to come before anything is changed: the folder is still there and
            // the Trash lists nothing.
            QCOMPARE(result.errorCode(), EBUSY);
            QCOMPARE(result.errorText(), message);
            QVERIFY(QFileInfo(item).isDir());
            QVERIFY(Trash::list({}).isEmpty());
        }
        QCOMPARE(readFile(kept), QByteArray("bleibt"));
    }

    // Emptying removes the records of the items it deleted. A record without its item
    // may belong to an item another program is just moving in (gio and trash-cli write
    // the record first): it stays until it is a day old. A record of an item nobody
    // asked about stays with its item.
    void emptyingKeepsRecordsInFlight_data()
    {
        QTest::addColumn<bool>("whole");
        QTest::newRow("was die Ansicht zeigte") << false;
        QTest::newRow("der ganze Papierkorb") << true;
    }

    void emptyingKeepsRecordsInFlight()
    {
        QFETCH(bool, whole);
        const QString folder = QFileInfo(TestSupport::makeFolder()).canonicalFilePath();
        const Expected<Trash::Location> asked = Trash::moveToTrash(TestSupport::writeFile(folder + QStringLiteral("/weg.txt"), "x"));
        const Expected<Trash::Location> kept = Trash::moveToTrash(TestSupport::writeFile(folder + QStringLiteral("/bleibt.txt"), "y"));
        QVERIFY(asked.ok() && kept.ok());
        const QString info = Trash::homeTrash() + QStringLiteral("/info/");
        // Stands for a program that has written its record but not yet moved the item. The file
        // was created a moment ago, which is what has to protect it.
        const QString inFlight = TestSupport::writeFile(info + QStringLiteral("unterwegs.txt.trashinfo"),
                                                        "[Trash Info]\nPath=/tmp/unterwegs.txt\nDeletionDate=2026-01-01T10:00:00\n");
        const QString stale = TestSupport::writeFile(info + QStringLiteral("alt.txt.trashinfo"),
                                                     "[Trash Info]\nPath=/tmp/alt.txt\nDeletionDate=2020-01-01T10:00:00\n");
        // Both stray records were just written, so this one has its file times set back. It is the
        // age of the file that puts it past the limit of a day.
        makeOld(stale);

        // Both ways of emptying are held to the same rule for stray records. They differ on
        // "bleibt.txt": emptying the whole Trash takes it too, so its record is checked in the
        // other branch alone.
        if (whole) {
            QVERIFY(Trash::empty({}).ok());
        } else {
            const std::optional<Trash::Item> item = Trash::identify(asked->filesPath);
            QVERIFY(item);
            QCOMPARE(Trash::emptyItems({*item}).removed, 1);
            QVERIFY(exists(kept->infoPath));
        }
        QVERIFY(!exists(asked->infoPath));
        QVERIFY(exists(inFlight));
        QVERIFY(!exists(stale));
        // The item arrives after all and is listed with its record.
        TestSupport::writeFile(Trash::homeTrash() + QStringLiteral("/files/unterwegs.txt"), "z");
        QVERIFY(findEntry(Trash::list({}), QStringLiteral("/tmp/unterwegs.txt")));
        // Now that its item has arrived, the record is an ordinary one and goes with the item,
        // although it is still fresh.
        QVERIFY(Trash::empty({}).ok());
        QVERIFY(!exists(inFlight));
    }

    // What must stay where it is for the Trash to work, and what may move: the Trash's
    // folders and those above the home Trash, but no link to them and nothing trashed.
    void takesTrashAlong_data()
    {
        // The rows use the placeholders TRASH, FOLDER and UID, because the folder made by the test
        // is not known yet when the table is built. The test fills them in.
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("takes");
        QTest::newRow("Papierkorb-Ordner") << QStringLiteral("TRASH") << true;
        QTest::newRow("files") << QStringLiteral("TRASH/files") << true;
        QTest::newRow("info") << QStringLiteral("TRASH/info") << true;
        QTest::newRow("Ordner darüber") << QStringLiteral("TRASH/..") << true;
        QTest::newRow("zwei Ordner darüber") << QStringLiteral("TRASH/../..") << true;
        QTest::newRow("Papierkorb eines Laufwerks") << QStringLiteral("FOLDER/.Trash-UID") << true;
        QTest::newRow("files eines Laufwerks") << QStringLiteral("FOLDER/.Trash-UID/files") << true;
        QTest::newRow("Link auf den Papierkorb") << QStringLiteral("FOLDER/Verweis") << false;
        QTest::newRow("Ordner im Papierkorb") << QStringLiteral("TRASH/files/Alt") << false;
        QTest::newRow("gewöhnlicher Ordner") << QStringLiteral("FOLDER/Projekte") << false;
        QTest::newRow("Datei neben dem Papierkorb") << QStringLiteral("TRASH/../notiz.txt") << false;
    }
    void takesTrashAlong()
    {
        QFETCH(QString, item);
        QFETCH(bool, takes);
        // Creates the home Trash, so that the rows for it and for its folders name something that
        // exists.
        QVERIFY(Trash::makeHome());
        const QString folder = QFileInfo(TestSupport::makeFolder()).canonicalFilePath();
        QDir().mkpath(folder + QStringLiteral("/Projekte"));
        QDir().mkpath(folder + QStringLiteral("/.Trash-") + uid() + QStringLiteral("/files"));
        QVERIFY(QFile::link(Trash::homeTrash(), folder + QStringLiteral("/Verweis")));
        QDir().mkpath(folder + QStringLiteral("/Alt"));
        // Puts a real folder at "files/Alt" for the row about a trashed folder. That one may move,
        // since the Trash works without it.
        QVERIFY(Trash::moveToTrash(folder + QStringLiteral("/Alt")).ok());
        TestSupport::writeFile(Trash::homeTrash() + QStringLiteral("/../notiz.txt"), "n");
        // The comparison is case-sensitive, so "TRASH" does not touch the "Trash" in ".Trash-UID".
        // With the folder /tmp/x and user id 1000, "FOLDER/.Trash-UID/files" becomes
        // "/tmp/x/.Trash-1000/files".
        item.replace(QStringLiteral("TRASH"), Trash::homeTrash())
            .replace(QStringLiteral("FOLDER"), folder)
            .replace(QStringLiteral("UID"), uid());
        QCOMPARE(Trash::takesTrashAlong(item), takes);
        // A move of it is refused for the same reason; a copy of it is not.
        QCOMPARE(Trash::allowsTransfer(item, folder + QStringLiteral("/Ziel"), true, false).ok(), !takes);
        // The third argument tells a move (true) from a copy (false). A copy leaves the Trash
        // where it is, so it is allowed for all the rows.
        QVERIFY(Trash::allowsTransfer(item, folder + QStringLiteral("/Ziel"), false, false).ok());
    }

    void volumeChecks_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<bool>("usable");
        QTest::newRow("gemeinsamer Papierkorb mit Sticky-Bit") << Layout::sharedSticky << true;
        QTest::newRow("gemeinsamer Papierkorb ohne Sticky-Bit") << Layout::sharedNotSticky << false;
        QTest::newRow("gemeinsamer Papierkorb als Link") << Layout::sharedIsLink << false;
        QTest::newRow("eigener Papierkorb") << Layout::own << true;
        QTest::newRow("eigener Papierkorb als Link") << Layout::ownIsLink << false;
        QTest::newRow("files als Link") << Layout::ownFilesIsLink << false;
        QTest::newRow("eigener Papierkorb mit fremdem Besitzer") << Layout::ownForeignOwner << false;
    }

    // A volume's Trash that fails a check is neither listed, counted nor emptied,
    // and nothing a link in it points to is touched.
    void volumeChecks()
    {
        QFETCH(Layout, layout);
        QFETCH(bool, usable);
        // An ordinary folder stands in for the top of a volume, so these checks need no mount. The
        // rest of the test is the same for each layout; the switch just decides where the Trash
        // lies and what is wrong with it.
        const QString top = TestSupport::makeFolder(QStringLiteral("volume"));
        const QString real = top + QStringLiteral("/echt");
        QString trash; // the Trash folder holding files/ and info/
        switch (layout) {
        case Layout::sharedSticky:
        case Layout::sharedNotSticky:
            // The mode is set with chmod because folders made by mkpath are subject to the umask.
            // 01777 and 0777 differ in the sticky bit alone: with it, users who may write to
            // ".Trash" cannot rename or delete one another's subfolders.
            trash = top + QStringLiteral("/.Trash/") + uid();
            QDir().mkpath(trash);
            QVERIFY(::chmod(Paths::encode(top + QStringLiteral("/.Trash")).constData(),
                            layout == Layout::sharedSticky ? 01777 : 0777) == 0);
            break;
        case Layout::sharedIsLink:
            // The folder behind the link has the sticky bit and the right subfolder, so the link
            // is the one thing that can make this layout unusable.
            trash = real + u'/' + uid();
            QDir().mkpath(trash);
            QVERIFY(::chmod(Paths::encode(real).constData(), 01777) == 0);
            QVERIFY(QFile::link(real, top + QStringLiteral("/.Trash")));
            break;
        case Layout::own:
        case Layout::ownForeignOwner:
            trash = top + QStringLiteral("/.Trash-") + uid();
            QDir().mkpath(trash);
            if (layout == Layout::ownForeignOwner) {
                // Giving a folder away needs root. The id used merely has to differ from the one
                // the test runs under.
                if (::geteuid() != 0)
                    QSKIP("only root can give a folder to another user");
                QVERIFY(::chown(Paths::encode(trash).constData(), 54321, 54321) == 0);
            }
            break;
        case Layout::ownIsLink:
            trash = real;
            QDir().mkpath(trash);
            QVERIFY(QFile::link(real, top + QStringLiteral("/.Trash-") + uid()));
            break;
        // Here the Trash folder is genuine and "files" alone is a link. The file written below
        // through that link ends up in the folder "echt", which emptying must not reach.
        case Layout::ownFilesIsLink:
            trash = top + QStringLiteral("/.Trash-") + uid();
            QDir().mkpath(real + QStringLiteral("/files"));
            QDir().mkpath(trash);
            QVERIFY(QFile::link(real + QStringLiteral("/files"), trash + QStringLiteral("/files")));
            break;
        }
        // Item and record are complete and valid in each layout, so a missing entry can be put
        // down to the layout. The Path is relative, as in a volume's Trash, and is expected to
        // come back joined to the top folder: "Ordner/Opfer.txt" becomes top plus
        // "/Ordner/Opfer.txt".
        const QString victim = TestSupport::writeFile(trash + QStringLiteral("/files/Opfer.txt"), "x");
        TestSupport::writeFile(trash + QStringLiteral("/info/Opfer.txt.trashinfo"),
                               "[Trash Info]\nPath=Ordner/Opfer.txt\nDeletionDate=2024-03-15T14:05:00\n");

        const QList<Trash::Entry> entries = Trash::list({top});
        QCOMPARE(entries.size(), usable ? 1 : 0);
        if (usable) {
            QCOMPARE(entries.first().originalPath, top + QStringLiteral("/Ordner/Opfer.txt"));
            QCOMPARE(entries.first().deletionDate, QDateTime(QDate(2024, 3, 15), QTime(14, 5)));
        }
        QCOMPARE(Trash::count({top}), usable ? 1 : 0);
        const Trash::EmptyResult result = Trash::empty({top});
        QCOMPARE(result.removed, usable ? 1 : 0);
        // The file is gone exactly when the layout is usable. In the other cases it has to
        // survive, also where a link leads to it.
        QCOMPARE(exists(victim), !usable);
    }

    void otherVolumeGetsItsOwnTrash()
    {
        TestSupport::ScratchMount volume(QStringLiteral("tmpfs"), QStringLiteral("size=4m"));
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.reason()));
        const QString top = QFileInfo(volume.path()).canonicalFilePath();
        // The new mount has to be among the volumes found, because the calls to list, count and
        // empty without an argument further down rely on finding it by themselves.
        QVERIFY(Trash::volumeTopDirs().contains(top));
        const QString original = TestSupport::writeFile(top + QStringLiteral("/Ordner/Plan.txt"), "plan");

        const Expected<Trash::Location> own = Trash::moveToTrash(original);
        QVERIFY2(own.ok(), qPrintable(own.errorText()));
        QCOMPARE(own->filesPath, top + QStringLiteral("/.Trash-") + uid() + QStringLiteral("/files/Plan.txt"));
        // A volume's Trash records the path relative to the volume's top folder.
        QVERIFY(readFile(own->infoPath).contains("\nPath=Ordner/Plan.txt\n"));
        QVERIFY(findEntry(Trash::list(), original));
        // Restoring brings the file back to the same path, so that it can be trashed a second time
        // under the other arrangement.
        QCOMPARE(Trash::restore(own->filesPath, original).errorCode(), 0);
        QCOMPARE(readFile(original), QByteArray("plan"));

        // With a shared ".Trash" (sticky) on the volume, that one is used first.
        QVERIFY(QDir().mkpath(top + QStringLiteral("/.Trash")));
        // mkpath does not set the sticky bit, and without it the shared folder would be passed
        // over, as volumeChecks expects. The user's own ".Trash-" folder from the first move still
        // exists, so the result shows a real preference between the two.
        QVERIFY(::chmod(Paths::encode(top + QStringLiteral("/.Trash")).constData(), 01777) == 0);
        const Expected<Trash::Location> shared = Trash::moveToTrash(original);
        QVERIFY(shared.ok());
        QCOMPARE(shared->filesPath, top + QStringLiteral("/.Trash/") + uid() + QStringLiteral("/files/Plan.txt"));
        QCOMPARE(Trash::count(), 1);
        QCOMPARE(Trash::empty().removed, 1);
        QVERIFY(!exists(shared->filesPath));
    }

    // An item on the home Trash's volume goes to the home Trash or nowhere: when that
    // Trash cannot take it, nothing moves, no Trash is made at the top of the volume
    // instead, and the reason names the Trash by its volume.
    void unusableHomeTrashMovesNothing_data()
    {
        QTest::addColumn<Spoiled>("spoiled");
        QTest::newRow("Papierkorb ist eine Datei") << Spoiled::trashIsFile;
        QTest::newRow("Papierkorb ist ein Link ins Leere") << Spoiled::trashIsDanglingLink;
        QTest::newRow("Papierkorb gehört einem anderen") << Spoiled::trashOfAnotherOwner;
        QTest::newRow("files ist eine Datei") << Spoiled::filesIsFile;
    }
    void unusableHomeTrashMovesNothing()
    {
        QFETCH(Spoiled, spoiled);
        // The home's volume is a small file system of its own, so that a Trash made at
        // its top would not land at the top of the machine's own disk.
        TestSupport::ScratchMount volume(QStringLiteral("tmpfs"), QStringLiteral("size=1m"));
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.reason()));
        const QString top = QFileInfo(volume.path()).canonicalFilePath();
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        // A shared_ptr with a deleter calls it even for a null pointer, so the variable is put
        // back however the function ends, by a failed check or a skip as well. It is declared
        // after the volume and so runs before the unmount.
        const std::shared_ptr<void> restore(nullptr, [dataHome](void*) { qputenv("XDG_DATA_HOME", dataHome); });
        qputenv("XDG_DATA_HOME", Paths::encode(top + QStringLiteral("/daten")));
        const QString trash = Trash::homeTrash();
        // Shows that homeTrash follows the changed variable. If it still gave the earlier path,
        // the folders spoiled below would not be the ones moveToTrash uses.
        QCOMPARE(trash, top + QStringLiteral("/daten/Trash"));
        switch (spoiled) {
        case Spoiled::trashIsFile:
            TestSupport::writeFile(trash, "kein Ordner");
            break;
        case Spoiled::trashIsDanglingLink:
            QVERIFY(QDir().mkpath(top + QStringLiteral("/daten")));
            // The target is not created. Such a link exists as an entry but leads to no folder, so
            // it must be neither followed nor taken for a free place.
            QVERIFY(QFile::link(top + QStringLiteral("/nirgends"), trash));
            break;
        case Spoiled::trashOfAnotherOwner:
            if (::geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            QVERIFY(QDir().mkpath(trash));
            QVERIFY(::chown(Paths::encode(trash).constData(), 54321, 54321) == 0);
            break;
        case Spoiled::filesIsFile:
            // The Trash folder itself is sound here; the obstacle lies one level down, where items
            // would have to go.
            TestSupport::writeFile(trash + QStringLiteral("/files"), "kein Ordner");
            break;
        }
        const QString file = TestSupport::writeFile(top + QStringLiteral("/Dokumente/Brief.txt"), "Brief");

        const Expected<Trash::Location> result = Trash::moveToTrash(file);
        QVERIFY(!result.ok());
        // The same message is expected for the four kinds of damage, since to the user they mean
        // the same: this Trash cannot be used and the file is still where it was.
        QCOMPARE(result.errorText(),
                 QStringLiteral("Der Papierkorb auf „Laufwerk“ kann das Original nicht aufnehmen – nichts verschoben."));
        QCOMPARE(readFile(file), QByteArray("Brief"));
        // Neither form of a volume's Trash may appear at the top as a way out.
        QVERIFY(!exists(top + QStringLiteral("/.Trash-") + uid()));
        QVERIFY(!exists(top + QStringLiteral("/.Trash")));
    }

    // A volume whose Trash cannot take the item names that Trash, as the home Trash
    // does, and nothing moves.
    void unusableVolumeTrashMovesNothing_data()
    {
        QTest::addColumn<QString>("spoiled");
        // Of the three obstacles one takes the place of the Trash folder and the other two that of
        // a folder in it. With "info" blocked, "files" could still be made, but an item without a
        // record could not be listed with its origin, so the move has to fail as a whole.
        QTest::newRow(".Trash-UID ist eine Datei") << QStringLiteral(".Trash-") + uid();
        QTest::newRow("files ist eine Datei") << QStringLiteral(".Trash-") + uid() + QStringLiteral("/files");
        QTest::newRow("info ist eine Datei") << QStringLiteral(".Trash-") + uid() + QStringLiteral("/info");
    }
    void unusableVolumeTrashMovesNothing()
    {
        QFETCH(QString, spoiled);
        TestSupport::ScratchMount volume(QStringLiteral("tmpfs"), QStringLiteral("size=1m"));
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.reason()));
        const QString top = QFileInfo(volume.path()).canonicalFilePath();
        TestSupport::writeFile(top + u'/' + spoiled, "kein Ordner");
        const QString file = TestSupport::writeFile(top + QStringLiteral("/Rechnung.pdf"), "%PDF");

        const Expected<Trash::Location> result = Trash::moveToTrash(file);
        QVERIFY(!result.ok());
        QCOMPARE(result.errorText(),
                 QStringLiteral("Der Papierkorb auf „Laufwerk“ kann das Original nicht aufnehmen – nichts verschoben."));
        QCOMPARE(readFile(file), QByteArray("%PDF"));
        // What is in the way must survive as well: it is somebody's file and may not be replaced
        // to make room for a Trash.
        QCOMPARE(readFile(top + u'/' + spoiled), QByteArray("kein Ordner"));
    }

    // A share of the desktop's gvfs mount whose Trash cannot take the item is named as
    // the sidebar names it, also when the item goes on a worker (as Entf on a share
    // does), not "Laufwerk": gvfs's FUSE folder holds every share, so the share is the
    // folder in it on the item's way.
    void refusalNamesTheShare_data()
    {
        QTest::addColumn<bool>("onWorker");
        QTest::newRow("im Fensterthread") << false;
        QTest::newRow("auf einem Worker") << true;
    }
    void refusalNamesTheShare()
    {
        QFETCH(bool, onWorker);
        const QString gvfs = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs");
        QVERIFY(QDir().mkpath(gvfs));
        // gvfs's FUSE folder, holding one share.
        TestSupport::ScratchMount volume(QStringLiteral("tmpfs"), QStringLiteral("size=1m"), 0, gvfs);
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.reason()));
        const QString share = gvfs + QStringLiteral("/smb-share:server=nas,share=fotos");
        // A file in the place of the Trash folder makes the move fail. It stands at the top of the
        // mounted folder and not in the share, because the mount ends there.
        TestSupport::writeFile(gvfs + QStringLiteral("/.Trash-") + uid(), "kein Ordner");
        const QString file = TestSupport::writeFile(share + QStringLiteral("/Ordner/Rechnung.pdf"), "%PDF");
        // Replaces the desktop's mount service for this test. The last function knows a name for
        // the share's own folder and for no other path, so the right name appears only if the code
        // looks up exactly the folder between the mount and the item.
        GioMounts::setBackend(GioMounts::Backend{
            [](const QString&) { return false; }, [](const QString&) {},
            [share](const QString& path) -> std::optional<QString> {
                return path == share ? std::optional<QString>(QStringLiteral("fotos auf nas")) : std::nullopt;
            }});
        // The replacement applies beyond this test, so it has to be taken back on each way out.
        const auto restored = qScopeGuard([] { GioMounts::setBackend(std::nullopt); });
        // The sidebar shows the share under its name.
        QCOMPARE(VolumeName::of(share), QStringLiteral("fotos auf nas"));

        // get() blocks until the worker is done, so the reference to file stays valid. Meanwhile
        // the main thread runs no event loop: a worker that asked it for the name would wait
        // forever.
        const Expected<Trash::Location> result =
            onWorker ? std::async(std::launch::async, [&file] { return Trash::moveToTrash(file); }).get()
                     : Trash::moveToTrash(file);
        QVERIFY(!result.ok());
        QCOMPARE(result.errorText(),
                 QStringLiteral("Der Papierkorb auf „fotos auf nas“ kann das Original nicht aufnehmen – nichts verschoben."));
        QCOMPARE(readFile(file), QByteArray("%PDF"));
    }

    void readOnlyVolumeRefuses()
    {
        TestSupport::ScratchMount volume(QStringLiteral("tmpfs"), QStringLiteral("size=1m"));
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.reason()));
        // The file has to be written before the volume is remounted read-only in the next step.
        const QString file = TestSupport::writeFile(volume.path() + QStringLiteral("/fest.txt"), "x");
        // A remount changes the flags of the existing mount, so source, type and options can stay
        // null.
        QVERIFY(::mount(nullptr, Paths::encode(volume.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr)
                == 0);
        const Expected<Trash::Location> result = Trash::moveToTrash(file);
        QCOMPARE(result.errorCode(), EROFS);
        QCOMPARE(result.errorText(), QStringLiteral("Der Datenträger ist schreibgeschützt."));
        QVERIFY(exists(file));
    }

    // What we put in the Trash, the desktop's tools list with its original path, and
    // what they put there we list, restore and empty.
    void interoperatesWithDesktopTools()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty())
            QSKIP("trash-list (package trash-cli) is not installed");
        TestSupport::ScratchMount volume(QStringLiteral("tmpfs"), QStringLiteral("size=4m"));
        const QString folder = QFileInfo(TestSupport::makeFolder()).canonicalFilePath();
        // The second file is added only if the volume could be mounted. The rest of the test works
        // with the length of this list and runs with either one or two files.
        QStringList ours = {TestSupport::writeFile(folder + QStringLiteral("/Unser Bericht.pdf"), "1")};
        if (volume.isMounted())
            ours.append(TestSupport::writeFile(QFileInfo(volume.path()).canonicalFilePath() + QStringLiteral("/Auf dem Stick.txt"), "2"));
        for (const QString& path : ours)
            QVERIFY(Trash::moveToTrash(path).ok());
        const auto listed = TestSupport::runTool(QStringLiteral("trash-list"), {});
        QVERIFY(listed);
        // trash-list prints a date, a blank and the path on each line. Searching with the blank in
        // front and the line break behind makes sure that the whole path matches and not just a
        // part of a longer one.
        for (const QString& path : ours)
            QVERIFY2(listed->contains(u' ' + path + u'\n'), qPrintable(*listed));

        const QString theirs = TestSupport::writeFile(folder + QStringLiteral("/Fremd gelöscht.txt"), "3");
        const QString theirsToo = TestSupport::writeFile(folder + QStringLiteral("/Auch fremd.txt"), "4");
        QVERIFY(TestSupport::runTool(QStringLiteral("trash-put"), {theirs}));
        // If gio is missing or fails, trash-put takes its place, so the second foreign item is
        // there in either case and the counts below hold.
        const bool gio = TestSupport::runTool(QStringLiteral("gio"), {QStringLiteral("trash"), theirsToo}).has_value();
        if (!gio)
            QVERIFY(TestSupport::runTool(QStringLiteral("trash-put"), {theirsToo}));
        const QList<Trash::Entry> entries = Trash::list();
        const Trash::Entry* foreign = findEntry(entries, theirs);
        QVERIFY(foreign);
        QVERIFY(findEntry(entries, theirsToo));
        QCOMPARE(Trash::restore(foreign->filesPath, theirs).errorCode(), 0);
        QCOMPARE(readFile(theirs), QByteArray("3"));

        const Trash::EmptyResult emptied = Trash::empty();
        QVERIFY(emptied.ok());
        // Two foreign items came in and one was restored, which leaves one beside ours: 2 + 1 = 3
        // with the volume, 1 + 1 = 2 without it.
        QCOMPARE(emptied.removed, int(ours.size()) + 1);
        const auto after = TestSupport::runTool(QStringLiteral("trash-list"), {});
        QVERIFY(after);
        // "theirs" is left out because it was restored and not deleted. The other tool has to
        // agree that the remaining paths are gone, which also shows that no records were left
        // behind for it to list.
        for (const QString& path : ours + QStringList{theirsToo})
            QVERIFY2(!after->contains(path), qPrintable(*after));
    }
};

// The class uses Q_OBJECT but is defined in a .cpp file, so the code moc generates for it is
// included at the very end, where the class is already known.
ORVALIS_TEST_GUILESS_MAIN(tst_Trash)
#include "tst_Trash.moc"
