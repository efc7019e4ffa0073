#pragma once

#include "platform/Expected.h"

#include <QList>
#include <QString>
#include <QStringList>

// The local mail stores of the user's mail programs, found in the home folder in this
// order: ~/Maildir, ~/Mail, ~/.mail, Evolution's and KMail's local folders, and the
// Thunderbird profiles named in ~/.thunderbird/profiles.ini. Each store holds accounts,
// each account mailboxes: Maildir folders in either layout (plain subfolders as mbsync
// and offlineimap write them, or Maildir++ ".A.B" for "A/B", plain subfolders counting
// beside them; a Maildir at an account's top is its "INBOX"; a second mailbox of an
// equal name gets " (2)"), Thunderbird's mbox files (recognised by their content, with
// ".sbd" folders for subfolders) and its Maildir folders. No link is followed below a
// store's top. Reads folders only, never a mail; safe on any thread.
namespace MailStores {

// How the mailboxes of an account lie on disk.
enum class Layout {
    plain,       // Maildir folders, subfolders as folders ("A/B" is A/B)
    maildirPlus, // Maildir++: the top is the inbox, "A/B" is the folder ".A.B"
    thunderbird, // mbox files and Maildir folders, subfolders in "Name.sbd"
};

enum class Format { maildir, mbox };

struct Box {
    QString name; // "INBOX", "Archiv", "Kunden/2024"
    QString path; // the Maildir folder or the mbox file
    Format format = Format::maildir;
};

struct Account {
    QString name; // unique among all accounts: a second equal name gets " (2)"
    QString path; // the account's top folder
    Layout layout = Layout::plain;
    // Thunderbird only: the profile folder, and whether the account is the profile's
    // cache of an IMAP server (Thunderbird alone may write it).
    QString profile;
    bool imapCache = false;
    QList<Box> boxes; // the inbox first, then by name
};

// Every account with at least one mailbox, stores in the order above.
QList<Account> accounts(const QString& home);

// True when some store in home holds a mailbox; stops at the first one found, so it
// costs a few folder reads where mail exists.
bool anyMailbox(const QString& home);

// Where the stores are looked for, in the order above, as the user writes them:
// "~/Maildir", "~/Mail", … "~/.thunderbird".
QStringList searchedPlaces();

// True for a name an archive mailbox may have in any layout: a plain folder name
// (not "", ".", "..", no "/", no leading dot, no control character).
bool isArchiveName(const QString& name);

// The archive mailbox of that name at the top of the account, made (with its Maildir
// folders, or as an empty mbox file) when missing; in a Thunderbird account a
// Maildir folder is made as Thunderbird makes it, with cur/ and tmp/ alone. A Maildir account keeps one
// archive folder: the one of that name it has, in either spelling ("Archiv" or
// ".Archiv"), else a new one in its layout (Maildir++ also for an account that is
// only an inbox at its top). A name that is no archive name, or holds a dot where
// the folder is a Maildir++ one (the dot parts subfolders), is refused, and so is
// anything in the way that is no folder or file of ours (a link).
Expected<Box> archive(const Account& account, const QString& name);

} // namespace MailStores
