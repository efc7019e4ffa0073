#include "platform/NewFile.h"
#include "platform/Paths.h"
#include "platform/WorkLocks.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Work files of new files: what the sweep after a killed write takes away, and the
// creation in a folder that another process holds locked.
class tst_NewFile : public QObject {
    Q_OBJECT

    static QStringList namesOf(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

private Q_SLOTS:
    // The program only ever makes regular files of its own under a work file's name:
    // anything else of that name is the user's (or another user's) and stays whole.
    void leftoverSweepTakesOnlyOwnFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::newRow("eigene Datei, von niemandem geschrieben") << u"Datei"_s << true;
        QTest::newRow("Ordner mit Inhalt") << u"Ordner"_s << false;
        QTest::newRow("FIFO") << u"FIFO"_s << false;
        QTest::newRow("Verweis") << u"Verweis"_s << false;
        QTest::newRow("Datei eines anderen Benutzers") << u"fremd"_s << false;
    }
    void leftoverSweepTakesOnlyOwnFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        if (kind == u"fremd" && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        const QString folder = TestSupport::makeFolder();
        const QString target = TestSupport::writeFile(folder + u"/Ziel.txt"_s, "Ziel");
        const QString item = folder + u"/.orvalis-teil-0badcafe"_s;
        const QByteArray path = Paths::encode(item);
        QVERIFY(TestSupport::placeSweepEntry(item, kind, u"Ziel.txt"_s));
        QCOMPARE(NewFile::removeLeftovers(folder), removed ? 1 : 0);
        struct stat info {};
        QCOMPARE(::lstat(path.constData(), &info) == 0, !removed);
        QCOMPARE(TestSupport::readFile(target), QByteArray("Ziel"));
        if (kind == u"Ordner")
            QCOMPARE(TestSupport::readFile(item + u"/innen/Brief.txt"_s), QByteArray("Brief"));
    }

    // A work file being written is no leftover.
    void workFileBeingWrittenStays()
    {
        const QString folder = TestSupport::makeFolder();
        Expected<NewFile::WorkFile> work = NewFile::WorkFile::create(folder);
        QVERIFY2(work, qPrintable(work.errorText()));
        QCOMPARE(NewFile::removeLeftovers(folder), 0);
        QCOMPARE(namesOf(folder), QStringList{Paths::fileName(work->path())});
    }

    // Another process holds the folder locked: after the set time the work file is not
    // made, with a message, and nothing is left.
    void lockedFolderRefusesAWorkFile()
    {
        const QString folder = TestSupport::makeFolder();
        const auto patience = WorkLocks::lockPatience();
        WorkLocks::setLockPatience(std::chrono::milliseconds(50));
        const TestSupport::LockHolder holder(folder);
        QVERIFY2(holder.holding(), qPrintable(holder.error()));
        const Expected<void> written = NewFile::write(folder + u"/Foto.jpg"_s, [](int, const QString&) -> Expected<void> {
            return {};
        });
        WorkLocks::setLockPatience(patience);
        QVERIFY(!written);
        QCOMPARE(written.errorText(), u"Der Ordner „"_s + Paths::fileName(folder)
                                          + u"“ ist von einem anderen Programm gesperrt – abgebrochen, nichts wurde geschrieben."_s);
        QCOMPARE(namesOf(folder), QStringList());
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_NewFile)
#include "tst_NewFile.moc"
