// Moves to another volume: the sources go only once their copies are flushed, and only
// as far as they are still what was copied.
#include "core/TransferEngine.h"
#include "core/TransferJob.h"
#include "core/TransferState.h"
#include "platform/Durability.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "TransferTestSupport.h"
#include "support/BusyWriter.h"
#include "support/QuietChange.h"
#include "support/TestMain.h"

#include <QDir>
#include <QMutex>
#include <QSignalSpy>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// What another program does to a source while a move compares it with its copy.
enum class ComparedSave {
    none,
    toName,        // a new file saved under the source's name
    renamedOver,   // a new file renamed over the source's name, as editors save
    into,          // other bytes of the same length written into the source, its time put back
    intoAndToName, // both
};

} // namespace

class tst_TransferMoves : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        QCOMPARE(TestSupport::exists(from + u"/a.txt"_s), !move);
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
            const bool here = TestSupport::exists(folder + u'/' + file);
            QVERIFY2(here || TestSupport::exists(copiedFolder + u'/' + file), qPrintable(file));
            QCOMPARE(TestSupport::readFile((here ? folder : copiedFolder) + u'/' + file), BusyWriter::contentOf(file));
            // Written between the copy and the removal: in no copy, so at the old place.
            if (i >= written.size() - 20)
                QVERIFY2(here, qPrintable(file));
        }
        if (moved == u"Projekt") {
            for (const QString& name : std::as_const(old)) {
                QVERIFY2(!TestSupport::exists(folder + u'/' + name), qPrintable(name));
                QCOMPARE(TestSupport::readFile(target + u'/' + name), name.toUtf8());
            }
        }
        QCOMPARE(temporaries(volume.folder), QStringList());
    }

    // A source changed between its copy and its removal in a way that keeps its size
    // and modification time (bytes rewritten and the time put back, the file made
    // anew under a freed inode number, its mode or a tag changed, a subfolder made
    // again): it stays at the old place and the move says so.
    void moveKeepsASourceChangedWithoutNewSizeOrTime_data()
    {
        QTest::addColumn<QString>("changed"); // below the source's folder
        QTest::addColumn<int>("kind");
        QTest::newRow("überschrieben, Zeit zurückgesetzt") << u"Brief.txt"_s << int(QuietChange::Kind::rewritten);
        QTest::newRow("gelöscht und neu angelegt") << u"Brief.txt"_s << int(QuietChange::Kind::madeAnew);
        QTest::newRow("Rechte geändert") << u"Brief.txt"_s << int(QuietChange::Kind::modeChanged);
        QTest::newRow("Schlagwort gesetzt") << u"Brief.txt"_s << int(QuietChange::Kind::tagged);
        QTest::newRow("Unterordner neu angelegt") << u"Projekt/Unter"_s << int(QuietChange::Kind::folderMadeAnew);
    }
    void moveKeepsASourceChangedWithoutNewSizeOrTime()
    {
        QFETCH(QString, changed);
        QFETCH(int, kind);
        TestSupport::SecondVolume volume;
        if (volume.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no second file system: ") + volume.reason));
        const QString from = TestSupport::makeFolder();
        TestSupport::writeFile(from + u"/Brief.txt"_s, "Sehr geehrte Damen und Herren");
        ::chmod(Paths::encode(from + u"/Brief.txt"_s).constData(), 0644);
        TestSupport::writeFile(from + u"/Projekt/Unter/a.txt"_s, "erste Fassung");
        TestSupport::writeFile(from + u"/Projekt/Unter/b.txt"_s, "zweite Fassung");
        TestSupport::writeFile(from + u"/Projekt/oben.txt"_s, "oben");
        const QString moved = changed.section(u'/', 0, 0);
        const QString source = from + u'/' + moved;
        const QString path = from + u'/' + changed;
        bool applied = false;
        QStringList after; // the sources' folder as the change left it
        const Durability::Observer previous = Durability::setObserver([&](Durability::Event event, const QString& at) {
            if (event != Durability::Event::removingSource || at != source)
                return;
            applied = QuietChange::apply(path, QuietChange::Kind(kind));
            after = describe(from);
        });
        TransferState state;
        const QStringList failures = TransferEngine::run({{source, volume.folder + u'/' + moved, false}}, true, state);
        Durability::setObserver(previous);
        if (!applied && QuietChange::Kind(kind) == QuietChange::Kind::tagged)
            QSKIP("no extended attributes here");
        QVERIFY(applied);
        QCOMPARE(failures, QStringList{TransferEngine::changedDuringMove(source)});
        if (QuietChange::Kind(kind) == QuietChange::Kind::folderMadeAnew) {
            // What the copy took and nobody touched is gone from the old place.
            QVERIFY(!TestSupport::exists(source + u"/oben.txt"_s));
            QCOMPARE(TestSupport::readFile(path + u"/a.txt"_s), QuietChange::otherBytes("erste Fassung"));
            QCOMPARE(TestSupport::readFile(path + u"/b.txt"_s), QuietChange::otherBytes("zweite Fassung"));
        } else {
            QCOMPARE(describe(from), after);
        }
        QCOMPARE(temporaries(volume.folder), QStringList());
    }

    // An entry deleted and made again may get the freed inode number back (ext4 hands
    // it out at once): with the same size and times it is still another entry, told by
    // its birth and status change times. A file or folder that was only read is the
    // one seen.
    void entryMadeAnewUnderTheSameInodeIsAnother_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("Datei") << false;
        QTest::newRow("Ordner") << true;
    }
    void entryMadeAnewUnderTheSameInodeIsAnother()
    {
        QFETCH(bool, folder);
        const QString root = TestSupport::makeFolder();
        const auto make = [&](const QString& path) {
            if (folder)
                QVERIFY(FileTree::makePath(path));
            else
                TestSupport::writeFile(path, "gleich lang");
        };
        make(root + u"/alt"_s);
        const struct statx old = QuietChange::facts(root + u"/alt"_s);
        const FileTree::Seen seen = FileTree::Seen::of("alt", old);
        (void)TestSupport::readFile(root + u"/alt"_s);
        QVERIFY(seen.matches(QuietChange::facts(root + u"/alt"_s)));
        QVERIFY(QuietChange::waitPastStatusChange(root + u"/alt"_s));
        make(root + u"/neu"_s);
        struct statx anew = QuietChange::facts(root + u"/neu"_s);
        if (!(anew.stx_mask & STATX_BTIME) && folder)
            QSKIP("this file system keeps no birth time");
        anew.stx_ino = old.stx_ino;
        anew.stx_dev_major = old.stx_dev_major;
        anew.stx_dev_minor = old.stx_dev_minor;
        anew.stx_size = old.stx_size;
        anew.stx_mtime = old.stx_mtime;
        QVERIFY(!seen.matches(anew));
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

    // The placed copy was deleted or replaced before the flush ended: the source stays
    // where its copy is not the one the move placed, and the move says so.
    void sourceStaysWhenItsCopyIsGone_data()
    {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<QString>("changed"); // below the target folder
        QTest::addColumn<bool>("replace");
        QTest::newRow("Kopie gelöscht") << u"Brief.txt"_s << u"Brief.txt"_s << false;
        QTest::newRow("Kopie ersetzt") << u"Brief.txt"_s << u"Brief.txt"_s << true;
        QTest::newRow("Datei im kopierten Ordner gelöscht") << u"Projekt"_s << u"Projekt/a.txt"_s << false;
        QTest::newRow("Datei im kopierten Ordner ersetzt") << u"Projekt"_s << u"Projekt/a.txt"_s << true;
        QTest::newRow("kopierter Ordner gelöscht") << u"Projekt"_s << u"Projekt"_s << false;
    }
    void sourceStaysWhenItsCopyIsGone()
    {
        QFETCH(QString, moved);
        QFETCH(QString, changed);
        QFETCH(bool, replace);
        TestSupport::SecondVolume volume;
        if (volume.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no second file system: ") + volume.reason));
        const QString from = TestSupport::makeFolder();
        TestSupport::writeFile(from + u"/Brief.txt"_s, "Sehr geehrte Damen und Herren");
        TestSupport::writeFile(from + u"/Projekt/a.txt"_s, "erste Fassung");
        TestSupport::writeFile(from + u"/Projekt/b.txt"_s, "zweite Fassung");
        const QString source = from + u'/' + moved;
        const QString copy = volume.folder + u'/' + changed;
        const QString kept = from + u'/' + changed; // the source of what was changed
        const QByteArray content = TestSupport::readFile(kept);
        bool applied = false;
        const Durability::Observer previous = Durability::setObserver([&](Durability::Event event, const QString& at) {
            if (event != Durability::Event::removingSource || at != source)
                return;
            if (replace) {
                // Another file of the same size and times in the copy's place.
                const struct statx old = QuietChange::facts(copy);
                const QString other = TestSupport::writeFile(volume.folder + u"/anders"_s, QuietChange::otherBytes(content));
                applied = QuietChange::putTimesBack(other, old)
                    && ::rename(Paths::encode(other).constData(), Paths::encode(copy).constData()) == 0;
            } else {
                applied = bool(FileTree::remove(copy));
            }
        });
        TransferState state;
        const QStringList failures = TransferEngine::run({{source, volume.folder + u'/' + moved, false}}, true, state);
        Durability::setObserver(previous);
        QVERIFY(applied);
        QCOMPARE(failures, QStringList{TransferEngine::changedDuringMove(source)});
        if (changed == u"Projekt") {
            QCOMPARE(TestSupport::readFile(source + u"/a.txt"_s), QByteArray("erste Fassung"));
            QCOMPARE(TestSupport::readFile(source + u"/b.txt"_s), QByteArray("zweite Fassung"));
        } else {
            QCOMPARE(TestSupport::readFile(kept), content);
        }
        // What still has its copy went.
        if (moved == u"Projekt" && changed != u"Projekt") {
            QVERIFY(!TestSupport::exists(source + u"/b.txt"_s));
            QCOMPARE(TestSupport::readFile(volume.folder + u"/Projekt/b.txt"_s), QByteArray("zweite Fassung"));
        }
    }

    // A file with two names in the moved folder: once the move has removed one name,
    // the other goes only while the file is as that removal left it. A rewrite, a
    // chmod or a tag through the second name keeps it at the old place; untouched, both
    // names go.
    void secondNameChangedAfterTheFirstWentStays_data()
    {
        QTest::addColumn<int>("kind"); // -1: nothing changed
        QTest::newRow("unverändert") << -1;
        QTest::newRow("überschrieben, Zeit zurückgesetzt") << int(QuietChange::Kind::rewritten);
        QTest::newRow("Rechte geändert") << int(QuietChange::Kind::modeChanged);
        QTest::newRow("Schlagwort gesetzt") << int(QuietChange::Kind::tagged);
    }
    void secondNameChangedAfterTheFirstWentStays()
    {
        QFETCH(int, kind);
        TestSupport::SecondVolume volume;
        if (volume.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no second file system: ") + volume.reason));
        const QString from = TestSupport::makeFolder();
        const QString source = from + u"/Projekt"_s;
        TestSupport::writeFile(source + u"/a.txt"_s, "ein Inhalt, zwei Namen");
        ::chmod(Paths::encode(source + u"/a.txt"_s).constData(), 0644);
        QCOMPARE(::link(Paths::encode(source + u"/a.txt"_s).constData(), Paths::encode(source + u"/b.txt"_s).constData()),
                 0);
        TestSupport::writeFile(source + u"/c.txt"_s, "allein");
        QString other; // the name not yet removed when the first one went
        bool applied = kind < 0;
        QStringList after;
        const FileTree::RemovalObserver previous = FileTree::setRemovalObserver(
            [&](FileTree::RemovalStep step, const QByteArray& name, const QByteArray&) {
                if (step != FileTree::RemovalStep::unlinked || !other.isEmpty() || (name != "a.txt" && name != "b.txt"))
                    return;
                other = source + (name == "a.txt" ? u"/b.txt"_s : u"/a.txt"_s);
                if (kind >= 0)
                    applied = QuietChange::apply(other, QuietChange::Kind(kind));
                after = describe(source);
            });
        TransferState state;
        const QStringList failures = TransferEngine::run({{source, volume.folder + u"/Projekt"_s, false}}, true, state);
        FileTree::setRemovalObserver(previous);
        if (!applied && QuietChange::Kind(kind) == QuietChange::Kind::tagged)
            QSKIP("no extended attributes here");
        QVERIFY(applied);
        QVERIFY(!other.isEmpty());
        QCOMPARE(TestSupport::readFile(volume.folder + u"/Projekt/a.txt"_s), QByteArray("ein Inhalt, zwei Namen"));
        QCOMPARE(TestSupport::readFile(volume.folder + u"/Projekt/b.txt"_s), QByteArray("ein Inhalt, zwei Namen"));
        QVERIFY(!TestSupport::exists(source + u"/c.txt"_s));
        if (kind < 0) {
            QCOMPARE(failures, QStringList());
            QVERIFY(!TestSupport::exists(source));
        } else {
            QCOMPARE(failures, QStringList{TransferEngine::changedDuringMove(source)});
            QVERIFY(TestSupport::exists(other));
            after.removeIf([](const QString& line) { return line.startsWith(u"/c.txt"_s); });
            QCOMPARE(describe(source), after);
        }
    }

    // On a volume that stamps whole seconds and keeps no birth time, a save of the same
    // size in the second the file was copied leaves every time as it was: the bytes
    // tell. The saved file stays at the old place; a file only copied in that second
    // goes.
    void sameSizeSaveInTheSecondOfTheCopyStays()
    {
        TestSupport::CoarseVolume coarse;
        if (coarse.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no volume with whole-second times: ") + coarse.reason));
        TestSupport::SecondVolume volume;
        if (volume.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no second file system: ") + volume.reason));
        // The save lands in the second of the copy unless the second turns meanwhile;
        // such a round shows nothing and is made again.
        int sameSecond = 0;
        for (int round = 0; round < 5 && sameSecond < 2; ++round) {
            const QString from = coarse.folder + u"/Runde %1"_s.arg(round);
            const QString to = volume.folder + u"/Runde %1"_s.arg(round);
            QVERIFY(FileTree::makePath(from));
            QVERIFY(FileTree::makePath(to));
            // Early in a second, so that all of it fits in that second.
            QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() % 1000 < 300);
            const QString saved = TestSupport::writeFile(from + u"/Brief.txt"_s, "Sehr geehrte Damen und Herren");
            const QString copied = TestSupport::writeFile(from + u"/Notiz.txt"_s, "nur kopiert");
            const struct statx before = QuietChange::facts(saved);
            QCOMPARE(before.stx_ctime.tv_nsec, 0u);
            QVERIFY(!(before.stx_mask & STATX_BTIME));
            struct statx afterSave {};
            const Durability::Observer previous = Durability::setObserver([&](Durability::Event event, const QString& at) {
                if (event != Durability::Event::removingSource || at != saved)
                    return;
                const int fd = ::open(Paths::encode(saved).constData(), O_WRONLY | O_CLOEXEC);
                const QByteArray content = QuietChange::otherBytes("Sehr geehrte Damen und Herren");
                QVERIFY(fd >= 0);
                QCOMPARE(::pwrite(fd, content.constData(), size_t(content.size()), 0), ssize_t(content.size()));
                ::close(fd);
                QVERIFY(QuietChange::putTimesBack(saved, before));
                afterSave = QuietChange::facts(saved);
            });
            TransferState state;
            const QStringList failures = TransferEngine::run(
                {{saved, to + u"/Brief.txt"_s, false}, {copied, to + u"/Notiz.txt"_s, false}}, true, state);
            Durability::setObserver(previous);
            QCOMPARE(failures, QStringList{TransferEngine::changedDuringMove(saved)});
            QCOMPARE(TestSupport::readFile(saved), QuietChange::otherBytes("Sehr geehrte Damen und Herren"));
            QCOMPARE(TestSupport::readFile(to + u"/Brief.txt"_s), QByteArray("Sehr geehrte Damen und Herren"));
            QVERIFY(!TestSupport::exists(copied));
            QCOMPARE(TestSupport::readFile(to + u"/Notiz.txt"_s), QByteArray("nur kopiert"));
            if (afterSave.stx_ctime.tv_sec == before.stx_ctime.tv_sec)
                ++sameSecond;
        }
        if (sameSecond == 0)
            QSKIP("no save landed in the second of its copy");
    }

    // The folder the sources lie in is renamed after their copies were placed and
    // before they are removed: the move follows the folder it copied from and removes
    // its sources there; none stays behind as a second copy.
    void sourcesGoFromTheirRenamedFolder_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("30 Dateien") << false;
        QTest::newRow("Ordner mit 30 Dateien") << true;
    }
    void sourcesGoFromTheirRenamedFolder()
    {
        QFETCH(bool, folder);
        TestSupport::SecondVolume volume;
        if (volume.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no second file system: ") + volume.reason));
        const QString top = TestSupport::makeFolder();
        const QString from = top + u"/Ablage"_s;
        const QString renamed = top + u"/Ablage alt"_s;
        const QString files = folder ? from + u"/Projekt"_s : from;
        for (int i = 0; i < 30; ++i)
            TestSupport::writeFile(files + u"/Datei %1.txt"_s.arg(i), QByteArray::number(i));
        QList<TransferStep> steps;
        if (folder) {
            steps.append({files, volume.folder + u"/Projekt"_s, false});
        } else {
            for (int i = 0; i < 30; ++i)
                steps.append({files + u"/Datei %1.txt"_s.arg(i), volume.folder + u"/Datei %1.txt"_s.arg(i), false});
        }
        bool moved = false;
        const Durability::Observer previous = Durability::setObserver([&](Durability::Event event, const QString&) {
            if (event == Durability::Event::removingSource && !moved)
                moved = ::rename(Paths::encode(from).constData(), Paths::encode(renamed).constData()) == 0;
        });
        TransferState state;
        const QStringList failures = TransferEngine::run(steps, true, state);
        Durability::setObserver(previous);
        QVERIFY(moved);
        QCOMPARE(failures, QStringList());
        QCOMPARE(QDir(renamed).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        const QString arrived = folder ? volume.folder + u"/Projekt"_s : volume.folder;
        for (int i = 0; i < 30; ++i)
            QCOMPARE(TestSupport::readFile(arrived + u"/Datei %1.txt"_s.arg(i)), QByteArray::number(i));
    }

    // On a volume whose status change time follows the modification time (exFAT
    // through exfat-fuse), a save of the same size whose time is put back moves no
    // time at all, however long ago the file was last changed: the bytes tell. The
    // saved file stays at the old place; a file only copied goes.
    void sameSizeSaveWithItsTimePutBackStaysWhereNoChangeTimeTells()
    {
        const StickAndDisk places;
        if (!places.missing().isEmpty())
            QSKIP(qPrintable(places.missing()));
        const QString& stick = places.stick.folder;
        const QString& disk = places.disk.folder;
        const QString saved = TestSupport::writeFile(stick + u"/Brief.txt"_s, "Sehr geehrte Damen und Herren");
        const QString copied = TestSupport::writeFile(stick + u"/Notiz.txt"_s, "nur kopiert");
        // Last changed long ago, so that no second of the copy can hide the save.
        const struct timespec longAgo[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
        for (const QString& path : {saved, copied})
            QCOMPARE(::utimensat(AT_FDCWD, Paths::encode(path).constData(), longAgo, 0), 0);
        QCOMPARE(QuietChange::facts(saved).stx_ctime.tv_sec, 1'600'000'000);
        bool applied = false;
        const Durability::Observer previous = Durability::setObserver([&](Durability::Event event, const QString& at) {
            if (event == Durability::Event::removingSource && at == saved)
                applied = QuietChange::apply(saved, QuietChange::Kind::rewritten);
        });
        TransferState state;
        const QStringList failures = TransferEngine::run(
            {{saved, disk + u"/Brief.txt"_s, false}, {copied, disk + u"/Notiz.txt"_s, false}}, true,
            state);
        Durability::setObserver(previous);
        QVERIFY(applied);
        QCOMPARE(QuietChange::facts(saved).stx_ctime.tv_sec, 1'600'000'000);
        QCOMPARE(failures, QStringList{TransferEngine::changedDuringMove(saved)});
        QCOMPARE(TestSupport::readFile(saved), QuietChange::otherBytes("Sehr geehrte Damen und Herren"));
        QCOMPARE(TestSupport::readFile(disk + u"/Brief.txt"_s), QByteArray("Sehr geehrte Damen und Herren"));
        QVERIFY(!TestSupport::exists(copied));
        QCOMPARE(TestSupport::readFile(disk + u"/Notiz.txt"_s), QByteArray("nur kopiert"));
    }

    // On a volume that stamps whole seconds, a tag set in the second the file was
    // copied moves no time: the attributes tell, and the tagged file stays with its
    // tag; a file only copied in that second goes.
    void tagSetInTheSecondOfTheCopyStays()
    {
        TestSupport::CoarseVolume coarse;
        if (coarse.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no volume with whole-second times: ") + coarse.reason));
        TestSupport::SecondVolume volume;
        if (volume.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no second file system: ") + volume.reason));
        int sameSecond = 0;
        for (int round = 0; round < 5 && sameSecond < 2; ++round) {
            const QString from = coarse.folder + u"/Runde %1"_s.arg(round);
            const QString to = volume.folder + u"/Runde %1"_s.arg(round);
            QVERIFY(FileTree::makePath(from));
            QVERIFY(FileTree::makePath(to));
            QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() % 1000 < 300);
            const QString tagged = TestSupport::writeFile(from + u"/Foto.jpg"_s, "Bilddaten");
            const QString copied = TestSupport::writeFile(from + u"/Notiz.txt"_s, "nur kopiert");
            const struct statx before = QuietChange::facts(tagged);
            struct statx afterTag {};
            const Durability::Observer previous = Durability::setObserver([&](Durability::Event event, const QString& at) {
                if (event != Durability::Event::removingSource || at != tagged)
                    return;
                QCOMPARE(::setxattr(Paths::encode(tagged).constData(), "user.xdg.tags", "Rot", 3, 0), 0);
                afterTag = QuietChange::facts(tagged);
            });
            TransferState state;
            const QStringList failures = TransferEngine::run(
                {{tagged, to + u"/Foto.jpg"_s, false}, {copied, to + u"/Notiz.txt"_s, false}}, true, state);
            Durability::setObserver(previous);
            QCOMPARE(failures, QStringList{TransferEngine::changedDuringMove(tagged)});
            QCOMPARE(xattrText(tagged), u"user.xdg.tags=Rot"_s);
            QCOMPARE(xattrText(to + u"/Foto.jpg"_s), QString());
            QVERIFY(!TestSupport::exists(copied));
            if (afterTag.stx_ctime.tv_sec == before.stx_ctime.tv_sec)
                ++sameSecond;
        }
        if (sameSecond == 0)
            QSKIP("no tag was set in the second of its copy");
    }

    // The same volume, a file with two names: once the move removed one, the other
    // made anew with other bytes of the same size and times in that second may get the
    // freed inode number back, and no time or birth tells it. It stays.
    void secondNameMadeAnewInTheSameSecondStays()
    {
        TestSupport::CoarseVolume coarse;
        if (coarse.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no volume with whole-second times: ") + coarse.reason));
        TestSupport::SecondVolume volume;
        if (volume.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no second file system: ") + volume.reason));
        const QByteArray content = "ein Inhalt, zwei Namen";
        int hidden = 0; // rounds in which neither the inode number nor a time told
        for (int round = 0; round < 5 && hidden < 2; ++round) {
            const QString source = coarse.folder + u"/Runde %1/Projekt"_s.arg(round);
            const QString target = volume.folder + u"/Projekt %1"_s.arg(round);
            QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() % 1000 < 300);
            TestSupport::writeFile(source + u"/a.txt"_s, content);
            ::chmod(Paths::encode(source + u"/a.txt"_s).constData(), 0644);
            QCOMPARE(::link(Paths::encode(source + u"/a.txt"_s).constData(),
                            Paths::encode(source + u"/b.txt"_s).constData()),
                     0);
            QString other;
            struct statx old {};
            struct statx anew {};
            const FileTree::RemovalObserver previous = FileTree::setRemovalObserver(
                [&](FileTree::RemovalStep step, const QByteArray& name, const QByteArray&) {
                    if (step != FileTree::RemovalStep::unlinked || !other.isEmpty())
                        return;
                    other = source + (name == "a.txt" ? u"/b.txt"_s : u"/a.txt"_s);
                    old = QuietChange::facts(other);
                    QVERIFY(QuietChange::makeFileAnew(other));
                    ::chmod(Paths::encode(other).constData(), 0644);
                    anew = QuietChange::facts(other);
                });
            TransferState state;
            const QStringList failures = TransferEngine::run({{source, target, false}}, true, state);
            FileTree::setRemovalObserver(previous);
            QVERIFY(!other.isEmpty());
            QCOMPARE(failures, QStringList{TransferEngine::changedDuringMove(source)});
            QCOMPARE(TestSupport::readFile(other), QuietChange::otherBytes(content));
            QCOMPARE(TestSupport::readFile(target + u"/a.txt"_s), content);
            QCOMPARE(TestSupport::readFile(target + u"/b.txt"_s), content);
            if (anew.stx_ino == old.stx_ino && anew.stx_ctime.tv_sec == old.stx_ctime.tv_sec)
                ++hidden;
        }
        if (hidden == 0)
            QSKIP("the file made anew never got the freed inode number in the same second");
    }

    // A subfolder made private or tagged after its copy got its mode and attributes
    // stays at the old place as it is, with them, and the move says so; the rest of
    // the moved folder goes.
    void subfolderChangedAfterItsCopyStays_data()
    {
        QTest::addColumn<bool>("tag");
        QTest::newRow("chmod 700") << false;
        QTest::newRow("Schlagwort gesetzt") << true;
    }
    void subfolderChangedAfterItsCopyStays()
    {
        QFETCH(bool, tag);
        TestSupport::SecondVolume volume;
        if (volume.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no second file system: ") + volume.reason));
        const QString source = TestSupport::makeFolder() + u"/Projekt"_s;
        const QString folder = source + u"/Privat"_s;
        TestSupport::writeFile(folder + u"/Tagebuch.txt"_s, "geheim");
        TestSupport::writeFile(source + u"/oben.txt"_s, "oben");
        ::chmod(Paths::encode(folder).constData(), 0755);
        bool applied = false;
        const Durability::Observer previous = Durability::setObserver([&](Durability::Event event, const QString& at) {
            if (event != Durability::Event::removingSource || at != source)
                return;
            const QByteArray native = Paths::encode(folder);
            applied = tag ? ::setxattr(native.constData(), "user.xdg.tags", "Rot", 3, 0) == 0
                          : ::chmod(native.constData(), 0700) == 0;
        });
        TransferState state;
        const QStringList failures = TransferEngine::run({{source, volume.folder + u"/Projekt"_s, false}}, true, state);
        Durability::setObserver(previous);
        if (!applied && tag)
            QSKIP("no extended attributes here");
        QVERIFY(applied);
        QCOMPARE(failures, QStringList{TransferEngine::changedDuringMove(source)});
        QVERIFY(TestSupport::exists(folder));
        if (tag)
            QCOMPARE(xattrText(folder), u"user.xdg.tags=Rot"_s);
        else
            QCOMPARE(QuietChange::facts(folder).stx_mode & 07777, 0700);
        QCOMPARE(TestSupport::readFile(folder + u"/Tagebuch.txt"_s), QByteArray("geheim"));
        QVERIFY(!TestSupport::exists(source + u"/oben.txt"_s));
        QCOMPARE(TestSupport::readFile(volume.folder + u"/Projekt/Privat/Tagebuch.txt"_s), QByteArray("geheim"));
    }

    // The copies of a move are written out on a worker ahead of the flush: a move of
    // more files than that worker queues at once brings every file whole and keeps no
    // descriptor open once it is over.
    void movedFilesAreWrittenOutAhead()
    {
        TestSupport::SecondVolume volume;
        if (volume.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no second file system: ") + volume.reason));
        const QString from = TestSupport::makeFolder() + u"/Ablage"_s;
        constexpr int kFiles = 500;
        for (int i = 0; i < kFiles; ++i)
            TestSupport::writeFile(from + u"/Ordner %1/Notiz %2.txt"_s.arg(i % 7).arg(i), QByteArray::number(i).repeated(i));
        const auto openDescriptors = [] {
            return QDir(u"/proc/self/fd"_s).entryList(QDir::Files | QDir::System).size();
        };
        TransferState state;
        // A first move makes what the workers keep for good (their threads' wake-ups).
        const QString first = TestSupport::writeFile(TestSupport::makeFolder() + u"/Erste.txt"_s, "erste");
        QCOMPARE(TransferEngine::run({{first, volume.folder + u"/Erste.txt"_s, false}}, true, state), QStringList());
        const qsizetype before = openDescriptors();
        const QStringList failures = TransferEngine::run({{from, volume.folder + u"/Ablage"_s, false}}, true, state);
        QCOMPARE(failures, QStringList());
        QCOMPARE(openDescriptors(), before);
        QVERIFY(!TestSupport::exists(from));
        for (int i = 0; i < kFiles; ++i) {
            const QString path = volume.folder + u"/Ablage/Ordner %1/Notiz %2.txt"_s.arg(i % 7).arg(i);
            QCOMPARE(TestSupport::readFile(path), QByteArray::number(i).repeated(i));
        }
    }

    // On a volume where every file is compared with its copy before it goes (exFAT),
    // the source is compared under a private name in its folder: a file saved to its
    // name meanwhile, or renamed over it as editors save, is another file and stays, and
    // so do bytes written into the source while it is compared. Only what was compared
    // and is still its copy's goes; anything else stays at the old place (beside a file
    // saved to its name, under the private name), and the move says so.
    void saveWhileTheSourceIsComparedStays_data()
    {
        QTest::addColumn<int>("save");
        QTest::newRow("nichts geschieht") << int(ComparedSave::none);
        QTest::newRow("unter dem Namen neu gespeichert") << int(ComparedSave::toName);
        QTest::newRow("neue Datei über den Namen gelegt") << int(ComparedSave::renamedOver);
        QTest::newRow("hineingeschrieben, Zeit zurückgesetzt") << int(ComparedSave::into);
        QTest::newRow("hineingeschrieben und neu gespeichert") << int(ComparedSave::intoAndToName);
    }
    void saveWhileTheSourceIsComparedStays()
    {
        QFETCH(int, save);
        const StickAndDisk places;
        if (!places.missing().isEmpty())
            QSKIP(qPrintable(places.missing()));
        const QString& stick = places.stick.folder;
        const QString& disk = places.disk.folder;
        const QByteArray original = "Sehr geehrte Damen und Herren";
        const QString source = TestSupport::writeFile(stick + u"/Brief.txt"_s, original);
        QString aside;
        bool applied = save == int(ComparedSave::none);
        const FileTree::RemovalObserver previous = FileTree::setRemovalObserver(
            [&](FileTree::RemovalStep step, const QByteArray& name, const QByteArray& privateName) {
                if (step != FileTree::RemovalStep::takenAside || name != "Brief.txt")
                    return;
                aside = stick + u'/' + Paths::decode(privateName);
                applied = true;
                if (save == int(ComparedSave::into) || save == int(ComparedSave::intoAndToName))
                    applied = QuietChange::apply(aside, QuietChange::Kind::rewritten);
                if (save == int(ComparedSave::toName) || save == int(ComparedSave::intoAndToName))
                    TestSupport::writeFile(source, "neue Fassung");
                if (save == int(ComparedSave::renamedOver)) {
                    const QString saved = TestSupport::writeFile(stick + u"/.Brief.txt.swp"_s, "neue Fassung");
                    applied = ::rename(Paths::encode(saved).constData(), Paths::encode(source).constData()) == 0;
                }
            });
        TransferState state;
        const QStringList failures = TransferEngine::run({{source, disk + u"/Brief.txt"_s, false}}, true, state);
        FileTree::setRemovalObserver(previous);
        QVERIFY(!aside.isEmpty());
        QVERIFY(applied);
        QCOMPARE(TestSupport::readFile(disk + u"/Brief.txt"_s), original);
        const auto takenAside = [&] {
            return QDir(stick).entryList({u"* (verschieben *"_s}, QDir::Files | QDir::Hidden);
        };
        switch (ComparedSave(save)) {
        case ComparedSave::none:
            QCOMPARE(failures, QStringList());
            QVERIFY(!TestSupport::exists(source));
            QCOMPARE(takenAside(), QStringList());
            break;
        case ComparedSave::toName:
        case ComparedSave::renamedOver:
            QCOMPARE(failures, QStringList{TransferEngine::changedDuringMove(source)});
            QCOMPARE(TestSupport::readFile(source), QByteArray("neue Fassung"));
            QCOMPARE(takenAside(), QStringList());
            break;
        case ComparedSave::into:
            QCOMPARE(failures, QStringList{TransferEngine::changedDuringMove(source)});
            QCOMPARE(TestSupport::readFile(source), QuietChange::otherBytes(original));
            QCOMPARE(takenAside(), QStringList());
            break;
        case ComparedSave::intoAndToName: {
            FileTree::Remains kept;
            kept.keptAside = {Paths::fileName(aside)};
            QCOMPARE(failures, QStringList{TransferEngine::changedDuringMove(source, kept)});
            QCOMPARE(TestSupport::readFile(source), QByteArray("neue Fassung"));
            QCOMPARE(TestSupport::readFile(aside), QuietChange::otherBytes(original));
            QCOMPARE(takenAside(), QStringList{Paths::fileName(aside)});
            break;
        }
        }
    }

    // A file of the user's whose name only looks like a private one of a compared move
    // ("verschieben" also means to put off, and a date fits the eight digits) keeps its
    // name, whatever is moved beside it, with it or it itself: no move wrote a record
    // of it.
    void usersLookAlikeKeepsItsName_data()
    {
        QTest::addColumn<QString>("moved"); // below the folder
        QTest::addColumn<QString>("lookAlike"); // below the folder
        QTest::newRow("eine andere Datei aus dem Ordner")
            << u"Brief.txt"_s << u"Zahnarzt (verschieben 20270110).pdf"_s;
        QTest::newRow("sie selbst")
            << u"Zahnarzt (verschieben 20270110).pdf"_s << u"Zahnarzt (verschieben 20270110).pdf"_s;
        QTest::newRow("der Ordner, der sie enthält")
            << u"Praxis"_s << u"Praxis/Zahnarzt (verschieben 20270110).pdf"_s;
    }
    void usersLookAlikeKeepsItsName()
    {
        QFETCH(QString, moved);
        QFETCH(QString, lookAlike);
        TestSupport::SecondVolume volume;
        if (volume.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no second file system: ") + volume.reason));
        const QString from = TestSupport::makeFolder();
        TestSupport::writeFile(from + u"/Brief.txt"_s, "Brief");
        TestSupport::writeFile(from + u'/' + lookAlike, "Termin");
        const QString name = moved.section(u'/', 0, 0);
        TransferState state;
        QCOMPARE(TransferEngine::run({{from + u'/' + name, volume.folder + u'/' + name, false}}, true, state),
                 QStringList());
        const bool goesAlong = lookAlike.startsWith(name);
        QCOMPARE(TestSupport::readFile((goesAlong ? volume.folder : from) + u'/' + lookAlike), QByteArray("Termin"));
        QVERIFY(!TestSupport::exists((goesAlong ? from : volume.folder) + u'/' + lookAlike));
        const QString shortened = QString(lookAlike).remove(u" (verschieben 20270110)"_s);
        QVERIFY(!TestSupport::exists(from + u'/' + shortened));
        QVERIFY(!TestSupport::exists(volume.folder + u'/' + shortened));
    }

    // While a move compares a file under its private name, the next move from that
    // folder leaves it there: its record is held by the move that compares it.
    void fileBeingComparedIsNotPutBack()
    {
        const StickAndDisk places;
        if (!places.missing().isEmpty())
            QSKIP(qPrintable(places.missing()));
        const QString& stick = places.stick.folder;
        const QString& disk = places.disk.folder;
        const QString source = TestSupport::writeFile(stick + u"/Brief.txt"_s, "Brief");
        const QString other = TestSupport::writeFile(stick + u"/Notiz.txt"_s, "Notiz");
        const QStringList records = asideRecords();
        QString aside;
        int putBack = -1;
        const FileTree::RemovalObserver previous = FileTree::setRemovalObserver(
            [&](FileTree::RemovalStep step, const QByteArray& name, const QByteArray& privateName) {
                if (step != FileTree::RemovalStep::takenAside || name != "Brief.txt")
                    return;
                aside = stick + u'/' + Paths::decode(privateName);
                putBack = FileTree::putBackTakenAside({other});
            });
        TransferState state;
        const QStringList failures = TransferEngine::run({{source, disk + u"/Brief.txt"_s, false}}, true, state);
        FileTree::setRemovalObserver(previous);
        QVERIFY(!aside.isEmpty());
        QCOMPARE(putBack, 0);
        QCOMPARE(failures, QStringList());
        QVERIFY(!TestSupport::exists(aside));
        QVERIFY(!TestSupport::exists(source));
        QCOMPARE(TestSupport::readFile(disk + u"/Brief.txt"_s), QByteArray("Brief"));
        QCOMPARE(asideRecords(), records);
    }

    // The moved item itself renamed after its copy was placed and before its source is
    // removed: it is found in its folder by what was seen of it. A folder goes from
    // there; a file, whose rename moved its status change time, stays under its new
    // name, and the move says where.
    void movedItemRenamedMeanwhile_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("Ordner mit 30 Dateien") << true;
        QTest::newRow("Datei") << false;
    }
    void movedItemRenamedMeanwhile()
    {
        QFETCH(bool, folder);
        TestSupport::SecondVolume volume;
        if (volume.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no second file system: ") + volume.reason));
        const QString from = TestSupport::makeFolder();
        const QString name = folder ? u"Projekt"_s : u"Brief.txt"_s;
        const QString renamedName = folder ? u"Projekt alt"_s : u"Brief alt.txt"_s;
        const QString source = from + u'/' + name;
        const QString renamed = from + u'/' + renamedName;
        if (folder) {
            for (int i = 0; i < 30; ++i)
                TestSupport::writeFile(source + u"/Datei %1.txt"_s.arg(i), QByteArray::number(i));
        } else {
            TestSupport::writeFile(source, "Brief");
        }
        bool moved = false;
        const Durability::Observer previous = Durability::setObserver([&](Durability::Event event, const QString& at) {
            if (event == Durability::Event::removingSource && at == source)
                moved = ::rename(Paths::encode(source).constData(), Paths::encode(renamed).constData()) == 0;
        });
        TransferState state;
        const QStringList failures = TransferEngine::run({{source, volume.folder + u'/' + name, false}}, true, state);
        Durability::setObserver(previous);
        QVERIFY(moved);
        if (folder) {
            QCOMPARE(failures, QStringList());
            QVERIFY(!TestSupport::exists(renamed));
            for (int i = 0; i < 30; ++i)
                QCOMPARE(TestSupport::readFile(volume.folder + u"/Projekt/Datei %1.txt"_s.arg(i)), QByteArray::number(i));
        } else {
            QCOMPARE(failures, QStringList{u"Brief.txt wurde während des Verschiebens verändert und bleibt als "
                                           "„Brief alt.txt“ am alten Ort"_s});
            QCOMPARE(TestSupport::readFile(renamed), QByteArray("Brief"));
            QCOMPARE(TestSupport::readFile(volume.folder + u"/Brief.txt"_s), QByteArray("Brief"));
        }
        QVERIFY(!TestSupport::exists(source));
    }

    // A cancel that comes while the sources of a move are being removed (flushed, and
    // on a volume whose times tell a change, so none is compared) stops nothing: the
    // move completes, and it is not reported as cancelled.
    void cancelWhileTheSourcesAreRemovedIsNoCancel()
    {
        TestSupport::SecondVolume volume;
        if (volume.folder.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no second file system: ") + volume.reason));
        const QString source = TestSupport::writeFile(TestSupport::makeFolder() + u"/Brief.txt"_s, "Brief");
        TransferJob job(true, u"Ziel"_s, 1);
        QSignalSpy finished(&job, &TransferJob::finished);
        const std::shared_ptr<TransferState> state = job.state();
        const Durability::Observer previous = Durability::setObserver([state](Durability::Event event, const QString&) {
            if (event == Durability::Event::removingSource)
                state->cancel();
        });
        TransferEngine::start(&job, {{source, volume.folder + u"/Brief.txt"_s, false}}, true);
        QVERIFY(finished.wait(TestSupport::kPatience));
        Durability::setObserver(previous);
        QVERIFY(state->cancelled());
        QCOMPARE(finished.first().at(0).toStringList(), QStringList());
        QCOMPARE(finished.first().at(1).toBool(), false);
        QVERIFY(!TestSupport::exists(source));
        QCOMPARE(TestSupport::readFile(volume.folder + u"/Brief.txt"_s), QByteArray("Brief"));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_TransferMoves)
#include "tst_TransferMoves.moc"
