#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Local mail stores written by the test into its own home: MIME mails composed here
// (attachments made by the test: PDFs through QPdfWriter, PNGs through QImage),
// Maildir folders in both layouts and a Thunderbird profile with mbox files. No
// sample mail comes from elsewhere. PDFs need a QGuiApplication.
namespace MailFixture {

struct Attachment {
    QByteArray contentType;  // "application/pdf"
    QByteArray disposition;  // the whole header value: "attachment; filename=\"AGB.pdf\""
    QByteArray content;
};

struct Mail {
    std::optional<QByteArray> messageId; // without brackets; none leaves the header out
    QByteArray subject;                  // the raw header value (encoded words allowed)
    QByteArray from = "Muster Handel <rechnung@muster-handel.de>";
    QDateTime date = QDateTime::currentDateTime();
    QByteArray extraHeaders; // whole lines, each ended by "\n"
    QByteArray body = "Guten Tag,\nanbei Ihre Unterlagen.\n";
    QList<Attachment> attachments;
};

// The mail as RFC 5322 text (multipart/mixed when it has attachments, base64 parts).
QByteArray message(const Mail& mail);

// A one-page PDF showing text, and a small PNG.
QByteArray pdf(const QString& text);
QByteArray png();

// An attachment of a PDF or PNG under a plain file name.
Attachment pdfAttachment(const QString& fileName, const QString& text);
Attachment pngAttachment(const QString& fileName);

// Makes a Maildir folder (cur, new, tmp) with its parents; returns its path.
QString makeMaildir(const QString& path);

// Delivers a message into a Maildir: into new/ when flags is none, else into cur/
// with ":2," and the flags. extra goes into the name before ":2," (",U=12", as
// mbsync writes). Unless trace is false or the message has a Received header, one
// dated at delivery is put on top, as a delivering server does. Returns the file's
// path.
QString deliver(const QString& maildir, const QByteArray& message, const QDateTime& delivered,
                const std::optional<QString>& flags = QStringLiteral("S"), const QString& extra = {},
                bool trace = true);

// Appends a message to an mbox file after a "From - <date>" line, quoting "From "
// lines of the message as ">From "; a Received header is put on top as deliver() does.
void appendMbox(const QString& file, const QByteArray& message, const QDateTime& delivered);
// The same after the given separator line (without its line feed), as it stands.
void appendMbox(const QString& file, const QByteArray& message, const QByteArray& separatorLine);

// A stand-in for the mail helper that appends "start" to the file marker on every
// start and fails with the given line on standard error (single quotes not allowed).
QString failingHelper(const QString& marker, const QByteArray& line = "kaputt");

// A stand-in that appends "start" to the file marker on every start and then runs
// the given helper with the same arguments.
QString countingHelper(const QString& marker, const QString& helper);

// Paths of the standard stores.
struct Stores {
    QString privatInbox, privatArchiv, privatKunden, firmaInbox, firmaRechnungen; // ~/Mail/<account>/…
    QString plusTop, plusRechnungen;                                             // ~/Maildir (Maildir++)
    QString secondPrivat;                                                        // ~/.mail/Privat/INBOX
    QString profile, localFolders, localInbox, localBelege, imapInbox;           // Thunderbird
    QHash<QString, QByteArray> documents; // the attachments' bytes by file name
};

// The standard stores in home, every mail delivered within the last week unless
// told otherwise:
// - ~/Mail (plain layout, accounts "Firma" and "Privat"): Privat/INBOX holds
//   "rechnung-1@muster-handel.de" (Rechnung-2024-03.pdf, AGB.pdf, logo.png; flags S
//   and ",U=12"), "felder@example.org" in new/ (a tab and a line break in its
//   subject; an RFC 2231 name, an encoded-word name and "../x.pdf"), a mail without
//   Message-ID (subject "Ohne Kennung"), a trashed one ("geloescht@example.org") and
//   one of 400 days ago ("alt@example.org"); Privat/Archiv, Privat/Kunden/2024,
//   Firma/INBOX ("firma-1@example.org" with a PDF), Firma/01_Rechnungen.
// - ~/Maildir (Maildir++, account "Maildir"): INBOX "plus-1@example.org" with a PDF
//   (",U=3"), ".Rechnungen.2024" ("plus-2@example.org").
// - ~/.mail/Privat/INBOX ("zweit-1@example.org"): the account "Privat (2)".
// - Thunderbird profile "abcd.default-release": local folders "Lokale Ordner"
//   (Inbox: "tb-1@example.org" with a PDF and the deleted "tb-geloescht@example.org";
//   Inbox.sbd/Belege; an empty Trash) and the IMAP cache "anna@example.org" (INBOX:
//   "tb-imap@example.org").
// withDocuments false leaves out the PDF and PNG parts (no QGuiApplication needed).
Stores build(const QString& home, bool withDocuments = true);

} // namespace MailFixture
