/*
 * Sends requests to the mail helper program over real Maildir trees and Thunderbird profiles, and
 * checks both its answers and what it leaves on disk. A request is a list of words: a verb, its
 * options, and "--box account mailbox" groups naming the mailboxes to visit. Most tests go through
 * answer(), or through ask() where a refusal is expected, and split the tab-separated reply with
 * rows() and column(); two keep a MailSession open over several requests. The last tests drive
 * MailScanner, whose boxLoop() builds the same "--box" words. Tests share m_home and m_stores,
 * which init() sets up anew, so a test may move, rename or delete mails freely.
 */
#include "mail/MailScanner.h"
#include "mail/MailSession.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "support/MailFixture.h"
#include "support/TestMain.h"

#include "MailAnswers.h"
#include "MailHelperHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

#include <sys/stat.h>

#include <memory>

using namespace std::chrono_literals;
using namespace MailAnswers;

namespace {

// What one of mblaze's tools prints, its lines; the test fails when it cannot run.
QStringList mblaze(const QString& tool, const QStringList& arguments)
{
    // waitForFinished() gives false both for a tool that could not be started and for one still
    // running after 60 seconds. The exit code is not looked at, so a tool that ends with an error
    // still returns whatever it printed.
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        qWarning() << tool << "did not run";
        // A marker line and not an empty list: newMailStaysNew() expects no lines at all from
        // "mlist -C", and an empty list here would let that check pass without the tool.
        return {QStringLiteral("<Fehler>")};
    }
    // Callers take size() as the number of mails, so the empty piece behind the last line break
    // must not be counted.
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The Maildir folders below top (top included) whose name ends with name.
QStringList maildirsNamed(const QString& top, const QString& name)
{
    QStringList found;
    // QDir::Hidden is needed for the Maildir++ folders, whose names begin with a dot; without it
    // ".Belege abgelegt" would not be visited.
    QDirIterator it(top, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The end of the path is compared, so "Belege abgelegt" finds the plain folder and
        // ".Belege abgelegt" alike. A folder counts as a Maildir by its cur/ alone, since
        // Thunderbird's have no new/.
        if (path.endsWith(name) && QDir(path + QStringLiteral("/cur")).exists())
            found.append(path);
    }
    return found;
}

} // namespace

// The mail helper on real stores in a fresh home for every test.
class tst_MailStores : public QObject, MailHelperHome {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase() and cleanupTestCase() once around the whole class, but init()
    // and cleanup() around every test and every data row, so the rows of save() or
    // pipesInTheStores() do not see each other's files.
    void initTestCase() { useHelper(); }
    void init() { makeHome(); }

    void cleanup()
    {
        // The program path is set for the whole class MailScanner. A failed check leaves its test
        // function at once, so loadMailboxesAndKeepThemOnFailure() could end with its failing
        // script still set; setting the helper again here keeps that from the tests that follow.
        MailScanner::setMailProgram(QStringLiteral(ORVALIS_MAIL_HELPER));
        restoreHome();
    }

    void cleanupTestCase() { dropHelper(); }

    // Every store's accounts in the stores' order, a second "Privat" numbered, each
    // account's inbox first.
    void mailboxesOfEveryStore()
    {
        // The whole text is compared, so order and line breaks count as well. A line is the
        // account, a tab and the mailbox, with nested folders joined by a slash: the directory
        // .Rechnungen.2024 below ~/Maildir appears as "Rechnungen/2024".
        QCOMPARE(answer({QStringLiteral("mailboxes")}),
                 QStringLiteral("Maildir\tINBOX\n"
                                "Maildir\tRechnungen/2024\n"
                                "Firma\tINBOX\n"
                                "Firma\t01_Rechnungen\n"
                                "Privat\tINBOX\n"
                                "Privat\tArchiv\n"
                                "Privat\tKunden/2024\n"
                                "Privat (2)\tINBOX\n"
                                "Lokale Ordner\tInbox\n"
                                "Lokale Ordner\tInbox/Belege\n"
                                "Lokale Ordner\tTrash\n"
                                "anna@example.org\tINBOX\n"));
    }

