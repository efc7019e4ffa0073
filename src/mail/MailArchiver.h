#pragma once

#include "mail/MailBoxFiles.h"
#include "mail/MailStores.h"
#include "platform/Expected.h"

#include <QString>

// Moves one mail into the archive mailbox at the top of its account, made when
// missing. In a Maildir the file is renamed into the archive's cur/ by the Maildir
// rules (renameat2 without replacing), its flags kept and mbsync's ",U=n" dropped.
// An mbox mail moves only from a local folder of a Thunderbird profile that is not
// in use (the profile's lock is free, then held while the mail moves) and only while
// the mbox is unchanged since it was read: it is appended to the archive mbox, which
// is flushed, and only then marked deleted in its status header. Everything else is
// refused with a German line, and the mail stays where it is.
namespace MailArchiver {

// The line a refusal of a profile in use carries.
QString profileInUseText();

// listing is the box's listing the mail was read in. Where the mail lies now: its
// file in the archive's cur/, or the archive mbox.
Expected<QString> move(const MailStores::Account& account, const MailStores::Box& box, const MailBoxFiles::Mail& mail,
                    const MailBoxFiles::Listing& listing, const QString& archiveName);

// The Maildir name a file keeps in cur/: its unique part without mbsync's ",U=n",
// then ":2," and its flags.
QString curName(const QString& fileName);

} // namespace MailArchiver
