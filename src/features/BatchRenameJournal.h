#pragma once

#include "platform/Expected.h"
#include "platform/UniqueFd.h"

#include <QList>
#include <QString>

#include <sys/types.h>

// The record of a batch rename on the disk, so that a batch the program did not
// finish (killed, a power cut) is settled later and no item stays under a hidden name.
// Before its first move a batch writes, in each folder it renames in, a hidden journal
// ".umbenennen-journal-" and 8 hex digits naming each item's old name, hidden name
// (for items that trade names within the batch) and new name, with the item's identity
// (device and inode). The journal reaches stable storage before anything moves, and
// goes when the batch has ended. A running batch holds a lock on its journal, so that
// no other batch and no later start takes it for an abandoned one; a note in the
// program's data folder names the folder, so that the next start finds it.
//
// Settling an abandoned journal keeps the new names when every item already has its
// new name, and otherwise gives every item its old name back (where that name has
// been taken since, its new name, else the old name with a number). Nothing is ever
// replaced.
class BatchRenameJournal final {
public:
    struct Item {
        QString oldName;
        QString hiddenName; // empty: the item goes to its new name in one move
        QString newName;
        dev_t device = 0;
        ino_t inode = 0;
    };

    // Writes the journal of the items of folder to stable storage and locks it; on
    // failure the German reason, and nothing is left.
    static Expected<BatchRenameJournal> write(const QString& folder, const QList<Item>& items);

    BatchRenameJournal(BatchRenameJournal&&) = default;
    BatchRenameJournal& operator=(BatchRenameJournal&&) = default;
    ~BatchRenameJournal();

    // Removes the journal and its note: the batch has ended.
    void finish();

    // Settles every abandoned journal in folder; journals of batches still running are
    // left alone. The number of journals settled.
    static int settle(const QString& folder);
    // The same for every folder that a note names (the program's start), on the
    // calling thread.
    static int settleNoted();

    // True for the names of journals, finished or being written.
    static bool isJournalName(const QString& name);
    // The folder of the notes, in the program's data folder.
    static QString notesFolder();

private:
    BatchRenameJournal() = default;

    QString m_folder;
    QString m_id;
    UniqueFd m_lock; // the journal, open and locked while the batch runs
};
