/*
 * Runs the pane model's compressing and tidying on real folders and compares the tree on disk, the
 * signals and the German texts with what is expected. A compress test builds a folder, selects
 * items, attaches a spy to compressFinished, starts the archive and lets the event loop run until
 * the signal is in. Where the moment matters, a held read stops zip in the middle of its work, so
 * that a cancel, a foreign file or a kill falls at a known point. A tidy test needs no waiting:
 * preview and result are checked straight after the calls. The tests share process-wide state,
 * namely the zip program that is set, the list of running work, the folder sizes and the Trash, so
 * several first bring it to a known state.
 */
#include "core/BrowserModel.h"
#include "core/FolderSizes.h"
#include "platform/RunningWork.h"
#include "platform/Trash.h"
#include "platform/ZipArchive.h"
#include "support/KilledChild.h"
#include "support/TestMain.h"

#include "HeldRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

namespace {

using TestSupport::exists;
using TestSupport::readFile;


using TestSupport::realFolder;

// Every path below root, relative, folders with a trailing slash, sorted.
QStringList treeOf(const QString& root)
{
    // The walk fills this list through its reference capture; a folder is added before its
    // contents, and the final sort decides the order.
    QStringList paths;
    const QDir base(root);
    // A lambda cannot name itself, so it gets itself as its first argument. The return type is
    // written out because the body calls self before a type could be deduced.
    const auto walk = [&](const auto& self, const QString& folder) -> void {
        // Hidden is needed to see zip's work folder, whose name starts with a dot, and System to
        // see links whose target is gone. Without NoDotAndDotDot the walk would climb into the
        // parent folder.
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                 | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            const QString relative = base.relativeFilePath(entry.filePath());
            // isDir() follows links, so the second test keeps a link to a folder as a plain entry
            // without a slash. The walk thus stays below root and cannot run in circles.
            if (entry.isDir() && !entry.isSymLink()) {
                paths.append(relative + u'/');
                self(self, entry.filePath());
            } else {
                paths.append(relative);
            }
        }
    };
    walk(walk, root);
    // The order is by character code, and expected lists must be written the same way: a space
    // comes before a dot and a dot before a slash, so "Fotos (2).zip", "Fotos.zip", "Fotos/" is
    // sorted. Capitals come before small letters, which puts "Fotos/Unter/" ahead of
    // "Fotos/a.jpg".
    paths.sort();
    return paths;
}

// Reads a little-endian number by starting at its last byte and shifting the sum up for each one
// before it. The bytes 2E 01 give 1 first, then 1 * 256 + 46 = 302. At most four bytes fit the
// result, and the caller makes sure that they lie inside the data.
quint32 le(const QByteArray& data, qsizetype at, int bytes)
{
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint8(data.at(at + i));
    return value;
}

// The names stored in a ZIP archive, read from its central directory as they are
// (unzip makes line breaks in names harmless when it extracts them).
QStringList zipNames(const QString& path)
{
    const QByteArray data = readFile(path);
    // The end record is searched from the back because it closes the archive, while packed data
    // before it could hold the same four bytes by chance. Its fixed part is 22 bytes long; a file
    // without room for that yields an empty list, which then fails the comparison.
    const qsizetype end = data.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > data.size())
        return {};
    // At offset 10 the end record holds the total number of entries, at offset 16 the place in the
    // file where the central directory starts.
    const quint32 count = le(data, end + 10, 2);
    qsizetype at = le(data, end + 16, 4);
    QStringList names;
    // The fixed part of a directory entry takes 46 bytes, so this bound keeps the reads of its
    // fields inside the data even if the count promises more entries than there are.
    for (quint32 i = 0; i < count && at + 46 <= data.size(); ++i) {
        // A wrong signature means that the position has slipped. An empty list is returned then,
        // not the names read so far, so that a broken archive cannot pass as a shorter one.
        if (le(data, at, 4) != 0x02014b50)
            return {};
        const quint32 nameLength = le(data, at + 28, 2);
        const quint32 extraLength = le(data, at + 30, 2);
        const quint32 commentLength = le(data, at + 32, 2);
        names.append(QString::fromUtf8(data.mid(at + 46, nameLength)));
        // The name, the extra field and the comment follow the fixed part, each with its own
        // length. With a name of 10 bytes, an extra field of 24 and no comment, the next entry
        // starts 46 + 10 + 24 = 80 bytes on.
        at += 46 + nameLength + extraLength + commentLength;
    }
    names.sort();
    return names;
}

// Waits up to a minute for compressFinished and then asks that the busy text is gone. True says
// only that the run has ended: whether an archive was made is the signal's second argument, which
// the callers check themselves.
bool waitForCompress(BrowserModel& model, QSignalSpy& finished)
{
    // QSignalSpy::wait() reacts only to a signal that comes after the call, so one that is already
    // recorded has to be looked for first. A spy used for a second run must be cleared before it,
    // or the old signal would end the wait at once.
    if (finished.isEmpty() && !finished.wait(60000))
        return false;
    return !model.busyMessage();
}

