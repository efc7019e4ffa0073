/*
 * Builds small mails in memory, has a child process read them and checks what it prints. The data
 * function supplies the mail text, the name of the reader expected to take it and the number of
 * attachments. The test function writes that mail to a file, passes the path to the child and
 * sorts its output lines by reader. GMime's count is checked for every row, while the two lists
 * are compared only where the plain reader is expected.
 */
#include "support/TestMain.h"

#include <QProcess>

namespace {

// Contents of a few hundred bytes, in base64 lines of 76 letters.
QByteArray base64Lines(int seed, qsizetype size = 700)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // 251 is prime, so the values 0 to 250 come in a fixed order that repeats after 251 bytes. The
    // seed shifts the start: seed 1 begins with 7, seed 2 with 14, which gives the parts different
    // contents.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 7) % 251);
    const QByteArray encoded = bytes.toBase64();
    QByteArray lines;
    // 700 bytes encode to 936 letters: twelve full lines and a last one of 24, since mid() stops
    // at the end of the array.
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        lines += encoded.mid(at, 76) + '\n';
    return lines;
}

// Ends after a header line without the blank line that closes the headers, so a caller can still
// add its Content-Type.
const QByteArray head = "Return-Path: <rechnung@stadtwerke.example>\n"
                        "Received: from mx.example by mail.example; Fri, 05 Dec 2025 09:41:07 +0100\n"
                        "Message-ID: <teile@stadtwerke.example>\nFrom: Stadtwerke <rechnung@stadtwerke.example>\n"
                        "Subject: Ihre Rechnung\nMIME-Version: 1.0\n";

// A multipart/mixed mail of the head above: a text part, then the parts given.
QByteArray mixed(const QByteArray& parts, const QByteArray& boundary = "grenze")
{
    // The parts must bring their own opening delimiter lines and end in a newline, because the
    // closing delimiter is appended directly to them.
    return head + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n--" + boundary
        + "\nContent-Type: text/plain; charset=utf-8\n\nGuten Tag,\nanbei Ihre Rechnung.\n\n" + parts + "--" + boundary
        + "--\n";
}

// The disposition goes in unescaped, so a row can add parameters or even a further header line
// through it. The delimiter is fixed to "grenze", the default boundary of mixed().
QByteArray pdfPart(const QByteArray& disposition, int seed = 1)
{
    return "--grenze\nContent-Type: application/pdf\nContent-Disposition: " + disposition
        + "\nContent-Transfer-Encoding: base64\n\n" + base64Lines(seed);
}

} // namespace

