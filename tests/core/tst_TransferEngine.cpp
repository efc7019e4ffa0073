#include "core/TransferEngine.h"
#include "core/TransferJob.h"
#include "core/TransferState.h"
#include "platform/Durability.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "platform/VolumeId.h"
#include "platform/WorkLocks.h"
#include "support/BusyWriter.h"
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

QByteArray encoded(const QString& path)
{
    return Paths::encode(path);
}

bool linkOrFileExists(const QString& path)
{
    struct stat info {};
    return ::lstat(encoded(path).constData(), &info) == 0;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString xattrText(const QString& path)
{
    char names[4096];
    const ssize_t size = ::llistxattr(encoded(path).constData(), names, sizeof names);
    QStringList parts;
    for (ssize_t at = 0; at < size;) {
        const char* name = names + at;
        at += ssize_t(strlen(name)) + 1;
        if (!QByteArray(name).startsWith("user."))
            continue;
        char value[4096];
        const ssize_t length = ::lgetxattr(encoded(path).constData(), name, value, sizeof value);
        parts.append(QString::fromUtf8(name) + u'=' + QString::fromUtf8(value, qMax<ssize_t>(length, 0)));
    }
    parts.sort();
    return parts.join(u',');
}

// Everything the copy must keep, one line per entry below root, sorted.
QStringList describe(const QString& root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct statx info {};
        statx(AT_FDCWD, encoded(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info);
        QString line = path.mid(root.size()) + QStringLiteral(" mode=") + QString::number(info.stx_mode, 8)
            + QStringLiteral(" mtime=") + QString::number(info.stx_mtime.tv_sec) + u'.'
            + QString::number(info.stx_mtime.tv_nsec) + QStringLiteral(" uid=") + QString::number(info.stx_uid)
            + QStringLiteral(" xattrs=") + xattrText(path);
        if (S_ISLNK(info.stx_mode)) {
            char target[4096];
            const ssize_t length = ::readlink(encoded(path).constData(), target, sizeof target);
            line += QStringLiteral(" link=") + Paths::decode(QByteArray(target, qMax<ssize_t>(length, 0)));
        }
        else if (S_ISREG(info.stx_mode))
            line += QStringLiteral(" sha=") + QString::fromLatin1(QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256).toHex());
        lines.append(line);
    }
    lines.sort();
    return lines;
}

// Every hidden temporary copy below root.
QStringList temporaries(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (Paths::fileName(path).startsWith(QStringLiteral(".orvalis-kopie-")))
            found.append(path);
    }
    return found;
}

unsigned modeOf(const QString& path)
{
    struct stat info {};
    ::lstat(encoded(path).constData(), &info);
    return info.st_mode & 07777;
}

bool setTimes(const QString& path, const QDateTime& when)
{
    return TestSupport::setModified(path, when);
}

// A tree with everything a copy must keep: nested folders, a relative and a dangling
// link, an extended attribute, mode 0640 and 0750, dates from 2001.
QString makeRichTree(const QString& parent, bool withXattrs)
{
    const QString root = parent + QStringLiteral("/Projekt");
    TestSupport::makeTree(root, {QStringLiteral("a.txt"), QStringLiteral("Unterordner/b.txt"),
                                 QStringLiteral("Unterordner/tief/c.bin"), QStringLiteral("leer/"),
                                 QStringLiteral(".versteckt")});
    TestSupport::writeFile(root + QStringLiteral("/Unterordner/tief/c.bin"), QByteArray(3 * 1024 * 1024 + 17, 'z'));
    QFile::link(QStringLiteral("../a.txt"), root + QStringLiteral("/Unterordner/Verweis"));
    QFile::link(QStringLiteral("fehlt"), root + QStringLiteral("/kaputt"));
    ::chmod(encoded(root + QStringLiteral("/a.txt")).constData(), 0640);
    ::chmod(encoded(root + QStringLiteral("/Unterordner")).constData(), 0750);
    if (withXattrs) {
        ::setxattr(encoded(root + QStringLiteral("/a.txt")).constData(), "user.xdg.tags", "Rot", 3, 0);
        ::setxattr(encoded(root + QStringLiteral("/Unterordner")).constData(), "user.test", "Ordner", 6, 0);
    }
    const QDateTime old(QDate(2001, 5, 17), QTime(9, 30, 12, 345), Qt::UTC);
    const QStringList dated = {QStringLiteral("/a.txt"), QStringLiteral("/Unterordner/Verweis"),
                               QStringLiteral("/Unterordner/tief/c.bin"), QStringLiteral("/Unterordner/tief"),
                               QStringLiteral("/Unterordner"), QStringLiteral("/leer"), QString()};
    for (const QString& relative : dated)
        setTimes(root + relative, old);
    return root;
}


} // namespace

