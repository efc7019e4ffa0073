#pragma once

#include "mail/MailBoxFiles.h"
#include "mail/MailStores.h"
#include "platform/Expected.h"

#include <QString>
#include <QStringList>

#include <functional>

// Moves one mail into the archive mailbox at the top of its account, made when
// missing. In a Maildir the file is renamed into the archive's cur/ by the Maildir
// rules (renameat2 without replacing), its flags kept and mbsync's ",U=n" dropped; a
// mail still in new/ goes into the archive's new/ and stays new.
// An mbox mail moves only from a local folder of a Thunderbird profile that is not
// in use (the profile's lock is free, then held while the mail moves) and only while
// the mbox is unchanged since it was read: what is about to happen is recorded on disk
// (MailArchiveJournal), the mail is appended to the archive mbox, which is flushed,
// and only then marked deleted in its status header; a move stopped half way is
// settled by the next (settle). A mail that stands in the archive already (its
// Message-ID and content) is only marked deleted, never appended twice. After a
// folder of Thunderbird's changed, its summary (".msf") goes, so Thunderbird reads
// it anew. Everything else is refused with a German line, and the mail stays where
// it is.
namespace MailArchiver {

// Settles the move into the account's mbox archive that a stopped run (killed, a
// power cut) left unfinished, as its record (MailArchiveJournal) tells, while the
// profile is free: a half-appended mail is cut off the archive (when the archive
// ends exactly with the start of that mail; when Thunderbird appended its next mail
// directly after the half copy, with its "From " line on the same line, exactly the
// half copy is cut out and the next mail stays whole), a whole one is marked deleted
// in the folder it left (only when the bytes at the recorded place are that very
// mail). Afterwards the mail is whole in exactly one folder. When the files changed
// in any other way since (Thunderbird compacted or wrote them), or the record cannot
// serve (made up, cut, of another user, naming files that are not the account's), no
// mailbox is touched: with setAside the record is set aside and a note says what may
// be left, where it can tell by the byte where it starts and how far at most it
// reaches (takeNotes); with leave it stays for a run that reports notes. While the
// profile is in use the record waits. Costs one look for the record where none is.
enum class Unsettled { leave, setAside };
void settle(const MailStores::Account& account, Unsettled unsettled);

// The notes of records set aside since the last call, in German, each one line; a
// record is set aside once, so each note is given once. Safe on any thread.
QStringList takeNotes();

// The points of an mbox move, in the order they come, for a test that stops the
// program at one: the record is on disk; part of the mail is appended (once per
// piece of 1 MiB but the last); the whole mail is appended and flushed; the mail is
// marked deleted in its folder (the record not yet removed).
enum class Step { recorded, appending, appended, marked };
using Observer = std::function<void(Step step)>;
void setObserver(Observer observer);

// The line a refusal of a profile in use carries.
QString profileInUseText();

// listing is the box's listing the mail was read in. Where the mail lies now: its
// file in the archive's cur/, or the archive mbox.
Expected<QString> move(const MailStores::Account& account, const MailStores::Box& box, const MailBoxFiles::Mail& mail,
                    const MailBoxFiles::Listing& listing, const QString& archiveName);

// The Maildir name a file keeps in cur/: its unique part without mbsync's ",U=n",
// then ":2," and its flags.
QString curName(const QString& fileName);
// The name a file keeps in new/: its unique part without ",U=n", and its info when
// it has one.
QString newName(const QString& fileName);

} // namespace MailArchiver
