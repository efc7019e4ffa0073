#pragma once

#include "platform/Expected.h"

#include <QString>

#include <functional>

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

// Turns the flush off and on (it is on): only for measuring what it costs.
void setFlushing(bool on);

} // namespace Durability
