#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What a move into an mbox archive is about to do, kept on disk from before the first
// byte is appended until the mail is marked deleted in the folder it left: the
// archive's length before the append and the appended block (its length, its SHA-256
// and how it is made from the mail's bytes in the source mbox), and where the mail's
// status digits stand with their old and new value. One record per account, in the
// account's folder as ".orvalis-archiv-journal" (a hidden file, which Thunderbird
// passes over). A move that was stopped half way (killed, a power cut) leaves its
// record, from which the next run settles it (MailArchiver::settle). Safe on any
// thread; the caller holds the profile's lock.
namespace MailArchiveJournal {

struct Entry {
    QString archive; // the archive mbox file
    quint64 archiveDevice = 0;
    quint64 archiveInode = 0;
    qint64 archiveSize = 0; // its length before the append

    qint64 blockSize = 0;
    QByteArray blockDigest; // raw SHA-256 of the appended block
    // The block is `lead` line feeds, the source's bytes from `from` to `to`, then
    // `trail` line feeds.
    int lead = 0;
    int trail = 0;

    QString source; // the mbox file the mail leaves
    quint64 sourceDevice = 0;
    quint64 sourceInode = 0;
    qint64 from = 0;
    qint64 to = 0;
    qint64 statusAt = 0;  // where the four status digits stand in the source
    QByteArray oldStatus; // the four digits before, and as the move writes them
    QByteArray newStatus;

    // The block made from the mail's bytes (the source's bytes from `from` to `to`).
    QByteArray block(const QByteArray& mail) const;
};

// The record's path in an account's folder.
QString path(const QString& accountFolder);

// Writes the record so that it survives a power cut (flushed, renamed into place,
// the folder flushed) before the caller appends anything.
Expected<void> write(const QString& accountFolder, const Entry& entry);

// What stands at the record's name in an account's folder: nothing, a record that
// reads (its entry), or something no move can be settled from: a record emptied,
// cut, grown or made up, one of another user, a link, a folder or a pipe in its
// place. A record is outside data: every number is checked (whole, within its
// range, the block's size the sum of its parts without overflow, the status digits
// inside the mail); whether its files are those of the account is the settler's
// question. A half-written record (".neu", from a stop while writing) is removed on
// the way.
struct Reading {
    enum class State { none, usable, unusable };
    State state = State::none;
    Entry entry;
};
Reading read(const QString& accountFolder);

// Removes the record: its move is finished or undone.
void remove(const QString& accountFolder);

// Moves what stands at the record's name aside, as ".orvalis-archiv-journal.beiseite"
// (in place of an earlier one), so that no run acts on it again and the user can
// look at it. False when it stays (the folder refuses the rename).
bool setAside(const QString& accountFolder);

// The name a record is set aside under.
QString asideName();

} // namespace MailArchiveJournal
