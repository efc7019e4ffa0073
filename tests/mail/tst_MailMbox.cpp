#include "mail/MailScanner.h"
#include "support/MailFixture.h"
#include "support/TestMain.h"

#include "MailAnswers.h"
#include "MailHelperHome.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

using namespace MailAnswers;

namespace {

// A mail of about 4 MB in Thunderbird's form, with a PDF attachment of content.
QByteArray largeMail(const QByteArray& id, const QByteArray& content, const QByteArray& status)
{
    MailFixture::Mail mail;
    mail.messageId = id;
    mail.subject = "Jahresrechnung";
    mail.extraHeaders = "X-Mozilla-Status: " + status + "\n";
    mail.attachments = {MailFixture::Attachment{"application/pdf", "attachment; filename=\"Jahresrechnung.pdf\"",
                                                content}};
    return MailFixture::message(mail);
}

QByteArray randomBytes(quint32 seed, qsizetype size)
{
    QList<quint32> words(size / 4);
    QRandomGenerator(seed).fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.constData()), words.size() * 4);
}

} // namespace

// Thunderbird's local folders (mbox files) through the mail helper: mails read, moved
// into the archive mailbox, and a move killed part way settled by the next run.
class tst_MailMbox : public QObject, MailHelperHome {
    Q_OBJECT

    // The ids the helper lists in a mailbox of the local folders.
    QStringList listed(const QString& box)
    {
        return column(rows(answer({QStringLiteral("list"), QStringLiteral("--days"), QStringLiteral("7"),
                                   QStringLiteral("--box"), QStringLiteral("Lokale Ordner"), box})),
                      0);
    }

    // The attachment "Jahresrechnung.pdf" of the mail as the helper saves it from the box.
    QByteArray savedAttachment(const QString& id, const QString& box)
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("gesichert"));
        if (answer({QStringLiteral("save"), QStringLiteral("--id"), id, QStringLiteral("--to"), folder,
                    QStringLiteral("--name"), QStringLiteral("Jahresrechnung.pdf"), QStringLiteral("--box"),
                    QStringLiteral("Lokale Ordner"), box})
            != u"ok\n")
            return {};
        return TestSupport::readFile(folder + QStringLiteral("/Jahresrechnung.pdf"));
    }

    QString archive() const { return m_stores.localFolders + QStringLiteral("/Archiv"); }
    QString journal() const { return m_stores.localFolders + QStringLiteral("/.orvalis-archiv-journal"); }

    // Starts the move of the mail into "Archiv" in a process of its own and kills it
    // (SIGKILL) when the move has reached step.
    void killMoveAt(const QString& id, const QString& step)
    {
        killWhenReady(QStringLiteral(ORVALIS_ARCHIVE_CHILD), {m_home, id, QStringLiteral("Archiv"), step});
    }

    // Two mails of about 4 MB in the local inbox, after "tb-1@example.org" (which is
    // moved into "Archiv" first, so the archive holds a mail already); the PDFs' bytes.
    std::pair<QByteArray, QByteArray> twoLargeMails()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QByteArray first = randomBytes(1, 3 << 20);
        const QByteArray second = randomBytes(2, 3 << 20);
        // The first one's status digits in capitals, as a mail program may leave them.
        MailFixture::appendMbox(m_stores.localInbox, largeMail("gross-1@example.org", first, "00C1"), now.addDays(-1));
        MailFixture::appendMbox(m_stores.localInbox, largeMail("gross-2@example.org", second, "0001"),
                                now.addDays(-1).addSecs(60));
        if (!answer({QStringLiteral("move"), QStringLiteral("--id"), QStringLiteral("tb-1@example.org"),
                     QStringLiteral("--archive"), QStringLiteral("Archiv"), QStringLiteral("--box"),
                     QStringLiteral("Lokale Ordner"), QStringLiteral("Inbox")})
                 .startsWith(QStringLiteral("ok\t")))
            qWarning() << "tb-1@example.org did not move";
        return {first, second};
    }

