// Moves off a volume whose times cannot tell a change (exFAT through exfat-fuse): each
// source is compared with its copy before it goes. The comparison shows its progress,
// and a cancel stops it at once, leaving every item at one place.
#include "core/TransferEngine.h"
#include "core/TransferJob.h"
#include "core/TransferState.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"
#include "HeldRead.h"
#include "TransferTestSupport.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The file name, with content, is at exactly one of the two places; which one.
enum class Place { old, target, both, neither };

Place placeOf(const QString& from, const QString& to, const QString& name, const QByteArray& content)
{
    const bool old = TestSupport::exists(from + u'/' + name);
    const bool target = TestSupport::exists(to + u'/' + name);
    if (old && !target)
        return TestSupport::readFile(from + u'/' + name) == content ? Place::old : Place::neither;
    if (target && !old)
        return TestSupport::readFile(to + u'/' + name) == content ? Place::target : Place::neither;
    return old ? Place::both : Place::neither;
}

} // namespace

class tst_MoveComparison : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // While the sources are compared with their copies, the panel shows how far the
    // comparison has come (not a full bar): the file compared, its share, and the
    // line "Vergleiche mit den Kopien: …". The second source's comparison is held.
    void comparisonShowsItsProgress()
    {
        const StickAndDisk places;
        if (!places.missing().isEmpty())
            QSKIP(qPrintable(places.missing()));
        const QString& stick = places.stick.folder;
        const QString& disk = places.disk.folder;
        QList<TransferStep> steps;
        for (const QString& name : {u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s}) {
            TestSupport::writeFile(stick + u'/' + name, QByteArray(50000, name.at(0).toLatin1()));
            steps.append({stick + u'/' + name, disk + u'/' + name, false});
        }
        TestSupport::HeldRead held(stick + u"/b.jpg"_s, comparedAside);
        if (!held.isReady())
            QSKIP(qPrintable(held.reason()));

        // A clock that stands still: no rate, no time left.
        const QDateTime now = QDateTime::currentDateTime();
        TransferJob job(true, u"Ziel"_s, int(steps.size()), [now] { return now; });
        QSignalSpy finished(&job, &TransferJob::finished);
        auto released = qScopeGuard([&] {
            held.release();
            finished.wait(TestSupport::kPatience);
        });
        TransferEngine::start(&job, steps, true);
        QVERIFY(held.waitHeld() > 0);
        QTRY_VERIFY(job.comparison().has_value());
        QCOMPARE(job.detail(), u"Vergleiche mit den Kopien: 50 KB von 150 KB · 1 von 3 Dateien"_s);
        QCOMPARE(job.fraction(), 1.0 / 3.0);
        QCOMPARE(job.currentName(), u"b.jpg"_s);

        released.dismiss();
        held.release();
        QVERIFY(finished.wait(TestSupport::kPatience));
        QCOMPARE(finished.first().at(0).toStringList(), QStringList());
        QCOMPARE(finished.first().at(1).toBool(), false);
        for (const TransferStep& step : std::as_const(steps))
            QCOMPARE(placeOf(stick, disk, Paths::fileName(step.src),
                             QByteArray(50000, Paths::fileName(step.src).at(0).toLatin1())),
                     Place::target);
    }

    // A cancel, or the program's end, while a move compares a source with its copy
    // stops the comparison at once: that source gets its own name back, it and every
    // source not compared yet stay at the old place, and their copies go, as after a
    // cancelled copy; what was compared before is in the target. Every item is at one
    // place, nothing is left aside, and the move says so. The read of the comparison is
    // held until the cancel has come. Last of the class: the last row sets the quitting
    // flag, which stays set for the rest of the process.
    void cancelWhileComparingLeavesEachItemAtOnePlace_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("quitting");
        QTest::newRow("drei Dateien, abgebrochen") << false << false;
        QTest::newRow("ein Ordner, abgebrochen") << true << false;
        QTest::newRow("ein Ordner, Programm wird beendet") << true << true;
    }
    void cancelWhileComparingLeavesEachItemAtOnePlace()
    {
        QFETCH(bool, folder);
        QFETCH(bool, quitting);
        const StickAndDisk places;
        if (!places.missing().isEmpty())
            QSKIP(qPrintable(places.missing()));
        const QString& stick = places.stick.folder;
        const QString& disk = places.disk.folder;
        // The held one is large enough for several chunks of the comparison.
        const QString from = folder ? stick + u"/Urlaub"_s : stick;
        const QString to = folder ? disk + u"/Urlaub"_s : disk;
        const QStringList names{u"a.mp4"_s, u"b.mp4"_s, u"c.mp4"_s};
        const auto contentOf = [](const QString& name) {
            return QByteArray(name == u"b.mp4" ? (3 << 20) : 70000, name.at(0).toLatin1());
        };
        QList<TransferStep> steps;
        for (const QString& name : names) {
            TestSupport::writeFile(from + u'/' + name, contentOf(name));
            if (!folder)
                steps.append({from + u'/' + name, to + u'/' + name, false});
        }
        if (folder)
            steps.append({from, to, false});
        TestSupport::HeldRead held(from + u"/b.mp4"_s, comparedAside);
        if (!held.isReady())
            QSKIP(qPrintable(held.reason()));
        const QStringList records = asideRecords();

        TransferState state;
        QStringList failures;
        std::thread mover([&] { failures = TransferEngine::run(steps, true, state); });
        auto joined = qScopeGuard([&] {
            held.release();
            mover.join();
        });
        QVERIFY(held.waitHeld() > 0);
        if (quitting)
            Shutdown::request();
        else
            state.cancel();
        joined.dismiss();
        held.release();
        mover.join();

        QVERIFY(state.stoppedEarly());
        QCOMPARE(asideRecords(), records);
        QCOMPARE(takenAside(stick), QStringList());
        QCOMPARE(placeOf(from, to, u"b.mp4"_s, contentOf(u"b.mp4"_s)), Place::old);
        if (!folder) {
            // In the order of the steps: the first was compared and went, the last was not.
            QCOMPARE(placeOf(from, to, u"a.mp4"_s, contentOf(u"a.mp4"_s)), Place::target);
            QCOMPARE(placeOf(from, to, u"c.mp4"_s, contentOf(u"c.mp4"_s)), Place::old);
            const QString line =
                TransferEngine::stoppedDuringMove(from + u"/b.mp4"_s, TransferEngine::StoppedMove::stays);
            QCOMPARE(failures, QStringList{line});
            QCOMPARE(failures.first(), u"b.mp4: Abgebrochen beim Vergleich mit der Kopie – bleibt am alten Ort."_s);
            return;
        }
        // In a folder, in the order its volume lists it: what came before the held one
        // is in the target, what came after at the old place.
        bool anyMoved = false;
        for (const QString& name : {u"a.mp4"_s, u"c.mp4"_s}) {
            const Place place = placeOf(from, to, name, contentOf(name));
            QVERIFY2(place == Place::old || place == Place::target, qPrintable(name));
            anyMoved = anyMoved || place == Place::target;
        }
        const auto how = anyMoved ? TransferEngine::StoppedMove::split : TransferEngine::StoppedMove::stays;
        QCOMPARE(failures, QStringList{TransferEngine::stoppedDuringMove(from, how)});
        // Nothing of it moved: the copy's folder went too.
        QCOMPARE(TestSupport::exists(to), anyMoved);
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_MoveComparison)
#include "tst_MoveComparison.moc"
