#pragma once

#include <QString>

#include <functional>
#include <set>

#include <sys/types.h>

// What the threads of this process do in the kernel right now, as the kernel tells it
// (/proc/self/task/*/syscall): a call on a file or folder names the volume it waits
// for, through its descriptor or its path. Quitting asks it whether what still holds
// the process waits on a volume that may not answer, or does local work that ends by
// itself.
namespace BlockedCalls {

enum class Verdict {
    // No thread is in a call on a file: what holds the process waits for something
    // else (a lock, a child process, an event).
    nothingOfFiles,
    // A thread runs, or is in a call on a file on a volume that answers.
    localWork,
    // A thread is in a call on a file on a volume that may not answer.
    volumeWait,
};

// Says whether a path lies on a volume that may not answer; must ask no such volume
// anything. The program installs the one that knows its volumes; by default the mount
// table decides by the path as written (MountTable::mayHang).
void setMayHang(std::function<bool(const QString& path)> mayHang);

// Looks at every thread of the process but the calling one and those in skipped (their
// ids, as gettid() gives them): one in a call on a volume that may not answer decides,
// then one that does local work.
Verdict look(const std::set<pid_t>& skipped);

} // namespace BlockedCalls
