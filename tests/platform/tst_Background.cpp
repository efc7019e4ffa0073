#include "platform/Background.h"
#include "support/KilledChild.h"
#include "support/TestMain.h"

#include <QFile>
#include <QFutureWatcher>
#include <QProcess>
#include <QPromise>
#include <QSemaphore>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The process's resident size in KB.
[[maybe_unused]] qint64 residentKb()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// In a child: work hands back a completion that holds an unfinished promise, watched from
// an object that outlives the application object (as the program's services do), after
// the event loop has ended; then the application object goes.
int completionAfterTheLoop(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    auto* service = new QObject; // never destroyed
    QSemaphore loopOver;
    {
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        auto* watcher = new QFutureWatcher<int>(service);
        watcher->setFuture(promise->future());
        Background::run(
            service, [&loopOver] { loopOver.acquire(); },
            [promise] {
                promise->addResult(1);
                promise->finish();
            });
    }
    QTimer::singleShot(0, &application, &QCoreApplication::quit);
    QCoreApplication::exec();
    loopOver.release();
    // The completion waits in the queue now.
    Background::pool().waitForDone();
    return 0;
}

} // namespace

class tst_Background : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // No work's completion outlives the application object: one handed back after the
    // event loop ended goes before the application object does, and the process ends.
    void completionAfterTheLoopLetsTheProcessEnd()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(KilledChild::roleVariable), QStringLiteral("nach-der-schleife"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {TestSupport::testName()});
        QVERIFY2(child.waitForFinished(TestSupport::kPatience), "the process stays after its application object went");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

    // A worker makes many small blocks (a dictionary's words, say) and ends; another
    // thread frees them later. Trimming the process folds them into the free end of
    // the ended thread's heap, which stays resident; trimming the heaps of the ended
    // threads hands it back.
    void smallBlocksFreedAfterTheirThreadEndedGoBack()
    {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
        QSKIP("needs the C library's own allocator");
#else
        constexpr size_t kBlock = 48;
        constexpr size_t kBlocks = 600000; // some 40 MB with the blocks' headers
        std::vector<void*> blocks;
        blocks.reserve(kBlocks);
        std::thread worker([&blocks] {
            Background::trimHeapWhenThreadEnds();
            for (size_t i = 0; i < kBlocks; ++i) {
                void* block = std::malloc(kBlock);
                std::memset(block, 1, kBlock);
                blocks.push_back(block);
            }
        });
        worker.join();
        const qint64 held = residentKb();
        for (void* block : blocks)
            std::free(block);
        ::malloc_trim(0);
        const qint64 trimmed = residentKb();
        Background::trimHeapsOfEndedThreads();
        const qint64 handedBack = residentKb();
        QVERIFY2(held - handedBack > 20 * 1024,
                 qPrintable(QStringLiteral("held %1 KB, after the process's trim %2 KB, after the heaps' trim %3 KB")
                                .arg(held)
                                .arg(trimmed)
                                .arg(handedBack)));
#endif
    }
};

ORVALIS_TEST_MAIN_WITH_CHILD(tst_Background, QCoreApplication, completionAfterTheLoop)
#include "tst_Background.moc"
