#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

// Runs an outside program to its end and collects what it prints. The program is
// started by its path with the arguments as separate values (no shell, so nothing in
// them is interpreted; program and arguments through the path codec, Paths::encode),
// standard input from /dev/null, both output streams read at
// the same time so that neither can fill up and stall it. It runs in a process group
// of its own: a program that outlives its time limit, or is still running when the
// program quits, is ended together with whatever it started (SIGTERM, then SIGKILL
// after a short grace). Blocks: call from a worker thread.
namespace ChildProcess {

struct Outcome {
    enum class Ending {
        exited,    // ended by itself with exitCode
        signalled, // killed by a signal nobody here sent
        timeLimit, // ended here after the time limit
        quitting,  // ended here because the program quits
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

// The outcome of the run, or the system's error when the program cannot be started
// (a missing file, no permission to run it …).
Expected<Outcome> run(const QString& program, const QStringList& arguments, std::chrono::milliseconds limit);

} // namespace ChildProcess
