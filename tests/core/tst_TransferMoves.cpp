// Moves to another volume: the sources go only once their copies are flushed, and only
// as far as they are still what was copied.
#include "core/TransferEngine.h"
#include "core/TransferState.h"
#include "platform/Durability.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "TransferTestSupport.h"
#include "support/BusyWriter.h"
#include "support/QuietChange.h"
#include "support/TestMain.h"

#include <QMutex>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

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
};

ORVALIS_TEST_GUILESS_MAIN(tst_TransferMoves)
#include "tst_TransferMoves.moc"
