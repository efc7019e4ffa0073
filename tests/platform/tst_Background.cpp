#include "platform/Background.h"
#include "support/TestMain.h"

#include <QFile>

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

} // namespace

class tst_Background : public QObject {
    Q_OBJECT

private Q_SLOTS:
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

ORVALIS_TEST_GUILESS_MAIN(tst_Background)
#include "tst_Background.moc"
