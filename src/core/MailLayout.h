#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// What the program tells of mail stores on the disk, by their content and layout, for
// every pass that must leave them whole. A store is kept with everything in it; so is a
// mailbox of its own (an mbox file), which is the file alone.
//
// A mailbox of its own: an mbox file, known by its first line ("From ") and the header
// field after it (Mbox), wherever it lies: mutt's and mailx's ~/mbox, ~/sent, an
// exported mailbox. Only a file whose name and size could make it one is read, and
// only its first bytes.
//
// A store folder, kept whole with everything in it:
// - a Maildir: "cur" beside "new" or "tmp" (Maildir);
// - an MH folder: the mails' sequences in ".mh_sequences";
// - a folder of mbox mailboxes: a mailbox beside its index or its folder of
//   sub-mailboxes (Thunderbird's "Inbox.msf", "Inbox.sbd", see Mbox); beside Dovecot's
//   folder of indexes ".imap" or its list of subscriptions ".subscriptions" (Dovecot's
//   ~/mail, whose mailboxes may still be empty files); or, where the caller lets loose
//   mailboxes count, two mailboxes side by side, one of them holding mail and the other
//   an mbox file too or an empty file, as mail programs make a mailbox without mail
//   (mutt's ~/Mail, Thunderbird's "Local Folders" without its indexes);
// - a store of Dovecot's dbox formats: its folder of mailboxes "mailboxes" beside the
//   store's UID validity "dovecot-uidvalidity" (a hexadecimal number) or, in mdbox,
//   beside "storage" with its map index "dovecot.map.index*".
// The home and the standard folders hold the user's own files: mutt and mailx keep
// their mailboxes loose there, so they let no loose mailboxes count, and each mailbox
// is kept alone.
//
// Everything reads the disk: off the window's thread. A folder is listed once; only
// the entries that may make it a store are looked at further.
namespace MailLayout {

// True when a file of that name and size may be an mbox file: it holds something, and
// its extension, if any, names no type of its own (a picture, a document …) other than
// a mailbox (".mbox").
bool mayBeMailbox(const QString& name, qint64 size);

// True for a mailbox of its own: a regular file, itself no link, that may be one and
// begins as an mbox file. The second form takes the size a walk knows.
bool isMailboxFile(const QString& path);
bool isMailboxFile(const QString& path, qint64 size);

// True when the folder is a store its mail program keeps whole; looseMailboxes lets a
// folder that merely holds mailboxes count.
bool isStoreFolder(const QString& folder, bool looseMailboxes);

// True for the name of an entry that may make the folder it lies in a store (a walk
// below a folder asks isStoreFolder of that folder only where it meets one): "cur",
// "mailboxes", ".imap", ".mh_sequences", ".subscriptions", a mailbox's index or folder
// of sub-mailboxes.
bool marksStoreFolder(QByteArrayView name);

// True when an entry called name, newly in the folder (moved, copied or made there),
// may make the folder a store, or the folder above it where the folder is a mailbox in
// a store of mbox mailboxes: every name marksStoreFolder() names, the rest of a
// Maildir's folders ("new", "tmp"), the files of Dovecot's stores ("dovecot…",
// "storage"), any hidden name, a mailbox beside its index or folder of sub-mailboxes,
// and a file that may be a mailbox, with mail or empty. Wider than isStoreFolder(),
// never narrower: a pass that keeps what it learnt of a folder learns it anew after
// such an entry came in. Reads the entry, never the folder.
bool mayMakeStore(const QString& folder, const QString& name);

} // namespace MailLayout
