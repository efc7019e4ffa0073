// The transfer engine's command line, run as the program it is: what a move leaves and
// says when it meets a volume mounted inside its source, when it is killed while it
// compares a source with its copy, and when it is cancelled then.
#include "core/TransferEngine.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "HeldRead.h"
#include "TransferTestSupport.h"
#include "support/TestMain.h"

#include <QDir>
#include <QProcess>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

struct Finished {
    int exitCode = -1;
    QString err;
};

Finished transferToEnd(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(ORVALIS_TRANSFER_CLI), arguments);
    Finished finished;
    if (process.waitForFinished(TestSupport::kPatience) && process.exitStatus() == QProcess::NormalExit)
        finished.exitCode = process.exitCode();
    finished.err = Paths::decode(process.readAllStandardError());
    return finished;
}

} // namespace

class tst_TransferCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A folder moved to another volume with a volume mounted inside: the mounted
    // volume's files are copied along but stay at the old place with the folders
    // that hold them, and the move names the folder it is mounted on; the rest moves.
    void moveStopsAtAVolumeMountedInside()
    {
        TestSupport::SecondVolume volume;
        if (volume.folder.isEmpty())
            QSKIP(qPrintable(u"no second file system: "_s + volume.reason));
        const QString source = TestSupport::makeFolder() + u"/Projekt"_s;
        TestSupport::makeTree(source, {u"a.txt"_s, u"Unter/b.txt"_s, u"Sicherung/"_s});
        const TestSupport::ScratchMount mounted(u"tmpfs"_s, u"size=1m"_s, 0, source + u"/Sicherung"_s);
        if (!mounted.isMounted())
            QSKIP(qPrintable(mounted.reason()));
        TestSupport::writeFile(mounted.path() + u"/wichtig.txt"_s, "wichtig");

        const Finished run = transferToEnd({u"--move"_s, source, volume.folder});
        QCOMPARE(run.err, u"Projekt: In „Projekt/Sicherung“ ist ein anderer Datenträger eingehängt; was darauf liegt, "
                          "wird nicht gelöscht.\n"_s);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(TestSupport::readFile(mounted.path() + u"/wichtig.txt"_s), QByteArray("wichtig"));
        QVERIFY(!TestSupport::exists(source + u"/a.txt"_s));
        QVERIFY(!TestSupport::exists(source + u"/Unter"_s));
        QCOMPARE(TestSupport::readFile(volume.folder + u"/Projekt/a.txt"_s), QByteArray("a.txt"));
        QCOMPARE(TestSupport::readFile(volume.folder + u"/Projekt/Unter/b.txt"_s), QByteArray("Unter/b.txt"));
        QCOMPARE(TestSupport::readFile(volume.folder + u"/Projekt/Sicherung/wichtig.txt"_s), QByteArray("wichtig"));
    }

    // Killed while it compares a source on exFAT with its copy, a move leaves the source
    // under its private name in its folder, visible, and its copy in place; the next
    // move from that folder gives it its name back.
    void killedWhileComparingLeavesTheSourceFindable()
    {
        const StickAndDisk places;
        if (!places.missing().isEmpty())
            QSKIP(qPrintable(places.missing()));
        const QString& stick = places.stick.folder;
        const QString& disk = places.disk.folder;
        const QByteArray content = "Sehr geehrte Damen und Herren";
        const QString source = TestSupport::writeFile(stick + u"/Brief.txt"_s, content);
        TestSupport::HeldRead held(source, comparedAside);
        if (!held.isReady())
            QSKIP(qPrintable(held.reason()));

        QProcess mover;
        mover.start(QStringLiteral(ORVALIS_TRANSFER_CLI), {u"--move"_s, source, disk});
        const pid_t reader = held.waitHeld();
        QVERIFY(reader > 0);
        QCOMPARE(qint64(reader), mover.processId());
        QCOMPARE(::kill(reader, SIGKILL), 0);
        QVERIFY(mover.waitForFinished(TestSupport::kPatience));
        held.release();
        QCOMPARE(mover.exitStatus(), QProcess::CrashExit);

        const QStringList aside = takenAside(stick);
        QCOMPARE(aside.size(), 1);
        QVERIFY(!Paths::fileName(aside.first()).startsWith(u'.'));
        QVERIFY(!TestSupport::exists(source));
        QCOMPARE(TestSupport::readFile(aside.first()), content);
        QCOMPARE(TestSupport::readFile(disk + u"/Brief.txt"_s), content);

        const QString next = TestSupport::writeFile(stick + u"/Notiz.txt"_s, "Notiz");
        const Finished run = transferToEnd({u"--move"_s, next, disk});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(TestSupport::readFile(source), content);
        QCOMPARE(takenAside(stick), QStringList());
    }

    // Ctrl+C while a move compares its source with its copy stops the comparison: the
    // source keeps its name and stays, its copy goes, the move says so, and the program
    // says "Abgebrochen." and ends with 130. The comparison's read is held until the
    // program has taken the cancel.
    void cancelWhileComparingStopsIt()
    {
        const StickAndDisk places;
        if (!places.missing().isEmpty())
            QSKIP(qPrintable(places.missing()));
        const QString& stick = places.stick.folder;
        const QString& disk = places.disk.folder;
        const QString source = TestSupport::writeFile(stick + u"/Brief.txt"_s, "Brief");
        TestSupport::HeldRead held(source, comparedAside);
        if (!held.isReady())
            QSKIP(qPrintable(held.reason()));

        QProcess mover;
        mover.setReadChannel(QProcess::StandardError);
        mover.start(QStringLiteral(ORVALIS_TRANSFER_CLI), {u"--move"_s, source, disk});
        const pid_t reader = held.waitHeld();
        QVERIFY(reader > 0);
        QCOMPARE(::kill(reader, SIGINT), 0);
        QByteArray said;
        while (!said.contains("Wird abgebrochen …\n") && mover.waitForReadyRead(TestSupport::kPatience))
            said += mover.readAllStandardError();
        held.release();
        QVERIFY(mover.waitForFinished(TestSupport::kPatience));
        said += mover.readAllStandardError();
        QCOMPARE(mover.exitStatus(), QProcess::NormalExit);
        const QString line = TransferEngine::stoppedDuringMove(source, TransferEngine::StoppedMove::stays);
        QCOMPARE(Paths::decode(said), u"Wird abgebrochen …\nAbgebrochen.\n"_s + line + u'\n');
        QCOMPARE(mover.exitCode(), 130);
        QCOMPARE(TestSupport::readFile(source), QByteArray("Brief"));
        QVERIFY(!TestSupport::exists(disk + u"/Brief.txt"_s));
        QCOMPARE(takenAside(stick), QStringList());
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_TransferCommand)
#include "tst_TransferCommand.moc"