private Q_SLOTS:
    void initTestCase() { useHelper(); }
    void init() { makeHome(); }
    void cleanup() { restoreHome(); }
    void cleanupTestCase() { dropHelper(); }

    void moveFromMbox()
    {
        const QByteArray before = TestSupport::readFile(m_stores.localInbox);
        QCOMPARE(answer(QStringList{QStringLiteral("move"), QStringLiteral("--id"), QStringLiteral("tb-1@example.org"),
                                    QStringLiteral("--archive"), QStringLiteral("Belege abgelegt")}
                        + defaultLoop),
                 QStringLiteral("ok\t") + m_stores.localFolders + u'\t' + m_stores.localFolders + u'\n');
        const QByteArray after = TestSupport::readFile(m_stores.localInbox);
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after.count("X-Mozilla-Status: 0009"), 2);
        const QByteArray archive = TestSupport::readFile(m_stores.localFolders + QStringLiteral("/Belege abgelegt"));
        QVERIFY(archive.startsWith("From - "));
        QVERIFY(archive.contains("Message-ID: <tb-1@example.org>"));
        QVERIFY(archive.contains(">From now on"));
        QVERIFY(archive.endsWith("\n\n"));
        QVERIFY(!column(rows(answer(QStringList{QStringLiteral("list"), QStringLiteral("--days"), QStringLiteral("7")}
                                    + defaultLoop)),
                        0)
                     .contains(QStringLiteral("tb-1@example.org")));
        const QList<QStringList> moved =
            rows(answer({QStringLiteral("attachments"), QStringLiteral("--days"), QStringLiteral("7"),
                         QStringLiteral("--id"), QStringLiteral("tb-1@example.org"), QStringLiteral("--box"),
                         QStringLiteral("Lokale Ordner"), QStringLiteral("Belege abgelegt")}));
        QCOMPARE(moved, (QList<QStringList>{{QStringLiteral("tb-1@example.org"), QStringLiteral("TB-Rechnung.pdf/")}}));
        // A second move appends after the first, parted by an empty line.
        QCOMPARE(answer({QStringLiteral("move"), QStringLiteral("--id"), QStringLiteral("tb-2@example.org"),
                         QStringLiteral("--archive"), QStringLiteral("Belege abgelegt"), QStringLiteral("--box"),
                         QStringLiteral("Lokale Ordner"), QStringLiteral("Inbox/Belege")}),
                 QStringLiteral("ok\t") + m_stores.localFolders + QStringLiteral("/Inbox.sbd\t") + m_stores.localFolders
                     + u'\n');
        QCOMPARE(column(rows(answer({QStringLiteral("list"), QStringLiteral("--days"), QStringLiteral("7"),
                                     QStringLiteral("--box"), QStringLiteral("Lokale Ordner"),
                                     QStringLiteral("Belege abgelegt")})),
                        0),
                 (QStringList{QStringLiteral("tb-2@example.org"), QStringLiteral("tb-1@example.org")}));
    }

    // The archiver marks a moved mail deleted exactly where the reader looks for the
    // mark, whatever the status header looks like: a moved mail is never listed again
    // in the folder it left, and a mail whose status the reader cannot find is not
    // copied (it stays, listed, and the archive gets nothing).
    void mboxStatusAsTheReaderReadsIt_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<bool>("moves");
        QTest::newRow("gewöhnlich") << QByteArray("X-Mozilla-Status: 0001\n") << true;
        QTest::newRow("klein geschrieben, ohne Leerzeichen") << QByteArray("x-mozilla-status:0001\n") << true;
        QTest::newRow("zwei Leerzeichen") << QByteArray("X-Mozilla-Status:  0001\n") << true;
        QTest::newRow("erste Statuszeile unlesbar") << QByteArray("X-Mozilla-Status: 1\nX-Mozilla-Status: 0001\n")
                                                    << false;
        QTest::newRow("fünf Ziffern, dann eine gültige")
            << QByteArray("X-Mozilla-Status: 00010\nX-Mozilla-Status: 0001\n") << false;
        QTest::newRow("Statuszeile hinter 1 MiB Kopf")
            << QByteArray("X-Lang: " + QByteArray(1100 * 1024, 'a') + "\nX-Mozilla-Status: 0001\n") << false;
        QTest::newRow("Statuszeile gefaltet") << QByteArray("X-Mozilla-Status:\n 0001\nX-Mozilla-Status: 0001\n")
                                              << false;
    }

    void mboxStatusAsTheReaderReadsIt()
    {
        QFETCH(QByteArray, headers);
        QFETCH(bool, moves);
        MailFixture::Mail mail;
        mail.messageId = "status@example.org";
        mail.subject = "Rechnung mit Status";
        mail.extraHeaders = headers;
        MailFixture::appendMbox(m_stores.localInbox, MailFixture::message(mail), QDateTime::currentDateTime().addDays(-1));
        const QStringList inboxLoop{QStringLiteral("--box"), QStringLiteral("Lokale Ordner"), QStringLiteral("Inbox")};
        const auto listed = [this](const QStringList& loop) {
            return column(rows(answer(QStringList{QStringLiteral("list"), QStringLiteral("--days"), QStringLiteral("7")}
                                      + loop)),
                          0);
        };
        QVERIFY(listed(inboxLoop).contains(QStringLiteral("status@example.org")));

        const Expected<QString> moved = ask(QStringList{QStringLiteral("move"), QStringLiteral("--id"),
                                                        QStringLiteral("status@example.org"), QStringLiteral("--archive"),
                                                        QStringLiteral("Belege abgelegt")}
                                            + inboxLoop);
        QCOMPARE(bool(moved), moves);
        const QStringList archived = QFile::exists(m_stores.localFolders + QStringLiteral("/Belege abgelegt"))
            ? listed({QStringLiteral("--box"), QStringLiteral("Lokale Ordner"), QStringLiteral("Belege abgelegt")})
            : QStringList();
        QCOMPARE(archived.contains(QStringLiteral("status@example.org")), moves);
        QCOMPARE(listed(inboxLoop).contains(QStringLiteral("status@example.org")), !moves);
    }

    // Years far outside the calendar in an mbox "From " line or a Date header are no
    // date: the mail is read (dated by the file), nothing overflows.
    void mboxYearsOutOfRange_data()
    {
        QTest::addColumn<QByteArray>("year");
        QTest::newRow("-2147483648") << QByteArray("-2147483648");
        QTest::newRow("-2147481748") << QByteArray("-2147481748");
        QTest::newRow("2147483647") << QByteArray("2147483647");
        QTest::newRow("2147483648") << QByteArray("2147483648");
        QTest::newRow("99999999999") << QByteArray("99999999999");
        QTest::newRow("10000") << QByteArray("10000");
    }

    void mboxYearsOutOfRange()
    {
        QFETCH(QByteArray, year);
        const QString file = m_stores.localFolders + QStringLiteral("/Inbox.sbd/Belege");
        QFile::remove(file);
        MailFixture::Mail mail;
        mail.messageId = "jahr@example.org";
        mail.subject = "Rechnung aus einem fernen Jahr";
        QByteArray text = MailFixture::message(mail);
        const qsizetype date = text.indexOf("\nDate: ") + 1;
        text.replace(date, text.indexOf('\n', date) - date, QByteArray("Date: Tue, 05 Mar " + year + " 09:41:07 +0000"));
        MailFixture::appendMbox(file, text, QByteArray("From - Tue Mar 05 09:41:07 " + year));
        MailFixture::appendMbox(file, text.replace("jahr@", "jahr-2@"),
                                QByteArray("From someone@example.org Tue Mar  5 09:41:07 " + year));
        const QList<QStringList> listed = rows(answer({QStringLiteral("list"), QStringLiteral("--days"),
                                                       QStringLiteral("7"), QStringLiteral("--box"),
                                                       QStringLiteral("Lokale Ordner"), QStringLiteral("Inbox/Belege")}));
        QCOMPARE(column(listed, 0), (QStringList{QStringLiteral("jahr@example.org"), QStringLiteral("jahr-2@example.org")}));
        const QDateTime received = QDateTime::fromString(listed.first().value(3), Qt::ISODate);
        QVERIFY2(received.isValid() && received.date().year() == QDate::currentDate().year(),
                 qPrintable(listed.first().value(3)));
    }

    void mboxMoveRefused_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("holdLock");
        QTest::addColumn<QString>("message");
        QTest::newRow("Profil in Gebrauch") << "tb-1@example.org" << true
                                            << "Thunderbird läuft – die Mail bleibt, wo sie ist.";
        QTest::newRow("IMAP-Zwischenspeicher") << "tb-imap@example.org" << false
                                               << "Die Mail liegt im IMAP-Zwischenspeicher von Thunderbird; verschieben "
                                                  "kann sie nur Thunderbird selbst – die Mail bleibt, wo sie ist.";
    }

    void mboxMoveRefused()
    {
        QFETCH(QString, id);
        QFETCH(bool, holdLock);
        QFETCH(QString, message);
        UniqueFd lock;
        if (holdLock) {
            lock = holdProfileLock(m_stores.profile);
            QVERIFY(lock);
        }
        const QByteArray inbox = TestSupport::readFile(m_stores.localInbox);
        const QByteArray imap = TestSupport::readFile(m_stores.imapInbox);
        const Expected<QString> result = ask(QStringList{QStringLiteral("move"), QStringLiteral("--id"), id,
                                                         QStringLiteral("--archive"), QStringLiteral("Belege abgelegt")}
                                             + defaultLoop);
        lock.reset();
        QVERIFY(!result);
        QCOMPARE(result.errorText(), message);
        QCOMPARE(TestSupport::readFile(m_stores.localInbox), inbox);
        QCOMPARE(TestSupport::readFile(m_stores.imapInbox), imap);
        QVERIFY(!QFile::exists(m_stores.localFolders + QStringLiteral("/Belege abgelegt")));
        QVERIFY(!QFile::exists(m_stores.profile + QStringLiteral("/ImapMail/imap.example.org/Belege abgelegt")));
    }


    // A move into the archive killed at any point: the next move (or the next scan,
    // which reads the stores first) cuts a half-appended mail off the archive or
    // finishes marking a whole one deleted in the inbox. Afterwards the mail is whole
    // in exactly one folder, the record of the move is gone, and the next move appends
    // a whole mail after the last whole one.
    void killedMoveIntoTheArchive_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("scanFirst");
        QTest::addColumn<bool>("archived"); // where the killed move's mail ends: in the archive
        QTest::newRow("vorgemerkt") << "recorded" << false << false;
        QTest::newRow("halb angehängt, dann verschoben") << "appending" << false << false;
        QTest::newRow("halb angehängt, dann gescannt") << "appending" << true << false;
        QTest::newRow("ganz angehängt, dann verschoben") << "appended" << false << true;
        QTest::newRow("ganz angehängt, dann gescannt") << "appended" << true << true;
        QTest::newRow("als gelöscht markiert") << "marked" << false << true;
    }

    void killedMoveIntoTheArchive()
    {
        QFETCH(QString, step);
        QFETCH(bool, scanFirst);
        QFETCH(bool, archived);
        const auto [first, second] = twoLargeMails();
        const qint64 before = QFileInfo(archive()).size();
        killMoveAt(QStringLiteral("gross-1@example.org"), step);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QFile::exists(journal()));
        if (step == u"appending") {
            // The kill left part of the mail behind the archive's old end.
            const qint64 now = QFileInfo(archive()).size();
            QVERIFY2(now > before && now < before + first.size(), qPrintable(QString::number(now - before)));
        }

        const QString one = QStringLiteral("gross-1@example.org");
        const QString two = QStringLiteral("gross-2@example.org");
        const QString tb = QStringLiteral("tb-1@example.org");
        if (scanFirst) {
            const QStringList inbox = listed(QStringLiteral("Inbox"));
            const QStringList inArchive = listed(QStringLiteral("Archiv"));
            QVERIFY(!QFile::exists(journal()));
            QCOMPARE(inbox.count(one) + inArchive.count(one), 1);
            QCOMPARE(inArchive, archived ? QStringList({tb, one}) : QStringList{tb});
        }
        QVERIFY(answer({QStringLiteral("move"), QStringLiteral("--id"), two, QStringLiteral("--archive"),
                        QStringLiteral("Archiv"), QStringLiteral("--box"), QStringLiteral("Lokale Ordner"),
                        QStringLiteral("Inbox")})
                    .startsWith(QStringLiteral("ok\t")));
        QVERIFY(!QFile::exists(journal()));

        const QStringList inbox = listed(QStringLiteral("Inbox"));
        const QStringList inArchive = listed(QStringLiteral("Archiv"));
        QCOMPARE(inbox.count(one) + inArchive.count(one), 1);
        QCOMPARE(inArchive, archived ? QStringList({tb, one, two}) : QStringList({tb, two}));
        QVERIFY(!inbox.contains(two));
        // Every mail in the archive is whole: its MIME parts are closed and its PDF reads.
        QCOMPARE(TestSupport::readFile(archive()).count("--=-grenze-4711--\n"), inArchive.size());
        QCOMPARE(savedAttachment(one, archived ? QStringLiteral("Archiv") : QStringLiteral("Inbox")), first);
        QCOMPARE(savedAttachment(two, QStringLiteral("Archiv")), second);
    }

    // Settling touches only what the killed move wrote: while Thunderbird has the
    // profile open a scan changes nothing and the record waits; what another program
    // appended behind the half mail meanwhile is never cut off.
    void settlingTouchesOnlyWhatTheMoveWrote()
    {
        twoLargeMails();
        killMoveAt(QStringLiteral("gross-1@example.org"), QStringLiteral("appending"));
        if (QTest::currentTestFailed())
            return;
        const QByteArray half = TestSupport::readFile(archive());

        {
            const UniqueFd lock = holdProfileLock(m_stores.profile);
            QVERIFY(lock);
            QVERIFY(listed(QStringLiteral("Inbox")).contains(QStringLiteral("gross-1@example.org")));
        }
        QCOMPARE(TestSupport::readFile(archive()), half);
        QVERIFY(QFile::exists(journal()));

        MailFixture::Mail other;
        other.messageId = "fremd@example.org";
        other.subject = "Von Thunderbird abgelegt";
        other.extraHeaders = "X-Mozilla-Status: 0001\n";
        {
            // Its "From " line starts a line of its own.
            QFile file(archive());
            QVERIFY(file.open(QIODevice::Append));
            file.write("\n\n");
        }
        MailFixture::appendMbox(archive(), MailFixture::message(other), QDateTime::currentDateTime());
        const QByteArray grown = TestSupport::readFile(archive());
        QVERIFY(listed(QStringLiteral("Archiv")).contains(QStringLiteral("fremd@example.org")));
        QCOMPARE(TestSupport::readFile(archive()), grown);
        QVERIFY(!QFile::exists(journal()));
    }
};

ORVALIS_TEST_GUI_MAIN(tst_MailMbox)
#include "tst_MailMbox.moc"
