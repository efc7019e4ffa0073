#include "platform/BlockedCalls.h"
#include "platform/FileRead.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"
#include "support/StoppingShare.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include "../core/HeldRead.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// A thread that runs call() and tells its kernel id, joined when it goes.
class Caller final {
public:
    explicit Caller(std::function<void()> call)
        : m_thread([this, call = std::move(call)] {
            m_id.store(pid_t(::syscall(SYS_gettid)));
            call();
        })
    {
    }
    ~Caller() { m_thread.join(); }
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    pid_t id() const { return m_id.load(); }

private:
    std::atomic<pid_t> m_id{0};
    std::thread m_thread;
};

// The verdict once it is the one wanted, or the last one seen within the patience: a
// thread shows its call only once it has made it.
BlockedCalls::Verdict settlesOn(BlockedCalls::Verdict wanted, const std::set<pid_t>& skipped = {})
{
    BlockedCalls::Verdict seen = BlockedCalls::look(skipped);
    (void)QTest::qWaitFor([&] { return (seen = BlockedCalls::look(skipped)) == wanted; }, TestSupport::kPatience);
    return seen;
}

} // namespace

Q_DECLARE_METATYPE(std::function<void(int, int, const char*)>)

// What holds a quitting process is told apart by the volume its threads wait on:
// a file on a share that stopped answering, through its descriptor or its path, or a
// local file whose read takes its time.
class tst_BlockedCalls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aLocalReadIsLocalWork()
    {
        const QString file = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/Brief.txt"), "Brief");
        TestSupport::HeldRead held(file, [](const QString&) { return true; });
        if (!held.isReady())
            QSKIP(qPrintable(held.reason()));
        QCOMPARE(settlesOn(BlockedCalls::Verdict::nothingOfFiles), BlockedCalls::Verdict::nothingOfFiles);
        Caller reader([file] { (void)FileRead::all(UniqueFd(FileRead::openRegular(Paths::encode(file)))); });
        QVERIFY(held.waitHeld() > 0);
        QCOMPARE(settlesOn(BlockedCalls::Verdict::localWork), BlockedCalls::Verdict::localWork);
        held.release();
    }

    void aCallOnAStoppedShareIsAVolumeWait_data()
    {
        QTest::addColumn<bool>("byPath");
        QTest::newRow("Lesen einer geöffneten Datei") << false;
        QTest::newRow("Nachsehen über den Pfad") << true;
    }
    void aCallOnAStoppedShareIsAVolumeWait()
    {
        QFETCH(bool, byPath);
        TestSupport::StoppingShare share({}, {QStringLiteral("Bericht.txt"), QStringLiteral("Notizen.txt")});
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        const QByteArray report = Paths::encode(Paths::appending(share.path(), QStringLiteral("Bericht.txt")));
        const QByteArray notes = Paths::encode(Paths::appending(share.path(), QStringLiteral("Notizen.txt")));
        const UniqueFd opened(::open(report.constData(), O_RDONLY | O_CLOEXEC));
        QVERIFY(opened);
        share.stopAnswering();
        {
            Caller waiting([&] {
                if (byPath) {
                    struct statx info {};
                    (void)::statx(AT_FDCWD, notes.constData(), AT_SYMLINK_NOFOLLOW, STATX_SIZE, &info);
                } else {
                    char buffer[64];
                    (void)!::pread(opened.get(), buffer, sizeof buffer, 0);
                }
            });
            QTRY_VERIFY_WITH_TIMEOUT(share.waiting() > 0, TestSupport::kPatience);
            QCOMPARE(settlesOn(BlockedCalls::Verdict::volumeWait), BlockedCalls::Verdict::volumeWait);
            // The thread of work that quitting leaves holds nothing up.
            QVERIFY(waiting.id() > 0);
            QCOMPARE(settlesOn(BlockedCalls::Verdict::nothingOfFiles, {waiting.id()}), BlockedCalls::Verdict::nothingOfFiles);
            share.answerAgain();
        }
    }

    void anyCallOrFaultOnAStoppedShareWaitsOnIt_data()
    {
        // call: what the thread does once the share has stopped, given the share's top
        // folder and report opened, and report mapped; names: what it waits on, below
        // the share.
        using Call = std::function<void(int top, int report, const char* mapped)>;
        QTest::addColumn<Call>("call");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("Zeiten der geöffneten Datei (futimens)")
            << Call([](int, int report, const char*) {
                   const struct timespec times[2] = {{1, 0}, {2, 0}};
                   (void)::futimens(report, times);
               })
            << QStringList{QStringLiteral("Bericht.txt")};
        QTest::newRow("Umbenennen ohne Flags (renameat)")
            << Call([](int top, int, const char*) { (void)::renameat(top, "Bericht.txt", top, "Neu.txt"); })
            << QStringList{QStringLiteral("Bericht.txt"), QStringLiteral("Neu.txt")};
        QTest::newRow("Seitenfehler in der abgebildeten Datei")
            << Call([](int, int, const char* mapped) {
                   const volatile char first = mapped[0];
                   (void)first;
               })
            << QStringList{QStringLiteral("Bericht.txt")};
    }
    // Where a thread waits is read from the kernel's interface of the call it is in,
    // whatever the call: a descriptor without a path, paths against a folder's
    // descriptor, and a fault in a file mapped into memory, which is no call at all.
    void anyCallOrFaultOnAStoppedShareWaitsOnIt()
    {
        using Call = std::function<void(int top, int report, const char* mapped)>;
        QFETCH(Call, call);
        QFETCH(QStringList, names);
        TestSupport::StoppingShare share({}, {QStringLiteral("Bericht.txt")});
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        const UniqueFd top(::open(Paths::encode(share.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const UniqueFd report(::openat(top.get(), "Bericht.txt", O_RDONLY | O_CLOEXEC));
        QVERIFY(top && report);
        void* mapped = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, report.get(), 0);
        QVERIFY(mapped != MAP_FAILED);
        const auto unmap = qScopeGuard([mapped] { ::munmap(mapped, 4096); });
        share.stopAnswering();
        {
            Caller waiting([&] { call(top.get(), report.get(), static_cast<const char*>(mapped)); });
            QTRY_VERIFY_WITH_TIMEOUT(share.waiting() > 0, TestSupport::kPatience);
            const auto answerAgain = qScopeGuard([&share] { share.answerAgain(); });
            QCOMPARE(settlesOn(BlockedCalls::Verdict::volumeWait), BlockedCalls::Verdict::volumeWait);
            const std::optional<BlockedCalls::ThreadWait> wait = BlockedCalls::waitOf(0, waiting.id());
            QVERIFY(wait && !wait->running);
            QStringList expected;
            for (const QString& name : names)
                expected.append(Paths::appending(share.path(), name));
            QCOMPARE(QStringList(wait->subjects.cbegin(), wait->subjects.cend()), expected);
        }
    }

    // A copy's data go through a pipe of its own into the file: the file end of the
    // call is the one that waits. A program the work started is read the same way.
    void aCopyOrAProgramOnAStoppedShareWaitsOnIt()
    {
        TestSupport::StoppingShare share({}, {}, {}, TestSupport::StoppingShare::Kind::writable);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        const QString copy = Paths::appending(share.path(), QStringLiteral("Kopie.txt"));
        TestSupport::writeFile(copy, "");

        // The program is started while this process holds no file of the share open:
        // starting it closes those the program does not inherit, and each close asks the
        // share.
        share.stopAnswering();
        {
            QProcess reader;
            reader.start(QStringLiteral("/usr/bin/stat"), {copy});
            QVERIFY(reader.waitForStarted());
            const pid_t program = pid_t(reader.processId());
            std::optional<BlockedCalls::ThreadWait> wait;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    for (const pid_t thread : BlockedCalls::threadsOf(program)) {
                        wait = BlockedCalls::waitOf(program, thread);
                        if (wait && wait->subjects == std::vector<QString>{copy})
                            return true;
                    }
                    return false;
                },
                TestSupport::kPatience));
            share.answerAgain();
            QVERIFY(reader.waitForFinished(TestSupport::kPatience));
        }

        const UniqueFd target(::open(Paths::encode(copy).constData(), O_WRONLY | O_CLOEXEC));
        QVERIFY(target);
        int ends[2];
        QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
        const UniqueFd readEnd(ends[0]);
        const UniqueFd writeEnd(ends[1]);
        QCOMPARE(::write(writeEnd.get(), "Brief", 5), ssize_t(5));
        share.stopAnswering();
        {
            Caller copying([&] {
                loff_t at = 0;
                (void)::splice(readEnd.get(), nullptr, target.get(), &at, 5, 0);
            });
            QTRY_VERIFY_WITH_TIMEOUT(share.waiting() > 0, TestSupport::kPatience);
            // Answered again however the checks go: the thread must end before it is joined.
            const auto answerAgain = qScopeGuard([&share] { share.answerAgain(); });
            QCOMPARE(settlesOn(BlockedCalls::Verdict::volumeWait), BlockedCalls::Verdict::volumeWait);
            const std::optional<BlockedCalls::ThreadWait> wait = BlockedCalls::waitOf(0, copying.id());
            QVERIFY(wait && !wait->running);
            QCOMPARE(QStringList(wait->subjects.cbegin(), wait->subjects.cend()), QStringList{copy});
        }
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_BlockedCalls)
#include "tst_BlockedCalls.moc"