    void listOfTheDefaultLoop()
    {
        // The columns of a listed mail are, in order, its id, subject, sender, time received,
        // mailbox and account; the checks below and in the other tests pick them by these
        // positions.
        const QList<QStringList> table = rows(answer(QStringList{QStringLiteral("list"), QStringLiteral("--days"),
                                                                 QStringLiteral("7")}
                                                     + defaultLoop));
        for (const QStringList& row : table)
            QCOMPARE(row.size(), 6);
        QStringList ids = column(table, 0);
        // A mail without a Message-ID gets an id of "ohne-id-" and 32 hex digits. If none matches,
        // indexOf() gives -1 and value(-1) an empty string, so the next check fails cleanly
        // instead of reading outside the list.
        const QString anonymous = ids.value(ids.indexOf(QRegularExpression(QStringLiteral("^ohne-id-[0-9a-f]{32}$"))));
        QVERIFY(!anonymous.isEmpty());
        // Only one such id is taken out. A second mail without a Message-ID would stay in the list
        // and fail the comparison below, so this also checks that there is exactly one.
        ids.removeOne(anonymous);
        ids.sort();
        QCOMPARE(ids, (QStringList{QStringLiteral("felder@example.org"), QStringLiteral("firma-1@example.org"),
                                   QStringLiteral("plus-1@example.org"), QStringLiteral("rechnung-1@muster-handel.de"),
                                   QStringLiteral("tb-1@example.org"), QStringLiteral("tb-imap@example.org"),
                                   QStringLiteral("zweit-1@example.org")}));
        // Finds a mail's row by its id and gives an empty list for an unknown one. The callers use
        // at() without a check, which holds because the comparison above has already shown that
        // their ids are listed.
        const auto row = [&table](const QString& id) {
            for (const QStringList& candidate : table) {
                if (candidate.first() == id)
                    return candidate;
            }
            return QStringList();
        };
        const QStringList receipt = row(QStringLiteral("rechnung-1@muster-handel.de"));
        QCOMPARE(receipt.at(1), QStringLiteral("Ihre Rechnung für März"));
        QCOMPARE(receipt.at(2), QStringLiteral("Muster Handel <rechnung@muster-handel.de>"));
        const QDateTime received = QDateTime::fromString(receipt.at(3), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        // The receipt lies two days back. The 120 seconds cover the time that passes between
        // filling the stores and this line, since currentDateTime() is read afresh here.
        QVERIFY(qAbs(received.secsTo(QDateTime::currentDateTime().addDays(-2))) < 120);
        QCOMPARE(receipt.mid(4), (QStringList{QStringLiteral("INBOX"), QStringLiteral("Privat")}));
        // A tab or a line break in a field becomes a blank: no field and no line more.
        const QStringList fields = row(QStringLiteral("felder@example.org"));
        QCOMPARE(fields.at(1), QStringLiteral("Zeile 1 Spalte Zeile 2"));
        QCOMPARE(fields.at(2), QStringLiteral("Büro Tab Feld <buero@example.org>"));
        QCOMPARE(row(QStringLiteral("tb-1@example.org")).mid(4),
                 (QStringList{QStringLiteral("Inbox"), QStringLiteral("Lokale Ordner")}));
        // The second "Privat" account is numbered here just as "mailboxes" prints it, so its mails
        // can be told from those of the first.
        QCOMPARE(row(QStringLiteral("zweit-1@example.org")).at(5), QStringLiteral("Privat (2)"));
    }

    void receivedDateIsPrintedAsLocalTime()
    {
        // "--box" takes two words, the account and the mailbox. This request visits one mailbox
        // only, which holds a single mail, so the first row is the one wanted.
        const QList<QStringList> table = rows(answer({QStringLiteral("list"), QStringLiteral("--days"),
                                                      QStringLiteral("7"), QStringLiteral("--box"),
                                                      QStringLiteral("Maildir"), QStringLiteral("INBOX")}));
        QCOMPARE(table.size(), 1);
        const QDateTime received = QDateTime::fromString(table.first().at(3), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        QVERIFY(received.isValid());
        // The printed time names no zone and is parsed as local time. Printed as UTC it would be
        // off by the zone's offset, at least in zones more than two minutes from UTC, and miss the
        // tolerance.
        QVERIFY(qAbs(received.secsTo(QDateTime::currentDateTime().addDays(-1))) < 120);
    }

    // Mails delivered just inside the window are listed, those just outside are not.
    void windowEdge()
    {
        // Read once, so that both mails are placed from the same moment. The window of 2 days is
        // 172800 seconds; the mails are 172680 and 172920 seconds old. The helper may therefore
        // take up to two minutes to look before the inner mail would drop out of the window.
        const QDateTime now = QDateTime::currentDateTime();
        MailFixture::Mail inside;
        inside.messageId = "innen@example.org";
        inside.subject = "innen";
        // A copy, so the two mails differ in nothing but their Message-ID and the time they are
        // delivered; only the age can decide which one is listed.
        MailFixture::Mail outside = inside;
        outside.messageId = "aussen@example.org";
        MailFixture::deliver(m_stores.firmaRechnungen, MailFixture::message(inside), now.addSecs(-2 * 86400 + 120));
        MailFixture::deliver(m_stores.firmaRechnungen, MailFixture::message(outside), now.addSecs(-2 * 86400 - 120));
        const QList<QStringList> table =
            rows(answer({QStringLiteral("list"), QStringLiteral("--days"), QStringLiteral("2"), QStringLiteral("--box"),
                         QStringLiteral("Firma"), QStringLiteral("01_Rechnungen")}));
        QCOMPARE(column(table, 0), QStringList{QStringLiteral("innen@example.org")});
    }

    // A mail keeps its id when its program renames its file for a flag, the one
    // without a Message-ID included.
    void oneIdAcrossAFlagRename()
    {
        const QStringList request{QStringLiteral("list"), QStringLiteral("--days"), QStringLiteral("7"),
                                  QStringLiteral("--box"), QStringLiteral("Privat"), QStringLiteral("INBOX")};
        QStringList before = column(rows(answer(request)), 0);
        // Three ids are expected before anything is renamed; two empty lists would compare equal
        // at the end and prove nothing.
        QCOMPARE(before.size(), 3);
        const QString inbox = m_stores.privatInbox;
        // What a mail reader does with a new mail: the file goes from new/ to cur/ and gets the
        // suffix ":2," with its flags, here S for seen. The part before the colon stays as it was.
        for (const QString& name : files(inbox + QStringLiteral("/new")))
            QVERIFY(QFile::rename(inbox + QStringLiteral("/new/") + name, inbox + QStringLiteral("/cur/") + name
                                                                             + QStringLiteral(":2,S")));
        // Mails that were in cur/ without flags end in ":2," and become ":2,RS", the letters in
        // alphabetical order as Maildir wants them. Those just moved over from new/ end in ":2,S"
        // and are left alone by the check.
        for (const QString& name : files(inbox + QStringLiteral("/cur"))) {
            if (name.endsWith(QStringLiteral(":2,")))
                QVERIFY(QFile::rename(inbox + QStringLiteral("/cur/") + name,
                                      inbox + QStringLiteral("/cur/") + name + QStringLiteral("RS")));
        }
        QStringList after = column(rows(answer(request)), 0);
        // Sorted on both sides because this test is about the ids, not about the order in which
        // renamed files are read.
        before.sort();
        after.sort();
        QCOMPARE(after, before);
    }

    void attachmentNames()
    {
        const QString listed = answer(QStringList{QStringLiteral("attachments"), QStringLiteral("--days"),
                                                  QStringLiteral("7"), QStringLiteral("--id"),
                                                  QStringLiteral("rechnung-1@muster-handel.de"), QStringLiteral("--id"),
                                                  QStringLiteral("felder@example.org"), QStringLiteral("--id"),
                                                  QStringLiteral("tb-1@example.org"), QStringLiteral("--id"),
                                                  QStringLiteral("alt@example.org")}
                                      + defaultLoop);
        QStringList lines = listed.split(u'\n', Qt::SkipEmptyParts);
        lines.sort();
        QCOMPARE(lines, (QStringList{QStringLiteral("felder@example.org\tBeleg März.pdf/Quittung Ä.pdf/x.pdf/"),
                                     QStringLiteral("rechnung-1@muster-handel.de\tRechnung-2024-03.pdf/AGB.pdf/logo.png/"),
                                     QStringLiteral("tb-1@example.org\tTB-Rechnung.pdf/")}));
    }

    void save_data()
    {
        // "name" is the attachment as the request asks for it, "savedAs" the file that must hold
        // it afterwards. They differ only where something stands at the name already: x.pdf then
        // becomes "x (2).pdf".
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("planted"); // "", "link" or "file": what stands at name already
        QTest::addColumn<QString>("savedAs");
        QTest::newRow("PDF") << "rechnung-1@muster-handel.de" << "Rechnung-2024-03.pdf" << "" << "Rechnung-2024-03.pdf";
        QTest::newRow("PNG") << "rechnung-1@muster-handel.de" << "logo.png" << "" << "logo.png";
        QTest::newRow("RFC-2231-Name") << "felder@example.org" << "Beleg März.pdf" << "" << "Beleg März.pdf";
        QTest::newRow("kodierter Name") << "felder@example.org" << "Quittung Ä.pdf" << "" << "Quittung Ä.pdf";
        QTest::newRow("../x.pdf als x.pdf") << "felder@example.org" << "x.pdf" << "" << "x.pdf";
        QTest::newRow("Link wird nicht verfolgt") << "felder@example.org" << "x.pdf" << "link" << "x (2).pdf";
        QTest::newRow("nichts ersetzt") << "rechnung-1@muster-handel.de" << "AGB.pdf" << "file" << "AGB (2).pdf";
        QTest::newRow("mbox") << "tb-1@example.org" << "TB-Rechnung.pdf" << "" << "TB-Rechnung.pdf";
    }

    void save()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, planted);
        QFETCH(QString, savedAs);
        const QString folder = TestSupport::makeFolder(QStringLiteral("vorschau"));
        // The target for the "link" row, kept outside the folder that is saved into. A save that
        // wrote through the link would change this text, which is read again below.
        const QString outside = TestSupport::writeFile(TestSupport::makeFolder(QStringLiteral("draussen"))
                                                           + QStringLiteral("/ziel.pdf"),
                                                       "nicht anfassen");
        // The link carries the attachment's own name, so the helper meets it exactly where it
        // wants to create its file. It has to count as a taken name, like the plain file of the
        // "file" row.
        if (planted == u"link")
            QVERIFY(QFile::link(outside, folder + u'/' + name));
        if (planted == u"file")
            TestSupport::writeFile(folder + u'/' + name, "meins");
        QCOMPARE(answer(QStringList{QStringLiteral("save"), QStringLiteral("--id"), id, QStringLiteral("--to"), folder,
                                    QStringLiteral("--name"), name}
                        + defaultLoop),
                 QStringLiteral("ok\n"));
        // m_stores.documents holds the original bytes of the attachments by name, so this compares
        // the decoded content and not only that a file appeared.
        QCOMPARE(TestSupport::readFile(folder + u'/' + savedAs), m_stores.documents.value(name));
        QCOMPARE(TestSupport::readFile(outside), QByteArray("nicht anfassen"));
        if (planted == u"file")
            QCOMPARE(TestSupport::readFile(folder + u'/' + name), QByteArray("meins"));
        // With nothing planted the saved file stands alone; otherwise there are two, the planted
        // entry and the numbered file beside it. Anything else left in the folder would raise the
        // count.
        QCOMPARE(files(folder).size(), planted.isEmpty() ? 1 : 2);
    }

