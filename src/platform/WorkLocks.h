#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Locks that tell the program's hidden work items (the copy engine's temporary copies)
// that a process is still writing apart from those a killed process left behind, across
// processes. A writer creates each item inside a Creation (a shared lock on the folder,
// held for the moment of creating) and at once hands the new item to hold(): a file or
// folder is locked itself (flock) until release(); a link or other entry, which cannot
// be locked, keeps a shared lock on its folder instead. A cleanup takes the folder
// exclusively, so it never meets an item between its creation and its lock, and removes
// only the items it can lock itself. Locks end with the process that holds them.
//
// Any process that can open a folder can lock it, another user's too, and for as long
// as it likes: the creations of one request (a paste, an import, an export, a filing
// run) together never wait longer than lockPatience() for their folders (Patience),
// and stop waiting at once when the request is cancelled or the program quits.
namespace WorkLocks {

// How long a creation waits while another process holds its folder locked (10 seconds
// unless set otherwise).
std::chrono::milliseconds lockPatience();
void setLockPatience(std::chrono::milliseconds patience);

// For tests: called on the waiting thread when a creation starts to wait for a folder
// that another process holds. Returns the previous observer.
std::function<void()> setWaitObserver(std::function<void()> observer);

// The patience of one request with folders that other processes hold: all the waits of
// its creations together last at most lockPatience() (read when the request begins).
// Once a wait has run out, every later creation of the request fails at once with the
// same message, and the request stops. stop is the request's cancel: while it says so,
// a wait ends at once. Creations on several threads may share one.
class Patience final {
public:
    explicit Patience(std::function<bool()> stop = {});
    Patience(const Patience&) = delete;
    Patience& operator=(const Patience&) = delete;

    // True once a wait has run out: the rest of the request fails at once.
    bool exhausted() const;
    // The German message of the wait that ran out (none before).
    std::optional<Error> failure() const;
    // How many creations of the request had to wait.
    int waits() const;

private:
    friend class Creation;

    const std::function<bool()> m_stop;
    mutable QMutex m_lock;
    std::chrono::steady_clock::duration m_left;
    std::optional<Error> m_failure;
    int m_waits = 0;
};

// A shared lock on a folder for the moment a work item is created in it. Without read
// access to the folder there is no lock, and no cleanup can look into it either.
class Creation final {
public:
    // Takes the lock. While another process holds the folder, waits for as much as the
    // request's patience has left, and fails at once with ECANCELED once the request is
    // cancelled or the program quits; after the wait, and at once once the request's
    // patience is spent, it fails with a German message. Nothing may be created then.
    static Expected<Creation> take(int folderFd, Patience& patience);

    Creation(Creation&& other) noexcept;
    Creation& operator=(Creation&& other) noexcept;
    ~Creation();
    Creation(const Creation&) = delete;
    Creation& operator=(const Creation&) = delete;

    void release();

private:
    explicit Creation(int fd);

    int m_fd = -1;
};

// Whether hold() also enters the item in the register of work items in flight: a file
// of the user's own (in the program's data folder) named by the item's device and
// inode number that holds its name, its birth time and the path it was made at.
// Nothing a user makes carries such an entry, so a cleanup with Kinds::recorded takes
// exactly the items so entered whose writers are gone, whatever else bears their
// names, on every file system.
enum class Record { no, yes };

// Keeps the work item at path locked until release(path). itemFd is an open
// descriptor of the new file or folder, or -1 for an entry that cannot be opened (a
// link), whose folder folderFd is then kept locked shared instead.
void hold(const QString& path, int itemFd, int folderFd, Record record = Record::no);

// Makes a work folder (rights 0700) in the folder open at parentFd, whose path is
// parent, under the first free name that name() proposes (asked anew while the one it
// gave is taken, up to a hundred times), under the folder's creation lock, and holds
// it until release(path) as hold() does; its path, or why it could not be made.
Expected<QString> makeFolder(const QString& parent, int parentFd, const std::function<QByteArray()>& name,
                             Patience& patience, Record record = Record::no);

// Gives up the lock on the item at path, and its entry in the register (nothing when
// none is held).
void release(const QString& path);

// True while this process holds a lock for the item at path.
bool isHeld(const QString& path);

// What a cleanup may take: any work item (files, folders, links …), for a private
// folder of the program's own; only regular files that belong to this user, one by
// one, for folders the user shares with the program, where anything else of a work
// item's name may be the user's; or only the items entered in the register by
// hold(…, Record::yes) of a process of this user's, a folder with all it holds, for
// folders of the user's, where a file of a work item's name may be the user's too.
enum class Kinds { any, ownFiles, recorded };

// The places the register names: for each folder that items were entered in (the path
// their writer made them at), their names there: where the start of the program looks
// for items whose writers are gone (removeUnheld with Kinds::recorded), so that none
// stays in a folder no later work of the program enters.
QHash<QString, QSet<QByteArray>> recorded();

// Removes the work items in folder (the names isWorkItem accepts, of the given kinds)
// that no process holds; the count removed. Nothing is removed while an item is being
// created there.
int removeUnheld(const QString& folder, const std::function<bool(QByteArrayView name)>& isWorkItem,
                 Kinds kinds = Kinds::any);

} // namespace WorkLocks
