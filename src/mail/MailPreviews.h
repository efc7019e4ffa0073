#pragma once

#include "mail/MailRecords.h"

#include <QByteArrayList>
#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

class MailScanner;
class MailSession;

// The previews part of the receipt scanner: each hit's receipt attachments saved by
// the mail helper into a folder of its own below the preview folder (in the user's
// cache folder), recorded in the scanner's previews, and dropped again when a hit is
// filed or hidden.
namespace MailPreviews {

// The preview folder, and a mail's own folder in it (the short hash of its id).
QString root();
QString folder(const QString& messageID);

// The arguments of one save of the hit's receipt files into the folder, without the
// request's name and mailboxes: "--id ID --to FOLDER --name NAME…".
QStringList saveArguments(const MailHit& hit, const QString& into);

// The previews of every hit that has none yet (MailScanner::loadPreviews), through
// the scan's helper session or one of its own; each batch shows when it is there.
QFuture<void> load(MailScanner& scanner, std::shared_ptr<MailSession> session);
// Has the helper save the hit's receipt files into the folder (made first).
QFuture<void> fetch(MailScanner& scanner, const MailHit& hit, const QString& into);
// Removes the mail's entry and its own preview folder (never a folder elsewhere).
void drop(MailScanner& scanner, const QString& messageID);
// Drops the hits for good: their mails become done, their preview folders go.
void hide(MailScanner& scanner, const QSet<QUuid>& ids);

} // namespace MailPreviews
