#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The attachments of one mail (RFC 5322 with MIME): each part that carries a file
// name, with its name and, when asked, its decoded contents. The plain shapes nearly
// every receipt mail has are read without GMime, every other mail through it, with
// the same result. Every name is a field of the helper's answers already
// (MailText::field). Safe on any thread.
namespace MailParts {

struct Attachment {
    QString name;       // MailText::attachmentName of the part's file name
    QByteArray content; // the decoded bytes
};

// The parts that carry a file name (RFC 2047 and RFC 2231 names), in the order they
// stand in the message; with their contents only when asked.
QList<Attachment> attachments(const QByteArray& message, bool withContent);

// The two readers on their own. The plain reader takes a mail of line feeds alone
// that is a single part, or one multipart (mixed, alternative or related) of single
// parts, whose file names are plain ASCII and whose named parts are clean base64;
// nothing for any other mail. GMime reads every mail.
std::optional<QList<Attachment>> plainAttachments(QByteArrayView message, bool withContent);
QList<Attachment> gmimeAttachments(const QByteArray& message, bool withContent);

} // namespace MailParts
