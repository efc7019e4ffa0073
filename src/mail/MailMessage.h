#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Reading one mail (RFC 5322 with MIME) through GMime: the few header fields a
// receipt scan needs, read from the header block alone (its attachments: MailParts).
// Every text is a field of the helper's answers already (MailText::field): no tab,
// line break or other control character. Safe on any thread.
namespace MailMessage {

struct Summary {
    // The Message-ID without its angle brackets; without one, a stable id made from
    // a digest of the header block ("ohne-id-" and 32 hex digits), which a change of
    // the mail's flags or status does not alter.
    QString id;
    QString subject; // decoded (RFC 2047)
    QString sender;  // "Name <address>", or the address alone
    // The Date header in seconds since 1970, when it can be read; read only when the
    // Received header gives no date.
    std::optional<qint64> date;
    // When the mail reached the user's mail server: the date of the Received header
    // added last (the topmost one), when it can be read.
    std::optional<qint64> received;
};

// Where the header block of a message ends: the size of everything up to and
// including the empty line that ends it; -1 when the text holds no such line.
qsizetype headerEnd(QByteArrayView message);

// The header block of a message (the whole text when it has no end).
QByteArray headerBlock(const QByteArray& message);

// The fields of a header block; the dates are read only when asked.
Summary summary(const QByteArray& header, bool withDates = true);

// Thunderbird's status field of a header block: the first "X-Mozilla-Status" header
// when its value is four hexadecimal digits (blanks around them allowed), with where
// those digits stand in the block. The mbox reader (deleted mails) and the archiver
// (which marks a moved mail deleted) both find the field through this one function,
// so the archiver writes exactly where the reader looks.
struct StatusField {
    qsizetype offset = 0; // of the first digit, from the start of the header block
    uint value = 0;
};
std::optional<StatusField> statusField(QByteArrayView header);

// A digest of a message (without its mbox "From " line) that stands for its content:
// SHA-256 over the header lines apart from the status headers mail programs rewrite
// (Status, X-Mozilla-Status …), line ends as line feeds, and the body without the
// line breaks that end it. Two copies of one mail in different folders, flagged
// differently, have the same digest.
QByteArray contentDigest(QByteArrayView message);

// The value of the first header of that name (letter case ignored) in a header
// block, unfolded and undecoded; nothing when there is none.
std::optional<QByteArray> rawHeader(const QByteArray& header, QByteArrayView name);

} // namespace MailMessage
