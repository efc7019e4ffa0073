#pragma once

#include "platform/Expected.h"

#include <QString>

#include <QList>

#include <functional>
#include <memory>

// Moves that survive a power cut: a source is deleted (or put in the Trash) only after
// its copy has reached stable storage. Copies and moves flush the file system they
// wrote to with one syncfs call for a whole batch of items, instead of one fsync per
// file. Copies on their own are left to the kernel's writeback, as cp does.
namespace Durability {

// The points of a move a test may watch, in the order they happen.
enum class Event {
    flushed,        // path: the folder whose file system was flushed
    removingSource, // path: a source whose copy was flushed, just before it goes
};
// Called on the thread that does the work; must be safe for that. Returns the previous
// observer; an empty one watches nothing.
using Observer = std::function<void(Event event, const QString& path)>;
Observer setObserver(Observer observer);

// Brings everything written to the file system of folder to stable storage (syncfs).
Expected<void> flush(const QString& folder);

// Reports that the source at path, whose copy was flushed, is about to be removed.
void removingSource(const QString& path);

// The sources of moves whose copies wait for a flush before the sources go. A batch
// pays one flush per target file system, however many items it holds.
class PendingSources final {
public:
    // After this many items, or this many bytes, a batch is full and should be settled.
    static constexpr int kItems = 2000;
    static constexpr qint64 kBytes = qint64(1) << 30;

    struct Item {
        qsizetype key;  // the caller's own number for the item
        QString source; // what goes once the copy is flushed
        QString folder; // the folder the copy was written to
    };
    // Told of each item in the order they were added: flushed is the flush of its
    // copy's file system; when that worked, the caller removes the source now.
    using Settled = std::function<void(const Item& item, const Expected<void>& flushed)>;

    void add(qsizetype key, const QString& source, const QString& folder, qint64 bytes);
    bool isEmpty() const { return m_items.isEmpty(); }
    const QList<Item>& items() const { return m_items; }
    bool isFull() const { return m_items.size() >= kItems || m_bytes >= kBytes; }

    // Flushes each target file system of the batch once, then reports every item
    // (a removingSource event before each whose flush worked) and empties the batch.
    void settle(const Settled& settled);

private:
    QList<Item> m_items;
    qint64 m_bytes = 0;
};

// Gives the flush of a move a head start: each file handed over is written out on a
// worker while the copy goes on, so that the flush before the sources go finds little
// left to do and the copy's own thread spends no time on it. Only a head start, never
// a promise: the flush stays what makes a copy durable. The queue holds a descriptor
// of each file, so it holds no more than a small share of the descriptors the process
// may still open (its limit, RLIMIT_NOFILE, less those open when the queue is made);
// a file that finds the queue full, or no descriptor left, is simply left to the flush.
// Does nothing while flushing is off.
class Writeback final {
public:
    Writeback();
    // Waits for the files being written out; those still queued are left to the flush.
    ~Writeback();
    Writeback(const Writeback&) = delete;
    Writeback& operator=(const Writeback&) = delete;

    // The file open for writing at fd, whose data is complete; fd stays the caller's.
    void start(int fd);

    // For a copy that found the process's descriptor table full: gives back every
    // descriptor the queue holds (the queued files are left to the flush), waits for
    // those being written out, and takes no more files. True when that freed any.
    bool giveBack();

    // How many descriptors the queue may hold at most.
    int capacity() const;

    // How many descriptors a queue may hold when the process has room for room more
    // descriptors: a small share of them, never above what a batch needs.
    static int capacityFor(qint64 room);

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;
};

// Turns the flush off and on (it is on): only for measuring what it costs.
void setFlushing(bool on);

} // namespace Durability
