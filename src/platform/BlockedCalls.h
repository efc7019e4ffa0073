#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <vector>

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

// Where one thread waits now.
struct ThreadWait {
    // It runs in user space: it makes progress.
    bool running = false;
    // The files or folders of the call it is in (both ends of a copy or a rename);
    // none while it runs, or waits for something else (a lock, a pipe, a child, an event).
    std::vector<QString> subjects;
    // The call it is in as the kernel tells it: its number, arguments and where it was
    // made from; empty while it runs. The same at two looks, and the processor time
    // barely grown, the thread is still in that one call.
    QByteArray call;
    // The processor time it has had so far, in nanoseconds.
    quint64 runTime = 0;
};

// The threads of a process; 0 is this process. Another process can be read where the
// kernel lets this one trace it (its own children).
std::vector<pid_t> threadsOf(pid_t process);

// Where a thread of a process waits; none when it is gone or cannot be read.
std::optional<ThreadWait> waitOf(pid_t process, pid_t thread);

// Says whether a path lies on a volume that may not answer; must ask no such volume
// anything. The program installs the one that knows its volumes; by default the mount
// table decides by the path as written (MountTable::mayHang).
void setMayHang(std::function<bool(const QString& path)> mayHang);

// Looks at every thread of the process but the calling one and those in skipped (their
// ids, as gettid() gives them): one in a call on a volume that may not answer decides,
// then one that does local work.
Verdict look(const std::set<pid_t>& skipped);

} // namespace BlockedCalls
