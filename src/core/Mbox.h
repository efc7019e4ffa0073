#pragma once

#include <QByteArrayView>
#include <QString>

// Mail stores of mbox files, as the program tells one on the disk: each mailbox is a
// file of mails, each mail beginning with a "From " line, and its mail program keeps
// the mailbox's index ("Inbox.msf") and the folder of its sub-mailboxes ("Inbox.sbd",
// empty until one is made) beside it. Thunderbird lays out its stores so, and keeps
// the same index and folder beside each Maildir folder where it stores mails as
// Maildir. A folder holding such a mailbox is a mail store, kept whole; an empty file,
// or a file with an index but no mail, is none. The mail scan and the kept folders
// judge by the same rule.
namespace Mbox {

// True when the first bytes of a file are those of an mbox file: a "From " line, and
// after it the first header field of the first mail ("Name:"), as every mail program
// writes a mailbox. A text that merely begins with the word is none.
bool beginsMailbox(QByteArrayView start);
// How many first bytes beginsMailbox needs at most.
inline constexpr qsizetype kStartBytes = 1024;

// True for an mbox file: a regular file, itself no link, that begins as one, or an
// empty one beside its index. Reads the disk.
bool isMailbox(const QString& path);

// True when the entry called name in folder is a mailbox (an mbox file or a Maildir
// folder) beside its index or its folder of sub-mailboxes, or is that index or folder
// beside its mailbox. Reads the disk, but does not list the folder.
bool isPartOfMailbox(const QString& folder, const QString& name);

// True for a name that may be a mailbox's index or its folder of sub-mailboxes
// ("Inbox.msf", "Inbox.sbd"): what a listing looks for before isPartOfMailbox asks
// the disk. A folder holding such a part is a mail store of this layout.
bool isMarkName(QByteArrayView name);

} // namespace Mbox
