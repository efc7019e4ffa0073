/*
 * Delivers one mail with an attachment in a given transfer encoding and checks that the mail
 * helper saves exactly the decoded bytes. Each data row takes two routes to the same attachment: a
 * session that is first asked for the attachments and then told to save, and a separate save
 * request outside that session. Both results are compared with the same expected content, so a
 * difference between the routes shows up as a failure of one comparison.
 */
#include "mail/MailSession.h"
#include "support/MailFixture.h"
#include "support/TestMain.h"

#include "MailAnswers.h"
#include "MailHelperHome.h"

#include <QFile>

using namespace std::chrono_literals;
using namespace MailAnswers;

namespace {

// A mail with a text part and one attachment "beleg.bin" whose body stands in the
// transfer encoding given, exactly as given.
QByteArray mailWith(const QByteArray& id, const QByteArray& encoding, const QByteArray& body)
{
    // The newline put before the closing boundary belongs to the boundary in MIME, not to the
    // body. A body that ends in a newline therefore keeps it in the decoded content.
    return "Message-ID: <" + id + ">\nFrom: Versand <versand@example.org>\nSubject: Beleg\nMIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=\"grenze\"\n\n--grenze\nContent-Type: text/plain\n\nAnbei.\n"
           "--grenze\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"beleg.bin\"\n"
           "Content-Transfer-Encoding: "
        + encoding + "\n\n" + body + "\n--grenze--\n";
}

// 10,000 bytes: base64 ends in "==" then.
QByteArray longContent()
{
    QByteArray bytes(10000, Qt::Uninitialized);
    // As 7 and 256 share no factor, the sequence 3, 10, 17 and so on runs through all 256 byte
    // values before it repeats, line ends and zero bytes included.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + 3) % 256);
    return bytes;
}

} // namespace

// The attachments the helper saves hold the decoded contents in every transfer
// encoding, whether the scan's session kept them from its attachment request or a
// save of its own reads the mail.
class tst_MailAttachmentContents : public QObject, MailHelperHome {
    Q_OBJECT

private Q_SLOTS:
    // Has to come before the first init(), because it remembers the HOME that cleanup() gives
    // back.
    void initTestCase() { useHelper(); }
    // Qt Test runs this before each data row, so the same message id can be delivered anew without
    // meeting the mail of an earlier row.
    void init() { makeHome(); }
    void cleanup() { restoreHome(); }
    void cleanupTestCase() { dropHelper(); }

