#include "mail/MailScanner.h"
#include "support/MailFixture.h"
#include "support/TestMain.h"

#include "MailAnswers.h"
#include "MailHelperHome.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <unistd.h>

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

// A small mail as Thunderbird files it into a folder.
QByteArray thunderbirdMail(const QByteArray& id)
{
    MailFixture::Mail mail;
    mail.messageId = id;
    mail.subject = "Von Thunderbird abgelegt";
    mail.extraHeaders = "X-Mozilla-Status: 0001\n";
    return MailFixture::message(mail);
}

// The notes at the end of a helper's answer ("Hinweis", a tab, the text).
QStringList notes(const QString& answer)
{
    QStringList found;
    for (const QStringList& row : rows(answer)) {
        if (row.size() == 2 && row.first() == u"Hinweis")
            found.append(row.at(1));
    }
    return found;
}

// Whether anything (a dangling link too) stands at path.
bool present(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Writes bytes over the file in place: the same file (inode), as a program that
// compacts a folder in place leaves it.
void rewriteInPlace(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.resize(0) || file.write(bytes) != bytes.size())
        qWarning() << "cannot rewrite" << path;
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
    QString aside() const { return journal() + QStringLiteral(".beiseite"); }

    QString listAnswer(const QString& box)
    {
        return answer({QStringLiteral("list"), QStringLiteral("--days"), QStringLiteral("7"), QStringLiteral("--box"),
                       QStringLiteral("Lokale Ordner"), box});
    }

    QString moveAnswer(const QString& id)
    {
        return answer({QStringLiteral("move"), QStringLiteral("--id"), id, QStringLiteral("--archive"),
                       QStringLiteral("Archiv"), QStringLiteral("--box"), QStringLiteral("Lokale Ordner"),
                       QStringLiteral("Inbox")});
    }

    // The settle of a record that cannot serve, seen from outside: the scan's list
    // changes neither mailbox, says so once in one note, sets the record aside and
    // hides no mail of the inbox; the next list says nothing, and a move goes on.
    void settledWithoutChange(const QStringList& liveInInbox)
    {
        const QByteArray inbox = TestSupport::readFile(m_stores.localInbox);
        const QByteArray archived = TestSupport::readFile(archive());
        const QString first = listAnswer(QStringLiteral("Inbox"));
        QCOMPARE(notes(first).size(), 1);
        QVERIFY2(notes(first).first().contains(QStringLiteral("Mail-Verschiebung")), qPrintable(first));
        QCOMPARE(TestSupport::readFile(m_stores.localInbox), inbox);
        QCOMPARE(TestSupport::readFile(archive()), archived);
        QVERIFY(!present(journal()));
        QVERIFY(present(aside()));
        const QStringList listed = column(rows(first), 0);
        for (const QString& id : liveInInbox)
            QVERIFY2(listed.contains(id), qPrintable(id));
        QCOMPARE(notes(listAnswer(QStringLiteral("Inbox"))), QStringList());
        const QString moved = moveAnswer(QStringLiteral("gross-2@example.org"));
        QVERIFY2(moved.startsWith(QStringLiteral("ok\t")), qPrintable(moved));
        QCOMPARE(notes(moved), QStringList());
    }

    // Starts the move of the mail into "Archiv" in a process of its own and kills it
    // (SIGKILL) when the move has reached step.
    void killMoveAt(const QString& id, const QString& step)
    {
        killWhenReady(QStringLiteral(ORVALIS_ARCHIVE_CHILD), {m_home, id, QStringLiteral("Archiv"), step});
    }

    // Two mails of about 4 MB (PDFs of size bytes) in the local inbox, after
    // "tb-1@example.org" (which is moved into "Archiv" first, so the archive holds a
    // mail already); the PDFs' bytes. A mail of more than 1 MiB is appended in pieces.
    std::pair<QByteArray, QByteArray> twoLargeMails(qsizetype size = 3 << 20)
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QByteArray first = randomBytes(1, size);
        const QByteArray second = randomBytes(2, size);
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

    // A killed move whose mailboxes another program (Thunderbird) changed before the
    // settle: nothing of either mailbox is touched, no mail is marked deleted or
    // hidden, and the status says once that part of a mail may be left in the archive.
    void settleAfterOtherChanges_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("live"); // listed in the inbox after the settle
        const QStringList both{QStringLiteral("gross-1@example.org"), QStringLiteral("gross-2@example.org")};
        QTest::newRow("Posteingang an Ort und Stelle verdichtet")
            << "appended" << "verdichten"
            << QStringList{QStringLiteral("gross-9@example.org"), QStringLiteral("gross-2@example.org")};
        QTest::newRow("Archiv durch eine neue Datei ersetzt") << "appending" << "ersetzen" << both;
        QTest::newRow("Archiv an Ort und Stelle verdichtet") << "appending" << "archiv-verdichten" << both;
        QTest::newRow("Protokoll geleert") << "appending" << "leeren" << both;
        QTest::newRow("Protokoll gewachsen") << "appending" << "wachsen" << both;
        QTest::newRow("Protokoll eines anderen Benutzers") << "appending" << "fremd" << both;
    }

    void settleAfterOtherChanges()
    {
        QFETCH(QString, step);
        QFETCH(QString, change);
        QFETCH(QStringList, live);
        twoLargeMails(1 << 20);
        killMoveAt(QStringLiteral("gross-1@example.org"), step);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QFile::exists(journal()));
        if (change == u"verdichten") {
            // Another mail of the same length and status now stands at the place.
            QByteArray inbox = TestSupport::readFile(m_stores.localInbox);
            const qsizetype at = inbox.indexOf("Message-ID: <gross-1@example.org>");
            QVERIFY(at > 0);
            inbox.replace(at, 34, "Message-ID: <gross-9@example.org>");
            rewriteInPlace(m_stores.localInbox, inbox);
        } else if (change == u"ersetzen") {
            // Written beside it and renamed over it, as a compacting program does.
            const QString fresh = archive() + QStringLiteral(".neu");
            TestSupport::writeFile(fresh, TestSupport::readFile(archive()));
            QCOMPARE(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(archive()).constData()), 0);
        } else if (change == u"archiv-verdichten") {
            // The first mail (tb-1) deleted there and the folder compacted.
            const QByteArray bytes = TestSupport::readFile(archive());
            const qsizetype second = bytes.indexOf("\n\nFrom - ");
            QVERIFY(second > 0);
            rewriteInPlace(archive(), bytes.mid(second + 2));
        } else if (change == u"leeren") {
            rewriteInPlace(journal(), {});
        } else if (change == u"wachsen") {
            QFile file(journal());
            QVERIFY(file.open(QIODevice::Append));
            file.write("status 0 0001 0009\n");
        } else if (change == u"fremd") {
            if (::geteuid() != 0)
                QSKIP("Only root can give the record to another user here.");
            QCOMPARE(::chown(QFile::encodeName(journal()).constData(), 65534, 65534), 0);
        }
        settledWithoutChange(live);
    }

    // Killed while appending, and then Thunderbird appends its next mail to "Archiv"
    // with no line break before its "From " line: the settle cuts out exactly the half
    // copy and Thunderbird's mail stands whole, also one larger than the rest of the
    // half mail. When what follows the half copy starts no "From " line, nothing is
    // cut, and the note names the place: where the half copy starts and how far at
    // most it reaches.
    void nextMailAfterAHalfCopy_data()
    {
        QTest::addColumn<qsizetype>("pdfSize"); // of the next mail's PDF; 0: a small mail
        QTest::addColumn<bool>("fromLine");     // what follows starts with a "From " line
        QTest::newRow("kleine Mail von Thunderbird") << qsizetype(0) << true;
        QTest::newRow("Mail größer als der fehlende Rest") << qsizetype(2 << 20) << true;
        QTest::newRow("ohne From-Zeile weitergeschrieben") << qsizetype(0) << false;
    }

    void nextMailAfterAHalfCopy()
    {
        QFETCH(qsizetype, pdfSize);
        QFETCH(bool, fromLine);
        const QByteArray first = twoLargeMails(1 << 20).first;
        const QByteArray before = TestSupport::readFile(archive());
        killMoveAt(QStringLiteral("gross-1@example.org"), QStringLiteral("appending"));
        if (QTest::currentTestFailed())
            return;
        const QByteArray half = TestSupport::readFile(archive());
        QVERIFY(half.size() > before.size() && half.startsWith(before));
        const QByteArray pdf = randomBytes(3, pdfSize);
        const QByteArray mail = pdfSize > 0 ? largeMail("tb-neu@example.org", pdf, "0001")
                                            : thunderbirdMail("tb-neu@example.org");
        // Thunderbird's mail as it writes it, after its own "From " line.
        const QString written = TestSupport::makeFolder(QStringLiteral("thunderbird")) + QStringLiteral("/mbox");
        MailFixture::appendMbox(written, mail, QDateTime::currentDateTime());
        const QByteArray next = fromLine ? TestSupport::readFile(written) : QByteArray("Fortsetzung ohne Kopfzeile\n");
        {
            QFile file(archive());
            QVERIFY(file.open(QIODevice::Append));
            QCOMPARE(file.write(next), next.size());
        }

        const QString answer = listAnswer(QStringLiteral("Inbox"));
        QVERIFY(listed(QStringLiteral("Inbox")).contains(QStringLiteral("gross-1@example.org")));
        if (!fromLine) {
            QCOMPARE(TestSupport::readFile(archive()), half + next);
            QCOMPARE(notes(answer).size(), 1);
            const QString note = notes(answer).first();
            QVERIFY2(note.contains(QStringLiteral("ab Byte %1 ").arg(QLocale(QLocale::German).toString(before.size())))
                         && note.contains(QStringLiteral("höchstens %1 Bytes vom Anfang der Mail „Jahresrechnung“")
                                              .arg(QLocale(QLocale::German).toString(half.size() - before.size()))),
                     qPrintable(note));
            QVERIFY(present(aside()));
            return;
        }
        QCOMPARE(notes(answer), QStringList());
        QVERIFY(!present(journal()));
        QVERIFY(!present(aside()));
        QCOMPARE(TestSupport::readFile(archive()), before + next);
        QCOMPARE(listed(QStringLiteral("Archiv")),
                 (QStringList{QStringLiteral("tb-1@example.org"), QStringLiteral("tb-neu@example.org")}));
        if (pdfSize > 0)
            QCOMPARE(savedAttachment(QStringLiteral("tb-neu@example.org"), QStringLiteral("Archiv")), pdf);
        // The killed move's mail moves whole on the next try.
        QVERIFY(moveAnswer(QStringLiteral("gross-1@example.org")).startsWith(QStringLiteral("ok\t")));
        QCOMPARE(savedAttachment(QStringLiteral("gross-1@example.org"), QStringLiteral("Archiv")), first);
    }

    // The record is outside data: whatever it holds, the helper answers, changes
    // nothing of the mailboxes nor of any file outside them, sets the record aside
    // and says so once.
    void hostileRecords_data()
    {
        QTest::addColumn<QStringList>("edits"); // "line word value", value with {…} filled in
        QTest::addColumn<QString>("replace");   // "": edited; "leer", "Unsinn" … as named
        const auto row = [](const char* name, const QStringList& edits, const QString& replace = {}) {
            QTest::newRow(name) << edits << replace;
        };
        row("riesiges Ende (2^40)", {QStringLiteral("3 5 1099511627776"), QStringLiteral("2 1 =block")});
        row("Überlauf (lead 2, Ende 2^63−1)", {QStringLiteral("2 3 2"), QStringLiteral("3 5 9223372036854775807"),
                                               QStringLiteral("2 1 9223372036854775807")});
        row("lead 2^32+1", {QStringLiteral("2 3 4294967297"), QStringLiteral("2 1 =block")});
        row("negativer Anfang", {QStringLiteral("3 4 -5")});
        row("Statusziffern hinter der Mail", {QStringLiteral("4 1 {to+10}")});
        row("Statusziffern keine Hexzahl", {QStringLiteral("4 3 zzzz")});
        row("Archivgröße über dem Archiv", {QStringLiteral("1 4 999999999999")});
        row("Quelle verlässt das Konto (../)",
            {QStringLiteral("3 1 {fremd}"), QStringLiteral("3 2 {fremdDev}"), QStringLiteral("3 3 {fremdIno}")});
        row("Quelle ist ein Link", {QStringLiteral("3 1 {verweis}"), QStringLiteral("3 2 {fremdDev}"),
                                    QStringLiteral("3 3 {fremdIno}")});
        row("Quelle ist kein Postfach", {QStringLiteral("3 1 {versteckt}"), QStringLiteral("3 2 {verstecktDev}"),
                                         QStringLiteral("3 3 {verstecktIno}")});
        row("Archiv außerhalb des Kontos",
            {QStringLiteral("1 1 {fremd}"), QStringLiteral("1 2 {fremdDev}"), QStringLiteral("1 3 {fremdIno}")});
        row("leer", {}, QStringLiteral("leer"));
        row("Unsinn", {}, QStringLiteral("Unsinn"));
        row("zu groß", {}, QStringLiteral("groß"));
        row("ein Link auf ein Protokoll", {}, QStringLiteral("Verweis"));
        row("ein Ordner", {}, QStringLiteral("Ordner"));
        row("eine Pipe", {}, QStringLiteral("Pipe"));
    }

    void hostileRecords()
    {
        QFETCH(QStringList, edits);
        QFETCH(QString, replace);
        twoLargeMails(64 << 10);
        killMoveAt(QStringLiteral("gross-1@example.org"), QStringLiteral("appended"));
        if (QTest::currentTestFailed())
            return;
        // Files a record must never touch: an mbox outside the account, a link to it
        // and a hidden mbox inside, each a copy of the inbox (the moved mail's status
        // digits at the recorded place).
        const QByteArray inbox = TestSupport::readFile(m_stores.localInbox);
        const QString fremd = m_stores.localFolders + QStringLiteral("/../Fremd");
        const QString versteckt = m_stores.localFolders + QStringLiteral("/.versteckt");
        const QString verweis = m_stores.localFolders + QStringLiteral("/Verweis");
        TestSupport::writeFile(fremd, inbox);
        TestSupport::writeFile(versteckt, inbox);
        QCOMPARE(::symlink(QFile::encodeName(fremd).constData(), QFile::encodeName(verweis).constData()), 0);
        struct stat fremdFacts {}, verstecktFacts {};
        QCOMPARE(::stat(QFile::encodeName(fremd).constData(), &fremdFacts), 0);
        QCOMPARE(::stat(QFile::encodeName(versteckt).constData(), &verstecktFacts), 0);

        QList<QList<QByteArray>> lines;
        for (const QByteArray& line : TestSupport::readFile(journal()).split('\n'))
            lines.append(line.split(' '));
        const QByteArray elsewhere = TestSupport::makeFolder(QStringLiteral("anderswo")).toUtf8();
        const QByteArray recordText = TestSupport::readFile(journal());
        QVERIFY(QFile::remove(journal()));
        const QByteArray path = QFile::encodeName(journal());
        if (replace == u"leer") {
            TestSupport::writeFile(journal(), {});
        } else if (replace == u"Unsinn") {
            TestSupport::writeFile(journal(), "orvalis-archiv 1\nx\n");
        } else if (replace == u"groß") {
            TestSupport::writeFile(journal(), recordText + QByteArray(70000, 'a'));
        } else if (replace == u"Verweis") {
            const QString target = QString::fromUtf8(elsewhere) + QStringLiteral("/protokoll");
            TestSupport::writeFile(target, recordText);
            QCOMPARE(::symlink(QFile::encodeName(target).constData(), path.constData()), 0);
        } else if (replace == u"Ordner") {
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
        } else if (replace == u"Pipe") {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else {
            const qint64 to = lines.at(3).at(5).toLongLong();
            for (const QString& edit : std::as_const(edits)) {
                const QStringList parts = edit.split(u' ');
                QByteArray value = parts.at(2).toUtf8();
                value.replace("{fremd}", fremd.toUtf8().toHex())
                    .replace("{verweis}", verweis.toUtf8().toHex())
                    .replace("{versteckt}", versteckt.toUtf8().toHex())
                    .replace("{fremdDev}", QByteArray::number(quint64(fremdFacts.st_dev)))
                    .replace("{fremdIno}", QByteArray::number(quint64(fremdFacts.st_ino)))
                    .replace("{verstecktDev}", QByteArray::number(quint64(verstecktFacts.st_dev)))
                    .replace("{verstecktIno}", QByteArray::number(quint64(verstecktFacts.st_ino)))
                    .replace("{to+10}", QByteArray::number(to + 10));
                lines[parts.at(0).toInt()][parts.at(1).toInt()] = value;
            }
            for (QList<QByteArray>& line : lines) {
                if (line.size() > 1 && line.at(1) == "=block") {
                    const qint64 end = lines.at(3).at(5).toLongLong();
                    line[1] = QByteArray::number(end - lines.at(3).at(4).toLongLong() + lines.at(2).at(3).toLongLong()
                                                 + lines.at(2).at(4).toLongLong());
                }
            }
            QByteArray text;
            for (const QList<QByteArray>& line : std::as_const(lines))
                text += line.join(' ') + '\n';
            text.chop(1);
            TestSupport::writeFile(journal(), text);
        }
        settledWithoutChange({QStringLiteral("gross-1@example.org"), QStringLiteral("gross-2@example.org")});
        QCOMPARE(TestSupport::readFile(fremd), inbox);
        QCOMPARE(TestSupport::readFile(versteckt), inbox);
    }

    // After a move Thunderbird reads both folders anew: their summaries (".msf") are
    // gone, those of other folders stay, and a link in a summary's place is left.
    // A mail it shows again in the inbox (its mark taken back) is not appended to the
    // archive a second time: only its mark is set again.
    void thunderbirdReadsMovedFoldersAnew()
    {
        const QString inboxSummary = m_stores.localInbox + QStringLiteral(".msf");
        const QString archiveSummary = archive() + QStringLiteral(".msf");
        const QString belegeSummary = m_stores.localBelege + QStringLiteral(".msf");
        const QString imapSummary = m_stores.imapInbox + QStringLiteral(".msf");
        for (const QString& summary : {inboxSummary, archiveSummary, belegeSummary, imapSummary})
            TestSupport::writeFile(summary, "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
        QVERIFY(moveAnswer(QStringLiteral("tb-1@example.org")).startsWith(QStringLiteral("ok\t")));
        QVERIFY(!QFile::exists(inboxSummary));
        QVERIFY(!QFile::exists(archiveSummary));
        QVERIFY(QFile::exists(belegeSummary));
        QVERIFY(QFile::exists(imapSummary));

        // Thunderbird, still reading its old summary, marks the mail unread in the
        // inbox: the status is written back and the mail is live there again.
        QByteArray inbox = TestSupport::readFile(m_stores.localInbox);
        // tb-1 is the inbox's first mail.
        const qsizetype status = inbox.indexOf("X-Mozilla-Status: 0009");
        QVERIFY(status >= 0 && status < inbox.indexOf("Message-ID: <tb-geloescht@example.org>"));
        inbox.replace(status, 22, "X-Mozilla-Status: 0000");
        rewriteInPlace(m_stores.localInbox, inbox);
        QVERIFY(listed(QStringLiteral("Inbox")).contains(QStringLiteral("tb-1@example.org")));
        const QString elsewhere = TestSupport::writeFile(TestSupport::makeFolder(QStringLiteral("anderswo"))
                                                             + QStringLiteral("/summary"),
                                                         "fremd");
        QVERIFY(QFile::link(elsewhere, inboxSummary));
        const QByteArray archived = TestSupport::readFile(archive());
        QVERIFY(moveAnswer(QStringLiteral("tb-1@example.org")).startsWith(QStringLiteral("ok\t")));
        QCOMPARE(TestSupport::readFile(archive()), archived);
        QVERIFY(!listed(QStringLiteral("Inbox")).contains(QStringLiteral("tb-1@example.org")));
        QCOMPARE(listed(QStringLiteral("Archiv")), QStringList{QStringLiteral("tb-1@example.org")});
        QVERIFY(QFileInfo(inboxSummary).isSymLink());
        QCOMPARE(TestSupport::readFile(elsewhere), QByteArray("fremd"));
    }

    // Only the very mail counts as there already: a mail of the same Message-ID but
    // other content, or a copy marked deleted in the archive, is appended.
    void sameIdOtherMailIsAppended_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("anderer Inhalt") << QByteArray("0001") << QByteArray("Bitte lesen:");
        QTest::newRow("dort als gelöscht markiert") << QByteArray("0009") << QByteArray();
    }

    void sameIdOtherMailIsAppended()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        // The inbox's first mail is tb-1.
        const QByteArray inbox = TestSupport::readFile(m_stores.localInbox);
        QByteArray copy = inbox.left(inbox.indexOf("\n\nFrom ") + 2);
        copy.replace("X-Mozilla-Status: 0001", QByteArray(QByteArray("X-Mozilla-Status: ") + status));
        if (!body.isEmpty())
            copy.replace("Bitte beachten:", body);
        QVERIFY(copy.contains("Message-ID: <tb-1@example.org>"));
        TestSupport::writeFile(archive(), copy);
        QVERIFY(moveAnswer(QStringLiteral("tb-1@example.org")).startsWith(QStringLiteral("ok\t")));
        QCOMPARE(TestSupport::readFile(archive()).count("Message-ID: <tb-1@example.org>"), 2);
        QVERIFY(!listed(QStringLiteral("Inbox")).contains(QStringLiteral("tb-1@example.org")));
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

        {
            // Its "From " line starts a line of its own.
            QFile file(archive());
            QVERIFY(file.open(QIODevice::Append));
            file.write("\n\n");
        }
        MailFixture::appendMbox(archive(), thunderbirdMail("fremd@example.org"), QDateTime::currentDateTime());
        const QByteArray grown = TestSupport::readFile(archive());
        QVERIFY(listed(QStringLiteral("Archiv")).contains(QStringLiteral("fremd@example.org")));
        QCOMPARE(TestSupport::readFile(archive()), grown);
        QVERIFY(!QFile::exists(journal()));
    }
};

ORVALIS_TEST_GUI_MAIN(tst_MailMbox)
#include "tst_MailMbox.moc"
