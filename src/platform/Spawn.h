#pragma once

#include "platform/Expected.h"

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>

class QObject;

// Starts other programs with their arguments and working folder as the exact bytes of
// the name codec (Paths::encode); QProcess would write an undecodable byte of a file
// name as U+FFFD and so hand the program another file. No shell is involved: each
// argument is one argument, whatever it holds. A program named without a "/" is
// looked up in PATH.
//
// A program that works for the program (zip, the mail helper, whatever a worker waits
// for) ends with it, however it ends, a kill included: start() and run(). A program
// the user opens (a file's application, a terminal, a sharing service) outlives it:
// detached() and watched().
namespace Spawn {

struct Outcome {
    int exitCode = 0;
    // Ended by a signal instead of exiting; exitCode is then the signal number.
    bool crashed = false;
};

enum class Output {
    inherit, // the program writes where this process writes
    discard, // standard input, output and error are /dev/null
};

// What a started program's standard stream is: one of this process's descriptors, or
// one of these.
inline constexpr int kNullDevice = -1; // /dev/null
inline constexpr int kInherited = -2;  // where this process's own stream is

// How start() sets up the program beside its arguments.
struct Setup {
    // The folder it runs in; this process's own when empty.
    QString workingFolder;
    // Its standard input, output and error.
    int input = kNullDevice;
    int output = kNullDevice;
    int error = kNullDevice;
    // Its environment as "NAME=value" entries; this process's own when empty.
    QByteArrayList environment;
};

// Starts the program as a child that ends with this process however this process
// ends: the kernel kills it (SIGKILL) once the process is gone, after a kill too. It
// runs in a process group of its own, so that ending the group (kill(-pid, …)) reaches
// what it started, with its signals as a fresh program has them. Returns once it runs
// the program, with its process id; the caller waits for it (waitpid). Fails with the
// errno that kept it from starting (ENOENT for a missing program or working folder).
Expected<pid_t> start(const QString& program, const QStringList& arguments, const Setup& setup);

// Runs the program and waits for it to end (it ends with this process, as start()
// says). Fails as start() does.
Expected<Outcome> run(const QString& program, const QStringList& arguments, const QString& workingFolder = {},
                      Output output = Output::discard);

// Starts the program on its own: it is not waited for, outlives this process and
// leaves no zombie behind. Fails as run() does when it cannot be started.
Expected<void> detached(const QString& program, const QStringList& arguments, const QString& workingFolder = {});

// Starts the program with its output where this process writes and hands its end to
// ended(outcome) on the context's thread, only while the context lives; nothing waits
// in between (the context thread's event loop watches the program). A program that is
// still running when this process ends keeps running (xdg-open may be the application
// it opens). Fails as run() does when it cannot be started.
// The object name of a running watch (a child of the application object).
inline constexpr char kWatchName[] = "Spawn::watched";
Expected<void> watched(const QString& program, const QStringList& arguments, const QObject* context,
                       std::function<void(Outcome)> ended);

} // namespace Spawn
