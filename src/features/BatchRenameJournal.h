#pragma once

#include "platform/Expected.h"
#include "platform/UniqueFd.h"

#include <QHash>
#include <QList>
#include <QString>

#include <sys/types.h>

#include <functional>

// The record of a batch rename whose items pass through hidden names (where the file
// system cannot exchange two names in one step), so that a batch the program did not
// finish (killed, a power cut) is settled later and no item stays under a hidden name.
// Before its first move a batch writes, in each such folder, a hidden journal
// ".umbenennen-journal-" and 8 hex digits naming each item's old name, hidden name
// (for items that trade names within the batch) and new name, with the item's identity
// (device and inode). The journal reaches stable storage before anything moves, and
// goes when the batch has ended. A running batch holds a lock on its journal, so that
// no other batch and no later start takes it for an abandoned one; no lock on the
// folder is needed, so no other process's lock there keeps an item hidden. A note in
// the program's data folder names the folder (its path and its identity), so that the
// next start finds it; a note whose folder is not there waits for it, a bounded time.
//
// Only journals of this user's own (a file of the user's, mode 0600, that one of the
// user's notes names) are ever settled: in a folder that others may write to, a
// journal of theirs is left alone. Settling keeps the new names when every item
// already has its new name, and otherwise gives every item its old name back (where
// that name has been taken since, its new name, else the old name with a number). It
// moves only an item that lies under its hidden name (an entry of this user's) or
// under its new or old name as the item the journal recorded. Nothing is ever
// replaced. A journal goes only once none of its hidden names is left in the folder.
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
    // failure the German reason, and nothing is left. Never waits for another process.
    static Expected<BatchRenameJournal> write(const QString& folder, const QList<Item>& items);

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
    // calling thread. The notes whose journals are gone go too.
    static int settleNoted();

    // For tests: called on the writing thread once a journal is written and before it
    // gets its own name (a kill then leaves it half made).
    static void setWritingObserver(std::function<void()> observer);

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
