/*
 * Drives the transfer engine inside the test process against real folders, scratch mounts and the
 * user's Trash. The usual path is to build a tree, hand TransferEngine::run a list of steps with a
 * move flag and a TransferState, then check the returned failures, the files on both sides, the
 * progress counters and that no temporary copies remain. The last tests go through
 * TransferEngine::start instead, where a worker reports to a TransferJob, so they need the event
 * loop and wait for signals or for runningCount to reach zero. The Trash is shared by the tests
 * and is therefore emptied before each one. Tests that need a second volume, a mount or much free
 * space skip themselves where the machine offers none.
 */
#include "core/TransferEngine.h"
#include "core/TransferJob.h"
#include "core/TransferState.h"
#include "platform/Durability.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "platform/VolumeId.h"
#include "platform/WorkLocks.h"
#include "TransferTestSupport.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// Reads the permission bits of the item itself, because lstat does not follow a link. The mask
// removes the file type: a regular file with st_mode 0100640 gives 0640.
unsigned modeOf(const QString& path)
{
    // Zeroed first, so a path that lstat cannot find yields mode 0 rather than leftover stack
    // contents.
    struct stat info {};
    ::lstat(Paths::encode(path).constData(), &info);
    return info.st_mode & 07777;
}

// Dates a file, folder or link. makeRichTree uses it on links too, including the one named
// Verweis, whose own date belongs to what a copy has to keep.
bool setTimes(const QString& path, const QDateTime& when)
{
    return TestSupport::setModified(path, when);
}