    void decoded_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("content");
        QByteArray base64;
        const QByteArray encoded = longContent().toBase64();
        for (qsizetype at = 0; at < encoded.size(); at += 76)
            base64 += encoded.mid(at, 76) + "\r\n";
        // Drops the last CRLF, since mailWith() adds the line end before the boundary itself.
        base64.chop(2);
        QTest::newRow("base64, Zeilen mit CRLF, über mehrere Lesestücke") << QByteArray("base64") << base64
                                                                          << longContent();
        // Lines of base64 as most mail programs write them are decoded a group of four
        // letters at a time; anything else as GMime decodes it.
        const QByteArray seven = longContent().left(9998).toBase64(); // ends in one "="
        QByteArray lines;
        for (qsizetype at = 0; at < seven.size(); at += 64)
            lines += seven.mid(at, 64) + "\n";
        QTest::newRow("base64, Zeilen mit LF, ein Füllzeichen") << QByteArray("base64") << lines
                                                               << longContent().left(9998);
        // The 16 letters form four whole groups for 12 bytes, so no padding is due and the blank
        // lines must add nothing.
        QTest::newRow("base64 ohne Füllzeichen, Leerzeilen am Ende")
            << QByteArray("base64") << QByteArray("UmVjaG51\nbmcgNDJh\r\n\n\n") << QByteArray("Rechnung 42a");
        // The "!" and the space are skipped even inside a line, which leaves UmVj, aG51, bmcg and
        // NDI= to decode.
        QTest::newRow("base64 mit fremdem Zeichen und Leerzeichen")
            << QByteArray("base64") << QByteArray("UmVj!aG51 bmcg\nNDI=") << QByteArray("Rechnung 42");
        // Of the 15 letters, 12 make up "Rechnung "; the remaining NDI lacks its fourth letter or
        // "=" and yields no bytes.
        QTest::newRow("base64 mit offener letzter Gruppe (fällt weg)")
            << QByteArray("base64") << QByteArray("UmVjaG51bmcgNDI") << QByteArray("Rechnung ");
        QTest::newRow("base64 leer") << QByteArray("base64") << QByteArray("") << QByteArray();
        // "=C3=BC" and "=C3=9F" are the UTF-8 bytes of ü and ß, and "=3D" is a plain "=". The "="
        // at the very end is a soft break with no text after it: it vanishes, but the space before
        // it stays.
        QTest::newRow("quoted-printable mit weichen Umbrüchen")
            << QByteArray("quoted-printable") << QByteArray("Gr=C3=BC=C3=9Fe aus der Rechnung=\n 42=3D42\nZeile zwei =")
            << QByteArray("Grüße aus der Rechnung 42=42\nZeile zwei ");
        QTest::newRow("7bit wie es steht") << QByteArray("7bit") << QByteArray("Hallo\nWelt\n")
                                           << QByteArray("Hallo\nWelt\n");
        QTest::newRow("8bit mit CRLF wie es steht")
            << QByteArray("8bit") << QByteArray("Grüße\r\nzwei\r\n") << QByteArray("Grüße\r\nzwei\r\n");
        // The leading "7" gives the line's length, 55 - 32 = 23 bytes. Its 32 letters decode to
        // 24, so the last byte is padding and must not reach the file. The backquote line has
        // length 0 and ends the data.
        QTest::newRow("uuencode nach seiner begin-Zeile")
            << QByteArray("x-uuencode") << QByteArray("begin 644 notiz.txt\n74F5C:&YU;F<@-#(Z(#$Y+#DY($554@H \n`\nend")
            << QByteArray("Rechnung 42: 19,99 EUR\n");
    }

    void decoded()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, content);
        // Dated now, so that the mail falls within the 7 days asked for below.
        MailFixture::deliver(m_stores.privatInbox, mailWith("kodiert@example.org", encoding, body),
                             QDateTime::currentDateTime());

        // As a scan saves its previews: the attachments asked for first, then saved.
        Expected<std::shared_ptr<MailSession>> session = MailSession::start(QStringLiteral(ORVALIS_MAIL_HELPER));
        QVERIFY(session);
        const QStringList id{QStringLiteral("--id"), QStringLiteral("kodiert@example.org")};
        const Expected<QString> names = (*session)->request(
            QStringList{QStringLiteral("attachments"), QStringLiteral("--days"), QStringLiteral("7")} + id + defaultLoop,
            60s);
        QVERIFY2(names, qPrintable(names.errorText()));
        QCOMPARE(*names, QStringLiteral("kodiert@example.org\tbeleg.bin/\n"));
        const QString kept = TestSupport::makeFolder(QStringLiteral("aus-der-sitzung"));
        // Must go to the same session as the request above, as only that one can have kept the
        // attachment's contents.
        const Expected<QString> saved = (*session)->request(
            QStringList{QStringLiteral("saves")} + id
                + QStringList{QStringLiteral("--to"), kept, QStringLiteral("--name"), QStringLiteral("beleg.bin")}
                + defaultLoop,
            60s);
        QVERIFY2(saved, qPrintable(saved.errorText()));
        QCOMPARE(*saved, QStringLiteral("ok\tbeleg.bin\n"));
        QCOMPARE(TestSupport::readFile(kept + QStringLiteral("/beleg.bin")), content);

        // A save of its own, which reads the mail.
        const QString read = TestSupport::makeFolder(QStringLiteral("einzeln"));
        // answer() runs the helper through MailScanner, not through the session above. A failure
        // comes back as "<Fehler>", so it fails this comparison, and the separate folder keeps the
        // first save's file from being read by mistake.
        QCOMPARE(answer(QStringList{QStringLiteral("save")} + id
                        + QStringList{QStringLiteral("--to"), read, QStringLiteral("--name"), QStringLiteral("beleg.bin")}
                        + defaultLoop),
                 QStringLiteral("ok\n"));
        QCOMPARE(TestSupport::readFile(read + QStringLiteral("/beleg.bin")), content);
    }
};

ORVALIS_TEST_GUI_MAIN(tst_MailAttachmentContents)
#include "tst_MailAttachmentContents.moc"
