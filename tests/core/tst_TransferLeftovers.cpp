// What a killed copy or move leaves behind, and what only bears its name: the next
// transfer into the folder removes exactly the temporary copies of copies whose process
// is gone, a folder with all it holds, and the next move gives what a killed move left
// aside its name back; a copy still being written, and anything of the user's however
// it is named, stays.
#include "core/TransferEngine.h"
#include "core/TransferState.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/WorkLocks.h"
#include "TransferTestSupport.h"
#include "support/KilledChild.h"

#include <QDir>
#include <QDirIterator>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The children. "kopie" copies the item at the first argument to the temporary copy at
// the second, as a paste does, and is killed before it places it. "verschieben" moves
// the item at the first argument into the folder at the second and is killed while it
// compares the first file it takes aside.
int child(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = KilledChild::arguments();
    TransferState state;
    if (KilledChild::role() == u"verschieben") {
        FileTree::setRemovalObserver([](FileTree::RemovalStep step, const QByteArray&, const QByteArray&) {
            if (step == FileTree::RemovalStep::takenAside)
                KilledChild::reached();
        });
        const QString source = arguments.value(0);
        (void)TransferEngine::run({{source, arguments.value(1) + u'/' + Paths::fileName(source), false}}, true, state);
        return 1; // nothing was taken aside
    }
    if (!TransferEngine::copy(arguments.value(0), arguments.value(1), state))
        return 1;
    KilledChild::reached();
}

// What a copy of source into folder killed before its placement left there: the
// temporary copy's path, or empty with the reason.
QString killedCopy(const QString& source, const QString& folder, QString& reason)
{
    const QString temporary = folder + u'/' + TransferEngine::temporaryName(Paths::fileName(source));
    if (!KilledChild::killWhenReady(u"kopie"_s, {source, temporary}, reason))
        return {};
    return temporary;
}

} // namespace

