#include "platform/TimeLimit.h"
#include "support/TestMain.h"

#include <QElapsedTimer>

using namespace std::chrono_literals;

class tst_TimeLimit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answerInTime()
    {
        QCOMPARE(TimeLimit::run<int>(10s, [] { return 42; }), std::optional<int>(42));
    }

    void noAnswerInTimeGivesNothing()
    {
        // A call that hangs until released, like a listing on a server that stopped
        // answering.
        struct Gate {
            std::mutex mutex;
            std::condition_variable opened;
            bool open = false;
        };
        auto gate = std::make_shared<Gate>();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        QElapsedTimer clock;
        clock.start();
        const std::optional<QStringList> answer = TimeLimit::run<QStringList>(200ms, [gate, finished] {
            std::unique_lock lock(gate->mutex);
            gate->opened.wait(lock, [&] { return gate->open; });
            *finished = true;
            return QStringList{QStringLiteral("zu spät")};
        });
        QCOMPARE(answer, std::nullopt);
        QVERIFY(clock.elapsed() >= 200);
        QVERIFY(clock.elapsed() < TestSupport::kPatience);

        // The abandoned call finishes alone once it can, and its answer is dropped.
        {
            std::lock_guard lock(gate->mutex);
            gate->open = true;
        }
        gate->opened.notify_all();
        QTRY_VERIFY(finished->load());
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_TimeLimit)
#include "tst_TimeLimit.moc"
