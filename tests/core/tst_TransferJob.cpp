/*
 * Checks the texts and numbers a transfer job offers for display, and the counters it reads them
 * from. The text tests are table driven: Qt runs a _data slot first, then its partner once per
 * row. The job's setters feed fixed values in, except in the timer test, where values go through
 * the shared TransferState and reach the job when it refreshes. A hand-moved clock stands in for
 * real time wherever a rate is worked out, so no row depends on machine speed.
 */
#include "core/TransferJob.h"
#include "core/TransferState.h"
#include "support/TestMain.h"

#include <QSignalSpy>

namespace {

// A clock the test moves by hand.
struct ManualClock {
    QDateTime now = QDateTime(QDate(2024, 3, 15), QTime(14, 0), Qt::UTC);
    // The function holds a pointer to this clock, so the clock must outlive every job that uses it
    // and must not be moved elsewhere meanwhile.
    Clock::Now source()
    {
        return [this] { return now; };
    }
};

} // namespace

class tst_TransferJob : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void title_data()
    {
        // QFETCH looks columns up by name and type, so a change here needs the same change in
        // title().
        QTest::addColumn<bool>("move");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Kopie mehrerer") << false << 3 << QStringLiteral("Kopiere 3 Elemente nach „Downloads“");
        QTest::newRow("Kopie eines Elements") << false << 1 << QStringLiteral("Kopiere 1 Element nach „Downloads“");
        QTest::newRow("Verschieben") << true << 12 << QStringLiteral("Verschiebe 12 Elemente nach „Downloads“");
        // Above 999 with the thousands point, as the properties sheet writes counts.
        QTest::newRow("Tausende") << false << 5000 << QStringLiteral("Kopiere 5.000 Elemente nach „Downloads“");
    }
    void title()
    {
        QFETCH(bool, move);
        QFETCH(int, count);
        QFETCH(QString, expected);
        const TransferJob job(move, QStringLiteral("Downloads"), count);
        QCOMPARE(job.title(), expected);
        QCOMPARE(job.move(), move);
        QCOMPARE(job.count(), count);
    }

    void startsMeasuring()
    {
        const TransferJob job(false, QStringLiteral("Ziel"), 2);
        QVERIFY(job.measuring());
        QCOMPARE(job.detail(), QStringLiteral("Ermittle Größe …"));
        QCOMPARE(job.fraction(), 0.0);
        QVERIFY(!job.id().isNull());
        // Same arguments, different id: the id belongs to the object, not to what it transfers.
        QVERIFY(job.id() != TransferJob(false, QStringLiteral("Ziel"), 2).id());
    }

    void detail_data()
    {
        QTest::addColumn<qint64>("totalBytes");
        QTest::addColumn<int>("totalFiles");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<QString>("expected");
        // At 2 seconds neither rate nor remaining time appears yet, and with a single file the
        // file count is left out.
        QTest::newRow("eine Datei, kurz nach dem Start")
            << qint64(1000) << 1 << qint64(500) << 0 << 2000 << QStringLiteral("500 Byte von 1 KB");
        QTest::newRow("nur leere Ordner") << qint64(0) << 0 << qint64(0) << 0 << 5000 << QStringLiteral("0 Byte von 0 Byte");
        QTest::newRow("Dateizahl nie über der Summe")
            << qint64(4000) << 3 << qint64(4000) << 5 << 1000 << QStringLiteral("4 KB von 4 KB · 3 von 3 Dateien");
        QTest::newRow("mehr als gemessen: keine Rate")
            << qint64(4000) << 2 << qint64(5000) << 2 << 10000 << QStringLiteral("5 KB von 4 KB · 2 von 2 Dateien");
        // 1000 bytes in 10 s make 100 Byte/s; the missing 5950 take 59.5 s. Seconds are cut, not
        // rounded, so the text never reads 60 Sek.
        QTest::newRow("59,5 Sekunden übrig") << qint64(6950) << 2 << qint64(1000) << 1 << 10000
                                             << QStringLiteral("1 KB von 7 KB · 1 von 2 Dateien · 100 Byte/s · noch ca. 59 Sek.");
        // 40 bytes at 100 Byte/s take 0.4 s, which cutting would turn into 0; the text shows at
        // least 1.
        QTest::newRow("0,4 Sekunden übrig") << qint64(1040) << 1 << qint64(1000) << 0 << 10000
                                            << QStringLiteral("1 KB von 1 KB · 100 Byte/s · noch ca. 1 Sek.");
        // From 60 s on the text counts in minutes, the started one included: 60 s gives 1 + 1 = 2,
        // and the 150 s below give 2 + 1 = 3.
        QTest::newRow("genau 60 Sekunden übrig") << qint64(7000) << 1 << qint64(1000) << 0 << 10000
                                                 << QStringLiteral("1 KB von 7 KB · 100 Byte/s · noch ca. 2 Min.");
        QTest::newRow("150 Sekunden übrig") << qint64(16000) << 1 << qint64(1000) << 0 << 10000
                                            << QStringLiteral("1 KB von 16 KB · 100 Byte/s · noch ca. 3 Min.");
        QTest::newRow("Tausenderpunkte") << qint64(50'000'000) << 5000 << qint64(50'000'000) << 1112 << 1000
                                         << QStringLiteral("50 MB von 50 MB · 1.112 von 5.000 Dateien");
        // 1.2 GB in 20.582 s is about 58.3 MB/s; the remaining 3.6 GB need about 62 s, hence 2
        // minutes.
        QTest::newRow("Beispiel der Anzeige")
            << qint64(4'800'000'000) << 940 << qint64(1'200'000'000) << 213 << 20582
            << QStringLiteral("1,2 GB von 4,8 GB · 213 von 940 Dateien · 58,3 MB/s · noch ca. 2 Min.");
    }
    void detail()
    {
        QFETCH(qint64, totalBytes);
        QFETCH(int, totalFiles);
        QFETCH(qint64, bytes);
        QFETCH(int, files);
        QFETCH(int, elapsedMs);
        QFETCH(QString, expected);
        ManualClock clock;
        TransferJob job(false, QStringLiteral("Ziel"), 1, clock.source());
        job.setTotalBytes(totalBytes);
        job.setTotalFiles(totalFiles);
        // While measuring is on, detail() gives only the measuring text, so it must be off before
        // the figures can show.
        job.setMeasuring(false);
        job.setBytes(bytes);
        job.setFiles(files);
        // The clock stood still during the setup, so elapsedMs is all the time the job sees pass.
        clock.now = clock.now.addMSecs(elapsedMs);
        QCOMPARE(job.detail(), expected);
    }

    void fraction()
    {
        TransferJob job(false, QStringLiteral("Ziel"), 1);
        job.setBytes(10);
        QCOMPARE(job.fraction(), 0.0); // no total yet
        job.setTotalBytes(40);
        QCOMPARE(job.fraction(), 0.25);
        // 50 of 40 would be 1.25; the fraction stops at 1.
        job.setBytes(50);
        QCOMPARE(job.fraction(), 1.0);
    }

    void everyAssignmentIsAnnounced()
    {
        TransferJob job(false, QStringLiteral("Ziel"), 1);
        QSignalSpy spy(&job, &TransferJob::totalBytesChanged);
        job.setTotalBytes(5);
        // The same value again still emits the signal, so setters must not skip equal values.
        job.setTotalBytes(5);
        QCOMPARE(spy.count(), 2);
    }

    void timerPublishesTheCounters()
    {
        TransferJob job(true, QStringLiteral("Ziel"), 1);
        QVERIFY(job.isRefreshing());
        TransferState& state = *job.state();
        state.startFile(QStringLiteral("a.txt"));
        state.fileProgress(300);
        // The timer can't fire before wait() runs the event loop, so the spy, though created after
        // the counters change, misses nothing.
        QSignalSpy published(&job, &TransferJob::currentNameChanged);
        QVERIFY(published.wait(TestSupport::kPatience));
        QCOMPARE(job.bytes(), 300);
        QCOMPARE(job.currentName(), QStringLiteral("a.txt"));

        state.finishFile(400);
        // The item's 1000 bytes take the place of the file's 400 rather than adding to them. The
        // direct refresh() then publishes without waiting for the timer.
        state.finishItem(1000, 3);
        job.refresh();
        QCOMPARE(job.bytes(), 1000);
        QCOMPARE(job.files(), 3);

        job.stop();
        // A second stop() must do no harm.
        job.stop();
        QVERIFY(!job.isRefreshing());
    }

    void stateCounters()
    {
        TransferState state;
        state.startFile(QStringLiteral("x"));
        state.fileProgress(70);
        QCOMPARE(state.snapshot().bytes, 70);
        // The final size replaces the 70 reported so far: 100 for x plus 20 of y gives the 120
        // below.
        state.finishFile(100);
        state.startFile(QStringLiteral("y"));
        state.fileProgress(20);
        QCOMPARE(state.snapshot().bytes, 120);
        QCOMPARE(state.snapshot().files, 1);
        QCOMPARE(state.snapshot().name, QStringLiteral("y"));
        // The item's measured size replaces what its files reported.
        state.finishItem(500, 4);
        QCOMPARE(state.snapshot().bytes, 500);
        QCOMPARE(state.snapshot().files, 4);
        // The second argument is a running total, not an increment: adding would give 6, and
        // taking it as is would give 2.
        state.finishItem(0, 2); // the count never goes back
        QCOMPARE(state.snapshot().files, 4);
        QVERIFY(!state.cancelled());
        state.cancel();
        QVERIFY(state.cancelled());
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_TransferJob)
#include "tst_TransferJob.moc"