class tst_TransferEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        Trash::empty({});
    }

    void treeArrivesIntact()
    {
        const QString from = TestSupport::makeFolder(QStringLiteral("von"));
        const QString to = TestSupport::makeFolder(QStringLiteral("nach"));
        const bool xattrs = TestSupport::supportsUserXattrs(from);
        const QString source = makeRichTree(from, xattrs);
        const QStringList before = describe(source);

        TransferState state;
        const QStringList failures = TransferEngine::run({{source, to + QStringLiteral("/Projekt"), false}}, false, state);
        QCOMPARE(failures, QStringList());
        QCOMPARE(describe(to + QStringLiteral("/Projekt")), before);
        QCOMPARE(describe(source), before); // the source is untouched
        if (xattrs)
            QCOMPARE(xattrText(to + QStringLiteral("/Projekt/a.txt")), QStringLiteral("user.xdg.tags=Rot"));
        QVERIFY(QFileInfo(to + QStringLiteral("/Projekt/Unterordner/Verweis")).isSymLink());
        QCOMPARE(temporaries(to), QStringList());

        const TransferEngine::Size size = TransferEngine::measure(source);
        QCOMPARE(size.files, 6); // a.txt, b.txt, c.bin, .versteckt and the two links
        QCOMPARE(state.snapshot().bytes, size.bytes);
        QCOMPARE(state.snapshot().files, size.files);
    }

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
        QTest::newRow("fehlt") << QStringList{} << QStringLiteral("fehlt") << qint64(0) << 1;
    }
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

    void linkCountsItsOwnSize()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/Ordner/gross.bin"), QByteArray(5000, 'x'));
        QVERIFY(QFile::link(root + QStringLiteral("/Ordner"), root + QStringLiteral("/Verweis")));
        const qint64 linkSize = encoded(root + QStringLiteral("/Ordner")).size();
        QCOMPARE(TransferEngine::measure(root + QStringLiteral("/Verweis")), (TransferEngine::Size{linkSize, 1}));

        const QString to = TestSupport::makeFolder();
        TransferState state;
        QCOMPARE(TransferEngine::run({{root + QStringLiteral("/Verweis"), to + QStringLiteral("/Verweis"), false}}, false, state),
                 QStringList());
        QVERIFY(QFileInfo(to + QStringLiteral("/Verweis")).isSymLink());
        QCOMPARE(QFileInfo(to + QStringLiteral("/Verweis")).symLinkTarget(), root + QStringLiteral("/Ordner"));
    }

    void temporaryName()
    {
        const QString name = TransferEngine::temporaryName(QStringLiteral("Bericht.pdf"));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\.orvalis-kopie-[0-9A-F]{8}-Bericht\\.pdf$")).match(name).hasMatch(),
                 qPrintable(name));
        // A name near the limit still gives a temporary name the file system takes.
        const QString longName = QString(120, u'ä') + QStringLiteral(".txt");
        const QString temporary = TransferEngine::temporaryName(longName);
        QVERIFY(encoded(temporary).size() <= 255);
        QVERIFY(temporary.endsWith(QStringLiteral(".txt")));
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        TestSupport::writeFile(from + u'/' + longName, "lang");
        TransferState state;
        QCOMPARE(TransferEngine::run({{from + u'/' + longName, to + u'/' + longName, false}}, false, state), QStringList());
        QCOMPARE(readAll(to + u'/' + longName), QByteArray("lang"));
    }

    void moveOnOneVolumeIsARename()
    {
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        const QString source = makeRichTree(from, false);
        const QStringList before = describe(source);
        struct stat original {};
        QVERIFY(::lstat(encoded(source).constData(), &original) == 0);
        TransferState state;
        QCOMPARE(TransferEngine::run({{source, to + QStringLiteral("/Projekt"), false}}, true, state), QStringList());
        QVERIFY(!linkOrFileExists(source));
        struct stat moved {};
        QVERIFY(::lstat(encoded(to + QStringLiteral("/Projekt")).constData(), &moved) == 0);
        QCOMPARE(moved.st_ino, original.st_ino); // the same folder, not a copy
        QCOMPARE(describe(to + QStringLiteral("/Projekt")), before);
        QCOMPARE(state.snapshot().bytes, TransferEngine::measure(to + QStringLiteral("/Projekt")).bytes);
    }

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
        QVERIFY(!linkOrFileExists(source));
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
        QCOMPARE(failures, QStringList{QStringLiteral("Fotos: Auf dem Datenträger ist nicht genug Platz.")});
        QCOMPARE(describe(from + QStringLiteral("/Fotos")), before);
        QVERIFY(!linkOrFileExists(small.path() + QStringLiteral("/Fotos")));
        QCOMPARE(temporaries(small.path()), QStringList());
    }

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
            QVERIFY(!linkOrFileExists(to + QStringLiteral("/weg")));
            QVERIFY(!linkOrFileExists(to + QStringLiteral("/Ordner")));
            QCOMPARE(temporaries(to), QStringList());
        } else {
            // An unreadable file; moved to another volume where there is one (a copy
            // there), else copied.
            QVERIFY(::chmod(encoded(from + QStringLiteral("/Ordner/geheim.txt")).constData(), 0) == 0);
            TestSupport::SecondVolume volume;
            const QString target = volume.folder.isEmpty() ? to : volume.folder;
            QCOMPARE(TransferEngine::run({{from + QStringLiteral("/Ordner"), target + QStringLiteral("/Ordner"), false}},
                                         !volume.folder.isEmpty(), state),
                     QStringList{QStringLiteral("Ordner: Zugriff verweigert. Dir fehlen die nötigen Rechte.")});
            QVERIFY(linkOrFileExists(from + QStringLiteral("/Ordner/a.txt"))); // a failed move deletes nothing
            QVERIFY(!linkOrFileExists(target + QStringLiteral("/Ordner")));
            QCOMPARE(temporaries(target), QStringList());
        }
    }

    // A read that fails part way (the process's own memory file answers EIO) fails
    // the item, and nothing of it stays in the target.
    void readErrorFailsTheItem()
    {
        const QString memory = QStringLiteral("/proc/self/mem");
        if (!QFileInfo(memory).isReadable())
            QSKIP("/proc/self/mem cannot be opened here");
        const QString to = TestSupport::makeFolder();
        TransferState state;
        QCOMPARE(TransferEngine::run({{memory, to + QStringLiteral("/mem"), false}}, false, state),
                 QStringList{QStringLiteral("mem: Beim Lesen oder Schreiben ist ein Ein-/Ausgabefehler aufgetreten.")});
        QVERIFY(!linkOrFileExists(to + QStringLiteral("/mem")));
        QCOMPARE(temporaries(to), QStringList());
    }

    // The target cannot hold extended attributes (ramfs): that is no error.
    void metadataTheTargetCannotHold()
    {
        TestSupport::ScratchMount plain(QStringLiteral("ramfs"));
        if (!plain.isMounted())
            QSKIP(qPrintable(plain.reason()));
        const QString from = TestSupport::makeFolder();
        if (!TestSupport::supportsUserXattrs(from))
            QSKIP("the temporary folder keeps no user xattrs");
        const QString file = TestSupport::writeFile(from + QStringLiteral("/markiert.txt"), "m");
        QVERIFY(::setxattr(encoded(file).constData(), "user.xdg.tags", "Blau", 4, 0) == 0);
        QVERIFY(::chmod(encoded(file).constData(), 0640) == 0);
        TransferState state;
        QCOMPARE(TransferEngine::run({{file, plain.path() + QStringLiteral("/markiert.txt"), false}}, false, state),
                 QStringList());
        QCOMPARE(readAll(plain.path() + QStringLiteral("/markiert.txt")), QByteArray("m"));
        QCOMPARE(modeOf(plain.path() + QStringLiteral("/markiert.txt")), 0640u);
        QCOMPARE(xattrText(plain.path() + QStringLiteral("/markiert.txt")), QString());
    }

    // The owner is kept where the user may set it and silently left where not.
    void owner()
    {
        const QString to = TestSupport::makeFolder();
        TransferState state;
        if (::geteuid() == 0) {
            const QString file = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/fremd.txt"), "f");
            QVERIFY(::chown(encoded(file).constData(), 4321, 4321) == 0);
            QCOMPARE(TransferEngine::run({{file, to + QStringLiteral("/fremd.txt"), false}}, false, state), QStringList());
            QCOMPARE(QFileInfo(to + QStringLiteral("/fremd.txt")).ownerId(), 4321u);
            QCOMPARE(QFileInfo(to + QStringLiteral("/fremd.txt")).groupId(), 4321u);
        } else {
            const QString system = QStringLiteral("/etc/hostname");
            if (QFileInfo(system).ownerId() == ::geteuid() || !QFileInfo(system).isReadable())
                QSKIP("no readable file of another owner");
            QCOMPARE(TransferEngine::run({{system, to + QStringLiteral("/hostname"), false}}, false, state), QStringList());
            QCOMPARE(QFileInfo(to + QStringLiteral("/hostname")).ownerId(), ::geteuid());
        }
    }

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
        TestSupport::writeFile(sourceIsFolder ? source + QStringLiteral("/neu.txt") : source, "neu");
        const QString existing = to + QStringLiteral("/Plan");
        if (existingIsFolder)
            TestSupport::writeFile(existing + QStringLiteral("/alt.txt"), "alt");
        else
            TestSupport::writeFile(existing, "alt");
        TransferState state;
        QCOMPARE(TransferEngine::run({{source, existing, true}}, move, state), QStringList());
        QCOMPARE(readAll(sourceIsFolder ? existing + QStringLiteral("/neu.txt") : existing), QByteArray("neu"));
        QCOMPARE(linkOrFileExists(source), !move);
        const QList<Trash::Entry> trashed = Trash::list({});
        QCOMPARE(trashed.size(), 1);
        QCOMPARE(trashed.first().originalPath, QFileInfo(to).canonicalFilePath() + QStringLiteral("/Plan"));
        QCOMPARE(readAll(existingIsFolder ? trashed.first().filesPath + QStringLiteral("/alt.txt") : trashed.first().filesPath),
                 QByteArray("alt"));
        QCOMPARE(temporaries(to), QStringList());
    }

    void itemTheTrashRefusesIsDeleted()
    {
        // A home Trash whose "files" is no folder refuses everything.
        const QString files = Trash::homeTrash() + QStringLiteral("/files");
        QDir(files).removeRecursively();
        TestSupport::writeFile(files, "kein Ordner");
        const QString to = TestSupport::makeFolder();
        const QString source = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/a.txt"), "neu");
        TestSupport::writeFile(to + QStringLiteral("/a.txt"), "alt");
        TransferState state;
        const QStringList failures = TransferEngine::run({{source, to + QStringLiteral("/a.txt"), true}}, false, state);
        QFile::remove(files);
        QCOMPARE(failures, QStringList());
        QCOMPARE(readAll(to + QStringLiteral("/a.txt")), QByteArray("neu"));
    }

    // "Ersetzen" where the existing item is the source itself, reached another way.
    void neverReplacesTheSourceWithItself_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("Kopieren") << false;
        QTest::newRow("Verschieben") << true;
    }
    void neverReplacesTheSourceWithItself()
    {
        QFETCH(bool, move);
        const QString root = TestSupport::makeFolder();
        const QString source = TestSupport::writeFile(root + QStringLiteral("/echt/Bericht.pdf"), "pdf");
        QVERIFY(QFile::link(root + QStringLiteral("/echt"), root + QStringLiteral("/Verweis")));
        QVERIFY(::link(encoded(source).constData(), encoded(root + QStringLiteral("/hart.pdf")).constData()) == 0);
        TransferState state;
        const QStringList failures = TransferEngine::run(
            {{source, root + QStringLiteral("/Verweis/Bericht.pdf"), true}, {source, root + QStringLiteral("/hart.pdf"), true}},
            move, state);
        QCOMPARE(failures, (QStringList{QStringLiteral("Bericht.pdf: Quelle und Ziel sind dasselbe Objekt."),
                                        QStringLiteral("Bericht.pdf: Quelle und Ziel sind dasselbe Objekt.")}));
        QCOMPARE(readAll(source), QByteArray("pdf"));
        QVERIFY(Trash::list({}).isEmpty());
    }

    void neverReplacesAFolderHoldingTheSource()
    {
        const QString root = TestSupport::makeFolder();
        const QString source = TestSupport::writeFile(root + QStringLiteral("/Projekt/Projekt"), "innen");
        TransferState state;
        QCOMPARE(TransferEngine::run({{source, root + QStringLiteral("/Projekt"), true}}, false, state),
                 QStringList{QStringLiteral("Projekt: Das vorhandene Objekt enthält die Quelle und wird nicht ersetzt.")});
        QCOMPARE(readAll(source), QByteArray("innen"));
        QVERIFY(Trash::list({}).isEmpty());
    }

    void neverCopiesAFolderIntoItself()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/Ordner/Unter/a.txt"), "a");
        QVERIFY(QFile::link(root + QStringLiteral("/Ordner/Unter"), root + QStringLiteral("/Abkürzung")));
        TransferState state;
        QCOMPARE(TransferEngine::run({{root + QStringLiteral("/Ordner"), root + QStringLiteral("/Abkürzung/Ordner"), false}},
                                     false, state),
                 QStringList{QStringLiteral("Ordner: Der Zielordner liegt in der Quelle.")});
        QCOMPARE(temporaries(root), QStringList());
        QVERIFY(!linkOrFileExists(root + QStringLiteral("/Ordner/Unter/Ordner")));
    }

    // A source folder bind-mounted elsewhere shows its subfolder twice: copying the
    // source into that second place would copy itself without end.
    void intoABindMountOfItsOwnSubfolder_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("Kopieren") << false;
        QTest::newRow("Verschieben") << true;
    }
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

    // A move deletes its sources only once their copies are on stable storage: one
    // flush of the target's file system for the whole batch, then the sources. A copy
    // and a move by rename flush nothing.
    void moveFlushesBeforeItDeletesSources_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("otherVolume");
        QTest::newRow("Verschieben auf anderen Datenträger") << true << true;
        QTest::newRow("Kopieren auf anderen Datenträger") << false << true;
        QTest::newRow("Verschieben auf demselben Datenträger") << true << false;
    }
    void moveFlushesBeforeItDeletesSources()
    {
        QFETCH(bool, move);
        QFETCH(bool, otherVolume);
        TestSupport::SecondVolume volume;
        if (otherVolume && volume.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no second file system: ") + volume.reason));
        const QString from = TestSupport::makeFolder();
        const QString to = otherVolume ? volume.folder : TestSupport::makeFolder();
        QList<TransferStep> steps;
        QStringList expected;
        for (const QString& name : {u"a.txt"_s, u"b.txt"_s, u"Ordner"_s}) {
            TestSupport::writeFile(from + u'/' + name + (name == u"Ordner" ? u"/innen.txt"_s : QString()), name.toUtf8());
            steps.append({from + u'/' + name, to + u'/' + name, false});
            expected.append(u"entfernt "_s + from + u'/' + name);
        }
        expected.prepend(u"gesichert "_s + to);
        if (!move || !otherVolume)
            expected.clear();

        QMutex lock;
        QStringList events;
        const Durability::Observer previous = Durability::setObserver([&](Durability::Event event, const QString& path) {
            QMutexLocker locker(&lock);
            events.append((event == Durability::Event::flushed ? u"gesichert "_s : u"entfernt "_s) + path);
        });
        TransferState state;
        const QStringList failures = TransferEngine::run(steps, move, state);
        Durability::setObserver(previous);
        QCOMPARE(failures, QStringList());
        QCOMPARE(events, expected);
        QCOMPARE(TestSupport::readFile(to + u"/Ordner/innen.txt"_s), QByteArray("Ordner"));
        QCOMPARE(linkOrFileExists(from + u"/a.txt"_s), !move);
    }

    // An item moved to another volume while another program writes into it: what was
    // written after its copy began (new files, records appended to a log) stays at the
    // old place with the folders that hold it, and the move says so; what the copy
    // took is gone from there. Nothing is lost.
    void moveKeepsWhatWasWrittenMeanwhile_data()
    {
        QTest::addColumn<QString>("moved");
        QTest::newRow("Ordner, in den geschrieben wird") << u"Projekt"_s;
        QTest::newRow("Datei, an die angehängt wird") << u"Projekt/protokoll.log"_s;
    }
    void moveKeepsWhatWasWrittenMeanwhile()
    {
        QFETCH(QString, moved);
        TestSupport::SecondVolume volume;
        if (volume.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no second file system: ") + volume.reason));
        const QString from = TestSupport::makeFolder();
        const QString folder = from + u"/Projekt"_s;
        const QString log = folder + u"/protokoll.log"_s;
        QStringList old;
        for (int i = 0; i < 400; ++i) {
            const QString name = (i % 2 ? u"Unterordner/"_s : QString()) + u"alt-%1.txt"_s.arg(i);
            TestSupport::writeFile(folder + u'/' + name, name.toUtf8());
            old.append(name);
        }
        const QByteArray start = QByteArray(2 << 20, 'x') + '\n';
        TestSupport::writeFile(log, start);

        const QString source = from + u'/' + moved;
        const QString target = volume.folder + u'/' + Paths::fileName(moved);
        BusyWriter writer(folder, {QString(), u"Unterordner"_s}, log);
        const Durability::Observer previous = Durability::setObserver([&](Durability::Event event, const QString& path) {
            if (event != Durability::Event::removingSource || path != source)
                return;
            writer.writeMore(20);
            writer.stop();
        });
        writer.start();
        TransferState state;
        const QStringList failures = TransferEngine::run({{source, target, false}}, true, state);
        Durability::setObserver(previous);
        writer.stop();
        QVERIFY(!writer.failed());

        QCOMPARE(failures,
                 QStringList{Paths::fileName(moved) + u" wurde während des Verschiebens verändert und bleibt am alten Ort"_s});
        // The log grew after its copy began: it stays, with every record.
        QCOMPARE(TestSupport::readFile(log), start + writer.records());
        const QString copiedFolder = moved == u"Projekt" ? target : folder;
        const QStringList written = writer.files();
        for (qsizetype i = 0; i < written.size(); ++i) {
            const QString file = written.at(i);
            const bool here = linkOrFileExists(folder + u'/' + file);
            QVERIFY2(here || linkOrFileExists(copiedFolder + u'/' + file), qPrintable(file));
            QCOMPARE(TestSupport::readFile((here ? folder : copiedFolder) + u'/' + file), BusyWriter::contentOf(file));
            // Written between the copy and the removal: in no copy, so at the old place.
            if (i >= written.size() - 20)
                QVERIFY2(here, qPrintable(file));
        }
        if (moved == u"Projekt") {
            for (const QString& name : std::as_const(old)) {
                QVERIFY2(!linkOrFileExists(folder + u'/' + name), qPrintable(name));
                QCOMPARE(TestSupport::readFile(target + u'/' + name), name.toUtf8());
            }
        }
        QCOMPARE(temporaries(volume.folder), QStringList());
    }

    // The source went away between its copy and its deletion (someone else removed
    // it): the item arrived, so it counts as moved.
    void sourceGoneBeforeItsDeletionStillCountsAsMoved()
    {
        TestSupport::SecondVolume volume;
        if (volume.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no second file system: ") + volume.reason));
        const QString source = TestSupport::writeFile(TestSupport::makeFolder() + u"/Brief.txt"_s, "Brief");
        const Durability::Observer previous = Durability::setObserver([](Durability::Event event, const QString& path) {
            if (event == Durability::Event::removingSource)
                (void)FileTree::remove(path);
        });
        TransferState state;
        const QStringList failures = TransferEngine::run({{source, volume.folder + u"/Brief.txt"_s, false}}, true, state);
        Durability::setObserver(previous);
        QCOMPARE(failures, QStringList());
        QCOMPARE(TestSupport::readFile(volume.folder + u"/Brief.txt"_s), QByteArray("Brief"));
    }

    // What a killed copy left behind goes with the next transfer into its folder; a
    // temporary copy that another process still writes (it holds its lock) stays, and
    // so do names that only look alike.
    void staleTemporariesGoLiveOnesStay()
    {
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        const QString source = TestSupport::writeFile(from + u"/neu.txt"_s, "neu");
        const QString staleFile = TestSupport::writeFile(to + u"/.orvalis-kopie-0A1B2C3D-alt.txt"_s, "halb");
        const QString staleFolder = to + u"/.orvalis-kopie-4E5F6A7B-Ordner"_s;
        TestSupport::writeFile(staleFolder + u"/innen/x.txt"_s, "x");
        QVERIFY(::chmod(encoded(staleFolder + u"/innen"_s).constData(), 0500) == 0);
        const QString staleLink = to + u"/.orvalis-kopie-99999999-Verweis"_s;
        QVERIFY(QFile::link(u"alt.txt"_s, staleLink));
        const QString live = TestSupport::writeFile(to + u"/.orvalis-kopie-8C9D0E1F-lebt.txt"_s, "läuft");
        const QStringList lookAlikes{TestSupport::writeFile(to + u"/.orvalis-kopie-Notizen.txt"_s, "n"),
                                     TestSupport::writeFile(to + u"/.orvalis-kopie-abcdef12-klein.txt"_s, "k"),
                                     TestSupport::writeFile(to + u"/orvalis-kopie-12345678-x.txt"_s, "o")};
        {
            const TestSupport::LockHolder holder(live);
            QVERIFY2(holder.holding(), qPrintable(holder.error()));
            TransferState state;
            QCOMPARE(TransferEngine::run({{source, to + u"/neu.txt"_s, false}}, false, state), QStringList());
            QVERIFY(!linkOrFileExists(staleFile));
            QVERIFY(!linkOrFileExists(staleFolder));
            QVERIFY(!linkOrFileExists(staleLink));
            QCOMPARE(TestSupport::readFile(live), QByteArray("läuft"));
            for (const QString& name : lookAlikes)
                QVERIFY2(linkOrFileExists(name), qPrintable(name));
            QCOMPARE(TestSupport::readFile(to + u"/neu.txt"_s), QByteArray("neu"));
        }
        // Its writer is gone: now it is a leftover too.
        QCOMPARE(TransferEngine::removeStaleTemporaries(to), 1);
        QVERIFY(!linkOrFileExists(live));
    }

    // A temporary copy is locked from the moment it exists until it is in place, so
    // no cleanup, in this process or another, takes it for a leftover meanwhile.
    void temporaryCopyIsLockedUntilPlaced()
    {
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        TestSupport::makeTree(from + u"/Ordner"_s, {u"a.txt"_s, u"b/c.txt"_s});
        const QString temporary = to + u'/' + TransferEngine::temporaryName(u"Ordner"_s);
        TransferState state;
        QVERIFY(TransferEngine::copy(from + u"/Ordner"_s, temporary, state));
        QVERIFY(WorkLocks::isHeld(temporary));
        QCOMPARE(TransferEngine::removeStaleTemporaries(to), 0);
        const QStringList probe{u"flock"_s, u"--exclusive"_s, u"--nonblock"_s, temporary, u"true"_s};
        QCOMPARE(QProcess::execute(probe.first(), probe.mid(1)), 1); // held against other processes too
        QVERIFY(TransferEngine::placeTemporary(temporary, to + u"/Ordner"_s));
        QVERIFY(!WorkLocks::isHeld(temporary));
        QVERIFY(linkOrFileExists(to + u"/Ordner/b/c.txt"_s));
        QCOMPARE(temporaries(to), QStringList());
    }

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
        QCOMPARE(readAll(to + QStringLiteral("/b.txt")), QByteArray("belegt"));
        QCOMPARE(readAll(to + QStringLiteral("/c.txt")), QByteArray("cc"));
        QCOMPARE(state.snapshot().bytes, 12);
        QCOMPARE(state.snapshot().files, 3);
        QCOMPARE(temporaries(to), QStringList());
    }

    void twoSourcesOfOneName()
    {
        const QString to = TestSupport::makeFolder();
        const QString first = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/Notiz.txt"), "1");
        const QString second = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/Notiz.txt"), "2");
        TransferState state;
        const QStringList failures = TransferEngine::run(
            {{first, to + QStringLiteral("/Notiz.txt"), false}, {second, to + QStringLiteral("/Notiz.txt"), false}}, true, state);
        QCOMPARE(failures, QStringList{QStringLiteral("Notiz.txt: Ein Objekt mit diesem Namen ist bereits vorhanden.")});
        QCOMPARE(readAll(to + QStringLiteral("/Notiz.txt")), QByteArray("1"));
        QCOMPARE(readAll(second), QByteArray("2"));
    }

    void cancelledBeforeTheStartDoesNothing()
    {
        const QString to = TestSupport::makeFolder();
        const QString source = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/a.txt"), "a");
        TransferState state;
        state.cancel();
        QCOMPARE(TransferEngine::run({{source, to + QStringLiteral("/a.txt"), false}}, true, state), QStringList());
        QVERIFY(linkOrFileExists(source));
        QVERIFY(!linkOrFileExists(to + QStringLiteral("/a.txt")));
    }

    void startReportsTotalsAndCompletion()
    {
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        TestSupport::makeTree(from, {QStringLiteral("a.txt"), QStringLiteral("Ordner/b.txt"), QStringLiteral("Ordner/c.txt")});
        TransferJob job(false, QStringLiteral("nach"), 2);
        QSignalSpy finished(&job, &TransferJob::finished);
        QSignalSpy measured(&job, &TransferJob::measuringChanged);
        TransferEngine::start(&job, {{from + QStringLiteral("/a.txt"), to + QStringLiteral("/a.txt"), false},
                                     {from + QStringLiteral("/Ordner"), to + QStringLiteral("/Ordner"), false}},
                              false);
        QVERIFY(finished.wait(TestSupport::kPatience));
        QCOMPARE(measured.count(), 1);
        QVERIFY(!job.measuring());
        QCOMPARE(job.totalFiles(), 3);
        QCOMPARE(job.totalBytes(), qint64(QByteArray("a.txtOrdner/b.txtOrdner/c.txt").size()));
        QCOMPARE(finished.first().at(0).toStringList(), QStringList());
        QCOMPARE(finished.first().at(1).toBool(), false);
        QVERIFY(!job.isRefreshing());
        QCOMPARE(readAll(to + QStringLiteral("/Ordner/c.txt")), QByteArray("Ordner/c.txt"));
        // The worker leaves the registry right after handing over the completion.
        QTRY_COMPARE(TransferEngine::runningCount(), 0);
    }

    void jobGoneBeforeTheEnd()
    {
        const QString to = TestSupport::makeFolder();
        const QString source = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/a.txt"), "a");
        auto* job = new TransferJob(true, QStringLiteral("nach"), 1);
        TransferEngine::start(job, {{source, to + QStringLiteral("/a.txt"), false}}, true);
        delete job; // the pane closed
        QTRY_COMPARE(TransferEngine::runningCount(), 0);
        QCOMPARE(readAll(to + QStringLiteral("/a.txt")), QByteArray("a"));
        QVERIFY(!linkOrFileExists(source));
    }

    // Cancelling (the panel's button, or quitting) during the copy of a large file
    // removes its partial temporary copy; finished items stay, later ones never start.
    void cancelDuringACopy_data()
    {
        QTest::addColumn<bool>("quitting");
        QTest::newRow("Abbrechen") << false;
        QTest::newRow("Programmende") << true;
    }
    void cancelDuringACopy()
    {
        QFETCH(bool, quitting);
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        struct statvfs space {};
        if (::statvfs(encoded(to).constData(), &space) != 0 || qint64(space.f_bavail) * qint64(space.f_frsize) < (6LL << 30))
            QSKIP("needs 6 GB of free space for a copy slow enough to cancel");
        const QString first = TestSupport::writeFile(from + QStringLiteral("/erst.txt"), "zuerst");
        const QString big = from + QStringLiteral("/gross.bin");
        {
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(4LL << 30)); // sparse on disk, but copied as 4 GB of data
        }
        const QString last = TestSupport::writeFile(from + QStringLiteral("/zuletzt.txt"), "nie");
        TransferJob job(false, QStringLiteral("nach"), 3);
        QSignalSpy finished(&job, &TransferJob::finished);
        TransferEngine::start(&job, {{first, to + QStringLiteral("/erst.txt"), false},
                                     {big, to + QStringLiteral("/gross.bin"), false},
                                     {last, to + QStringLiteral("/zuletzt.txt"), false}},
                              false);
        QTRY_VERIFY_WITH_TIMEOUT(job.state()->snapshot().bytes > 6 + (8 << 20), 20000);
        QCOMPARE(temporaries(to).size(), 1);
        if (quitting) {
            TransferEngine::cancelAllAndWait();
            QCOMPARE(TransferEngine::runningCount(), 0);
            QCOMPARE(temporaries(to), QStringList()); // gone before quitting goes on
        } else {
            job.state()->cancel();
        }
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().at(0).toStringList(), QStringList());
        QCOMPARE(finished.first().at(1).toBool(), true);
        QCOMPARE(temporaries(to), QStringList());
        QCOMPARE(readAll(to + QStringLiteral("/erst.txt")), QByteArray("zuerst"));
        QVERIFY(!linkOrFileExists(to + QStringLiteral("/gross.bin")));
        QCOMPARE(QFileInfo(big).size(), 4LL << 30);
        QVERIFY(!linkOrFileExists(to + QStringLiteral("/zuletzt.txt")));
        QVERIFY(linkOrFileExists(last));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_TransferEngine)
#include "tst_TransferEngine.moc"
