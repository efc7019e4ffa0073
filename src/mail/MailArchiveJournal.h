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

// The record in the account's folder, when one of this user's is there and reads;
// a half-written one (".neu", from a stop while writing) is removed on the way.
// An unreadable record is removed too (nothing can be settled from it).
std::optional<Entry> read(const QString& accountFolder);

// Removes the record: its move is finished or undone.
void remove(const QString& accountFolder);

} // namespace MailArchiveJournal