    // Two attachments of one name: the second gets the collision rule.
    void saveTwoOfOneName()
    {
        MailFixture::Mail twice;
        twice.messageId = "doppelt@example.org";
        twice.subject = "Zwei Rechnungen";
        // The two files share a name but not their content, "eins" and "zwei", so the checks at
        // the end can tell which one received the plain name.
        twice.attachments = {MailFixture::pdfAttachment(QStringLiteral("Rechnung.pdf"), QStringLiteral("eins")),
                             MailFixture::pdfAttachment(QStringLiteral("Rechnung.pdf"), QStringLiteral("zwei"))};
        MailFixture::deliver(m_stores.firmaInbox, MailFixture::message(twice), QDateTime::currentDateTime());
        const QString folder = TestSupport::makeFolder(QStringLiteral("vorschau"));
        // One request with one name saves both attachments: "--name" selects every attachment of
        // that name in the mail, not just the first.
        QCOMPARE(answer(QStringList{QStringLiteral("save"), QStringLiteral("--id"),
                                    QStringLiteral("doppelt@example.org"), QStringLiteral("--to"), folder,
                                    QStringLiteral("--name"), QStringLiteral("Rechnung.pdf")}
                        + defaultLoop),
                 QStringLiteral("ok\n"));
        // The blank in "Rechnung (2).pdf" sorts before the dot in "Rechnung.pdf", which is why the
        // numbered file comes first in the expected list. The numbers follow the order of the
        // attachments in the mail.
        QCOMPARE(files(folder), (QStringList{QStringLiteral("Rechnung (2).pdf"), QStringLiteral("Rechnung.pdf")}));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/Rechnung.pdf")), twice.attachments.at(0).content);
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/Rechnung (2).pdf")), twice.attachments.at(1).content);
    }

