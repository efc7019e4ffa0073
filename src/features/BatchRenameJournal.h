#pragma once

#include "platform/Expected.h"
#include "platform/UniqueFd.h"

#include <QHash>
#include <QList>
#include <QString>

#include <sys/types.h>

#include <functional>

// The record of the items of a batch rename that trade names in a ring (each takes the
// name of the next, the last the first one's), so that a batch the program did not
// finish (killed, a power cut) is settled later. Two kinds:
// - passing: where the file system cannot exchange two names in one step, one item of
//   each ring leaves its name for a passing name beside it that a user can see
//   ("Urlaub 1 (umbenennen 3F2A91C0).jpg", passingName()), the others follow it round
//   and it takes its new name last. Settling gives the ring's items their old names
//   back, unless all have their new ones; an item under its passing name gets a name
//   of its own in any case. Whatever keeps a journal from being settled, nothing is
//   hidden: the worst left is an odd visible name.
// - exchanging: a ring of more than two items exchanges names in several steps
//   (renameat2 with RENAME_EXCHANGE); killed in between, its items lie under each
//   other's names. Settling finishes the ring: each item gets its new name, again by
//   exchanges.
// Before its first move a batch writes, in each such folder, a hidden journal
// ".umbenennen-journal-" and 8 hex digits naming each item's old name, passing name
// and new name, with the item's identity (device and inode). The journal reaches
// stable storage before anything moves, and goes when the batch has ended. A running
// batch holds a lock on its journal, so that no other batch and no later start takes
// it for an abandoned one; no lock on the folder is needed. A note in the program's
// data folder names the folder (its path and its identity) and the journal's bytes (a
// SHA-256 digest), so that the next start finds it; a note whose folder is not there
// waits for it, a bounded time.
//
// Only journals of this user's own are ever settled: one whose bytes are those that one
// of the user's notes names for this very folder (a note of an earlier version names
// none: then a file of the user's, mode 0600 where the volume keeps modes), so that
// the journal the batch wrote is known also on a volume that keeps no owner or mode of
// its own (FAT, exFAT, NTFS, CIFS), and in a folder that others may write to a journal
// of theirs is left alone.
// Settling moves only an item that lies under its passing name (an entry of this
// user's) or under a name of the journal as the item the journal recorded. Nothing is
// ever replaced. A journal goes only once none of its passing names is left in the
// folder. Hidden names ".umbenennen-" of earlier versions count as passing names.
class BatchRenameJournal final {
public:
    struct Item {
        QString oldName;
        QString hiddenName; // the passing name; empty: the item moves to its new name in one step
        QString newName;
        dev_t device = 0;
        ino_t inode = 0;
    };

    enum class Kind { passing, exchanging };

    // Writes the journal of the items of folder to stable storage and locks it; on
    // failure the German reason, and nothing is left. Never waits for another process.
    static Expected<BatchRenameJournal> write(const QString& folder, const QList<Item>& items,
                                              Kind kind = Kind::passing);

    BatchRenameJournal(BatchRenameJournal&&) = default;
    BatchRenameJournal& operator=(BatchRenameJournal&&) = default;
    ~BatchRenameJournal();

    // Removes the journal and its note: the batch has ended.
    void finish();

    // What settling a folder did: the number of journals settled, and the items it
    // moved, from the name each had before the first journal to the name it has now.
    struct Settled {
        int journals = 0;
        QHash<QString, QString> moved;
    };

    // Settles every abandoned journal of this user's in folder; journals of batches
    // still running, and half-written journals of running batches, are left alone.
    static Settled settle(const QString& folder);
    // The same for every folder that a note names (the program's start), on the
    // calling thread. The notes whose journals are gone go too. A folder on a volume
    // that may hang (a share, a FUSE mount, a removable volume) is not touched: it is
    // settled when a batch or the rename sheet comes there.
    static int settleNoted();

    // For tests: called on the writing thread once a journal is written and before it
    // gets its own name (a kill then leaves it half made).
    static void setWritingObserver(std::function<void()> observer);

    // True for the names of journals, finished or being written.
    static bool isJournalName(const QString& name);
    // A fresh passing name for the item called name: its base name, " (umbenennen ",
    // 8 hex digits and ")", then its extension; cut to fit the usual name length.
    static QString passingName(const QString& name);
    // True for a name that passingName() gives.
    static bool isPassingName(const QString& name);
    // The folder of the notes, in the program's data folder.
    static QString notesFolder();

private:
    BatchRenameJournal() = default;

    QString m_folder;
    QString m_id;
    UniqueFd m_lock; // the journal, open and locked while the batch runs
};
