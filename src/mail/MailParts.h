#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The attachments of one mail (RFC 5322 with MIME), read through GMime: each part
// that carries a file name, with its name and, when asked, its decoded contents.
// Every name is a field of the helper's answers already (MailText::field). Safe on
// any thread.
namespace MailParts {

struct Attachment {
    QString name;       // MailText::attachmentName of the part's file name
    QByteArray content; // the decoded bytes
};

// The parts that carry a file name (RFC 2047 and RFC 2231 names), in the order they
// stand in the message; with their contents only when asked.
QList<Attachment> attachments(const QByteArray& message, bool withContent);

} // namespace MailParts
