#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <sys/types.h>

// What the threads of this process do in the kernel right now, as the kernel tells it
// (/proc/self/task/*/syscall): where a thread waits is read from the call it is in and
// the kernel's interface of that call, never from a list of calls someone foresaw.
// Every descriptor the call names leads to its file (/proc/…/fd), every path it takes
// is taken as the kernel takes it (against its folder descriptor), and a thread in a
// fault of its memory waits on the files mapped there (/proc/…/maps). Quitting asks it
// whether what still holds the process waits on a volume that may not answer, or does
// local work that ends by itself.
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
    // The files or folders it waits on, each once: those the call it is in names
    // through its descriptors and paths (both ends of a copy or a rename), and the files
    // mapped where its arguments point; in a fault outside any call, the files it has
    // mapped on volumes that may not answer. None while it runs, or waits for something
    // else (a lock, a pipe, a socket, a terminal, a child, an event).
    std::vector<QString> subjects;
    // The call it is in as the kernel tells it: its number, arguments and where it was
    // made from ("-1" and where it was for a fault outside any call); empty while it
    // runs. The same at two looks, and the processor time barely grown, the thread is
    // still in that one call.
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