    void saveRefusesALinkedFolderAndFindsNothingOutsideTheLoop()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("vorschau"));
        // The link leads to a real, usable folder, so a refusal can only be due to the link
        // itself.
        const QString link = m_home + QStringLiteral("/verlinkt");
        QVERIFY(QFile::link(folder, link));
        // ask() hands back the error instead of an answer, which is needed here because the
        // refusal and its text are what is tested.
        const Expected<QString> linked = ask(QStringList{QStringLiteral("save"), QStringLiteral("--id"),
                                                         QStringLiteral("rechnung-1@muster-handel.de"),
                                                         QStringLiteral("--to"), link, QStringLiteral("--name"),
                                                         QStringLiteral("AGB.pdf")}
                                             + defaultLoop);
        QVERIFY(!linked);
        QVERIFY(linked.errorText().startsWith(QStringLiteral("Der Ordner „")));
        // The mail exists, but in Privat's INBOX, and the only mailbox visited is Firma's. An id
        // is looked up only in the mailboxes given, and not finding it is an ordinary answer, not
        // an error.
        QCOMPARE(answer({QStringLiteral("save"), QStringLiteral("--id"), QStringLiteral("rechnung-1@muster-handel.de"),
                         QStringLiteral("--to"), folder, QStringLiteral("--name"), QStringLiteral("AGB.pdf"),
                         QStringLiteral("--box"), QStringLiteral("Firma"), QStringLiteral("INBOX")}),
                 QStringLiteral("nicht gefunden\n"));
        // Covers both attempts: the link points to this same folder, so a file saved through it
        // would show up here too.
        QVERIFY(files(folder).isEmpty());
    }

    // Maildir moves in both layouts and two accounts: each mail into the archive at
    // the top of its own account, its flags kept, mbsync's UID dropped.
    // A session carries every argument as data: a folder name with a line break,
    // quotes and a semicolon reaches the helper unchanged; a refused request is
    // answered with its reason and the session goes on.
    void sessionCarriesArgumentsAsData()
    {
        // One session serves all three requests below, so an answer left unread or a request cut
        // short would disturb the ones after it.
        Expected<std::shared_ptr<MailSession>> session = MailSession::start(QStringLiteral(ORVALIS_MAIL_HELPER));
        QVERIFY(session);
        // The line break would split a request that was sent line by line, and the quotes, the
        // semicolon and $(x) would take effect if any part of it went through a shell. The file
        // must arrive in the folder of exactly this name.
        const QString folder = TestSupport::makeFolder(QStringLiteral("ziel\n'a\";b $(x)"));
        const Expected<QString> saved = (*session)->request(
            QStringList{QStringLiteral("save"), QStringLiteral("--id"), QStringLiteral("rechnung-1@muster-handel.de"),
                        QStringLiteral("--to"), folder, QStringLiteral("--name"), QStringLiteral("Rechnung-2024-03.pdf")}
                + defaultLoop,
            60s);
        // valueOr() puts the error text in place of the missing answer, so a failed comparison
        // prints the helper's reason.
        QCOMPARE(saved.valueOr(saved.errorText()), QStringLiteral("ok\n"));
        QCOMPARE(files(folder), QStringList{QStringLiteral("Rechnung-2024-03.pdf")});
        const Expected<QString> refused = (*session)->request({QStringLiteral("weg")}, 60s);
        QVERIFY(!refused);
        QCOMPARE(refused.errorText(), QStringLiteral("Unbekannte Anfrage „weg“."));
        // An ordinary request after the refused one: the session must still be running, and the
        // reply must belong to this request and not to the one before.
        const Expected<QString> boxes = (*session)->request({QStringLiteral("mailboxes")}, 60s);
        QVERIFY(boxes && boxes->contains(QStringLiteral("Privat\tINBOX\n")));
    }

    // A pipe put where the helper reads a file for its content (Thunderbird's
    // profiles.ini or prefs.js, a mail of a Maildir, the archive mailbox) is passed
    // over or refused at once: the helper never waits on it.
    void pipesInTheStores_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("request");
        // A line of the answer ("" for any answer), or "!" for a refusal.
        QTest::addColumn<QString>("expected");
        // For the two Thunderbird files the request is "mailboxes", and the line awaited belongs
        // to the Maildir account below ~/Mail. A profile that cannot be read must not keep the
        // other stores from being listed.
        const QStringList mailboxes{QStringLiteral("mailboxes")};
        QTest::newRow("profiles.ini") << ".thunderbird/profiles.ini" << mailboxes << "Privat\tINBOX";
        QTest::newRow("prefs.js") << ".thunderbird/abcd.default-release/prefs.js" << mailboxes << "Privat\tINBOX";
        // The name has the form of a delivered mail that was seen, so the listing does come upon
        // it. The empty expectation accepts any answer, as long as there is one.
        QTest::newRow("Mail im Maildir")
            << "Mail/Privat/INBOX/cur/1718000000.M1P1.rohr:2,S"
            << QStringList{QStringLiteral("list"), QStringLiteral("--days"), QStringLiteral("7"), QStringLiteral("--box"),
                           QStringLiteral("Privat"), QStringLiteral("INBOX")}
            << "";
        // Here the pipe stands where the archive's mbox file would be, so the move would have to
        // write to it. It must be refused, because a mail taken out of the Inbox could not be kept
        // there.
        QTest::newRow("Archiv-Postfach")
            << ".thunderbird/abcd.default-release/Mail/Local Folders/Belege abgelegt"
            << QStringList{QStringLiteral("move"), QStringLiteral("--id"), QStringLiteral("tb-1@example.org"),
                           QStringLiteral("--archive"), QStringLiteral("Belege abgelegt"), QStringLiteral("--box"),
                           QStringLiteral("Lokale Ordner"), QStringLiteral("Inbox")}
            << "!";
    }

    void pipesInTheStores()
    {
        QFETCH(QString, where);
        QFETCH(QStringList, request);
        QFETCH(QString, expected);
        // mkfifo() takes the bytes of a path, hence encodeName(); decodeName() turns them back for
        // the Qt calls.
        const QByteArray pipe = QFile::encodeName(m_home + u'/' + where);
        // mkfifo() fails on a name that exists, so a file of the fixture has to go first. The
        // result is not checked because some rows name a path where nothing needs to stand yet.
        QFile::remove(QFile::decodeName(pipe));
        // Mode 0600 lets the helper open the pipe. Without that right the open would fail at once
        // and the test would not show whether the helper waits: opening a pipe for reading
        // normally blocks until somebody writes to it.
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        // Bounded only so that a helper stuck on the pipe fails the test instead of
        // holding it.
        const Expected<QString> answered = ask(request);
        // A refusal is acceptable at this point whatever the row; only an error that says no
        // answer came fails here. What the row really expects is checked next.
        if (!answered)
            QVERIFY2(!answered.errorText().startsWith(QStringLiteral("Keine Antwort")), qPrintable(answered.errorText()));
        if (expected == u"!") {
            QVERIFY(!answered);
            // A refused move must leave the mail where it was. The Inbox is one mbox file, so
            // looking for the id in its text is enough.
            const QByteArray inbox = TestSupport::readFile(m_stores.localInbox);
            QVERIFY(inbox.contains("tb-1@example.org"));
        } else {
            QVERIFY2(answered, qPrintable(answered.errorText()));
            QVERIFY2(expected.isEmpty() || answered->split(u'\n').contains(expected), qPrintable(*answered));
        }
        // The pipe must still be there as a pipe: isFile() is true only for regular files, so a
        // helper that replaced it with a file of its own would be noticed, as would one that
        // deleted it.
        QFileInfo planted(QFile::decodeName(pipe));
        QVERIFY(!planted.isFile() && planted.exists());
    }

    // Many saves in one request run side by side, those into one folder one after
    // the other: a name taken twice is numbered, nothing is replaced, and every save
    // answers on its own line in request order, with the names of the files it wrote.
    void savesInOneRequest()
    {
        const QString shared = TestSupport::makeFolder(QStringLiteral("gemeinsam"));
        const QString own = TestSupport::makeFolder(QStringLiteral("eigen"));
        const QString missing = m_home + QStringLiteral("/gibt-es-nicht");
        const QString name = QStringLiteral("Rechnung-2024-03.pdf");
        // One save is a group of "--id", "--to" and "--name". The groups are simply joined one
        // after the other, and the mailboxes to visit follow once for all of them.
        const auto save = [&name](const QString& id, const QString& folder) {
            return QStringList{QStringLiteral("--id"), id, QStringLiteral("--to"), folder, QStringLiteral("--name"), name};
        };
        const QString id = QStringLiteral("rechnung-1@muster-handel.de");
        // The five saves are, in order: into the shared folder, into one of its own, a mail that
        // does not exist, a folder that does not exist, and the first one again.
        const QString answered =
            answer(QStringList{QStringLiteral("saves")} + save(id, shared) + save(id, own)
                   + save(QStringLiteral("fehlt@example.org"), shared) + save(id, missing) + save(id, shared)
                   + defaultLoop);
        const QStringList lines = answered.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.at(0), QStringLiteral("ok\t") + name);
        QCOMPARE(lines.at(1), QStringLiteral("ok\t") + name);
        // The third and fourth save fail, each in its own line, and the request as a whole is
        // still answered. The fifth runs all the same, so one failure does not stop those behind
        // it.
        QCOMPARE(lines.at(2), QStringLiteral("nicht gefunden"));
        QVERIFY2(lines.at(3).startsWith(QStringLiteral("Der Ordner „")), qPrintable(lines.at(3)));
        // The first and fifth save want the same name in the same folder. They are carried out in
        // request order, so the first keeps the plain name and the fifth is numbered, and the
        // reply names the file really written.
        QCOMPARE(lines.at(4), QStringLiteral("ok\tRechnung-2024-03 (2).pdf"));
        QCOMPARE(files(shared), (QStringList{QStringLiteral("Rechnung-2024-03 (2).pdf"), name}));
        QCOMPARE(files(own), QStringList{name});
        // Both files come from the same attachment but were written to different folders; equal
        // sizes show that neither was cut short.
        QCOMPARE(QFileInfo(shared + u'/' + name).size(), QFileInfo(own + u'/' + name).size());
    }

    void moveInMaildirs()
    {
        const auto move = [this](const QString& id) {
            return answer(QStringList{QStringLiteral("move"), QStringLiteral("--id"), id, QStringLiteral("--archive"),
                                      QStringLiteral("Belege abgelegt")}
                          + defaultLoop);
        };
        // "ok", then the folders the mail left and entered (for their sizes).
        const auto moved = [this](const QString& from, const QString& to) -> QString {
            return QStringLiteral("ok\t") + m_home + from + u'\t' + m_home + to + u'\n';
        };
        // The whole reply is compared: both paths are the cur/ directories themselves, not the
        // folders above them, because this mail had been seen already.
        QCOMPARE(move(QStringLiteral("rechnung-1@muster-handel.de")),
                 moved(QStringLiteral("/Mail/Privat/INBOX/cur"), QStringLiteral("/Mail/Privat/Belege abgelegt/cur")));
        QVERIFY(move(QStringLiteral("firma-1@example.org")).startsWith(QStringLiteral("ok\t")));
        QVERIFY(move(QStringLiteral("plus-1@example.org")).endsWith(m_home + QStringLiteral("/Maildir/.Belege abgelegt/cur\n")));
        // The mail now lies in the archive, which is not among the mailboxes of defaultLoop, so a
        // second move of the same id finds nothing instead of moving it again.
        QCOMPARE(move(QStringLiteral("plus-1@example.org")), QStringLiteral("nicht gefunden\n"));

        const QString privat = m_home + QStringLiteral("/Mail/Privat/Belege abgelegt/cur");
        const QStringList privatFiles = files(privat);
        QCOMPARE(privatFiles.size(), 1);
        // The pattern covers the whole name: the numbers of the unique part, "fixture", and then
        // directly ":2,S". Nothing may stand between the unique part and the flags, and the seen
        // flag must have come along.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.M\\d+P\\d+\\.fixture:2,S$")).match(privatFiles.first()).hasMatch(),
                 qPrintable(privatFiles.first()));
        QVERIFY(files(m_home + QStringLiteral("/Mail/Firma/Belege abgelegt/cur")).first().endsWith(u":2,RS"));
        const QStringList plus = files(m_home + QStringLiteral("/Maildir/.Belege abgelegt/cur"));
        QCOMPARE(plus.size(), 1);
        // mbsync writes a mail's UID into its file name as ",U=" and a number. It is valid only in
        // the folder it was given for, so it must not travel into another one.
        QVERIFY(!plus.first().contains(QStringLiteral(",U=")));
        // Maildir++ marks a subfolder with an empty file named maildirfolder, by which delivery
        // programs recognise that it belongs to the Maildir above it.
        QVERIFY(QFile::exists(m_home + QStringLiteral("/Maildir/.Belege abgelegt/maildirfolder")));

        const QString boxes = answer({QStringLiteral("mailboxes")});
        // All three archives are listed under the same name: the leading dot of the Maildir++
        // folder in ~/Maildir is part of the layout and not of the mailbox name.
        for (const QString& line : {QStringLiteral("Privat\tBelege abgelegt\n"), QStringLiteral("Firma\tBelege abgelegt\n"),
                                    QStringLiteral("Maildir\tBelege abgelegt\n")})
            QVERIFY2(boxes.contains(line), qPrintable(boxes));
        const QList<QStringList> archived =
            rows(answer({QStringLiteral("list"), QStringLiteral("--days"), QStringLiteral("7"), QStringLiteral("--box"),
                         QStringLiteral("Privat"), QStringLiteral("Belege abgelegt")}));
        QCOMPARE(column(archived, 0), QStringList{QStringLiteral("rechnung-1@muster-handel.de")});
        // The other half of the move: the mail is gone from the mailboxes visited by default, so
        // it was not merely copied into the archive.
        QVERIFY(!column(rows(answer(QStringList{QStringLiteral("list"), QStringLiteral("--days"), QStringLiteral("7")}
                                    + defaultLoop)),
                        0)
                     .contains(QStringLiteral("rechnung-1@muster-handel.de")));
    }

    // Thunderbird makes its Maildir folders with cur/ and tmp/ alone: they are
    // mailboxes, their mails are listed and moved, and the archive is made as
    // Thunderbird makes it, without new/.
    void thunderbirdMaildirWithoutNew()
    {
        // An account directory inside the Thunderbird profile. The two mailboxes are built by hand
        // here, with cur/ and tmp/ only, to give them the form that Thunderbird uses.
        const QString account = m_stores.profile + QStringLiteral("/Mail/pop.example.org");
        for (const QString& box : {QStringLiteral("/Inbox/"), QStringLiteral("/Belege/")}) {
            for (const QString& sub : {QStringLiteral("cur"), QStringLiteral("tmp")})
                QVERIFY(QDir().mkpath(account + box + sub));
        }
        MailFixture::Mail mail;
        mail.messageId = "tb-maildir@example.org";
        mail.subject = "Rechnung aus dem Maildir";
        mail.extraHeaders = "X-Mozilla-Status: 0001\n";
        MailFixture::deliver(account + QStringLiteral("/Inbox"), MailFixture::message(mail),
                             QDateTime::currentDateTime().addDays(-1));
        const QString boxes = answer({QStringLiteral("mailboxes")});
        // The two lines must follow each other directly, with Inbox first although Belege comes
        // earlier in the alphabet.
        QVERIFY2(boxes.contains(QStringLiteral("pop.example.org\tInbox\npop.example.org\tBelege\n")), qPrintable(boxes));
        // The ids found in one mailbox of this account; used before the move and again after it,
        // for the mailbox left and the one entered.
        const auto listed = [](const QString& box) {
            return column(rows(answer({QStringLiteral("list"), QStringLiteral("--days"), QStringLiteral("7"),
                                       QStringLiteral("--box"), QStringLiteral("pop.example.org"), box})),
                          0);
        };
        QCOMPARE(listed(QStringLiteral("Inbox")), QStringList{QStringLiteral("tb-maildir@example.org")});
        const QString moved = answer({QStringLiteral("move"), QStringLiteral("--id"),
                                      QStringLiteral("tb-maildir@example.org"), QStringLiteral("--archive"),
                                      QStringLiteral("Archiv"), QStringLiteral("--box"),
                                      QStringLiteral("pop.example.org"), QStringLiteral("Inbox")});
        QVERIFY2(moved.startsWith(QStringLiteral("ok\t")), qPrintable(moved));
        QCOMPARE(files(account + QStringLiteral("/Archiv/cur")).size(), 1);
        QVERIFY(QFileInfo(account + QStringLiteral("/Archiv/tmp")).isDir());
        // The source and the untouched mailbox are checked along with the archive: the helper must
        // not add a new/ to folders it only reads or takes a mail from.
        for (const QString& box : {QStringLiteral("/Inbox"), QStringLiteral("/Belege"), QStringLiteral("/Archiv")})
            QVERIFY2(!QFileInfo::exists(account + box + QStringLiteral("/new")), qPrintable(box));
        QVERIFY(listed(QStringLiteral("Inbox")).isEmpty());
        QCOMPARE(listed(QStringLiteral("Archiv")), QStringList{QStringLiteral("tb-maildir@example.org")});
    }

    // A Maildir account keeps one archive folder. ~/Maildir with its inbox at the top
    // and no dot-folder yet gets the Maildir++ archive its readers see, and keeps it
    // when dot-folders come; an archive made before as a plain subfolder stays the
    // archive. mblaze's tools see every archived mail in that one folder.
    void oneArchiveFolderPerMaildir_data()
    {
        QTest::addColumn<bool>("plainBefore"); // an archive "Belege abgelegt" made by an earlier version
        QTest::addColumn<QString>("folder");   // below ~/Maildir
        QTest::newRow("erst ohne Punktordner") << false << ".Belege abgelegt";
        QTest::newRow("altes Archiv ohne Punkt") << true << "Belege abgelegt";
    }

    void oneArchiveFolderPerMaildir()
    {
        QFETCH(bool, plainBefore);
        QFETCH(QString, folder);
        const QString top = m_home + QStringLiteral("/Maildir");
        // Removes the one dot-folder that the fixture puts into ~/Maildir. While it stands, the
        // Maildir++ layout is plain to see, and the case without any dot-folder would not be
        // tested.
        QVERIFY(QDir(top + QStringLiteral("/.Rechnungen.2024")).removeRecursively());
        const QDateTime now = QDateTime::currentDateTime();
        // Collects every mail that must be in the archive at the end: two in the first row, three
        // in the second, where an archived mail exists beforehand.
        QStringList ids{QStringLiteral("plus-1@example.org")};
        if (plainBefore) {
            const QString old = MailFixture::makeMaildir(top + QStringLiteral("/Belege abgelegt"));
            MailFixture::Mail mail;
            mail.messageId = "frueher@example.org";
            mail.subject = "Früher abgelegt";
            // Three days old, so the earlier mail still falls into the seven-day listing at the
            // end of the test.
            MailFixture::deliver(old, MailFixture::message(mail), now.addDays(-3));
            ids.append(QStringLiteral("frueher@example.org"));
        }
        const auto move = [this](const QString& id) {
            return answer(QStringList{QStringLiteral("move"), QStringLiteral("--id"), id, QStringLiteral("--archive"),
                                      QStringLiteral("Belege abgelegt")}
                          + defaultLoop);
        };
        // This first move settles where the archive is. The second one, after the dot-folder .Sent
        // has appeared, has to end up in the same folder.
        QVERIFY(move(QStringLiteral("plus-1@example.org")).startsWith(QStringLiteral("ok\t")));
        // Later a mail program makes its first dot-folder, and another mail comes.
        MailFixture::makeMaildir(top + QStringLiteral("/.Sent"));
        MailFixture::Mail later;
        later.messageId = "spaeter@example.org";
        later.subject = "Rechnung später";
        MailFixture::deliver(top, MailFixture::message(later), now.addDays(-1));
        QVERIFY(move(QStringLiteral("spaeter@example.org")).startsWith(QStringLiteral("ok\t")));
        ids.append(QStringLiteral("spaeter@example.org"));

        const QString archive = top + u'/' + folder;
        // ".Belege abgelegt" and "Belege abgelegt" both end in the name searched for, so a second
        // archive of either form would make this list longer.
        QCOMPARE(maildirsNamed(top, QStringLiteral("Belege abgelegt")), QStringList{archive});
        // mlist prints one line for each mail, so its count must match the ids collected: 2
        // without an earlier archive, 3 with one.
        QCOMPARE(mblaze(QStringLiteral("mlist"), {archive}).size(), ids.size());
        if (!plainBefore)
            QVERIFY(mblaze(QStringLiteral("mdirs"), {top}).contains(archive));
        // A dotted and a plain archive would print the same line, so two folders would show here
        // as a count of 2.
        QCOMPARE(answer({QStringLiteral("mailboxes")}).count(QStringLiteral("Maildir\tBelege abgelegt\n")), 1);
        QStringList archived = column(rows(answer({QStringLiteral("list"), QStringLiteral("--days"), QStringLiteral("7"),
                                                   QStringLiteral("--box"), QStringLiteral("Maildir"),
                                                   QStringLiteral("Belege abgelegt")})),
                                      0);
        archived.sort();
        ids.sort();
        QCOMPARE(archived, ids);
    }

    // A mail no program has seen yet stays new in the archive: it goes into new/,
    // where mblaze's "mlist -N" and mutt find it as new.
    void newMailStaysNew()
    {
        const QString archive = m_home + QStringLiteral("/Mail/Privat/Belege abgelegt");
        // This mail lies in new/ and is moved from there, so the reply must name new/ on both
        // sides, where moveInMaildirs() sees cur/ for mails already seen.
        QCOMPARE(answer(QStringList{QStringLiteral("move"), QStringLiteral("--id"), QStringLiteral("felder@example.org"),
                                    QStringLiteral("--archive"), QStringLiteral("Belege abgelegt")}
                        + defaultLoop),
                 QStringLiteral("ok\t") + m_stores.privatInbox + QStringLiteral("/new\t") + archive
                     + QStringLiteral("/new\n"));
        // "-N" lists what is in new/ and "-C" what is in cur/, so together the two lines show that
        // the mail is in new/ and only there.
        QCOMPARE(mblaze(QStringLiteral("mlist"), {QStringLiteral("-N"), archive}).size(), 1);
        QCOMPARE(mblaze(QStringLiteral("mlist"), {QStringLiteral("-C"), archive}).size(), 0);
        // The part after the colon, with the flags, belongs to files in cur/. A name in new/ has
        // to do without it.
        QVERIFY(!files(archive + QStringLiteral("/new")).first().contains(u':'));
    }

    // In a helper session a mail that another program renamed meanwhile (a mail
    // reader moving it from new/ to cur/, mblaze's mflag changing its flags) is found
    // again by its unique name: saves and the move go on; a mail trashed meanwhile is
    // not found.
    void mailRenamedMeanwhileInASession()
    {
        Expected<std::shared_ptr<MailSession>> session = MailSession::start(QStringLiteral(ORVALIS_MAIL_HELPER));
        QVERIFY(session);
        // Hides the inherited ask() inside this test, so that every request goes through the one
        // session. An error becomes a text beginning with "<Fehler>", which no comparison below
        // accepts and which shows up in the failure message.
        const auto ask = [&session](const QStringList& arguments) {
            const Expected<QString> answered = (*session)->request(arguments, 60s);
            return answered.valueOr(QStringLiteral("<Fehler> ") + answered.errorText());
        };
        // This listing has to come before the renames: it shows the mails to the session under
        // their old file names, and it provides the id of the mail without a Message-ID for later.
        const QString listed = ask(QStringList{QStringLiteral("list"), QStringLiteral("--days"), QStringLiteral("7")}
                                   + defaultLoop);
        QVERIFY(listed.contains(QStringLiteral("felder@example.org")));

        // A reader takes the new mail to cur/ and marks it seen; mflag flags the receipt.
        const QString fresh = m_stores.privatInbox + QStringLiteral("/new/") + files(m_stores.privatInbox + QStringLiteral("/new")).first();
        QVERIFY(QFile::rename(fresh, m_stores.privatInbox + QStringLiteral("/cur/") + Paths::fileName(fresh)
                                         + QStringLiteral(":2,S")));
        QString receipt;
        QString trashed;
        // File names do not tell which mail is which, so the texts are searched: the receipt by
        // its Message-ID, the mail without one by the words "Ohne Kennung".
        for (const QString& name : files(m_stores.privatInbox + QStringLiteral("/cur"))) {
            const QByteArray text = TestSupport::readFile(m_stores.privatInbox + QStringLiteral("/cur/") + name);
            if (text.contains("rechnung-1@muster-handel.de"))
                receipt = m_stores.privatInbox + QStringLiteral("/cur/") + name;
            if (text.contains("Ohne Kennung"))
                trashed = m_stores.privatInbox + QStringLiteral("/cur/") + name;
        }
        QVERIFY(!receipt.isEmpty() && !trashed.isEmpty());
        // mflag changes flags by renaming the file, "-F" for flagged and "-T" for trashed, and
        // prints one line for the mail it was given.
        QCOMPARE(mblaze(QStringLiteral("mflag"), {QStringLiteral("-F"), receipt}).size(), 1);
        QCOMPARE(mblaze(QStringLiteral("mflag"), {QStringLiteral("-T"), trashed}).size(), 1);
        // Makes sure that the old paths are really gone. If a file had kept its name, the requests
        // below would succeed without any search for the renamed mail.
        QVERIFY(!QFile::exists(receipt) && !QFile::exists(trashed));

        const QString folder = TestSupport::makeFolder(QStringLiteral("vorschau"));
        // The mail listed in new/ is now in cur/ with ":2,S" behind its name; only the unique part
        // in front of the colon is still the same.
        QCOMPARE(ask(QStringList{QStringLiteral("save"), QStringLiteral("--id"), QStringLiteral("felder@example.org"),
                                 QStringLiteral("--to"), folder, QStringLiteral("--name"), QStringLiteral("x.pdf")}
                     + defaultLoop),
                 QStringLiteral("ok\n"));
        QCOMPARE(ask(QStringList{QStringLiteral("saves"), QStringLiteral("--id"), QStringLiteral("rechnung-1@muster-handel.de"),
                                 QStringLiteral("--to"), folder, QStringLiteral("--name"),
                                 QStringLiteral("Rechnung-2024-03.pdf")}
                     + defaultLoop),
                 QStringLiteral("ok\tRechnung-2024-03.pdf\n"));
        QCOMPARE(files(folder), (QStringList{QStringLiteral("Rechnung-2024-03.pdf"), QStringLiteral("x.pdf")}));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/x.pdf")), m_stores.documents.value(QStringLiteral("x.pdf")));
        // Taken from the listing made before the mail was trashed, so the id itself is valid.
        // value(0) gives an empty string if none is there, which the next line catches.
        const QString anonymous = column(rows(listed), 0).filter(QStringLiteral("ohne-id-")).value(0);
        QVERIFY(!anonymous.isEmpty());
        QCOMPARE(ask(QStringList{QStringLiteral("save"), QStringLiteral("--id"), anonymous, QStringLiteral("--to"),
                                 folder, QStringLiteral("--name"), QStringLiteral("x.pdf")}
                     + defaultLoop),
                 QStringLiteral("nicht gefunden\n"));
        const QString moved = ask(QStringList{QStringLiteral("move"), QStringLiteral("--id"),
                                              QStringLiteral("rechnung-1@muster-handel.de"), QStringLiteral("--archive"),
                                              QStringLiteral("Belege abgelegt")}
                                  + defaultLoop);
        QVERIFY2(moved.startsWith(QStringLiteral("ok\t")), qPrintable(moved));
        const QStringList archived = files(m_home + QStringLiteral("/Mail/Privat/Belege abgelegt/cur"));
        QCOMPARE(archived.size(), 1);
        // The S comes from the fixture and the F from mflag. The move must carry the flags the
        // mail has now, not those it had when it was listed.
        QVERIFY2(archived.first().endsWith(QStringLiteral(":2,FS")), qPrintable(archived.first()));
    }

    void refusedArchiveNames_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("exitKind"); // 2: a wrong request, 1: refused at the mail
        // These four names are refused for an ordinary Maildir account already: ".." would lead
        // out of the account, "a/b" into a folder within a folder, an empty name to no folder at
        // all, and a leading dot makes a hidden one.
        QTest::newRow("..") << ".." << "rechnung-1@muster-handel.de" << 2;
        QTest::newRow("a/b") << "a/b" << "rechnung-1@muster-handel.de" << 2;
        QTest::newRow("leer") << "" << "rechnung-1@muster-handel.de" << 2;
        QTest::newRow("versteckt") << ".Belege" << "rechnung-1@muster-handel.de" << 2;
        // In ~/Maildir a dot separates the levels of a folder name, as .Rechnungen.2024 is listed
        // as "Rechnungen/2024". "Belege.2024" would thus become a folder 2024 below Belege, so it
        // is refused for a mail of this account.
        QTest::newRow("Punkt in Maildir++") << "Belege.2024" << "plus-1@example.org" << 1;
    }

    void refusedArchiveNames()
    {
        QFETCH(QString, archive);
        QFETCH(QString, id);
        const Expected<QString> result = ask(QStringList{QStringLiteral("move"), QStringLiteral("--id"), id,
                                                         QStringLiteral("--archive"), archive}
                                             + defaultLoop);
        QVERIFY(!result);
        QVERIFY2(result.errorText().contains(QStringLiteral("kein gültiger Name für einen Archiv-Ordner")),
                 qPrintable(result.errorText()));
        // After the refusal the mail must still be listed among the default mailboxes: the name
        // has to be checked before the mail is touched.
        QVERIFY(column(rows(answer(QStringList{QStringLiteral("list"), QStringLiteral("--days"), QStringLiteral("7")}
                                   + defaultLoop)),
                       0)
                    .contains(id));
        // For "a/b" a half-made path would leave the folder "a" in the receipt's account even
        // though the request was refused.
        QVERIFY(!QDir(m_home + QStringLiteral("/Mail/Privat/a")).exists());
    }

    // A Maildir written today (a first sync, a restored backup) names every file with
    // today: a mail is dated by its topmost Received header, else its Date header,
    // and by its file only when neither reads.
    void receivedFromTheMail_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QString>("expected"); // UTC; empty: the file's (today's)
        // The three dates are a day apart each, so taking the lower Received header (4 December)
        // or the Date header (3 December) would show. The values are written as QByteArray because
        // a bare literal would be stored as a QString and not fit the column.
        QTest::newRow("Received und Date")
            << QByteArray("Received: from mx.sw.de by mail.example; Fri, 05 Dec 2025 09:41:07 +0000\n"
                          "Received: from out.sw.de by mx.sw.de; Thu, 04 Dec 2025 20:00:00 +0000\n")
            << QByteArray("Wed, 03 Dec 2025 08:00:00 +0000") << "2025-12-05T09:41:07";
        // A zone of +0100 is one hour ahead of UTC, so 08:00 becomes 07:00.
        QTest::newRow("nur Date") << QByteArray() << QByteArray("Wed, 03 Dec 2025 08:00:00 +0100")
                                  << "2025-12-03T07:00:00";
        QTest::newRow("Received unlesbar, Date lesbar")
            << QByteArray("Received: from mx.sw.de by mail.example; kein Datum\n")
            << QByteArray("Wed, 03 Dec 2025 08:00:00 +0000") << "2025-12-03T08:00:00";
        // Neither the first nor the last semicolon of this header stands before the date: one is
        // in a comment ahead of it, others in the comment behind it, which also holds escaped
        // brackets. Comments have to be skipped as a whole to find the right one.
        QTest::newRow("Semikolon im Kommentar nach dem Datum")
            << QByteArray("Received: from mx.sw.de (mx.sw.de; geprüft) by mail.example; Fri, 05 Dec 2025 09:41:07 "
                          "+0000 (UTC; via \\(Relais\\); TLS)\n")
            << QByteArray("Sat, 06 Dec 2025 08:00:00 +0000") << "2025-12-05T09:41:07";
        // The comment follows the zone without a blank. The offset must still be read: 09:41:07 at
        // +0100 is 08:41:07 UTC. If the header were given up as unreadable, the Date header of the
        // next day would show instead.
        QTest::newRow("Zone mit Kommentar ohne Leerzeichen")
            << QByteArray("Received: from mx.sw.de by mail.example; Fri, 05 Dec 2025 09:41:07 +0100(CET)\n")
            << QByteArray("Sat, 06 Dec 2025 08:00:00 +0000") << "2025-12-05T08:41:07";
        QTest::newRow("nur Date, Kommentar an der Zone") << QByteArray() << QByteArray("Wed, 03 Dec 2025 08:00:00 +0100(CET)")
                                                         << "2025-12-03T07:00:00";
        // West of UTC the offset is added, and its minutes count: 09:41:07 and 3 hours 30 minutes
        // make 13:11:07. The day has one digit, without a leading zero.
        QTest::newRow("Zone westlich mit Minuten, Tag einstellig")
            << QByteArray("Received: from mx.sw.de by mail.example; Fri, 5 Dec 2025 09:41:07 -0330\n")
            << QByteArray("Sat, 06 Dec 2025 08:00:00 +0000") << "2025-12-05T13:11:07";
        // Half past midnight at +0100 is 23:30 UTC of the day before, which here is also the month
        // before: 1 December becomes 30 November.
        QTest::newRow("ohne Wochentag, über Mitternacht")
            << QByteArray("Received: from mx.sw.de by mail.example; 01 Dec 2025 00:30:00 +0100\n")
            << QByteArray("Sat, 06 Dec 2025 08:00:00 +0000") << "2025-11-30T23:30:00";
        // 5 December 2025 is a Friday, as the rows above have it. A wrong weekday must not make
        // the date unreadable, or the Date header would be used.
        QTest::newRow("Wochentag passt nicht zum Datum")
            << QByteArray("Received: from mx.sw.de by mail.example; Mon, 05 Dec 2025 09:41:07 +0000\n")
            << QByteArray("Sat, 06 Dec 2025 08:00:00 +0000") << "2025-12-05T09:41:07";
        QTest::newRow("ohne Sekunden") << QByteArray() << QByteArray("Wed, 03 Dec 2025 08:00 +0100")
                                       << "2025-12-03T07:00:00";
        // One hour is added to the last second of February. 2025 has no 29 February, so the result
        // is 1 March.
        QTest::newRow("Ende Februar, Zone westlich") << QByteArray() << QByteArray("Fri, 28 Feb 2025 23:59:59 -0100")
                                                     << "2025-03-01T00:59:59";
        QTest::newRow("keines") << QByteArray() << QByteArray() << "";
    }

    void receivedFromTheMail()
    {
        QFETCH(QByteArray, received);
        QFETCH(QByteArray, date);
        QFETCH(QString, expected);
        MailFixture::Mail mail;
        mail.messageId = "datum@sw.de";
        mail.subject = "Rechnung Dezember";
        mail.extraHeaders = received;
        QByteArray text = MailFixture::message(mail);
        // Replaces the Date line that the fixture wrote. The search begins with the line break so
        // that only a line starting with "Date: " matches, and + 1 steps over that break to the
        // line itself.
        const qsizetype line = text.indexOf("\nDate: ") + 1;
        const qsizetype end = text.indexOf('\n', line) + 1;
        // For an empty date the line goes together with its line break. A blank line left in its
        // place would end the headers early.
        text.replace(line, end - line, date.isEmpty() ? QByteArray() : QByteArray("Date: " + date + '\n'));
        const QDateTime today = QDateTime::currentDateTime();
        // The file is delivered as of now, whatever the headers say, so a date in 2025 can only
        // have come from the mail's text.
        MailFixture::deliver(m_stores.privatInbox, text, today, QStringLiteral("S"), {}, false);
        const QStringList loop{QStringLiteral("--box"), QStringLiteral("Privat"), QStringLiteral("INBOX")};
        // Lists the mailbox with a window of so many days and gives the date shown for this mail,
        // or nothing if it is not listed. It is called with a wide and a narrow window, because
        // the date found also decides whether a mail falls inside.
        const auto listedDate = [&](int days) {
            for (const QStringList& row : rows(answer(
                     QStringList{QStringLiteral("list"), QStringLiteral("--days"), QString::number(days)} + loop))) {
                if (row.value(0) == u"datum@sw.de")
                    return std::optional<QDateTime>(QDateTime::fromString(row.value(3), Qt::ISODate));
            }
            return std::optional<QDateTime>();
        };
        // 100000 days are more than 270 years, so the mail is listed however long after 2025 the
        // test runs.
        const std::optional<QDateTime> shown = listedDate(100000);
        QVERIFY(shown);
        if (expected.isEmpty()) {
            // Without a readable header the date of the file counts. The day is enough to tell it
            // from the dates in the other rows.
            QCOMPARE(shown->date(), today.date());
            return;
        }
        // The trailing Z marks the expected time as UTC; it is then turned into local time, the
        // form in which the helper prints it. The test therefore holds in any time zone.
        QCOMPARE(*shown, QDateTime::fromString(expected + u'Z', Qt::ISODate).toLocalTime());
        QCOMPARE(shown->date().year(), 2025);
        // Not within a year of a scan made in December 2026 or later.
        if (today.date() >= QDate(2026, 12, 10))
            QVERIFY(!listedDate(365));
    }

    // The loop as the scanner builds it: nothing visited for an empty explicit choice,
    // pairs in the order of their sorted ids, a name with a quote looked up without
    // it (and so not found).
    void loopForms()
    {
        // A real mailbox with a quote in its name and a recent mail in it, so that the mail's
        // absence from the listing below is due to the name and not to an empty folder.
        const QString quoted = MailFixture::makeMaildir(m_home + QStringLiteral("/Mail/Privat/Re\"chnungen"));
        MailFixture::Mail mail;
        mail.messageId = "zitat@example.org";
        mail.subject = "Zitat";
        MailFixture::deliver(quoted, MailFixture::message(mail), QDateTime::currentDateTime().addDays(-1));

        Defaults defaults(TestSupport::makeFolder(QStringLiteral("einstellungen")) + QStringLiteral("/mail.json"));
        MailScanner scanner(defaults);
        const QStringList list{QStringLiteral("list"), QStringLiteral("--days"), QStringLiteral("7")};
        // An empty set means that the user chose no mailbox, while std::nullopt further down
        // stands for no choice made and brings the default. The two must not be confused: the
        // first visits nothing.
        scanner.setSelectedBoxes(QSet<QString>());
        QCOMPARE(scanner.boxLoop(), QStringList());
        QCOMPARE(answer(list + scanner.boxLoop()), QString());

        // An id is the account, a tab and the mailbox. The set has no order of its own, so
        // boxLoop() sorts the ids: Maildir comes before Privat, and INBOX before Re"chnungen.
        scanner.setSelectedBoxes(QSet<QString>{QStringLiteral("Privat\tRe\"chnungen"), QStringLiteral("Privat\tINBOX"),
                                               QStringLiteral("Maildir\tINBOX")});
        QCOMPARE(scanner.boxLoop(),
                 (QStringList{QStringLiteral("--box"), QStringLiteral("Maildir"), QStringLiteral("INBOX"),
                              QStringLiteral("--box"), QStringLiteral("Privat"), QStringLiteral("INBOX"),
                              QStringLiteral("--box"), QStringLiteral("Privat"), QStringLiteral("Rechnungen")}));
        const QList<QStringList> table = rows(answer(list + scanner.boxLoop()));
        QCOMPARE(column(table, 5).first(), QStringLiteral("Maildir"));
        QVERIFY(!column(table, 0).contains(QStringLiteral("zitat@example.org")));
        // One mail from Maildir's INBOX and three from Privat's, as the tests above find them
        // there. The name without its quote matches no folder and adds nothing, but does not make
        // the request fail either.
        QCOMPARE(table.size(), 4);

        // The default choice visits what isDefaultSelected ticks: receipt folders with
        // letter case ignored, inboxes only by their exact names.
        scanner.setSelectedBoxes(std::nullopt);
        // The list is separated by commas and written in small letters on purpose: "01_rechnungen"
        // has to match Firma's "01_Rechnungen", and "rechnungen/2024" the nested folder in
        // ~/Maildir.
        scanner.setExtraFolders(QStringLiteral("01_rechnungen, rechnungen/2024"));
        // Collects account and mailbox from the mails listed, so a mailbox appears here only if it
        // was visited and holds a mail of the last seven days.
        QStringList boxes;
        for (const QStringList& row : rows(answer(list + scanner.boxLoop())))
            boxes.append(row.at(5) + u'/' + row.at(4));
        boxes.removeDuplicates();
        boxes.sort();
        QCOMPARE(boxes, (QStringList{QStringLiteral("Firma/01_Rechnungen"), QStringLiteral("Firma/INBOX"),
                                     QStringLiteral("Lokale Ordner/Inbox"), QStringLiteral("Maildir/INBOX"),
                                     QStringLiteral("Maildir/Rechnungen/2024"), QStringLiteral("Privat (2)/INBOX"),
                                     QStringLiteral("Privat/INBOX"), QStringLiteral("anna@example.org/INBOX")}));
    }

    void loadMailboxesAndKeepThemOnFailure()
    {
        Defaults defaults(TestSupport::makeFolder(QStringLiteral("einstellungen")) + QStringLiteral("/mail.json"));
        MailScanner scanner(defaults);
        // Set up before the first load so that its signal is counted; the count must still be the
        // same after the failed load.
        QSignalSpy changed(&scanner, &MailScanner::availableBoxesChanged);
        QFuture<void> loaded = scanner.loadMailboxes();
        // QTRY_VERIFY keeps the event loop running while it waits. The result comes back through
        // that loop, so a plain blocking wait on the future could hold up what it waits for.
        QTRY_VERIFY(loaded.isFinished());
        QCOMPARE(changed.size(), 1);
        QStringList accounts;
        // Takes each account once, in the order of its first mailbox, which must be the order that
        // "mailboxes" prints.
        for (const MailBoxRef& box : scanner.availableBoxes()) {
            if (!accounts.contains(box.account))
                accounts.append(box.account);
        }
        QCOMPARE(accounts, (QStringList{QStringLiteral("Maildir"), QStringLiteral("Firma"), QStringLiteral("Privat"),
                                        QStringLiteral("Privat (2)"), QStringLiteral("Lokale Ordner"),
                                        QStringLiteral("anna@example.org")}));
        // A copy of the list from the load that worked, to compare with after the load that fails.
        const QList<MailBoxRef> before = scanner.availableBoxes();

        // Stands in for a broken helper: it starts, writes a reason to standard error, prints
        // nothing to standard output and ends with 1. An empty output must not be taken for a
        // computer without mailboxes.
        const QString failing = TestSupport::writeFile(TestSupport::makeFolder(QStringLiteral("helfer"))
                                                           + QStringLiteral("/kaputt"),
                                                       "#!/bin/sh\necho 'Ablage kaputt' >&2\nexit 1\n");
        // The script needs the right to execute; without it the program could not be started,
        // which is a different failure from one that runs and reports an error.
        QFile::setPermissions(failing, QFile::ReadOwner | QFile::ExeOwner);
        MailScanner::setMailProgram(failing);
        loaded = scanner.loadMailboxes();
        QTRY_VERIFY(loaded.isFinished());
        MailScanner::setMailProgram(QStringLiteral(ORVALIS_MAIL_HELPER));
        // Still the one signal of the first load, and the old list: a failed load ends its future
        // but neither empties the mailboxes nor announces a change.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(scanner.availableBoxes(), before);
    }

    void mailInstalledWhenAStoreHoldsAMailbox()
    {
        Defaults defaults(TestSupport::makeFolder(QStringLiteral("einstellungen")) + QStringLiteral("/mail.json"));
        MailScanner scanner(defaults);
        QVERIFY(scanner.mailInstalled());
        const QString empty = TestSupport::makeFolder(QStringLiteral("leer"));
        // Points the scanner at a home without any mail. The same scanner object is asked four
        // times in this test, so its answer must be worked out anew each time and not remembered
        // from the first call.
        qputenv("HOME", QFile::encodeName(empty));
        QVERIFY(!scanner.mailInstalled());
        // Folders without Maildirs or mbox files are no mail store.
        TestSupport::makeTree(empty, {QStringLiteral("Mail/Privat/Notizen/"), QStringLiteral(".thunderbird/x/Mail/Local Folders/Inbox.msf")});
        QVERIFY(!scanner.mailInstalled());
        // An empty Maildir is enough, no mail is delivered into it: what counts is that a mailbox
        // exists.
        MailFixture::makeMaildir(empty + QStringLiteral("/Mail/Privat/INBOX"));
        QVERIFY(scanner.mailInstalled());
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the code that
// moc generates for it has to be included at the end.
ORVALIS_TEST_GUI_MAIN(tst_MailStores)
#include "tst_MailStores.moc"