class tst_TransferLeftovers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A folder copy killed before its placement leaves its hidden tree, read-only
    // folders too: the next transfer into that folder removes it whole. The user's own
    // file and folder under such names stay, with all they hold.
    void killedFolderCopyGoesUsersLookAlikesStay()
    {
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        TestSupport::makeTree(from + u"/Sammlung"_s, {u"a.txt"_s, u"b/c.txt"_s, u"b/fest/d.txt"_s});
        QCOMPARE(::chmod(Paths::encode(from + u"/Sammlung/b/fest"_s).constData(), 0500), 0);
        QString reason;
        const QString left = killedCopy(from + u"/Sammlung"_s, to, reason);
        QVERIFY2(!left.isEmpty(), qPrintable(reason));
        QVERIFY(TestSupport::exists(left + u"/b/fest/d.txt"_s));
        const QString notes = TestSupport::writeFile(to + u"/.orvalis-kopie-CAFEBABE-Notizen.txt"_s, "meine Notizen");
        const QString photos = TestSupport::writeFile(to + u"/.orvalis-kopie-0A1B2C3D-Fotos/Urlaub.jpg"_s, "Bild");

        const QString source = TestSupport::writeFile(from + u"/neu.txt"_s, "neu");
        TransferState state;
        QCOMPARE(TransferEngine::run({{source, to + u"/neu.txt"_s, false}}, false, state), QStringList());
        QVERIFY(!TestSupport::exists(left));
        QCOMPARE(TestSupport::readFile(notes), QByteArray("meine Notizen"));
        QCOMPARE(TestSupport::readFile(photos), QByteArray("Bild"));
        QCOMPARE(TestSupport::readFile(to + u"/neu.txt"_s), QByteArray("neu"));
        QCOMPARE(TransferEngine::removeStaleTemporaries(to), 0);
        QStringList stayed = temporaries(to);
        stayed.sort();
        QCOMPARE(stayed, (QStringList{Paths::parent(photos), notes}));
    }

    // What a killed copy left behind goes with the next transfer into its folder; a
    // temporary copy that another process still writes (it holds its lock) stays, and
    // so do names that only look alike.
    void staleTemporariesGoLiveOnesStay()
    {
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        const QString source = TestSupport::writeFile(from + u"/neu.txt"_s, "neu");
        QString reason;
        const QString staleFile = killedCopy(TestSupport::writeFile(from + u"/alt.txt"_s, "halb"), to, reason);
        QVERIFY2(!staleFile.isEmpty(), qPrintable(reason));
        const QString live = killedCopy(TestSupport::writeFile(from + u"/lebt.txt"_s, "läuft"), to, reason);
        QVERIFY2(!live.isEmpty(), qPrintable(reason));
        const QStringList lookAlikes{TestSupport::writeFile(to + u"/.orvalis-kopie-Notizen.txt"_s, "n"),
                                     TestSupport::writeFile(to + u"/.orvalis-kopie-abcdef12-klein.txt"_s, "k"),
                                     TestSupport::writeFile(to + u"/.orvalis-kopie-CAFEBABE-Notizen.txt"_s, "c"),
                                     TestSupport::writeFile(to + u"/orvalis-kopie-12345678-x.txt"_s, "o")};
        {
            const TestSupport::LockHolder holder(live);
            QVERIFY2(holder.holding(), qPrintable(holder.error()));
            TransferState state;
            QCOMPARE(TransferEngine::run({{source, to + u"/neu.txt"_s, false}}, false, state), QStringList());
            QVERIFY(!TestSupport::exists(staleFile));
            QCOMPARE(TestSupport::readFile(live), QByteArray("läuft"));
            for (const QString& name : lookAlikes)
                QVERIFY2(TestSupport::exists(name), qPrintable(name));
            QCOMPARE(TestSupport::readFile(to + u"/neu.txt"_s), QByteArray("neu"));
        }
        // Its writer is gone: now it is a leftover too.
        QCOMPARE(TransferEngine::removeStaleTemporaries(to), 1);
        QVERIFY(!TestSupport::exists(live));
        for (const QString& name : lookAlikes)
            QVERIFY2(TestSupport::exists(name), qPrintable(name));
    }

    // A move killed while it compares a file with its copy (on exFAT, where times tell
    // nothing) leaves that file under its private name. The next move of the folder
    // that holds it, or of a folder above, or of anything beside it, gives it its name
    // back before it is read: it arrives under its own name, and nothing under a
    // private one is left at either place. Its record tells, not its name.
    void killedMoveLeavesNothingAsideForTheNext_data()
    {
        QTest::addColumn<QString>("killed"); // the item the killed move moved, below the stick
        QTest::addColumn<QString>("next");   // the item the next move moves, below the stick
        QTest::addColumn<QString>("file");   // the file compared, below the stick
        QTest::newRow("derselbe Ordner noch einmal") << u"Projekt"_s << u"Projekt"_s << u"Projekt/Urlaub.mp4"_s;
        QTest::newRow("der Ordner darüber") << u"Ablage/Projekt"_s << u"Ablage"_s << u"Ablage/Projekt/Urlaub.mp4"_s;
        QTest::newRow("eine andere Datei daneben") << u"Urlaub.mp4"_s << u"Notiz.txt"_s << u"Urlaub.mp4"_s;
    }
    void killedMoveLeavesNothingAsideForTheNext()
    {
        QFETCH(QString, killed);
        QFETCH(QString, next);
        QFETCH(QString, file);
        TestSupport::ExfatVolume stick;
        if (stick.folder.isEmpty())
            QSKIP(qPrintable(u"no exFAT volume: "_s + stick.reason));
        const QByteArray video = "Urlaub am Meer";
        TestSupport::writeFile(stick.folder + u'/' + file, video);
        TestSupport::writeFile(stick.folder + u"/Notiz.txt"_s, "Notiz");
        const QString first = TestSupport::makeFolder();
        QString reason;
        QVERIFY2(KilledChild::killWhenReady(u"verschieben"_s, {stick.folder + u'/' + killed, first}, reason),
                 qPrintable(reason));
        const QStringList left = takenAside(stick.folder);
        QCOMPARE(left.size(), 1);
        QCOMPARE(TestSupport::readFile(left.first()), video);
        QVERIFY(!TestSupport::exists(stick.folder + u'/' + file));

        const QString second = TestSupport::makeFolder();
        const QString name = Paths::fileName(next);
        TransferState state;
        QCOMPARE(TransferEngine::run({{stick.folder + u'/' + next, second + u'/' + name, false}}, true, state),
                 QStringList());
        QCOMPARE(takenAside(stick.folder), QStringList());
        QCOMPARE(takenAside(second), QStringList());
        const bool carried = file.startsWith(next + u'/');
        QCOMPARE(TestSupport::readFile((carried ? second : stick.folder) + u'/' + file), video);
        QVERIFY(!TestSupport::exists(stick.folder + u'/' + next));
        // Nothing is left to put back, and nothing of the user's looks so.
        QCOMPARE(FileTree::putBackTakenAside({stick.folder + u'/' + file}), 0);
    }

    // Nothing the engine did not make goes under a temporary copy's name: the user's
    // own file, a folder with all its contents, a link, a pipe, another user's file
    // stay whole.
    void staleSweepTakesNothingOfTheUsers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("eigene Datei") << u"Datei"_s;
        QTest::newRow("Ordner mit Inhalt") << u"Ordner"_s;
        QTest::newRow("Verweis") << u"Verweis"_s;
        QTest::newRow("FIFO") << u"FIFO"_s;
        QTest::newRow("Datei eines anderen Benutzers") << u"fremd"_s;
    }
    void staleSweepTakesNothingOfTheUsers()
    {
        QFETCH(QString, kind);
        if (kind == u"fremd" && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        const QString from = TestSupport::makeFolder();
        const QString to = TestSupport::makeFolder();
        const QString source = TestSupport::writeFile(from + u"/neu.txt"_s, "neu");
        const QString other = TestSupport::writeFile(to + u"/alt.txt"_s, "alt");
        const QString item = to + u"/.orvalis-kopie-4E5F6A7B-Sammlung"_s;
        const QByteArray path = Paths::encode(item);
        QVERIFY(TestSupport::placeSweepEntry(item, kind, u"alt.txt"_s));
        if (kind == u"Ordner")
            QCOMPARE(::chmod(Paths::encode(item + u"/innen"_s).constData(), 0500), 0);
        TransferState state;
        QCOMPARE(TransferEngine::run({{source, to + u"/neu.txt"_s, false}}, false, state), QStringList());
        struct stat info {};
        QCOMPARE(::lstat(path.constData(), &info), 0);
        QCOMPARE(TestSupport::readFile(other), QByteArray("alt"));
        if (kind == u"Ordner")
            QCOMPARE(TestSupport::readFile(item + u"/innen/Brief.txt"_s), QByteArray("Brief"));
        QCOMPARE(TransferEngine::removeStaleTemporaries(to), 0);
        QCOMPARE(::lstat(path.constData(), &info), 0);
        if (kind == u"Ordner")
            QCOMPARE(::chmod(Paths::encode(item + u"/innen"_s).constData(), 0700), 0);
    }
};

ORVALIS_TEST_MAIN_WITH_CHILD(tst_TransferLeftovers, QCoreApplication, child)
#include "tst_TransferLeftovers.moc"
