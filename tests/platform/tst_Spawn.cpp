// Which programs end with the program and which outlive it, however it ends: what a
// worker starts and waits for (zip, the mail helper) is killed with it, a kill
// included; what the user opens (a file's application, a terminal) goes on.
#include "platform/ChildProcess.h"
#include "platform/Spawn.h"
#include "support/KilledChild.h"
#include "support/TestMain.h"

#include <QFile>

#include <signal.h>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// A program that writes its process id to the file named by the first argument and
// then sleeps for good.
const QStringList kSleeper{u"-c"_s, u"echo $$ > \"$0.neu\" && mv \"$0.neu\" \"$0\" && exec sleep 100000"_s};

// The id in the file the sleeper writes; 0 before it has written it.
pid_t sleeperIn(const QString& file)
{
    QFile written(file);
    return written.open(QIODevice::ReadOnly) ? pid_t(written.readAll().trimmed().toInt()) : 0;
}

// The child "starte" starts the sleeper with the way named by the first argument, the
// file for its id the second; the ways that wait for the program wait on a thread of
// their own. It is killed once the sleeper runs.
int spawnChild(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = KilledChild::arguments();
    const QString way = arguments.value(0);
    const QStringList sleeper = kSleeper + QStringList{arguments.value(1)};
    if (way == u"Spawn::start") {
        if (!Spawn::start(u"sh"_s, sleeper, {}))
            return 1;
    } else if (way == u"Spawn::run") {
        std::thread([sleeper] { (void)Spawn::run(u"sh"_s, sleeper); }).detach();
    } else if (way == u"ChildProcess::run") {
        std::thread([sleeper] { (void)ChildProcess::run(u"/bin/sh"_s, sleeper, ChildProcess::Options{}); }).detach();
    } else if (way == u"Spawn::detached") {
        if (!Spawn::detached(u"sh"_s, sleeper))
            return 1;
    } else if (way == u"Spawn::watched") {
        if (!Spawn::watched(u"sh"_s, sleeper, &app, {}))
            return 1;
    }
    // The test holds no look at the sleeper's start of its own: asked here until it runs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TestSupport::kPatience);
    while (sleeperIn(arguments.value(1)) == 0) {
        if (std::chrono::steady_clock::now() > until)
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    KilledChild::reached();
}

} // namespace

class tst_Spawn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void programsEndWithTheProgramOrOutliveIt_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("endsWithIt");
        QTest::newRow("Spawn::start") << u"Spawn::start"_s << true;
        QTest::newRow("Spawn::run") << u"Spawn::run"_s << true;
        QTest::newRow("ChildProcess::run") << u"ChildProcess::run"_s << true;
        QTest::newRow("Spawn::detached") << u"Spawn::detached"_s << false;
        QTest::newRow("Spawn::watched") << u"Spawn::watched"_s << false;
    }
    void programsEndWithTheProgramOrOutliveIt()
    {
        QFETCH(QString, way);
        QFETCH(bool, endsWithIt);
        const QString file = TestSupport::makeFolder() + u"/pid"_s;
        QString reason;
        QVERIFY2(KilledChild::killWhenReady(u"starte"_s, {way, file}, reason), qPrintable(reason));
        const pid_t sleeper = sleeperIn(file);
        QVERIFY(sleeper > 0);
        if (endsWithIt) {
            QTRY_VERIFY2(TestSupport::hasEnded(sleeper), "the program outlived the program that started it");
            return;
        }
        // The kernel sends its signal as the killed process ends, before the test hears
        // of that end: none is on its way.
        const bool alive = !TestSupport::hasEnded(sleeper) && !TestSupport::signalPending(sleeper, SIGKILL);
        ::kill(sleeper, SIGKILL);
        QVERIFY2(alive, "a program the user opened ended with the program");
    }
};

ORVALIS_TEST_MAIN_WITH_CHILD(tst_Spawn, QCoreApplication, spawnChild)
#include "tst_Spawn.moc"
