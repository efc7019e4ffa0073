#include "mail/MailSession.h"
#include "platform/Paths.h"
#include "support/MailFixture.h"
#include "support/TestMain.h"

#include "MailAnswers.h"
#include "MailHelperHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>

using namespace std::chrono_literals;
using namespace MailAnswers;

namespace {

// The helper processes this test process started: their process ids.
QList<int> ownHelpers()
{
    const QString helper = QFileInfo(QStringLiteral(ORVALIS_MAIL_HELPER)).canonicalFilePath();
    QList<int> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid …": the name may hold blanks, the fields after it not.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields.at(1).toInt() != ::getpid())
            continue;
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == helper)
            found.append(pid);
    }
    return found;
}

} // namespace

// The mail helper reads the mails of a scan with a few threads, not one for every
// processor: reading and parsing small files gains little from more, and a scan
// beside other work loses most where it spreads over every processor.
class tst_MailHelperWorkers : public QObject, MailHelperHome {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { useHelper(); }
    void init() { makeHome(); }
    void cleanup() { restoreHome(); }
    void cleanupTestCase() { dropHelper(); }

    void aFewThreadsForManyMails()
    {
        const QDateTime now = QDateTime::currentDateTime();
        QStringList ids;
        for (int n = 0; n < 400; ++n) {
            MailFixture::Mail mail;
            mail.messageId = QByteArray("viele-") + QByteArray::number(n) + "@example.org";
            mail.subject = "Rechnung " + QByteArray::number(n);
            mail.attachments.append({"application/pdf", "attachment; filename=\"Rechnung.pdf\"",
                                     "%PDF-1.4\n% Rechnung " + QByteArray::number(n) + "\n%%EOF\n"});
            MailFixture::deliver(m_stores.privatInbox, MailFixture::message(mail), now.addSecs(-60 * (n + 1)));
            ids << QStringLiteral("--id") << QString::fromLatin1(*mail.messageId);
        }
        Expected<std::shared_ptr<MailSession>> session = MailSession::start(QStringLiteral(ORVALIS_MAIL_HELPER));
        QVERIFY(session);
        const Expected<QString> listed =
            (*session)->request(QStringList{QStringLiteral("list"), QStringLiteral("--days"), QStringLiteral("7")}
                                    + defaultLoop,
                                60s);
        QVERIFY2(listed, qPrintable(listed.errorText()));
        QVERIFY(listed->count(QStringLiteral("@example.org\tRechnung ")) >= 400);
        // In a session the attachments are read with their contents, kept for the
        // previews: the helper's heaviest step.
        const Expected<QString> attachments = (*session)->request(
            QStringList{QStringLiteral("attachments"), QStringLiteral("--days"), QStringLiteral("7")} + ids
                + defaultLoop,
            60s);
        QVERIFY2(attachments, qPrintable(attachments.errorText()));
        QCOMPARE(attachments->count(QStringLiteral("\tRechnung.pdf/\n")), 400);

        // The threads it made for that work stay a while for the next request.
        const QList<int> helpers = ownHelpers();
        QCOMPARE(helpers.size(), 1);
        const int threads = int(QDir(QStringLiteral("/proc/%1/task").arg(helpers.first()))
                                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                    .size());
        QVERIFY2(threads <= 4, qPrintable(QStringLiteral("%1 threads").arg(threads)));
    }

    // The helper's heap comes in huge pages where the system gives them on request: a
    // scan's session fills megabytes, which page by page cost a fault each. GLib's small
    // blocks (GMime's objects) come from that heap, whose caches are each thread's own,
    // not from GLib's slice allocator with its shared lock. A choice made for the
    // program is left as it is.
    void hugePagesForTheHelpersHeap_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("helperGets");
        QTest::newRow("keine") << QByteArray("GLIBC_TUNABLES") << QByteArray() << QByteArray("glibc.malloc.hugetlb=1");
        QTest::newRow("selbst gesetzt") << QByteArray("GLIBC_TUNABLES") << QByteArray("glibc.malloc.hugetlb=0")
                                        << QByteArray("glibc.malloc.hugetlb=0");
        QTest::newRow("GLib-Blöcke: keine Wahl") << QByteArray("G_SLICE") << QByteArray() << QByteArray("always-malloc");
        QTest::newRow("GLib-Blöcke: selbst gesetzt")
            << QByteArray("G_SLICE") << QByteArray("debug-blocks") << QByteArray("debug-blocks");
    }

    void hugePagesForTheHelpersHeap()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, helperGets);
        const char* const name = variable.constData();
        const QByteArray before = qgetenv(name);
        const bool had = qEnvironmentVariableIsSet(name);
        if (given.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, given);
        Expected<std::shared_ptr<MailSession>> session = MailSession::start(QStringLiteral(ORVALIS_MAIL_HELPER));
        if (had)
            qputenv(name, before);
        else
            qunsetenv(name);
        QVERIFY(session);
        const QList<int> helpers = ownHelpers();
        QCOMPARE(helpers.size(), 1);
        QFile environment(QStringLiteral("/proc/%1/environ").arg(helpers.first()));
        QVERIFY(environment.open(QIODevice::ReadOnly));
        const QList<QByteArray> entries = environment.readAll().split('\0');
        const QByteArray prefix = variable + '=';
        QCOMPARE(entries.count(prefix + helperGets), 1);
        QCOMPARE(std::count_if(entries.cbegin(), entries.cend(),
                               [&prefix](const QByteArray& entry) { return entry.startsWith(prefix); }),
                 1);
        // The session still answers.
        QVERIFY((*session)->request(QStringList{QStringLiteral("mailboxes")}, 60s));
    }
};

ORVALIS_TEST_GUI_MAIN(tst_MailHelperWorkers)
#include "tst_MailHelperWorkers.moc"
