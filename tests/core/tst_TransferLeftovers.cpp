// What a killed copy leaves behind, and what only bears its name: the next transfer
// into the folder removes exactly the temporary copies of copies whose process is
// gone, a folder with all it holds; a copy still being written, and anything of the
// user's however it is named, stays.
#include "core/TransferEngine.h"
#include "core/TransferState.h"
#include "platform/Paths.h"
#include "platform/WorkLocks.h"
#include "TransferTestSupport.h"
#include "support/KilledChild.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The child: copies the item at the first argument to the temporary copy at the
// second, as a paste does, and is killed before it places it.
int copyingChild(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = KilledChild::arguments();
    TransferState state;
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

ORVALIS_TEST_MAIN_WITH_CHILD(tst_TransferLeftovers, QCoreApplication, copyingChild)
#include "tst_TransferLeftovers.moc"
