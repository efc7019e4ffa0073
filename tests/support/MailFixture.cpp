/*
 * Writes a home folder full of mail stores for tests: nested Maildir folders, a Maildir++ tree and
 * a Thunderbird profile with mbox files. message() turns a Mail into the text of a MIME message,
 * and deliver() or appendMbox() puts that text into a store, usually with a trace field on top.
 * build() combines these into one fixed set of accounts and returns their paths together with the
 * attachments it placed, keyed by file name. Two further functions write small shell scripts that
 * stand in for a helper program and record each start in a marker file.
 */
#include "support/MailFixture.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <unistd.h>

namespace MailFixture {

namespace {

// MIME limits encoded lines to 76 characters. 58 bytes encode to 80 characters and so give one
// line of 76 and one of 4; empty data gives no line at all.
QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        lines += encoded.mid(i, 76) + '\n';
    return lines;
}

// Opening in append mode lets several messages gather in one mbox file. A file that cannot be
// opened ends the test program, so callers get no error to check.
void append(const QString& file, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::Append))
        qFatal("cannot write %s", qPrintable(file));
    out.write(data);
}

} // namespace

QByteArray message(const Mail& mail)
{
    QByteArray text;
    text += "Return-Path: <rechnung@muster-handel.de>\n";
    if (mail.messageId)
        text += "Message-ID: <" + *mail.messageId + ">\n";
    // The C locale gives the English day and month names that mail dates require, whatever the
    // language of the session. The time is converted to UTC first, which is what makes the fixed
    // +0000 true.
    text += "Date: " + QLocale::c().toString(mail.date.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1()
        + " +0000\n";
    text += "From: " + mail.from + "\n";
    text += "To: Anna Beispiel <anna@example.org>\n";
    text += "Subject: " + mail.subject + "\n";
    // The extra headers go in as they are, so each has to end with its own newline, or it would
    // run into the next field.
    text += mail.extraHeaders;
    text += "MIME-Version: 1.0\n";
    // Without attachments the message is a single text part, with no boundary.
    if (mail.attachments.isEmpty()) {
        text += "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n" + mail.body;
        return text;
    }
    const QByteArray boundary = "=-grenze-4711";
    text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n";
    text += "This is a multi-part message in MIME format.\n";
    // The body is inserted unchanged. It has to end with a newline when attachments follow,
    // because a boundary counts only at the start of a line.
    text += "--" + boundary + "\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n"
        + mail.body;
    for (const Attachment& attachment : mail.attachments) {
        text += "--" + boundary + "\n";
        text += "Content-Type: " + attachment.contentType + "\n";
        text += "Content-Disposition: " + attachment.disposition + "\n";
        text += "Content-Transfer-Encoding: base64\n\n";
        text += base64Lines(attachment.content);
    }
    text += "--" + boundary + "--\n";
    return text;
}

// The script adds a line to marker, prints line on standard error and exits with 1. Both values
// stand in single quotes in the shell text, so neither may contain one.
QString failingHelper(const QString& marker, const QByteArray& line)
{
    const QString path = TestSupport::writeFile(TestSupport::makeFolder(QStringLiteral("helfer")) +
                                                    QStringLiteral("/kaputt"),
                                                "#!/bin/sh\necho start >> '" + QFile::encodeName(marker) + "'\necho '"
                                                    + line + "' >&2\nexit 1\n");
    // The interpreter named in the first line has to read the script, so execute permission alone
    // would not be enough.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    return path;
}

// Adds one line to marker per start, so three starts leave three lines, and then hands over to the
// real helper. Through exec the helper takes the place of the shell and keeps its process id, so
// signals and the exit status are the helper's own; "$@" passes the arguments on unchanged.
QString countingHelper(const QString& marker, const QString& helper)
{
    const QString path = TestSupport::writeFile(TestSupport::makeFolder(QStringLiteral("zaehler")) +
                                                    QStringLiteral("/helfer"),
                                                "#!/bin/sh\necho start >> '" + QFile::encodeName(marker) + "'\nexec '"
                                                    + QFile::encodeName(helper) + "' \"$@\"\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    return path;
}

QByteArray pdf(const QString& text)
{
    // Made once per text: the stores are built anew for every test.
    static QHash<QString, QByteArray> made;
    if (const auto known = made.constFind(text); known != made.cend())
        return *known;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and then the writer before the buffer is read, since
        // the PDF is complete only once painting has ended. At a resolution of 72 one unit is one
        // point, so the text starts one inch from the left edge.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.drawText(QPointF(72, 100), text);
    }
    made.insert(text, buffer.data());
    return buffer.data();
}

QByteArray png()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// The name is written between plain quotes, without encoding, so it may not contain a quote
// itself. build() reads it back from between these quotes.
Attachment pdfAttachment(const QString& fileName, const QString& text)
{
    return Attachment{"application/pdf", "attachment; filename=\"" + fileName.toUtf8() + "\"", pdf(text)};
}

Attachment pngAttachment(const QString& fileName)
{
    return Attachment{"image/png", "inline; filename=\"" + fileName.toUtf8() + "\"", png()};
}

QString makeMaildir(const QString& path)
{
    for (const char* sub : {"cur", "new", "tmp"})
        QDir().mkpath(path + u'/' + QLatin1StringView(sub));
    return path;
}

// The message with the trace field a delivering server adds on top, dated at
// delivery, unless it carries one of its own.
QByteArray traced(const QByteArray& message, const QDateTime& delivered)
{
    // A Received field can be the first line or follow a newline, hence the two tests;
    // "X-Received:" matches neither.
    if (message.startsWith("Received:") || message.contains("\nReceived:"))
        return message;
    return "Received: from mx.example by mail.example; "
        + QLocale::c().toString(delivered.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " +0000\n"
        + message;
}

// Names the file as Maildir does. The counter keeps two messages of the same second apart, and the
// process id separates test programs. With flags "S" and extra ",U=12", a first delivery at second
// 1700000000 by process 4242 becomes cur/1700000000.M1P4242.fixture,U=12:2,S. Empty flags still
// mean cur, with a bare ":2,", whereas no flags at all mean new and no suffix.
QString deliver(const QString& maildir, const QByteArray& message, const QDateTime& delivered,
                const std::optional<QString>& flags, const QString& extra, bool trace)
{
    static int counter = 0;
    const QString unique =
        QStringLiteral("%1.M%2P%3.fixture").arg(delivered.toSecsSinceEpoch()).arg(++counter).arg(::getpid()) + extra;
    const QString path = flags ? QString(maildir + QStringLiteral("/cur/") + unique + QStringLiteral(":2,") + *flags)
                               : QString(maildir + QStringLiteral("/new/") + unique);
    TestSupport::writeFile(path, trace ? traced(message, delivered) : message);
    return path;
}

// Adds the trace field and a separator line of the form "From - Tue Mar 05 10:00:00 2024". The
// separator keeps the time zone of delivered, while the trace field is in UTC.
void appendMbox(const QString& file, const QByteArray& message, const QDateTime& delivered)
{
    appendMbox(file, traced(message, delivered),
               "From - " + QLocale::c().toString(delivered, QStringLiteral("ddd MMM dd HH:mm:ss yyyy")).toLatin1());
}

void appendMbox(const QString& file, const QByteArray& message, const QByteArray& separatorLine)
{
    QByteArray quoted;
    for (const QByteArray& line : message.split('\n')) {
        // In an mbox file a line starting with "From " begins the next message, so such a line
        // gets a ">" in front. The header "From: " has a colon there and stays as it is.
        if (line.startsWith("From "))
            quoted += '>';
        quoted += line + '\n';
    }
    // A message has to end with an empty line before the next separator. Splitting "a\n" yields
    // "a" and an empty piece, which already gives "a\n\n"; "a" without a newline gives "a\n" and
    // needs one more.
    if (!quoted.endsWith("\n\n"))
        quoted += '\n';
    append(file, separatorLine + '\n' + quoted);
}

Stores build(const QString& home, bool withDocuments)
{
    // The message dates and delivery times set below count back from this one moment, so ages such
    // as 2 or 400 days hold whenever the test runs.
    const QDateTime now = QDateTime::currentDateTime();
    Stores stores;
    // Passes attachments through and records each under its file name, or returns none when
    // withDocuments is false, which turns the mail into plain text. A name used twice would keep
    // only the later content.
    const auto documents = [withDocuments, &stores](QList<Attachment> attachments) {
        if (!withDocuments)
            return QList<Attachment>();
        for (const Attachment& attachment : attachments) {
            // Takes what stands after the first quote and drops the closing one: attachment;
            // filename="AGB.pdf" gives AGB.pdf. This works only when the quoted name is the last
            // thing in the disposition and is not encoded.
            const QByteArray name = attachment.disposition.mid(attachment.disposition.indexOf('"') + 1).chopped(1);
            stores.documents.insert(QString::fromUtf8(name), attachment.content);
        }
        return attachments;
    };

    // ~/Mail: one folder per account, plain subfolders.
    stores.privatInbox = makeMaildir(home + QStringLiteral("/Mail/Privat/INBOX"));
    stores.privatArchiv = makeMaildir(home + QStringLiteral("/Mail/Privat/Archiv"));
    stores.privatKunden = makeMaildir(home + QStringLiteral("/Mail/Privat/Kunden/2024"));
    stores.firmaInbox = makeMaildir(home + QStringLiteral("/Mail/Firma/INBOX"));
    stores.firmaRechnungen = makeMaildir(home + QStringLiteral("/Mail/Firma/01_Rechnungen"));

    Mail receipt;
    receipt.messageId = "rechnung-1@muster-handel.de";
    receipt.subject = "=?UTF-8?Q?Ihre_Rechnung_f=C3=BCr_M=C3=A4rz?=";
    receipt.date = now.addDays(-2);
    receipt.attachments = documents({pdfAttachment(QStringLiteral("Rechnung-2024-03.pdf"), QStringLiteral("Rechnung 4711")),
                                     pdfAttachment(QStringLiteral("AGB.pdf"), QStringLiteral("Geschäftsbedingungen")),
                                     pngAttachment(QStringLiteral("logo.png"))});
    deliver(stores.privatInbox, message(receipt), now.addDays(-2), QStringLiteral("S"), QStringLiteral(",U=12"));

    Mail fields;
    fields.messageId = "felder@example.org";
    // The encoded tab (=09) and line break (=0A) reach a reader only after decoding, so the raw
    // header is still one line. The sender's name below carries a tab in the same way.
    fields.subject = "=?UTF-8?Q?Zeile_1=09Spalte=0AZeile_2?=";
    fields.from = "=?UTF-8?Q?B=C3=BCro_Tab=09Feld?= <buero@example.org>";
    fields.date = now.addDays(-1);
    // The three names are written in different forms: percent-encoded with a character set, as an
    // encoded word inside quotes, and with a path in front. The lambda above would record them
    // undecoded, so the expected names are entered by hand, "../x.pdf" as plain "x.pdf".
    if (withDocuments) {
        fields.attachments = {
            Attachment{"application/pdf", "attachment; filename*=UTF-8''Beleg%20M%C3%A4rz.pdf",
                       pdf(QStringLiteral("Beleg"))},
            Attachment{"application/pdf", "attachment; filename=\"=?UTF-8?B?UXVpdHR1bmcgw4QucGRm?=\"",
                       pdf(QStringLiteral("Quittung"))},
            Attachment{"application/pdf", "attachment; filename=\"../x.pdf\"", pdf(QStringLiteral("x"))},
        };
        stores.documents.insert(QStringLiteral("Beleg März.pdf"), fields.attachments.at(0).content);
        stores.documents.insert(QStringLiteral("Quittung Ä.pdf"), fields.attachments.at(1).content);
        stores.documents.insert(QStringLiteral("x.pdf"), fields.attachments.at(2).content);
    }
    deliver(stores.privatInbox, message(fields), now.addDays(-1), std::nullopt);

    // The one mail here that is given no messageId, for code that has to identify a message
    // without that header.
    Mail anonymous;
    anonymous.subject = "Ohne Kennung";
    anonymous.date = now.addDays(-5);
    deliver(stores.privatInbox, message(anonymous), now.addDays(-5), QString());

    Mail trashed;
    trashed.messageId = "geloescht@example.org";
    trashed.subject = "Gelöscht";
    // In Maildir flags S means seen and T trashed, so this file still lies in cur although its
    // user has deleted it.
    deliver(stores.privatInbox, message(trashed), now.addDays(-3), QStringLiteral("ST"));

    Mail old;
    old.messageId = "alt@example.org";
    old.subject = "Alte Rechnung";
    old.date = now.addDays(-400);
    deliver(stores.privatInbox, message(old), now.addDays(-400));

    Mail archived;
    archived.messageId = "archiv-1@example.org";
    archived.subject = "Archivierte Rechnung";
    deliver(stores.privatArchiv, message(archived), now.addDays(-4));
    Mail customer;
    customer.messageId = "kunde-1@example.org";
    customer.subject = "Angebot";
    deliver(stores.privatKunden, message(customer), now.addDays(-4));

    Mail company;
    company.messageId = "firma-1@example.org";
    company.subject = "Rechnung Hosting";
    company.from = "Hosting GmbH <billing@hosting.example>";
    company.attachments = documents({pdfAttachment(QStringLiteral("Hosting.pdf"), QStringLiteral("Hosting 12,00 €"))});
    deliver(stores.firmaInbox, message(company), now.addDays(-2), QStringLiteral("RS"));
    Mail companyFolder;
    companyFolder.messageId = "firma-2@example.org";
    companyFolder.subject = "Beleg";
    deliver(stores.firmaRechnungen, message(companyFolder), now.addDays(-3));

    // ~/Maildir: Maildir++ with the inbox at the top.
    stores.plusTop = makeMaildir(home + QStringLiteral("/Maildir"));
    // Maildir++ keeps subfolders side by side at the top and marks levels with dots, so this is
    // 2024 inside Rechnungen, while Kunden/2024 above is really nested.
    stores.plusRechnungen = makeMaildir(home + QStringLiteral("/Maildir/.Rechnungen.2024"));
    Mail plus;
    plus.messageId = "plus-1@example.org";
    plus.subject = "Ihre Rechnung";
    plus.attachments = documents({pdfAttachment(QStringLiteral("Rechnung.pdf"), QStringLiteral("Rechnung 1"))});
    deliver(stores.plusTop, message(plus), now.addDays(-1), QStringLiteral("S"), QStringLiteral(",U=3"));
    Mail plusFolder;
    plusFolder.messageId = "plus-2@example.org";
    plusFolder.subject = "Rechnung Februar";
    deliver(stores.plusRechnungen, message(plusFolder), now.addDays(-2));

    // ~/.mail/Privat: a second account of an equal name.
    stores.secondPrivat = makeMaildir(home + QStringLiteral("/.mail/Privat/INBOX"));
    Mail second;
    second.messageId = "zweit-1@example.org";
    second.subject = "Zweites Konto";
    deliver(stores.secondPrivat, message(second), now.addDays(-1));

    // Thunderbird: local folders in mbox files and the cache of an IMAP account.
    const QString base = home + QStringLiteral("/.thunderbird");
    stores.profile = base + QStringLiteral("/abcd.default-release");
    // IsRelative=1 makes Path count from the folder of profiles.ini, so it has to match the
    // profile folder's name set above.
    TestSupport::writeFile(base + QStringLiteral("/profiles.ini"),
                           "[Profile0]\nName=default-release\nIsRelative=1\nPath=abcd.default-release\nDefault=1\n\n"
                           "[General]\nStartWithLastProfile=1\nVersion=2\n");
    // [ProfD] stands for the profile folder. The two directory-rel values have to agree with the
    // paths of localFolders and imapInbox below, or the accounts would point at folders without
    // mail.
    TestSupport::writeFile(stores.profile + QStringLiteral("/prefs.js"),
                           "// Mozilla User Preferences\n"
                           "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/Local Folders\");\n"
                           "user_pref(\"mail.server.server1.name\", \"Lokale Ordner\");\n"
                           "user_pref(\"mail.server.server1.type\", \"none\");\n"
                           "user_pref(\"mail.server.server2.directory-rel\", \"[ProfD]ImapMail/imap.example.org\");\n"
                           "user_pref(\"mail.server.server2.name\", \"anna@example.org\");\n"
                           "user_pref(\"mail.server.server2.type\", \"imap\");\n");
    stores.localFolders = stores.profile + QStringLiteral("/Mail/Local Folders");
    stores.localInbox = stores.localFolders + QStringLiteral("/Inbox");
    // Thunderbird keeps the subfolders of a folder in a directory of the same name with .sbd
    // added, so Belege lies below Inbox.
    stores.localBelege = stores.localFolders + QStringLiteral("/Inbox.sbd/Belege");
    Mail local;
    local.messageId = "tb-1@example.org";
    local.subject = "Rechnung Thunderbird";
    local.extraHeaders = "X-Mozilla-Status: 0001\nX-Mozilla-Status2: 00000000\n";
    // The second line starts with "From ", so appendMbox() has to store it as ">From now on"; left
    // alone, it would look like the start of another message.
    local.body = "Bitte beachten:\nFrom now on we send receipts by mail.\n";
    local.attachments = documents({pdfAttachment(QStringLiteral("TB-Rechnung.pdf"), QStringLiteral("TB 9,99 €"))});
    appendMbox(stores.localInbox, message(local), now.addDays(-2));
    Mail deleted;
    deleted.messageId = "tb-geloescht@example.org";
    deleted.subject = "Gelöschte Rechnung";
    // 0009 is the read bit 0001 together with 0008, which Thunderbird sets on a deleted message
    // that stays in the file until the folder is compacted.
    deleted.extraHeaders = "X-Mozilla-Status: 0009\nX-Mozilla-Status2: 00000000\n";
    appendMbox(stores.localInbox, message(deleted), now.addDays(-2));
    TestSupport::writeFile(stores.localInbox + QStringLiteral(".msf"), "// index\n");
    Mail belege;
    belege.messageId = "tb-2@example.org";
    belege.subject = "Beleg Thunderbird";
    belege.extraHeaders = "X-Mozilla-Status: 0001\n";
    appendMbox(stores.localBelege, message(belege), now.addDays(-3));
    TestSupport::writeFile(stores.localFolders + QStringLiteral("/Trash"));
    // Index files and the filter rules lie beside the mbox files without being mail folders, so
    // code that lists the folders has to pass over them.
    TestSupport::writeFile(stores.localFolders + QStringLiteral("/Trash.msf"), "// index\n");
    TestSupport::writeFile(stores.localFolders + QStringLiteral("/msgFilterRules.dat"), "version=\"9\"\n");

    stores.imapInbox = stores.profile + QStringLiteral("/ImapMail/imap.example.org/INBOX");
    Mail imap;
    imap.messageId = "tb-imap@example.org";
    imap.subject = "Rechnung IMAP";
    imap.extraHeaders = "X-Mozilla-Status: 0001\n";
    appendMbox(stores.imapInbox, message(imap), now.addDays(-1));
    return stores;
}

} // namespace MailFixture