// Three photos of 64 KB in folder/Fotos.
void makePhotos(const QString& folder)
{
    // Each photo is filled with the first letter of its name: a.jpg is 65,536 times "a".
    for (const QString& name : {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")})
        TestSupport::writeFile(folder + QStringLiteral("/Fotos/") + name, QByteArray(64 * 1024, name.at(0).toLatin1()));
}

// The read at which zip is held while it packs "Fotos": that of its second photo.
bool isSecondPhoto(const QString& path)
{
    return path.endsWith(QStringLiteral("/Fotos/b.jpg"));
}

// The killed child "komprimiere" packs the entry "Fotos" of the folder at the first
// argument into the archive at the second, and is killed while zip reads (the test
// holds the read).
int compressChild(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // value() gives an empty string for an argument that is not there, where an index would be out
    // of range. The two arguments are the ones that killedCompressIsClearedByTheNext passes along.
    const QStringList arguments = KilledChild::arguments();
    (void)ZipArchive::create(arguments.value(0), arguments.value(1), {QStringLiteral("Fotos")});
    // Reached only if the archive ends before the kill does its work. The exit code is 1 whether
    // create() succeeded or not.
    return 1;
}

} // namespace

// Qt Test calls the private slots as tests in the order they are declared, and a function whose
// name ends in _data supplies the rows for the test of the same name. The column names given there
// must match those fetched with QFETCH in the test.
class tst_BrowserModelTidy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init() before each test and again before each of its rows. Without the
        // reset, the script or the missing path set by compressFailureIsReported would still be in
        // use in the rows and tests after it.
        ZipArchive::setProgram({});
    }

    // The rows cover capitals in the ending, a double ending such as .tar.gz, and the two ways
    // into "Sonstiges": no ending at all, and one that no category knows.
    void category_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("category");
        QTest::newRow("Foto.JPG") << QStringLiteral("Foto.JPG") << QStringLiteral("Bilder");
        QTest::newRow("clip.mov") << QStringLiteral("clip.mov") << QStringLiteral("Videos");
        QTest::newRow("song.mp3") << QStringLiteral("song.mp3") << QStringLiteral("Musik");
        QTest::newRow("backup.7z") << QStringLiteral("backup.7z") << QStringLiteral("Archive");
        QTest::newRow("disk.dmg") << QStringLiteral("disk.dmg") << QStringLiteral("Archive");
        QTest::newRow("archiv.tar.gz") << QStringLiteral("archiv.tar.gz") << QStringLiteral("Archive");
        QTest::newRow("brief.docx") << QStringLiteral("brief.docx") << QStringLiteral("Dokumente");
        QTest::newRow("notes.txt") << QStringLiteral("notes.txt") << QStringLiteral("Dokumente");
        QTest::newRow("report.pdf") << QStringLiteral("report.pdf") << QStringLiteral("Dokumente");
        QTest::newRow("README") << QStringLiteral("README") << QStringLiteral("Sonstiges");
        QTest::newRow("paket.deb") << QStringLiteral("paket.deb") << QStringLiteral("Programme");
        QTest::newRow("Werkzeug.AppImage") << QStringLiteral("Werkzeug.AppImage") << QStringLiteral("Programme");
        QTest::newRow("unbekannte Endung") << QStringLiteral("daten.xyzq") << QStringLiteral("Sonstiges");
    }

    void category()
    {
        QFETCH(QString, name);
        QFETCH(QString, category);
        // No file is created at this path, so the category has to come from the name alone.
        QCOMPARE(BrowserModel::category(QStringLiteral("/irgendwo/") + name), category);
    }

    // ---- Compress ------------------------------------------------------------------

    void compressNothingSelectedDoesNothing()
    {
        const QString folder = realFolder();
        TestSupport::writeFile(folder + QStringLiteral("/a.txt"));
        BrowserModel model(folder);
        QSignalSpy busy(&model, &BrowserModel::busyMessageChanged);
        model.compressSelection();
        // The spy has watched since before the call, so a busy text that was set and cleared again
        // at once would be counted too.
        QCOMPARE(busy.count(), 0);
        QVERIFY(!model.busyMessage());
    }

    // A folder is stored with its tree and links as links, under a free archive name.
    void compressOneFolder()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            QSKIP("unzip (package unzip) is not installed");
        const QString folder = realFolder();
        // makeTree writes each file's relative path into it, which is why "Fotos.zip" can be
        // recognised by its content below. Since that name is taken, the new archive has to become
        // "Fotos (2).zip".
        TestSupport::makeTree(folder, {QStringLiteral("Fotos/a.jpg"), QStringLiteral("Fotos/Unter/b.jpg"),
                                       QStringLiteral("Fotos.zip")});
        // The link's target is relative, so the unpacked link leads to the a.jpg unpacked beside
        // it. An absolute target would lead back to the source folder, and the comparison at the
        // end would fail.
        QVERIFY(QFile::link(QStringLiteral("a.jpg"), folder + QStringLiteral("/Fotos/verweis")));
        BrowserModel model(folder);
        model.setSelection({folder + QStringLiteral("/Fotos")});
        QSignalSpy finished(&model, &BrowserModel::compressFinished);
        model.compressSelection();
        // Checked before the event loop runs again, so compressSelection() itself has to set the
        // busy text and register the running work.
        QCOMPARE(model.busyMessage(), std::optional<QString>(QStringLiteral("Komprimiere …")));
        // Quitting waits for the archive while zip writes it.
        QCOMPARE(RunningWork::shared().works().size(), 1);
        QCOMPARE(RunningWork::shared().works().first().title, QStringLiteral("„Fotos (2).zip“ erstellen"));
        QVERIFY(waitForCompress(model, finished));
        // The entry may leave the list a little after compressFinished, so this is polled and not
        // checked once.
        QTRY_VERIFY(RunningWork::shared().isEmpty());
        const QString archive = folder + QStringLiteral("/Fotos (2).zip");
        QCOMPARE(finished.first().at(0).toString(), archive);
        QVERIFY(finished.first().at(1).toBool());
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(readFile(folder + QStringLiteral("/Fotos.zip")), QByteArray("Fotos.zip"));
        QVERIFY(TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}));
        // The archive has the rights of any new file there, and nothing else is left.
        QCOMPARE(QFileInfo(archive).permissions(),
                 QFileInfo(TestSupport::writeFile(realFolder(QStringLiteral("neu")) + QStringLiteral("/neu"))).permissions());
        // Hidden names are listed as well, since a leftover work folder starts with a dot and
        // would not show up otherwise.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{QStringLiteral("Fotos"), QStringLiteral("Fotos (2).zip"), QStringLiteral("Fotos.zip")}));

        const QString out = realFolder(QStringLiteral("entpackt"));
        QVERIFY(TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), out}));
        QCOMPARE(treeOf(out), (QStringList{QStringLiteral("Fotos/"), QStringLiteral("Fotos/Unter/"),
                                           QStringLiteral("Fotos/Unter/b.jpg"), QStringLiteral("Fotos/a.jpg"),
                                           QStringLiteral("Fotos/verweis")}));
        // symLinkTarget() returns an absolute path and is empty for a plain file, so this fails
        // both when zip stored a copy of the photo and when the link points elsewhere.
        QCOMPARE(QFileInfo(out + QStringLiteral("/Fotos/verweis")).symLinkTarget(), out + QStringLiteral("/Fotos/a.jpg"));
        // The new archive shows up in the listing, unselected.
        QCOMPARE(model.selection(), QSet<QString>{folder + QStringLiteral("/Fotos")});
        bool listed = false;
        for (const FileItem& item : model.items())
            listed = listed || item.url() == archive;
        QVERIFY(listed);
    }

    // The folder that receives the archive is measured again where it is listed, as
    // after every other change the program makes.
    void compressTellsTheFolderSizes()
    {
        FolderSizes& sizes = FolderSizes::shared();
        sizes.setEnabled(true);
        const QString parent = realFolder();
        const QString folder = parent + QStringLiteral("/Ablage");
        // Random bytes hardly shrink when packed, so the archive adds a clear amount to the
        // folder's size. The fixed seed gives the same bytes on each run. fillRange counts in
        // 32-bit words: 100,000 / 4 = 25,000 words fill the buffer exactly, which needs a size
        // divisible by four.
        QByteArray noise(100'000, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        const QString data = TestSupport::writeFile(folder + QStringLiteral("/daten.bin"), noise);
        // Showing the parent puts "Ablage" into a listing, and that gets it measured; the test
        // itself does not ask for a measurement. The size is awaited before compressing, so that a
        // later change can only come from a new measurement.
        BrowserModel above(parent);
        QTRY_VERIFY_WITH_TIMEOUT(sizes.size(folder).has_value(), TestSupport::kPatience);
        QCOMPARE(*sizes.size(folder), qint64(noise.size()));

        BrowserModel model(folder);
        model.setSelection({data});
        QSignalSpy finished(&model, &BrowserModel::compressFinished);
        model.compressSelection();
        QVERIFY(waitForCompress(model, finished));
        QVERIFY(finished.first().at(1).toBool());
        // The expected size is the data plus its archive: if the archive took 100,200 bytes, the
        // folder would have to reach 200,200. The new measurement comes with a delay, so the
        // comparison is repeated, and a size not known at the moment counts as 0.
        const qint64 held = noise.size() + QFileInfo(folder + QStringLiteral("/daten.bin.zip")).size();
        QTRY_COMPARE_WITH_TIMEOUT(sizes.size(folder).value_or(0), held, TestSupport::kPatience);
    }

    // Names that look like options, or hold a line break, are archived as files.
    void compressSeveralWithAwkwardNames()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            QSKIP("unzip (package unzip) is not installed");
        const QString folder = realFolder();
        // "-x" and "-@" are options of zip, "*.txt" would match "normal.txt" as well if it were
        // taken for a pattern, and the line break would split a name in a list read line by line.
        // Each file holds its own name as content.
        const QStringList names{QStringLiteral("-x"), QStringLiteral("zwei\nZeilen.txt"), QStringLiteral("-@"),
                                QStringLiteral("*.txt"), QStringLiteral("normal.txt")};
        QSet<QString> selection;
        for (const QString& name : names)
            selection.insert(TestSupport::writeFile(folder + u'/' + name, name.toUtf8()));
        BrowserModel model(folder);
        model.setSelection(selection);
        QSignalSpy finished(&model, &BrowserModel::compressFinished);
        model.compressSelection();
        QVERIFY(waitForCompress(model, finished));
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        // With more than one item selected the archive is called "Archiv.zip"; a single item gives
        // it its own name, as in "daten.bin.zip".
        const QString archive = folder + QStringLiteral("/Archiv.zip");
        QVERIFY(TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}));

        // The selection is a set without a fixed order, so the names are compared sorted on both
        // sides.
        QStringList expected = names;
        expected.sort();
        QCOMPARE(zipNames(archive), expected);
    }

    // A search hit from a subfolder is found by the archiver under its path.
    void compressSearchHitFromASubfolder()
    {
        const QString folder = realFolder();
        const QString hit = TestSupport::writeFile(folder + QStringLiteral("/Unter/Treffer.txt"), "x");
        BrowserModel model(folder);
        // The folder's own listing would show only "Unter", so the hit is put into the model by
        // hand, as a search would do it. The file was written just above, so there is an item to
        // dereference.
        model.setItems({*FileItem::read(hit)});
        model.setSelection({hit});
        QSignalSpy finished(&model, &BrowserModel::compressFinished);
        model.compressSelection();
        QVERIFY(waitForCompress(model, finished));
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        // The archive goes into the folder that the pane shows, not into "Unter" beside the hit,
        // and its name leaves the subfolder out.
        QVERIFY(exists(folder + QStringLiteral("/Treffer.txt.zip")));
    }

    // Cancelled while zip writes, from the pane's busy text or by quitting (the ticket):
    // zip ends (at once on SIGTERM, or killed once its grace is over), no archive and
    // no work file stays, nothing is reported, and the next try gets the plain name.
    void compressCancelled_data()
    {
        QTest::addColumn<bool>("fromThePane");
        QTest::addColumn<bool>("zipEndsOnSigterm");
        QTest::newRow("Abbrechen neben „Komprimiere …“") << true << true;
        QTest::newRow("Abbrechen beim Beenden") << false << true;
        QTest::newRow("zip hängt und wird beendet") << true << false;
    }
    void compressCancelled()
    {
        QFETCH(bool, fromThePane);
        QFETCH(bool, zipEndsOnSigterm);
        if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            QSKIP("unzip (package unzip) is not installed");
        const QString folder = realFolder();
        for (const QString& name : {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")})
            TestSupport::writeFile(folder + QStringLiteral("/Fotos/") + name, QByteArray(64 * 1024, name.at(0).toLatin1()));
        const QStringList before = treeOf(folder);
        // zip's read of the second file waits until it is let go (never, in the last row).
        TestSupport::HeldRead held(folder + QStringLiteral("/Fotos/b.jpg"),
                                   [](const QString& path) { return path.endsWith(QStringLiteral("/Fotos/b.jpg")); });
        // Where reads cannot be held, the test is skipped with the reason, since a cancel could
        // not be timed without it.
        if (!held.isReady())
            QSKIP(qPrintable(held.reason()));
        // The ends of the compressions before are announced.
        QTRY_VERIFY(RunningWork::shared().isEmpty());

        BrowserModel model(folder);
        model.setSelection({folder + QStringLiteral("/Fotos")});
        QSignalSpy finished(&model, &BrowserModel::compressFinished);
        model.compressSelection();
        QVERIFY(model.busyCancellable());
        QCOMPARE(RunningWork::shared().works().size(), 1);
        // From here on zip is known to be stopped inside a read, so the archive cannot be finished
        // before the cancel arrives. The process id is kept to check later that zip is really
        // gone.
        const pid_t zip = held.waitHeld();
        QVERIFY(zip > 0);
        QVERIFY(treeOf(folder) != before); // zip's work file is on the disk

        if (fromThePane)
            model.cancelBusy();
        else
            RunningWork::shared().cancel();
        // Cancelling only asks zip to end. The busy text has to stay until it has done so, and the
        // event loop has not run since the call.
        QCOMPARE(model.busyMessage(), std::optional<QString>(QStringLiteral("Komprimiere …")));
        if (zipEndsOnSigterm) {
            // The read may be let go only once the signal is waiting at zip. Released earlier, zip
            // could read on and finish the archive before SIGTERM reached it. In the last row
            // nothing is released, so the signal alone does not end zip and it has to be killed.
            QTRY_VERIFY(TestSupport::signalPending(zip, SIGTERM));
            held.release();
        }
        QVERIFY(waitForCompress(model, finished));
        // A cancelled run is told apart from a failed one by the error text: both report false,
        // but only a failure leaves a message.
        QVERIFY(!finished.first().at(1).toBool());
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QTRY_VERIFY(RunningWork::shared().isEmpty());
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH says that it is
        // gone and also that its parent has collected it, since an ended process that still waits
        // for that would be found. errno is read only after the call has failed.
        QVERIFY(::kill(zip, 0) != 0 && errno == ESRCH);
        QCOMPARE(treeOf(folder), before);

        // waitForCompress() would take the cancelled run's signal for the new one if it were still
        // in the spy. The selection is not set again, so it has to have outlived the cancel.
        finished.clear();
        model.compressSelection();
        QVERIFY(waitForCompress(model, finished));
        QVERIFY(finished.first().at(1).toBool());
        const QString archive = folder + QStringLiteral("/Fotos.zip");
        QCOMPARE(finished.first().at(0).toString(), archive);
        QVERIFY(TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}));
        QStringList after = before;
        after.append(QStringLiteral("Fotos.zip"));
        // Sorting is needed after the append because "Fotos.zip" belongs before "Fotos/": the dot
        // comes before the slash.
        after.sort();
        QCOMPARE(treeOf(folder), after);
    }

    // Another program writes a file at the archive's name while zip packs: cancelled,
    // its file stays as it is; finished, the archive takes the next free name, which
    // the pane reports, and the other file stays too.
    void compressKeepsWhatAnotherProgramWrote_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("abgebrochen") << true;
        QTest::newRow("fertig") << false;
    }
    void compressKeepsWhatAnotherProgramWrote()
    {
        QFETCH(bool, cancelled);
        if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            QSKIP("unzip (package unzip) is not installed");
        const QString folder = realFolder();
        makePhotos(folder);
        QStringList expected = treeOf(folder);
        TestSupport::HeldRead held(folder + QStringLiteral("/Fotos/b.jpg"), isSecondPhoto);
        if (!held.isReady())
            QSKIP(qPrintable(held.reason()));

        BrowserModel model(folder);
        model.setSelection({folder + QStringLiteral("/Fotos")});
        QSignalSpy finished(&model, &BrowserModel::compressFinished);
        model.compressSelection();
        const pid_t zip = held.waitHeld();
        QVERIFY(zip > 0);
        // The name was still free when the run began and is taken only while zip is packing. The
        // model therefore has to look again when it puts the archive in place; a check at the
        // start is not enough.
        const QString theirs = TestSupport::writeFile(folder + QStringLiteral("/Fotos.zip"), "ein anderes Archiv");
        if (cancelled) {
            model.cancelBusy();
            QTRY_VERIFY(TestSupport::signalPending(zip, SIGTERM));
        }
        held.release();
        QVERIFY(waitForCompress(model, finished));
        // Holds in both rows: finding the name taken is no error, since the archive only moves on
        // to the next free one.
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(readFile(theirs), QByteArray("ein anderes Archiv"));
        // The other program's file is expected in both rows; only the finished run adds "Fotos
        // (2).zip" to it.
        expected.append(QStringLiteral("Fotos.zip"));
        if (cancelled) {
            QVERIFY(!finished.first().at(1).toBool());
        } else {
            QVERIFY(finished.first().at(1).toBool());
            const QString archive = folder + QStringLiteral("/Fotos (2).zip");
            QCOMPARE(finished.first().at(0).toString(), archive);
            QVERIFY(TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}));
            expected.append(QStringLiteral("Fotos (2).zip"));
        }
        expected.sort();
        QCOMPARE(treeOf(folder), expected);
    }

    // A program killed while zip packs takes zip with it. The work folder it leaves,
    // with zip's partial archive, is known by its record: the next archive in that
    // folder removes it, while a folder of the user's that only looks like one stays
    // with all it holds.
    void killedCompressIsClearedByTheNext()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            QSKIP("unzip (package unzip) is not installed");
        const QString folder = realFolder();
        makePhotos(folder);
        // This folder has the same prefix as a work folder of the program but no record. It is
        // written before the tree is noted, so its disappearance would show in the last
        // comparison.
        const QString mine = TestSupport::writeFile(folder + QStringLiteral("/.orvalis-zip-Urlaub/Bild.jpg"), "Bild");
        const QStringList before = treeOf(folder);
        TestSupport::HeldRead held(folder + QStringLiteral("/Fotos/b.jpg"), isSecondPhoto);
        if (!held.isReady())
            QSKIP(qPrintable(held.reason()));
        pid_t zip = 0;
        QString reason;
        // The child is killed once the condition turns true, that is, once zip is held at the
        // second photo. The condition also stores zip's process id, which is needed after the
        // kill.
        QVERIFY2(KilledChild::killWhen(QStringLiteral("komprimiere"), {folder, folder + QStringLiteral("/Fotos.zip")},
                                       [&] { return (zip = held.waitHeld()) > 0; }, reason),
                 qPrintable(reason));
        // zip has to end while its read is still held. If the read were let go first, zip could
        // run to its end on its own, and the check would no longer show that the kill took it
        // along.
        QTRY_VERIFY2(TestSupport::hasEnded(zip), "zip outlived the program that started it");
        held.release();
        // Its work folder stayed, beside the user's.
        QStringList left = treeOf(folder);
        // Taking away what was there before leaves only the new paths. They stay sorted, so the
        // first one is the work folder itself and its contents follow.
        for (const QString& path : before)
            left.removeOne(path);
        QVERIFY2(!left.isEmpty() && left.first().startsWith(QStringLiteral(".orvalis-zip-")),
                 qPrintable(left.join(u", ")));

        BrowserModel model(folder);
        model.setSelection({folder + QStringLiteral("/Fotos")});
        QSignalSpy finished(&model, &BrowserModel::compressFinished);
        model.compressSelection();
        QVERIFY(waitForCompress(model, finished));
        QVERIFY(finished.first().at(1).toBool());
        const QString archive = folder + QStringLiteral("/Fotos.zip");
        QVERIFY(TestSupport::runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}));
        QStringList after = before;
        after.append(QStringLiteral("Fotos.zip"));
        after.sort();
        // The tree is the old one plus the new archive, so the work folder left by the killed
        // child must be gone while the user's folder is still there.
        QCOMPARE(treeOf(folder), after);
        QCOMPARE(readFile(mine), QByteArray("Bild"));
    }

    // A failed run is reported and leaves no archive, not even a partial one.
    void compressFailureIsReported_data()
    {
        // The program column chooses the cause of the failure: empty keeps the real zip and
        // deletes a selected file, "-" sets a path where no program is, and other text is written
        // out as a script that stands in for zip.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("message");
        QTest::newRow("Datei verschwunden")
            << QString() << QStringLiteral("„Archiv.zip“ konnte nicht erstellt werden: "
                                       "„weg.txt“ wurde nicht gefunden.");
        // The script writes half an archive to its sixth argument and ends with code 18, which has
        // to become the message about unreadable items. It relies on the place of the output file
        // in the command line that ZipArchive builds, so a change there needs a change here.
        QTest::newRow("zip bricht mit halbem Archiv ab")
            << QStringLiteral("#!/bin/sh\necho halb > \"$6\"\nexit 18\n")
            << QStringLiteral("„Archiv.zip“ konnte nicht erstellt werden: "
                              "Nicht alle ausgewählten Objekte konnten gelesen werden.");
        QTest::newRow("zip fehlt") << QStringLiteral("-")
                                   << QStringLiteral("„Archiv.zip“ konnte nicht erstellt werden: Das Programm "
                                                     "„/nirgends/zip“ fehlt. Installiere das Paket „zip“.");
    }

    void compressFailureIsReported()
    {
        QFETCH(QString, program);
        QFETCH(QString, message);
        const QString folder = realFolder();
        const QString kept = TestSupport::writeFile(folder + QStringLiteral("/bleibt.txt"), "1");
        const QString gone = TestSupport::writeFile(folder + QStringLiteral("/weg.txt"), "2");
        BrowserModel model(folder);
        // Both files are selected while they still exist; "weg.txt" is removed only afterwards, so
        // the model goes into the run with a selection that no longer matches the disk.
        model.setSelection({kept, gone});
        if (program == u"-") {
            ZipArchive::setProgram(QStringLiteral("/nirgends/zip"));
        } else if (!program.isEmpty()) {
            // The script lies in a folder of its own, so it does not appear in the one being
            // packed. It needs the executable bit, or it could not be started at all.
            const QString script = TestSupport::writeFile(realFolder(QStringLiteral("bin")) + QStringLiteral("/zip"),
                                                          program.toUtf8());
            QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            ZipArchive::setProgram(script);
        } else {
            QVERIFY(QFile::remove(gone));
        }
        QSignalSpy finished(&model, &BrowserModel::compressFinished);
        model.compressSelection();
        QVERIFY(waitForCompress(model, finished));
        QVERIFY(!finished.first().at(1).toBool());
        QCOMPARE(model.errorMessage(), std::optional<QString>(message));
        QVERIFY(!exists(folder + QStringLiteral("/Archiv.zip")));
        QVERIFY(exists(kept));
    }

    // ---- Tidy ----------------------------------------------------------------------

    void previewByType()
    {
        const QString folder = realFolder();
        TestSupport::makeTree(folder, {QStringLiteral("a.jpg"), QStringLiteral("b.png"), QStringLiteral("c.pdf"),
                                       QStringLiteral("Unterordner/")});
        BrowserModel model(folder);
        // The two pictures share one line, the PDF gets its own, and the subfolder is not counted.
        // Categories without a file are left out.
        QCOMPARE(model.tidyPreview(BrowserModel::TidyMode::byType),
                 QStringLiteral("Bilder: 2 Datei(en)\nDokumente: 1 Datei(en)"));
    }

    void onlySubfoldersMeansNothingToDo()
    {
        const QString folder = realFolder();
        TestSupport::makeTree(folder, {QStringLiteral("Eins/"), QStringLiteral("Zwei/x.txt")});
        BrowserModel model(folder);
        // An empty preview means that there is nothing to tidy. tidy() then does not even load the
        // folder again, which the spy below confirms.
        QCOMPARE(model.tidyPreview(BrowserModel::TidyMode::byDate), QString());
        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);
        model.tidy(BrowserModel::TidyMode::byDate);
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(treeOf(folder), (QStringList{QStringLiteral("Eins/"), QStringLiteral("Zwei/"),
                                              QStringLiteral("Zwei/x.txt")}));
    }

    // Existing category folders are used; names taken there get the collision-free
    // name; folders stay; a second run moves nothing.
    void tidyByType()
    {
        const QString folder = realFolder();
        // "Foto.JPG" exists at the top and in "Bilder". As each file holds its relative path, the
        // contents show later that the moved one got the new name and the one already there was
        // not overwritten.
        TestSupport::makeTree(folder, {QStringLiteral("Foto.JPG"), QStringLiteral("README"), QStringLiteral("notes.txt"),
                                       QStringLiteral("Bilder/Foto.JPG"), QStringLiteral("Projekt/"),
                                       QStringLiteral("Werkzeug.AppImage")});
        BrowserModel model(folder);
        QCOMPARE(model.tidyPreview(BrowserModel::TidyMode::byType),
                 QStringLiteral("Bilder: 1 Datei(en)\nDokumente: 1 Datei(en)\nProgramme: 1 Datei(en)\n"
                                "Sonstiges: 1 Datei(en)"));
        model.tidy(BrowserModel::TidyMode::byType);
        QVERIFY(!model.errorMessage());
        const QStringList expected{QStringLiteral("Bilder/"),
                                   QStringLiteral("Bilder/Foto (2).JPG"),
                                   QStringLiteral("Bilder/Foto.JPG"),
                                   QStringLiteral("Dokumente/"),
                                   QStringLiteral("Dokumente/notes.txt"),
                                   QStringLiteral("Programme/"),
                                   QStringLiteral("Programme/Werkzeug.AppImage"),
                                   QStringLiteral("Projekt/"),
                                   QStringLiteral("Sonstiges/"),
                                   QStringLiteral("Sonstiges/README")};
        QCOMPARE(treeOf(folder), expected);
        QCOMPARE(readFile(folder + QStringLiteral("/Bilder/Foto (2).JPG")), QByteArray("Foto.JPG"));
        QCOMPARE(readFile(folder + QStringLiteral("/Bilder/Foto.JPG")), QByteArray("Bilder/Foto.JPG"));
        // The pane shows the folder as it is now.
        QCOMPARE(model.items().size(), 5);

        QCOMPARE(model.tidyPreview(BrowserModel::TidyMode::byType), QString());
        model.tidy(BrowserModel::TidyMode::byType);
        QCOMPARE(treeOf(folder), expected);
    }

    void tidyByDateIntoAnExistingMonth()
    {
        const QString folder = realFolder();
        TestSupport::makeTree(folder, {QStringLiteral("Plan.txt"), QStringLiteral("2024-03/Plan.txt"),
                                       QStringLiteral("neu.txt")});
        // The month comes from the time of the last change: 15 March 2024 gives "2024-03" and 1
        // November 2025 gives "2025-11". Both times are set before the model reads the folder.
        QVERIFY(TestSupport::setModified(folder + QStringLiteral("/Plan.txt"), QDateTime(QDate(2024, 3, 15), QTime(12, 0))));
        QVERIFY(TestSupport::setModified(folder + QStringLiteral("/neu.txt"), QDateTime(QDate(2025, 11, 1), QTime(9, 30))));
        BrowserModel model(folder);
        QCOMPARE(model.tidyPreview(BrowserModel::TidyMode::byDate),
                 QStringLiteral("2024-03: 1 Datei(en)\n2025-11: 1 Datei(en)"));
        model.tidy(BrowserModel::TidyMode::byDate);
        QVERIFY(!model.errorMessage());
        QCOMPARE(treeOf(folder), (QStringList{QStringLiteral("2024-03/"), QStringLiteral("2024-03/Plan (2).txt"),
                                              QStringLiteral("2024-03/Plan.txt"), QStringLiteral("2025-11/"),
                                              QStringLiteral("2025-11/neu.txt")}));
    }

    // A file in the way of a category folder fails only its own files, one line each.
    void tidyReportsEachFailure()
    {
        const QString folder = realFolder();
        TestSupport::makeTree(folder, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.jpg")});
        BrowserModel model(folder);
        // Written after the model has read the folder, so that "Dokumente" is only in the way and
        // not one of the files to be sorted.
        TestSupport::writeFile(folder + QStringLiteral("/Dokumente"), "im Weg");
        model.tidy(BrowserModel::TidyMode::byType);
        // The messages are joined by line breaks, one for each file that failed. They are sorted
        // because their order does not matter here, and "c.jpg" has none, since its own category
        // folder could be made.
        QStringList lines = model.errorMessage().value_or(QString()).split(u'\n');
        lines.sort();
        QCOMPARE(lines, (QStringList{QStringLiteral("a.txt: Ein Objekt mit diesem Namen ist bereits vorhanden."),
                                     QStringLiteral("b.txt: Ein Objekt mit diesem Namen ist bereits vorhanden.")}));
        QVERIFY(exists(folder + QStringLiteral("/Bilder/c.jpg")));
        QVERIFY(exists(folder + QStringLiteral("/a.txt")));
        QCOMPARE(readFile(folder + QStringLiteral("/Dokumente")), QByteArray("im Weg"));
    }

    // The folder's own icon stays where it is, also when hidden files are shown.
    void tidyLeavesTheFolderIcon()
    {
        const QString folder = realFolder();
        TestSupport::writeFile(folder + QStringLiteral("/.directory"), "[Desktop Entry]\nIcon=./.ordner-symbol.png\n");
        TestSupport::writeFile(folder + QStringLiteral("/.ordner-symbol.png"), "png");
        TestSupport::writeFile(folder + QStringLiteral("/.versteckt.txt"), "x");
        BrowserModel model(folder);
        // With hidden files shown, the three dot files are in the listing and could be moved. Only
        // ".versteckt.txt" counts; the settings file and the picture it names as the icon are left
        // out of both preview and move.
        model.setShowHidden(true);
        QCOMPARE(model.tidyPreview(BrowserModel::TidyMode::byType), QStringLiteral("Dokumente: 1 Datei(en)"));
        model.tidy(BrowserModel::TidyMode::byType);
        QCOMPARE(treeOf(folder), (QStringList{QStringLiteral(".directory"), QStringLiteral(".ordner-symbol.png"),
                                              QStringLiteral("Dokumente/"), QStringLiteral("Dokumente/.versteckt.txt")}));
    }

    // Only the Trash is left alone: a folder merely named like one is tidied.
    void tidiesAFolderNamedLikeATrash_data()
    {
        // The rows are a name that only begins like a Trash, a folder inside such a one, and the
        // exact name ".Trash" in an ordinary project folder.
        QTest::addColumn<QString>("path");
        QTest::newRow(".Trash-alt") << QStringLiteral("Projekte/.Trash-alt");
        QTest::newRow("darin") << QStringLiteral("Projekte/.Trash-alt/Fotos");
        QTest::newRow(".Trash") << QStringLiteral("Projekte/.Trash");
    }
    void tidiesAFolderNamedLikeATrash()
    {
        QFETCH(QString, path);
        const QString folder = realFolder() + u'/' + path;
        TestSupport::writeFile(folder + QStringLiteral("/Bild.jpg"), "x");
        BrowserModel model(folder);
        QCOMPARE(model.tidyPreview(BrowserModel::TidyMode::byType), QStringLiteral("Bilder: 1 Datei(en)"));
        model.tidy(BrowserModel::TidyMode::byType);
        QCOMPARE(treeOf(folder), (QStringList{QStringLiteral("Bilder/"), QStringLiteral("Bilder/Bild.jpg")}));
    }

    // Items in a Trash keep their place beside their records, and the Trash folder
    // itself keeps its own parts, also when the home is reached through a link and the
    // pane shows the Trash's real path.
    void tidyLeavesTheTrashAlone_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<bool>("trashFolder");
        QTest::newRow("Papierkorb") << false << false;
        QTest::newRow("Papierkorb am echten Pfad") << true << false;
        QTest::newRow("Papierkorb-Ordner selbst") << false << true;
        QTest::newRow("Papierkorb-Ordner am echten Pfad") << true << true;
    }
    void tidyLeavesTheTrashAlone()
    {
        QFETCH(bool, throughLink);
        QFETCH(bool, trashFolder);
        // The linked home is set up only in the rows that need it. Declared before the model, it
        // is also destroyed after it, so the paths hold for as long as the model exists.
        std::optional<TestSupport::ReachedHome> linked;
        if (throughLink) {
            linked.emplace(TestSupport::ReachedHome::Way::link);
            QVERIFY2(linked->isReady(), qPrintable(linked->reason()));
        }
        // Starting from an empty Trash makes the two files moved there below its only entries,
        // which the count at the end relies on.
        Trash::empty({});
        const QString folder = realFolder();
        for (const QString& name : {QStringLiteral("Foto.jpg"), QStringLiteral("Brief.pdf")})
            QVERIFY(Trash::moveToTrash(TestSupport::writeFile(folder + u'/' + name, "x")).ok());
        const QString trash = throughLink ? linked->realTrash() : Trash::homeTrash();
        // A loose file of the Trash's own, as other desktops keep beside files and info.
        TestSupport::writeFile(trash + QStringLiteral("/directorysizes"), "");
        const QStringList before = treeOf(trash);

        BrowserModel model(trashFolder ? trash : trash + QStringLiteral("/files"));
        // An empty listing would give an empty preview too, so the test first waits until the
        // model has something it could move.
        QTRY_VERIFY(!model.items().isEmpty());
        for (const BrowserModel::TidyMode mode : {BrowserModel::TidyMode::byType, BrowserModel::TidyMode::byDate}) {
            QCOMPARE(model.tidyPreview(mode), QString());
            model.tidy(mode);
        }
        // The tree covers the files, their records and the loose "directorysizes". The list below
        // then confirms that both entries can still be read as trashed items.
        QCOMPARE(treeOf(trash), before);
        QCOMPARE(Trash::list({}).size(), 2);
    }
};

// compressChild is handed over so that this same program can also be started as the child that
// gets killed.
ORVALIS_TEST_MAIN_WITH_CHILD(tst_BrowserModelTidy, QGuiApplication, compressChild)
#include "tst_BrowserModelTidy.moc"
