#include "core/TransferEngine.h"
#include "core/TransferJob.h"
#include "core/TransferState.h"
#include "core/TransferStep.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QDir>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

// A paste into a folder that another process holds locked. Any user who can open a
// folder can lock it, for as long as he likes; a copy makes its temporary item under
// a shared lock of the folder (WorkLocks) and must not wait for it without end.
class tst_TransferLockedTarget : public QObject {
    Q_OBJECT

    static QStringList namesOf(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    // Cancelling, or quitting, ends the wait at once; else after the set time the item
    // fails with a message. Nothing is left in the folder either way.
    void pasteIntoALockedFolder_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("Abbrechen während des Wartens") << u"Abbrechen"_s;
        QTest::newRow("Programmende während des Wartens") << u"Programmende"_s;
        QTest::newRow("Wartezeit abgelaufen") << u"Zeit"_s;
    }
    void pasteIntoALockedFolder()
    {
        QFETCH(QString, end);
        const QString to = TestSupport::makeFolder();
        const QString source = TestSupport::writeFile(TestSupport::makeFolder() + u"/a.txt"_s, "a");
        const TestSupport::LockWaits waits(end == u"Zeit" ? std::chrono::milliseconds(50)
                                                          : std::chrono::milliseconds(std::chrono::hours(1)));
        const TestSupport::LockHolder holder(to);
        QVERIFY2(holder.holding(), qPrintable(holder.error()));

        TransferJob job(false, u"nach"_s, 1);
        QSignalSpy finished(&job, &TransferJob::finished);
        TransferEngine::start(&job, {{source, to + u"/a.txt"_s, false}}, false);
        if (end == u"Abbrechen") {
            QTRY_VERIFY(waits.count() > 0);
            job.state()->cancel();
        } else if (end == u"Programmende") {
            QTRY_VERIFY(waits.count() > 0);
            TransferEngine::cancelAllAndWait();
            QCOMPARE(TransferEngine::runningCount(), 0);
        }
        QVERIFY(finished.count() == 1 || finished.wait(TestSupport::kPatience));
        if (end == u"Zeit") {
            QCOMPARE(finished.first().at(0).toStringList(),
                     QStringList{u"a.txt: Der Ordner „"_s + Paths::fileName(to)
                                 + u"“ ist von einem anderen Programm gesperrt – abgebrochen, nichts wurde geschrieben."_s});
        } else {
            QCOMPARE(finished.first().at(0).toStringList(), QStringList());
            QCOMPARE(finished.first().at(1).toBool(), true);
        }
        QCOMPARE(namesOf(to), QStringList());
        QCOMPARE(TestSupport::readFile(source), QByteArray("a"));
    }

    // A paste of several items into a folder another process holds waits once for the
    // whole request: after that wait the rest stops at once, with one line.
    void pasteOfSeveralItemsWaitsOnce()
    {
        const QString to = TestSupport::makeFolder();
        const QString from = TestSupport::makeFolder();
        QList<TransferStep> steps;
        for (int i = 1; i <= 8; ++i) {
            const QString name = u"bild-%1.jpg"_s.arg(i);
            TestSupport::writeFile(from + u'/' + name, "x");
            steps.append({from + u'/' + name, to + u'/' + name, false});
        }
        const TestSupport::LockWaits waits(std::chrono::milliseconds(100));
        const TestSupport::LockHolder holder(to);
        QVERIFY2(holder.holding(), qPrintable(holder.error()));

        TransferJob job(false, u"nach"_s, int(steps.size()));
        QSignalSpy finished(&job, &TransferJob::finished);
        TransferEngine::start(&job, steps, false);
        QVERIFY(finished.count() == 1 || finished.wait(TestSupport::kPatience));
        QCOMPARE(finished.first().at(0).toStringList(),
                 QStringList{u"bild-1.jpg: Der Ordner „"_s + Paths::fileName(to)
                             + u"“ ist von einem anderen Programm gesperrt – abgebrochen, nichts wurde geschrieben."_s});
        QCOMPARE(finished.first().at(1).toBool(), false);
        QCOMPARE(waits.count(), 1);
        QCOMPARE(job.state()->lockPatience().waits(), 1);
        QVERIFY(job.state()->lockPatience().exhausted());
        QCOMPARE(namesOf(to), QStringList());
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_TransferLockedTarget)
#include "tst_TransferLockedTarget.moc"
