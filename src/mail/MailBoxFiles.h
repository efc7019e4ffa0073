#pragma once

#include "mail/MailMessage.h"
#include "mail/MailStores.h"
#include "platform/Expected.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <limits>
#include <optional>

// The mails of one mailbox on disk: the files of a Maildir folder (cur/ and new/) or
// the messages of an mbox file. A mail flagged as trashed (Maildir "T") or deleted
// (Thunderbird's status header) is left out. No link is followed. Safe on any thread;
// reading spreads over the global thread pool (the mail helper keeps it small).
namespace MailBoxFiles {

struct Mail {
    // Maildir: the mail's own file. mbox: the mbox file, the mail being the bytes
    // from `separator` (its "From " line) up to `end`; the message proper starts at
    // `start`.
    QString path;
    qint64 separator = 0;
    qint64 start = 0;
    qint64 end = 0;
    // When it arrived, in seconds since 1970: the date of the mail's topmost Received
    // header, else its Date header, else the delivery time in the Maildir name or
    // the mbox "From " line, else the file's modification time.
    qint64 received = 0;
    MailMessage::Summary summary;
};

// No lower bound of the time received: every mail.
inline constexpr qint64 kAllMails = std::numeric_limits<qint64>::min();

// The mails received after `after` (seconds since 1970), oldest first.
// For an mbox file also its size and modification time at the read, so a writer can
// tell whether it changed since.
struct Listing {
    QList<Mail> mails;
    qint64 size = 0;
    qint64 modifiedNs = 0;
};
Expected<Listing> read(const MailStores::Box& box, qint64 after = kAllMails);

// The whole message of a mail read before (for mbox without the "From " line).
Expected<QByteArray> message(const Mail& mail);

// True when the mbox file holds a mail, not marked deleted, of that Message-ID whose
// content digest (MailMessage::contentDigest) is the one given. Only the mails whose
// bytes mention the id are read; a file that cannot be read holds none.
bool holdsCopy(const QString& mboxFile, const QString& id, const QByteArray& contentDigest);

// Where a Maildir mail read at path is now: path itself while a regular file is
// there, else the file in its folder's cur/ or new/ with the same unique part (the
// name before ":2,"), as another program leaves it when it changes the mail's flags
// or moves it from new/ to cur/. Nothing when it is gone or marked trashed.
std::optional<QString> findAgain(const QString& path);

// The header block the reader takes of a message: up to and including the empty
// line that ends it, at most 1 MiB (a longer block is cut there).
QByteArray headerOf(QByteArrayView message);

// The delivery time a Maildir file name starts with ("1718000000.M1P2.host:2,S").
std::optional<qint64> deliveryTime(QStringView maildirName);
std::optional<qint64> deliveryTime(QByteArrayView maildirName);

// A time in seconds since 1970 as the local wall-clock text "2026-03-05T09:41:07".
QString localText(qint64 seconds);

// The flags of a Maildir file name (the letters after ":2,").
QString flags(QStringView maildirName);

} // namespace MailBoxFiles