// A tree with everything a copy must keep: nested folders, a relative and a dangling
// link, an extended attribute, mode 0640 and 0750, dates from 2001.
QString makeRichTree(const QString& parent, bool withXattrs)
{
    // The tree's root is one folder named Projekt inside the parent, so a test can pass it to the
    // engine as a single step and look for the same name in the target.
    const QString root = parent + QStringLiteral("/Projekt");
    TestSupport::makeTree(root, {QStringLiteral("a.txt"), QStringLiteral("Unterordner/b.txt"),
                                 QStringLiteral("Unterordner/tief/c.bin"), QStringLiteral("leer/"),
                                 QStringLiteral(".versteckt")});
    // Overwrites the short file made above with 3145745 bytes. The 17 bytes beyond 3 MiB leave an
    // uneven rest, so a copy that works in round blocks has to get its last, shorter piece right.
    TestSupport::writeFile(root + QStringLiteral("/Unterordner/tief/c.bin"), QByteArray(3 * 1024 * 1024 + 17, 'z'));
    // The first argument is stored as the link's text, not resolved against the working folder.
    // Seen from Unterordner, "../a.txt" leads to the a.txt in the root, and it does so again in a
    // complete copy.
    QFile::link(QStringLiteral("../a.txt"), root + QStringLiteral("/Unterordner/Verweis"));
    QFile::link(QStringLiteral("fehlt"), root + QStringLiteral("/kaputt"));
    ::chmod(Paths::encode(root + QStringLiteral("/a.txt")).constData(), 0640);
    ::chmod(Paths::encode(root + QStringLiteral("/Unterordner")).constData(), 0750);
    // Callers pass false where attributes are not under test or the file system refuses them. The
    // sizes 3 and 6 are the bytes of the values without the terminating zero.
    if (withXattrs) {
        ::setxattr(Paths::encode(root + QStringLiteral("/a.txt")).constData(), "user.xdg.tags", "Rot", 3, 0);
        ::setxattr(Paths::encode(root + QStringLiteral("/Unterordner")).constData(), "user.test", "Ordner", 6, 0);
    }
    // The 345 milliseconds make a copy that keeps whole seconds only distinguishable from one that
    // keeps the finer part.
    const QDateTime old(QDate(2001, 5, 17), QTime(9, 30, 12, 345), Qt::UTC);
    // Dating comes after the last file, link and mode is in place, because creating an entry in a
    // folder renews that folder's modification time. The empty string at the end stands for the
    // root folder itself.
    const QStringList dated = {QStringLiteral("/a.txt"), QStringLiteral("/Unterordner/Verweis"),
                               QStringLiteral("/Unterordner/tief/c.bin"), QStringLiteral("/Unterordner/tief"),
                               QStringLiteral("/Unterordner"), QStringLiteral("/leer"), QString()};
    for (const QString& relative : dated)
        setTimes(root + relative, old);
    return root;
}


} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the slot
// of the same name, which then runs once per row and reads its values with QFETCH.
class tst_TransferEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each data row. Several tests expect exactly one Trash entry or
    // none, so what an earlier one threw away must not be counted.
    void init()
    {
        Trash::empty({});
    }

    // The tree is described before the transfer, and that description is compared with the copy
    // and with the source afterwards, so a change on either side shows up as a differing line.
    void treeArrivesIntact()
    {
        const QString from = TestSupport::makeFolder(QStringLiteral("von"));
        const QString to = TestSupport::makeFolder(QStringLiteral("nach"));
        // Asked before the tree is built, since the answer decides both whether attributes are set
        // and whether they are checked on the copy.
        const bool xattrs = TestSupport::supportsUserXattrs(from);
        const QString source = makeRichTree(from, xattrs);
        const QStringList before = describe(source);

        TransferState state;
        // A step is the source, the full target path including the new name, and whether an
        // existing item there may be replaced. The flag after the list chooses between copying
        // (false) and moving (true).
        const QStringList failures = TransferEngine::run({{source, to + QStringLiteral("/Projekt"), false}}, false, state);
        QCOMPARE(failures, QStringList());
        QCOMPARE(describe(to + QStringLiteral("/Projekt")), before);
        QCOMPARE(describe(source), before); // the source is untouched
        if (xattrs)
            QCOMPARE(xattrText(to + QStringLiteral("/Projekt/a.txt")), QStringLiteral("user.xdg.tags=Rot"));
        // Checks the link itself: a copy that followed it would have left a regular file with the
        // content of a.txt here.
        QVERIFY(QFileInfo(to + QStringLiteral("/Projekt/Unterordner/Verweis")).isSymLink());
        QCOMPARE(temporaries(to), QStringList());

        const TransferEngine::Size size = TransferEngine::measure(source);
        QCOMPARE(size.files, 6); // a.txt, b.txt, c.bin, .versteckt and the two links
        // What the run counted must equal what measure gives for the same tree, because the totals
        // shown for a job and its progress have to meet at the end.
        QCOMPARE(state.snapshot().bytes, size.bytes);
        QCOMPARE(state.snapshot().files, size.files);
    }

    // The expected sizes rest on makeTree writing a file's own relative path as its content, so
    // "a.txt" holds 5 bytes. Folders add neither bytes nor files, which is why the empty folder
    // gives 0 and 0.
    void measure_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QString>("item");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("files");
        QTest::newRow("leerer Ordner") << QStringList{QStringLiteral("leer/")} << QStringLiteral("leer") << qint64(0) << 0;
        QTest::newRow("eine Datei") << QStringList{QStringLiteral("a.txt")} << QStringLiteral("a.txt") << qint64(5) << 1;
        QTest::newRow("verschachtelt mit Verstecktem")
            << QStringList{QStringLiteral("o/a.txt"), QStringLiteral("o/u/b.txt"), QStringLiteral("o/.x")}
            << QStringLiteral("o") << qint64(7 + 9 + 4) << 3; // the entries hold their own names
        // An item that does not exist still counts as one file of 0 bytes; measuring it is no
        // error.
        QTest::newRow("fehlt") << QStringList{} << QStringLiteral("fehlt") << qint64(0) << 1;
    }
    // Builds the row's tree in a fresh folder and measures one item in it. The engine's function
    // is called with its scope, since this slot has the same name.
    void measure()
    {
        QFETCH(QStringList, tree);
        QFETCH(QString, item);
        QFETCH(qint64, bytes);
        QFETCH(int, files);
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, tree);
        QCOMPARE(TransferEngine::measure(root + u'/' + item), (TransferEngine::Size{bytes, files}));
    }

    // A link to a folder is one file and is not entered: neither the 5000 bytes behind it nor the
    // file there may show up in the size, and copying it must give a link again.
    void linkCountsItsOwnSize()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/Ordner/gross.bin"), QByteArray(5000, 'x'));
        QVERIFY(QFile::link(root + QStringLiteral("/Ordner"), root + QStringLiteral("/Verweis")));
        // The size of a symbolic link is the length of its target path in bytes, so the expected
        // value is taken from the encoded path and not from the number of characters.
        const qint64 linkSize = Paths::encode(root + QStringLiteral("/Ordner")).size();
        QCOMPARE(TransferEngine::measure(root + QStringLiteral("/Verweis")), (TransferEngine::Size{linkSize, 1}));

        const QString to = TestSupport::makeFolder();
        TransferState state;
        QCOMPARE(TransferEngine::run({{root + QStringLiteral("/Verweis"), to + QStringLiteral("/Verweis"), false}}, false, state),
                 QStringList());
        QVERIFY(QFileInfo(to + QStringLiteral("/Verweis")).isSymLink());
        // The link was made with an absolute path, so the copy must still point to the folder at
        // the old place.
        QCOMPARE(QFileInfo(to + QStringLiteral("/Verweis")).symLinkTarget(), root + QStringLiteral("/Ordner"));
    }

    // Checks the form of the name first, then its length limit, and finally that a transfer of
    // such a long name really works.
    void temporaryName()
    {
        const QString name = TransferEngine::temporaryName(QStringLiteral("Bericht.pdf"));
        // The leading dot hides the copy while it is made, eight uppercase hexadecimal digits
        // follow the prefix, and the original name stays readable at the end.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\.orvalis-kopie-[0-9A-F]{8}-Bericht\\.pdf$")).match(name).hasMatch(),
                 qPrintable(name));
        // A name near the limit still gives a temporary name the file system takes.
        const QString longName = QString(120, u'ä') + QStringLiteral(".txt");
        // In UTF-8 the 120 umlauts take 240 bytes and ".txt" 4, so the name has 244 bytes and is
        // valid by itself. The prefix, digits and hyphen add 15 + 8 + 1 = 24, which makes 268 and
        // exceeds 255. The name must therefore be shortened, and in a way that keeps its ending.
        const QString temporary = TransferEngine::temporaryName(longName);
        QVERIFY(Paths::encode(temporary).size() <= 255);
        QVERIFY(temporary.endsWith(QStringLiteral(".txt")));
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        TestSupport::writeFile(from + u'/' + longName, "lang");
        TransferState state;
        // The target gets the full 244-byte name; the shortening concerns the temporary name
        // alone.
        QCOMPARE(TransferEngine::run({{from + u'/' + longName, to + u'/' + longName, false}}, false, state), QStringList());
        QCOMPARE(TestSupport::readFile(to + u'/' + longName), QByteArray("lang"));
    }

    // Both folders come from makeFolder and are expected on one file system. The inode number
    // noted before the move tells a rename from a copy followed by a deletion, which would look
    // the same by content.
    void moveOnOneVolumeIsARename()
    {
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        const QString source = makeRichTree(from, false);
        const QStringList before = describe(source);
        struct stat original {};
        QVERIFY(::lstat(Paths::encode(source).constData(), &original) == 0);
        TransferState state;
        QCOMPARE(TransferEngine::run({{source, to + QStringLiteral("/Projekt"), false}}, true, state), QStringList());
        QVERIFY(!TestSupport::exists(source));
        struct stat moved {};
        QVERIFY(::lstat(Paths::encode(to + QStringLiteral("/Projekt")).constData(), &moved) == 0);
        QCOMPARE(moved.st_ino, original.st_ino); // the same folder, not a copy
        QCOMPARE(describe(to + QStringLiteral("/Projekt")), before);
        // Nothing was copied byte by byte, yet the progress has to show the item's full size, or a
        // job with renamed items would not reach its total.
        QCOMPARE(state.snapshot().bytes, TransferEngine::measure(to + QStringLiteral("/Projekt")).bytes);
    }

    // A rename cannot cross file systems, so here the move must copy the tree and then remove the
    // source. The target has to match the earlier description just as after a rename.
    void moveAcrossFileSystems()
    {
        TestSupport::SecondVolume volume;
        if (volume.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no second file system: ") + volume.reason));
        const QString from = TestSupport::makeFolder();
        const QString source = makeRichTree(from, false);
        const QStringList before = describe(source);
        TransferState state;
        QCOMPARE(TransferEngine::run({{source, volume.folder + QStringLiteral("/Projekt"), false}}, true, state),
                 QStringList());
        QVERIFY(!TestSupport::exists(source));
        QCOMPARE(describe(volume.folder + QStringLiteral("/Projekt")), before);
        QCOMPARE(temporaries(volume.folder), QStringList());
    }

    // A full target volume: German error, the source stays whole, nothing half-copied.
    void fullDisk_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("Kopieren") << false;
        QTest::newRow("Verschieben auf anderen Datenträger") << true;
    }
    // The volume holds 1 MiB and gross.raw needs 3 MiB, so the copy must fail with the disk full.
    // klein.jpg would fit, which is why the checks ask for the whole folder to be gone from the
    // target and not just the large file.
    void fullDisk()
    {
        QFETCH(bool, move);
        TestSupport::ScratchMount small(QStringLiteral("tmpfs"), QStringLiteral("size=1m"));
        if (!small.isMounted())
            QSKIP(qPrintable(small.reason()));
        const QString from = TestSupport::makeFolder();
        TestSupport::writeFile(from + QStringLiteral("/Fotos/klein.jpg"), "jpg");
        TestSupport::writeFile(from + QStringLiteral("/Fotos/gross.raw"), QByteArray(3 * 1024 * 1024, 'r'));
        const QStringList before = describe(from + QStringLiteral("/Fotos"));
        TransferState state;
        const QStringList failures =
            TransferEngine::run({{from + QStringLiteral("/Fotos"), small.path() + QStringLiteral("/Fotos"), false}}, move, state);
        // A failure is one line per failed step: the item's name, a colon and the reason in
        // German.
        QCOMPARE(failures, QStringList{QStringLiteral("Fotos: Auf dem Datenträger ist nicht genug Platz.")});
        // Matters most for the row that moves: the source may be deleted after a complete copy,
        // not after a failed one.
        QCOMPARE(describe(from + QStringLiteral("/Fotos")), before);
        QVERIFY(!TestSupport::exists(small.path() + QStringLiteral("/Fotos")));
        QCOMPARE(temporaries(small.path()), QStringList());
    }

    // The failure is provoked in two ways, since permission bits do not stop root from reading.
    // Both ways end with neither a finished nor a temporary copy in the target.
    void failureLeavesNoTemporary()
    {
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        TestSupport::writeFile(from + QStringLiteral("/Ordner/a.txt"), "a");
        TestSupport::writeFile(from + QStringLiteral("/Ordner/geheim.txt"), "g");
        TransferState state;
        if (::geteuid() == 0) {
            // Root reads everything: a target folder that vanished makes the failure.
            QCOMPARE(TransferEngine::run({{from + QStringLiteral("/Ordner"), to + QStringLiteral("/weg/Ordner"), false}}, false, state),
                     QStringList{QStringLiteral("Ordner: Das Objekt existiert nicht (mehr).")});
            // The engine must not create the missing parent folder to make the step succeed.
            QVERIFY(!TestSupport::exists(to + QStringLiteral("/weg")));
            QVERIFY(!TestSupport::exists(to + QStringLiteral("/Ordner")));
            QCOMPARE(temporaries(to), QStringList());
        } else {
            // An unreadable file; moved to another volume where there is one (a copy
            // there), else copied.
            QVERIFY(::chmod(Paths::encode(from + QStringLiteral("/Ordner/geheim.txt")).constData(), 0) == 0);
            TestSupport::SecondVolume volume;
            const QString target = volume.folder.isEmpty() ? to : volume.folder;
            // The move flag is set when there is a second volume. Within one volume a move would
            // be a rename, which does not open geheim.txt and so would not meet the missing
            // permission.
            QCOMPARE(TransferEngine::run({{from + QStringLiteral("/Ordner"), target + QStringLiteral("/Ordner"), false}},
                                         !volume.folder.isEmpty(), state),
                     QStringList{QStringLiteral("Ordner: Zugriff verweigert. Dir fehlen die nötigen Rechte.")});
            QVERIFY(TestSupport::exists(from + QStringLiteral("/Ordner/a.txt"))); // a failed move deletes nothing
            QVERIFY(!TestSupport::exists(target + QStringLiteral("/Ordner")));
            QCOMPARE(temporaries(target), QStringList());
        }
    }

    // A read that fails part way (the process's own memory file answers EIO) fails
    // the item, and nothing of it stays in the target.
    void readErrorFailsTheItem()
    {
        // The path leads to the memory of the process that opens it, here the test itself, as the
        // engine runs inside it. The file opens normally and the error comes with the read, so the
        // failure strikes after the temporary copy may already exist.
        const QString memory = QStringLiteral("/proc/self/mem");
        if (!QFileInfo(memory).isReadable())
            QSKIP("/proc/self/mem cannot be opened here");
        const QString to = TestSupport::makeFolder();
        TransferState state;
        QCOMPARE(TransferEngine::run({{memory, to + QStringLiteral("/mem"), false}}, false, state),
                 QStringList{QStringLiteral("mem: Beim Lesen oder Schreiben ist ein Ein-/Ausgabefehler aufgetreten.")});
        QVERIFY(!TestSupport::exists(to + QStringLiteral("/mem")));
        QCOMPARE(temporaries(to), QStringList());
    }

    // The target cannot hold extended attributes (ramfs): that is no error.
    void metadataTheTargetCannotHold()
    {
        // Three outcomes are told apart here: the content must arrive, the mode must be kept
        // because ramfs can store it, and the attribute may be lost without a reported failure.
        TestSupport::ScratchMount plain(QStringLiteral("ramfs"));
        if (!plain.isMounted())
            QSKIP(qPrintable(plain.reason()));
        const QString from = TestSupport::makeFolder();
        // Without attributes on the source there would be nothing to lose, and the test would pass
        // without showing anything.
        if (!TestSupport::supportsUserXattrs(from))
            QSKIP("the temporary folder keeps no user xattrs");
        const QString file = TestSupport::writeFile(from + QStringLiteral("/markiert.txt"), "m");
        QVERIFY(::setxattr(Paths::encode(file).constData(), "user.xdg.tags", "Blau", 4, 0) == 0);
        QVERIFY(::chmod(Paths::encode(file).constData(), 0640) == 0);
        TransferState state;
        QCOMPARE(TransferEngine::run({{file, plain.path() + QStringLiteral("/markiert.txt"), false}}, false, state),
                 QStringList());
        QCOMPARE(TestSupport::readFile(plain.path() + QStringLiteral("/markiert.txt")), QByteArray("m"));
        QCOMPARE(modeOf(plain.path() + QStringLiteral("/markiert.txt")), 0640u);
        QCOMPARE(xattrText(plain.path() + QStringLiteral("/markiert.txt")), QString());
    }

    // The owner is kept where the user may set it and silently left where not.
    void owner()
    {
        // Root may give files away, so there the foreign owner and group must arrive on the copy.
        // An ordinary user may not, so there the copy belongs to the user and the run still
        // reports no failure.
        const QString to = TestSupport::makeFolder();
        TransferState state;
        if (::geteuid() == 0) {
            const QString file = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/fremd.txt"), "f");
            QVERIFY(::chown(Paths::encode(file).constData(), 4321, 4321) == 0);
            QCOMPARE(TransferEngine::run({{file, to + QStringLiteral("/fremd.txt"), false}}, false, state), QStringList());
            QCOMPARE(QFileInfo(to + QStringLiteral("/fremd.txt")).ownerId(), 4321u);
            QCOMPARE(QFileInfo(to + QStringLiteral("/fremd.txt")).groupId(), 4321u);
        } else {
            // A file that usually belongs to root and is readable by others. If it belongs to the
            // current user or cannot be read, it proves nothing about a foreign owner and the test
            // skips.
            const QString system = QStringLiteral("/etc/hostname");
            if (QFileInfo(system).ownerId() == ::geteuid() || !QFileInfo(system).isReadable())
                QSKIP("no readable file of another owner");
            QCOMPARE(TransferEngine::run({{system, to + QStringLiteral("/hostname"), false}}, false, state), QStringList());
            QCOMPARE(QFileInfo(to + QStringLiteral("/hostname")).ownerId(), ::geteuid());
        }
    }

    // The rows mix files and folders on both sides because the new item takes the place of the old
    // one as a whole. A folder replacing another is not among them.
    void replacePutsTheExistingItemInTheTrash_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("existingIsFolder");
        QTest::addColumn<bool>("sourceIsFolder");
        QTest::newRow("Datei ersetzt Datei") << false << false << false;
        QTest::newRow("Ordner ersetzt Datei") << false << false << true;
        QTest::newRow("Datei ersetzt Ordner") << false << true << false;
        QTest::newRow("verschobene Datei ersetzt Datei") << true << false << false;
    }
    void replacePutsTheExistingItemInTheTrash()
    {
        QFETCH(bool, move);
        QFETCH(bool, existingIsFolder);
        QFETCH(bool, sourceIsFolder);
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        const QString source = from + QStringLiteral("/Plan");
        // The source is named Plan in each row, either as the file itself or as a folder holding
        // neu.txt, so the target path stays the same while the kind changes.
        TestSupport::writeFile(sourceIsFolder ? source + QStringLiteral("/neu.txt") : source, "neu");
        const QString existing = to + QStringLiteral("/Plan");
        if (existingIsFolder)
            TestSupport::writeFile(existing + QStringLiteral("/alt.txt"), "alt");
        else
            TestSupport::writeFile(existing, "alt");
        TransferState state;
        QCOMPARE(TransferEngine::run({{source, existing, true}}, move, state), QStringList());
        QCOMPARE(TestSupport::readFile(sourceIsFolder ? existing + QStringLiteral("/neu.txt") : existing),
                 QByteArray("neu"));
        // A copied source is still there and a moved one is gone, hence the negated flag.
        QCOMPARE(TestSupport::exists(source), !move);
        // The size is compared before first() is used, since first() must not be called on an
        // empty list.
        const QList<Trash::Entry> trashed = Trash::list({});
        QCOMPARE(trashed.size(), 1);
        // The Trash records the resolved path, so the expected folder is made canonical too;
        // otherwise a temporary folder reached through a link would compare as different.
        QCOMPARE(trashed.first().originalPath, QFileInfo(to).canonicalFilePath() + QStringLiteral("/Plan"));
        QCOMPARE(TestSupport::readFile(existingIsFolder ? trashed.first().filesPath + QStringLiteral("/alt.txt")
                                                        : trashed.first().filesPath),
                 QByteArray("alt"));
        QCOMPARE(temporaries(to), QStringList());
    }

    // When the Trash cannot take the old item, replacing still goes through: the old item is lost,
    // the new one is in place and no failure is reported. The mount test below shows a case where
    // this does not apply.
    void itemTheTrashRefusesIsDeleted()
    {
        // A home Trash whose "files" is no folder refuses everything.
        const QString files = Trash::homeTrash() + QStringLiteral("/files");
        // The folder has to go first, because a regular file cannot be created where a folder
        // stands.
        QDir(files).removeRecursively();
        TestSupport::writeFile(files, "kein Ordner");
        const QString to = TestSupport::makeFolder();
        const QString source = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/a.txt"), "neu");
        TestSupport::writeFile(to + QStringLiteral("/a.txt"), "alt");
        TransferState state;
        const QStringList failures = TransferEngine::run({{source, to + QStringLiteral("/a.txt"), true}}, false, state);
        // Removed before the first comparison. A failing QCOMPARE leaves the function at once, and
        // the blocked Trash would then break the tests that follow.
        QFile::remove(files);
        QCOMPARE(failures, QStringList());
        QCOMPARE(TestSupport::readFile(to + QStringLiteral("/a.txt")), QByteArray("neu"));
    }

    // "Ersetzen" of a folder that holds the mount point of another volume: the Trash
    // keeps it out, and it is not deleted for good instead. The step fails with the
    // reason, and the folder stays with all it holds.
    void replaceKeepsAFolderHoldingAMount()
    {
        const QString from = TestSupport::makeFolder();
        const QString to = QFileInfo(TestSupport::makeFolder()).canonicalFilePath();
        TestSupport::writeFile(from + QStringLiteral("/Projekt/neu.txt"), "neu");
        const QString existing = to + QStringLiteral("/Projekt");
        TestSupport::writeFile(existing + QStringLiteral("/alt.txt"), "alt");
        // The mount point must exist before something can be mounted on it.
        QVERIFY(QDir().mkpath(existing + QStringLiteral("/Sicherung")));
        TestSupport::ScratchMount volume(QStringLiteral("tmpfs"), QStringLiteral("size=1m"), 0,
                                         existing + QStringLiteral("/Sicherung"));
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.reason()));
        // Written after mounting, so the file lies on the mounted volume and not in the folder
        // underneath. It is the file that deleting the old folder recursively would destroy.
        const QString kept = TestSupport::writeFile(existing + QStringLiteral("/Sicherung/wichtig.txt"), "bleibt");
        TransferState state;
        const QStringList failures =
            TransferEngine::run({{from + QStringLiteral("/Projekt"), existing, true}}, false, state);
        QCOMPARE(failures.size(), 1);
        // Looks for the reason within the message instead of comparing the whole line, as the text
        // around it is not what this test settles.
        QVERIFY2(failures.first().contains(QStringLiteral("In „Projekt/Sicherung“ ist ein anderer Datenträger eingehängt.")),
                 qPrintable(failures.first()));
        QCOMPARE(TestSupport::readFile(existing + QStringLiteral("/alt.txt")), QByteArray("alt"));
        QCOMPARE(TestSupport::readFile(kept), QByteArray("bleibt"));
        QCOMPARE(TestSupport::readFile(from + QStringLiteral("/Projekt/neu.txt")), QByteArray("neu"));
        // The refused folder must not have left an entry in the Trash either.
        QVERIFY(Trash::list({}).isEmpty());
        QCOMPARE(temporaries(to), QStringList());
    }

    // "Ersetzen" where the existing item is the source itself, reached another way.
    void neverReplacesTheSourceWithItself_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("Kopieren") << false;
        QTest::newRow("Verschieben") << true;
    }
    // Throwing the existing item away first would throw away the source. The two steps reach the
    // same file by a folder link and by a hard link, so comparing path strings would not reveal
    // it.
    void neverReplacesTheSourceWithItself()
    {
        QFETCH(bool, move);
        const QString root = TestSupport::makeFolder();
        const QString source = TestSupport::writeFile(root + QStringLiteral("/echt/Bericht.pdf"), "pdf");
        QVERIFY(QFile::link(root + QStringLiteral("/echt"), root + QStringLiteral("/Verweis")));
        // A hard link is a second name for the same inode. Resolving links does not help here, as
        // /hart.pdf is already a canonical path; the identity shows in device and inode number.
        QVERIFY(::link(Paths::encode(source).constData(), Paths::encode(root + QStringLiteral("/hart.pdf")).constData())
                == 0);
        TransferState state;
        // Both steps go into one run, which also shows that the first refusal does not keep the
        // second step from being tried.
        const QStringList failures = TransferEngine::run(
            {{source, root + QStringLiteral("/Verweis/Bericht.pdf"), true}, {source, root + QStringLiteral("/hart.pdf"), true}},
            move, state);
        // The lines carry the name of the source, so the second one says Bericht.pdf although its
        // target was hart.pdf.
        QCOMPARE(failures, (QStringList{QStringLiteral("Bericht.pdf: Quelle und Ziel sind dasselbe Objekt."),
                                        QStringLiteral("Bericht.pdf: Quelle und Ziel sind dasselbe Objekt.")}));
        QCOMPARE(TestSupport::readFile(source), QByteArray("pdf"));
        QVERIFY(Trash::list({}).isEmpty());
    }

    // The source is the file Projekt inside the folder Projekt, and the target is that folder.
    // Moving the folder to the Trash to make room would take the source along before it was
    // copied.
    void neverReplacesAFolderHoldingTheSource()
    {
        const QString root = TestSupport::makeFolder();
        const QString source = TestSupport::writeFile(root + QStringLiteral("/Projekt/Projekt"), "innen");
        TransferState state;
        QCOMPARE(TransferEngine::run({{source, root + QStringLiteral("/Projekt"), true}}, false, state),
                 QStringList{QStringLiteral("Projekt: Das vorhandene Objekt enthält die Quelle und wird nicht ersetzt.")});
        QCOMPARE(TestSupport::readFile(source), QByteArray("innen"));
        QVERIFY(Trash::list({}).isEmpty());
    }

    void neverCopiesAFolderIntoItself()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/Ordner/Unter/a.txt"), "a");
        // Through this link the target /Abkürzung/Ordner is really /Ordner/Unter/Ordner. As text
        // the path does not begin with the source's path, so the links must be resolved to notice
        // the nesting.
        QVERIFY(QFile::link(root + QStringLiteral("/Ordner/Unter"), root + QStringLiteral("/Abkürzung")));
        TransferState state;
        QCOMPARE(TransferEngine::run({{root + QStringLiteral("/Ordner"), root + QStringLiteral("/Abkürzung/Ordner"), false}},
                                     false, state),
                 QStringList{QStringLiteral("Ordner: Der Zielordner liegt in der Quelle.")});
        QCOMPARE(temporaries(root), QStringList());
        QVERIFY(!TestSupport::exists(root + QStringLiteral("/Ordner/Unter/Ordner")));
    }

    // A source folder bind-mounted elsewhere shows its subfolder twice: copying the
    // source into that second place would copy itself without end.
    void intoABindMountOfItsOwnSubfolder_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("Kopieren") << false;
        QTest::newRow("Verschieben") << true;
    }
    // Unlike a symbolic link, a bind mount leaves no trace when a path is resolved. The target
    // Quelle below the mount is in truth /Quelle/Unter/tief/Quelle, which the engine has to
    // recognise without help from the path.
    void intoABindMountOfItsOwnSubfolder()
    {
        QFETCH(bool, move);
        const QString root = TestSupport::makeFolder();
        const QString source = root + QStringLiteral("/Quelle");
        TestSupport::makeTree(source, {QStringLiteral("a.txt"), QStringLiteral("Unter/b.txt"), QStringLiteral("Unter/tief/c.txt")});
        const auto mount = TestSupport::ScratchMount::bind(source + QStringLiteral("/Unter/tief"));
        if (!mount->isMounted())
            QSKIP(qPrintable(mount->reason()));
        // The target folder's own date changes: the refused copy was begun there.
        const auto contents = [&] {
            // Described anew on each call, once before and once after the run. The line of the
            // target folder is left out of both, so the remaining lines can be compared exactly.
            QStringList lines = describe(source);
            lines.removeIf([](const QString& line) { return line.startsWith(u"/Unter/tief mode="); });
            return lines;
        };
        const QStringList before = contents();
        TransferState state;
        QCOMPARE(TransferEngine::run({{source, mount->path() + QStringLiteral("/Quelle"), false}}, move, state),
                 QStringList{QStringLiteral("Quelle: Der Zielordner liegt in der Quelle.")});
        QCOMPARE(contents(), before);
        QCOMPARE(temporaries(source), QStringList());
    }

    // A temporary copy is locked from the moment it exists until it is in place, so
    // no cleanup, in this process or another, takes it for a leftover meanwhile.
    void temporaryCopyIsLockedUntilPlaced()
    {
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        TestSupport::makeTree(from + u"/Ordner"_s, {u"a.txt"_s, u"b/c.txt"_s});
        // Kept in a variable because copying, the lock and the final placing must speak of the
        // same path.
        const QString temporary = to + u'/' + TransferEngine::temporaryName(u"Ordner"_s);
        TransferState state;
        // copy() returns with the lock still held; the caller has to finish with placeTemporary,
        // which gives the copy its real name and releases the lock.
        QVERIFY(TransferEngine::copy(from + u"/Ordner"_s, temporary, state));
        QVERIFY(WorkLocks::isHeld(temporary));
        // The cleanup returns how many leftovers it removed, and 0 shows that it passed over the
        // locked copy.
        QCOMPARE(TransferEngine::removeStaleTemporaries(to), 0);
        // With --nonblock the flock tool ends with 1 when another process holds the lock. If the
        // lock were free it would run "true" and give 0, and a tool that is not installed gives a
        // negative value, so neither passes for a held lock.
        const QStringList probe{u"flock"_s, u"--exclusive"_s, u"--nonblock"_s, temporary, u"true"_s};
        QCOMPARE(QProcess::execute(probe.first(), probe.mid(1)), 1); // held against other processes too
        QVERIFY(TransferEngine::placeTemporary(temporary, to + u"/Ordner"_s));
        // Asked under the old temporary path, to show that no lock stays behind in the registry
        // for a name that no longer exists.
        QVERIFY(!WorkLocks::isHeld(temporary));
        QVERIFY(TestSupport::exists(to + u"/Ordner/b/c.txt"_s));
        QCOMPARE(temporaries(to), QStringList());
    }

    // The step in the middle fails because its name is taken and replacing was not allowed. The
    // third must still run, and the failed one counts as done in the progress.
    void secondOfThreeFailsAndProgressStillReachesTheTotal()
    {
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        const QString a = TestSupport::writeFile(from + QStringLiteral("/a.txt"), "aaaa");
        const QString b = TestSupport::writeFile(from + QStringLiteral("/b.txt"), "bbbbbb");
        const QString c = TestSupport::writeFile(from + QStringLiteral("/c.txt"), "cc");
        TestSupport::writeFile(to + QStringLiteral("/b.txt"), "belegt"); // planned as free, taken meanwhile
        TransferState state;
        const QStringList failures = TransferEngine::run(
            {{a, to + QStringLiteral("/a.txt"), false}, {b, to + QStringLiteral("/b.txt"), false}, {c, to + QStringLiteral("/c.txt"), false}},
            false, state);
        QCOMPARE(failures, QStringList{QStringLiteral("b.txt: Ein Objekt mit diesem Namen ist bereits vorhanden.")});
        QCOMPARE(TestSupport::readFile(to + QStringLiteral("/b.txt")), QByteArray("belegt"));
        QCOMPARE(TestSupport::readFile(to + QStringLiteral("/c.txt")), QByteArray("cc"));
        // 4 + 6 + 2 bytes: the 6 of b.txt are included although it was not copied, otherwise the
        // display would stop short of its total.
        QCOMPARE(state.snapshot().bytes, 12);
        QCOMPARE(state.snapshot().files, 3);
        QCOMPARE(temporaries(to), QStringList());
    }

    // Both steps were planned for a free name, but the first has taken it when the second begins.
    // The second must then fail and keep its source, even though this is a move.
    void twoSourcesOfOneName()
    {
        const QString to = TestSupport::makeFolder();
        const QString first = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/Notiz.txt"), "1");
        const QString second = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/Notiz.txt"), "2");
        TransferState state;
        const QStringList failures = TransferEngine::run(
            {{first, to + QStringLiteral("/Notiz.txt"), false}, {second, to + QStringLiteral("/Notiz.txt"), false}}, true, state);
        QCOMPARE(failures, QStringList{QStringLiteral("Notiz.txt: Ein Objekt mit diesem Namen ist bereits vorhanden.")});
        QCOMPARE(TestSupport::readFile(to + QStringLiteral("/Notiz.txt")), QByteArray("1"));
        QCOMPARE(TestSupport::readFile(second), QByteArray("2"));
    }

    void cancelledBeforeTheStartDoesNothing()
    {
        const QString to = TestSupport::makeFolder();
        const QString source = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/a.txt"), "a");
        TransferState state;
        // Cancelled before the run begins, so not even the first step is started. The empty list
        // of failures shows that being cancelled is not reported as one.
        state.cancel();
        QCOMPARE(TransferEngine::run({{source, to + QStringLiteral("/a.txt"), false}}, true, state), QStringList());
        QVERIFY(TestSupport::exists(source));
        QVERIFY(!TestSupport::exists(to + QStringLiteral("/a.txt")));
    }

    void startReportsTotalsAndCompletion()
    {
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        TestSupport::makeTree(from, {QStringLiteral("a.txt"), QStringLiteral("Ordner/b.txt"), QStringLiteral("Ordner/c.txt")});
        TransferJob job(false, QStringLiteral("nach"), 2);
        // The spies are connected before the start, so that no signal of the worker can be missed.
        QSignalSpy finished(&job, &TransferJob::finished);
        QSignalSpy measured(&job, &TransferJob::measuringChanged);
        TransferEngine::start(&job, {{from + QStringLiteral("/a.txt"), to + QStringLiteral("/a.txt"), false},
                                     {from + QStringLiteral("/Ordner"), to + QStringLiteral("/Ordner"), false}},
                              false);
        // Waiting runs the event loop, through which the worker's reports reach the job in this
        // thread.
        QVERIFY(finished.wait(TestSupport::kPatience));
        // Measuring ends once for the whole job and not once per item, and the totals compared
        // below are then in place.
        QCOMPARE(measured.count(), 1);
        QVERIFY(!job.measuring());
        QCOMPARE(job.totalFiles(), 3);
        // The files contain their own relative paths, so the total is 5 + 12 + 12 = 29 bytes.
        QCOMPARE(job.totalBytes(), qint64(QByteArray("a.txtOrdner/b.txtOrdner/c.txt").size()));
        // The signal carries the list of failures first and then whether the job was cancelled.
        QCOMPARE(finished.first().at(0).toStringList(), QStringList());
        QCOMPARE(finished.first().at(1).toBool(), false);
        QVERIFY(!job.isRefreshing());
        QCOMPARE(TestSupport::readFile(to + QStringLiteral("/Ordner/c.txt")), QByteArray("Ordner/c.txt"));
        // The worker leaves the registry right after handing over the completion.
        QTRY_COMPARE(TransferEngine::runningCount(), 0);
    }

    // The transfer must not depend on the job that shows it: when the job is deleted in the
    // middle, the worker still completes the move. There is no signal left to wait for, so the
    // test watches the number of running workers.
    void jobGoneBeforeTheEnd()
    {
        const QString to = TestSupport::makeFolder();
        const QString source = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/a.txt"), "a");
        // Created on the heap so that it can be deleted while the worker may still be running.
        auto* job = new TransferJob(true, QStringLiteral("nach"), 1);
        TransferEngine::start(job, {{source, to + QStringLiteral("/a.txt"), false}}, true);
        delete job; // the pane closed
        QTRY_COMPARE(TransferEngine::runningCount(), 0);
        QCOMPARE(TestSupport::readFile(to + QStringLiteral("/a.txt")), QByteArray("a"));
        QVERIFY(!TestSupport::exists(source));
    }

    // Cancelling (the panel's button, or quitting) during the copy of a large file
    // removes its partial temporary copy; finished items stay, later ones never start.
    void cancelDuringACopy_data()
    {
        QTest::addColumn<bool>("quitting");
        QTest::newRow("Abbrechen") << false;
        QTest::newRow("Programmende") << true;
    }
    // Cancels in the second of three steps, so one run shows what becomes of a finished, an
    // interrupted and an unstarted item.
    void cancelDuringACopy()
    {
        QFETCH(bool, quitting);
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        // The available blocks times the fragment size give the bytes an ordinary user may still
        // write. The factors are widened to 64 bits before multiplying, and the limit 6 << 30 is 6
        // GiB.
        struct statvfs space {};
        if (::statvfs(Paths::encode(to).constData(), &space) != 0
            || qint64(space.f_bavail) * qint64(space.f_frsize) < (6LL << 30))
            QSKIP("needs 6 GB of free space for a copy slow enough to cancel");
        const QString first = TestSupport::writeFile(from + QStringLiteral("/erst.txt"), "zuerst");
        const QString big = from + QStringLiteral("/gross.bin");
        {
            // Allocated, never written: no hole, so copied as 4 GB of data.
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // posix_fallocate returns the error number itself instead of setting errno, so
            // comparing with 0 is the full check.
            QCOMPARE(::posix_fallocate(file.handle(), 0, 4LL << 30), 0);
        }
        const QString last = TestSupport::writeFile(from + QStringLiteral("/zuletzt.txt"), "nie");
        TransferJob job(false, QStringLiteral("nach"), 3);
        QSignalSpy finished(&job, &TransferJob::finished);
        TransferEngine::start(&job, {{first, to + QStringLiteral("/erst.txt"), false},
                                     {big, to + QStringLiteral("/gross.bin"), false},
                                     {last, to + QStringLiteral("/zuletzt.txt"), false}},
                              false);
        // The 6 bytes are those of erst.txt. Once the count exceeds 6 + 8388608, the first file is
        // done and more than 8 MiB of the large one are copied, so the cancel surely falls into
        // that copy.
        QTRY_VERIFY(job.state()->snapshot().bytes > 6 + (8 << 20));
        QCOMPARE(temporaries(to).size(), 1);
        if (quitting) {
            // Blocks until the workers have ended, so the cleanup can be checked right after it,
            // without running the event loop.
            TransferEngine::cancelAllAndWait();
            QCOMPARE(TransferEngine::runningCount(), 0);
            QCOMPARE(temporaries(to), QStringList()); // gone before quitting goes on
        } else {
            // Sets the request and returns at once; the worker notices it while copying, so the
            // result is checked after the finished signal.
            job.state()->cancel();
        }
        // Needed in both rows: QSignalSpy::wait counts signals that arrive while it waits. After
        // cancelAllAndWait the worker is gone, but its completion still has to be delivered by the
        // event loop.
        QVERIFY(finished.wait(TestSupport::kPatience));
        QCOMPARE(finished.first().at(0).toStringList(), QStringList());
        QCOMPARE(finished.first().at(1).toBool(), true);
        QCOMPARE(temporaries(to), QStringList());
        QCOMPARE(TestSupport::readFile(to + QStringLiteral("/erst.txt")), QByteArray("zuerst"));
        QVERIFY(!TestSupport::exists(to + QStringLiteral("/gross.bin")));
        // The source keeps its full 4 GiB; cancelling removes the partial copy and nothing else.
        QCOMPARE(QFileInfo(big).size(), 4LL << 30);
        QVERIFY(!TestSupport::exists(to + QStringLiteral("/zuletzt.txt")));
        QVERIFY(TestSupport::exists(last));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the output of moc has to be included after
// it, or the meta-object code would be missing when linking.
ORVALIS_TEST_GUILESS_MAIN(tst_TransferEngine)
#include "tst_TransferEngine.moc"