// The attachments of a mail: the plain reader, which takes the shapes nearly every
// receipt mail has, gives exactly what GMime gives, and leaves every other shape to
// GMime. Each row is a mail file, read by both in a process of the mail store library.
class tst_MailParts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bothReadersAgree_data()
    {
        // The rows stream their values in this column order, and QFETCH later finds them by these
        // names.
        QTest::addColumn<QByteArray>("mail");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<int>("attachments");
        const QString plain = QStringLiteral("einfach");
        const QString gmime = QStringLiteral("GMime");

        QTest::newRow("Rechnung mit PDF") << mixed(pdfPart("attachment; filename=\"Rechnung-42.pdf\"")) << plain << 1;
        QTest::newRow("ein einziger Teil, Name im Content-Type")
            << head + "Content-Type: application/pdf; name=\"Beleg.pdf\"\nContent-Disposition: attachment\n"
                      "Content-Transfer-Encoding: base64\n\n" + base64Lines(2)
            << plain << 1;
        // Text before the first delimiter and after the closing one belongs to no part. The second
        // part has no Content-Type and is named by its disposition alone; both count.
        QTest::newRow("gefaltete Kopfzeilen, Namen ohne Anführungszeichen, Großbuchstaben")
            << head + "CONTENT-TYPE: Multipart/Mixed;\n\tboundary=grenze\n\nVorwort\n--grenze\n"
                      "content-type: application/pdf;\n name=Beleg-1.pdf\ncontent-transfer-encoding: BASE64\n\n"
                      + base64Lines(3) + "--grenze\nContent-Disposition: INLINE;\n  FILENAME=\"Rechnung Mai 2025.pdf\"\n"
                      "Content-Transfer-Encoding:  base64 \n\n" + base64Lines(4) + "--grenze--\nNachwort\n"
            << plain << 2;
        // Of four parts two count: the PDF and the PNG, which is named only in its Content-Type
        // and has an empty body.
        QTest::newRow("Name mit Ordnern, leerer Anhang, Teil ohne Kopfzeilen")
            << mixed("--grenze\n\nohne Kopfzeilen\n" + pdfPart("attachment; filename=\"belege/2025/Rechnung.pdf\"")
                     + "--grenze\nContent-Type: image/png; name=\"leer.png\"\nContent-Transfer-Encoding: base64\n\n")
            << plain << 2;
        QTest::newRow("multipart/alternative ohne Anhang")
            << head + "Content-Type: multipart/alternative; boundary=\"alt\"\n\n--alt\nContent-Type: text/plain\n\n"
                      "Hallo\n--alt\nContent-Type: text/html\n\n<p>Hallo</p>\n--alt--\n"
            << plain << 0;
        // The replacement covers the whole mail, headers and delimiters included.
        QTest::newRow("Zeilenenden CRLF")
            << mixed(pdfPart("attachment; filename=\"Rechnung.pdf\"")).replace("\n", "\r\n") << gmime << 1;
        QTest::newRow("verschachtelte Teile")
            << mixed("--grenze\nContent-Type: multipart/alternative; boundary=\"innen\"\n\n--innen\n"
                     "Content-Type: text/plain\n\nHallo\n--innen--\n"
                     + pdfPart("attachment; filename=\"Rechnung.pdf\""))
            << gmime << 1;
        QTest::newRow("Name nach RFC 2231")
            << mixed(pdfPart("attachment; filename*=UTF-8''Rechnung%20M%C3%A4rz.pdf")) << gmime << 1;
        QTest::newRow("Name als kodiertes Wort")
            << mixed(pdfPart("attachment; filename=\"=?UTF-8?Q?Rechnung_M=C3=A4rz.pdf?=\"")) << gmime << 1;
        // The name holds raw UTF-8 bytes in the header, with no encoding declared.
        QTest::newRow("Name mit Umlaut")
            << mixed(pdfPart("attachment; filename=\"Rechnung M\xc3\xa4rz.pdf\"")) << gmime << 1;
        QTest::newRow("quoted-printable")
            << mixed("--grenze\nContent-Disposition: attachment; filename=\"notiz.txt\"\n"
                     "Content-Transfer-Encoding: quoted-printable\n\nGr=C3=BC=C3=9Fe=\n aus der Rechnung\n")
            << gmime << 1;
        QTest::newRow("base64 mit fremdem Zeichen")
            << mixed("--grenze\nContent-Disposition: attachment; filename=\"beleg.bin\"\n"
                     "Content-Transfer-Encoding: base64\n\nUmVj!aG51 bmcg\nNDI=\n")
            << gmime << 1;
        // The inner mail has its own headers and reuses the boundary "grenze"; its PDF is not
        // counted, hence 0.
        QTest::newRow("weitergeleitete Mail")
            << mixed("--grenze\nContent-Type: message/rfc822\n\n" + mixed(pdfPart("attachment; filename=\"innen.pdf\"")))
            << gmime << 0;
        QTest::newRow("Zeile, die wie die Grenze beginnt")
            << mixed("--grenze\nContent-Type: text/plain\n\n--grenze-nicht\n" + pdfPart("attachment; filename=\"a.pdf\""))
            << gmime << 1;
        // The longer search text matches only the PDF's delimiter, as the text part goes on with
        // "text/plain".
        QTest::newRow("Grenze mit Leerzeichen dahinter")
            << mixed(pdfPart("attachment; filename=\"a.pdf\"")).replace("\n--grenze\nContent-Type: app",
                                                                        "\n--grenze \nContent-Type: app")
            << gmime << 1;
        QTest::newRow("ohne schließende Grenze")
            << mixed(pdfPart("attachment; filename=\"a.pdf\"")).replace("--grenze--\n", "") << gmime << 1;
        // The line break inside the argument makes the second name a header of its own; still one
        // attachment is expected.
        QTest::newRow("Content-Disposition zweimal")
            << mixed(pdfPart("attachment; filename=\"a.pdf\"\nContent-Disposition: inline; filename=\"b.pdf\""))
            << gmime << 1;
    }

    void bothReadersAgree()
    {
        QFETCH(QByteArray, mail);
        QFETCH(QString, reader);
        QFETCH(int, attachments);
        const QString file = TestSupport::writeFile(TestSupport::makeFolder(QStringLiteral("mail")) + u"/mail.eml", mail);
        QProcess child;
        child.start(QStringLiteral(ORVALIS_PARTS_CHILD), {file});
        // False after 60 seconds, and also when the child could not be started.
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        // Taking the reader's name off the list leaves only attachment lines for the loop below.
        QCOMPARE(lines.takeFirst(), reader);
        QStringList byGMime, byPlain;
        for (const QString& line : std::as_const(lines)) {
            // Only the first tab separates the reader from the attachment's description, so later
            // tabs stay in the compared text.
            const qsizetype tab = line.indexOf(u'\t');
            (line.first(tab) == u"GMime" ? byGMime : byPlain).append(line.sliced(tab + 1));
        }
        // The fixed count keeps two equally empty lists from passing as agreement.
        QCOMPARE(byGMime.size(), attachments);
        if (reader == u"einfach")
            QCOMPARE(byPlain, byGMime);
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_MailParts)
#include "tst_MailParts.moc"
