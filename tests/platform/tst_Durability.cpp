// The writeback of a move's copies holds descriptors of the files it writes out: never
// more than a small share of those the process may still open.
#include "platform/Durability.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"
#include "support/TestMain.h"

#include <QDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The descriptors of this process open on the file at path.
int descriptorsOn(const QString& path)
{
    int count = 0;
    const QStringList fds = QDir(u"/proc/self/fd"_s).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& fd : fds) {
        char target[PATH_MAX];
        const ssize_t length =
            ::readlink(Paths::encode(u"/proc/self/fd/"_s + fd).constData(), target, sizeof target);
        if (length > 0 && Paths::decode(QByteArray(target, int(length))) == path)
            ++count;
    }
    return count;
}

int descriptorsOpen()
{
    return int(QDir(u"/proc/self/fd"_s).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot).size());
}

// Lowers the soft descriptor limit for as long as it lives.
class LowLimit final {
public:
    explicit LowLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        struct rlimit lowered = m_saved;
        lowered.rlim_cur = soft;
        m_set = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~LowLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    LowLimit(const LowLimit&) = delete;
    LowLimit& operator=(const LowLimit&) = delete;
    bool isSet() const { return m_set; }

private:
    struct rlimit m_saved {};
    bool m_set = false;
};

} // namespace

class tst_Durability : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::prepareEnvironment(); }

    // A quarter of the descriptors the process may still open, and no more than a batch
    // of 64: with little room, the writeback takes few files or none.
    void writebackCapacityFollowsTheRoom_data()
    {
        QTest::addColumn<qint64>("room");
        QTest::addColumn<int>("capacity");
        QTest::newRow("kein Platz") << qint64(0) << 0;
        QTest::newRow("3 frei") << qint64(3) << 0;
        QTest::newRow("4 frei") << qint64(4) << 1;
        QTest::newRow("34 frei (Grenze 48)") << qint64(34) << 8;
        QTest::newRow("1000 frei") << qint64(1000) << 64;
        QTest::newRow("unbegrenzt") << std::numeric_limits<qint64>::max() << 64;
    }
    void writebackCapacityFollowsTheRoom()
    {
        QFETCH(qint64, room);
        QFETCH(int, capacity);
        QCOMPARE(Durability::Writeback::capacityFor(room), capacity);
    }

    // Under a low descriptor limit the queue holds at most its share, however many
    // files are handed to it; once a copy found the table full it gives every one back
    // and takes no more.
    void writebackHoldsItsShareUnderALowLimit()
    {
        const QString path = TestSupport::makeFolder() + u"/kopie.bin"_s;
        const UniqueFd file(::open(Paths::encode(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        QVERIFY(file);
        QVERIFY(::write(file.get(), "daten", 5) == 5);
        const LowLimit limit(rlim_t(descriptorsOpen() + 40));
        QVERIFY(limit.isSet());
        Durability::Writeback writeback;
        const int capacity = writeback.capacity();
        QVERIFY2(capacity >= 1 && capacity <= 10, qPrintable(QString::number(capacity)));
        int most = 0;
        for (int i = 0; i < 200; ++i) {
            writeback.start(file.get());
            most = std::max(most, descriptorsOn(path) - 1);
        }
        QVERIFY2(most <= capacity, qPrintable(u"%1 held, room for %2"_s.arg(most).arg(capacity)));
        writeback.giveBack();
        QCOMPARE(descriptorsOn(path), 1);
        for (int i = 0; i < 50; ++i)
            writeback.start(file.get());
        QCOMPARE(descriptorsOn(path), 1);
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_Durability)
#include "tst_Durability.moc"
