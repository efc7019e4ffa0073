#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// Runs an outside program to its end and collects what it prints. The program is
// started by its path with the arguments as separate values (no shell, so nothing in
// them is interpreted; program and arguments through the path codec, Paths::encode),
// standard input from /dev/null, both output streams read at
// the same time so that neither can fill up and stall it. It runs in a process group
// of its own: a program that outlives its time limit, or is still running when the
// program quits, or is stopped by its caller, is ended together with whatever it
// started (SIGTERM, then SIGKILL after a short grace). When this process ends without
// ending it (a kill), the kernel kills it (Spawn::start). Blocks: call from a worker
// thread.
namespace ChildProcess {

struct Outcome {
    enum class Ending {
        exited,    // ended by itself with exitCode
        signalled, // killed by a signal nobody here sent
        timeLimit, // ended here after the time limit
        quitting,  // ended here because the program quits
        stopped,   // ended here because the caller's stop said so
    };
    Ending ending = Ending::exited;
    int exitCode = 0;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Appends what a child's pipe holds now to into (one read, retried when interrupted);
// false at the end of the stream or on an error, which ends it just the same. A
// non-blocking pipe with nothing in it yet stays open.
bool readAvailable(int fd, QByteArray& into);

// How long a program may take to end after SIGTERM before it is killed.
inline constexpr std::chrono::milliseconds terminationGrace{2000};

// What a run may be given beside the program and its arguments.
struct Options {
    // The folder the program runs in; this process's own when empty.
    QString workingFolder;
    // How long it may run; as long as it takes without one.
    std::optional<std::chrono::milliseconds> limit;
    // Asked a few times a second while the program runs (on the running thread); once
    // it says so, the program is ended as at the time limit. A program that has ended
    // by itself meanwhile keeps its own outcome.
    std::function<bool()> stop;
};

// The outcome of the run, or the system's error when the program cannot be started
// (a missing file or working folder, no permission to run it …).
Expected<Outcome> run(const QString& program, const QStringList& arguments, const Options& options);
inline Expected<Outcome> run(const QString& program, const QStringList& arguments, std::chrono::milliseconds limit)
{
    return run(program, arguments, Options{{}, limit, {}});
}

} // namespace ChildProcess
