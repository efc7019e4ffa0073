#pragma once

#include "platform/Expected.h"

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// Starts other programs with their arguments and working folder as the exact bytes of
// the name codec (Paths::encode); QProcess would write an undecodable byte of a file
// name as U+FFFD and so hand the program another file. No shell is involved: each
// argument is one argument, whatever it holds. A program named without a "/" is
// looked up in PATH.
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

// Runs the program and waits for it to end. Fails with the errno that kept it from
// starting (ENOENT for a missing program, a missing working folder included).
Expected<Outcome> run(const QString& program, const QStringList& arguments, const QString& workingFolder = {},
                      Output output = Output::discard);

// Starts the program on its own: it is not waited for, outlives this process and
// leaves no zombie behind. Fails as run() does when it cannot be started.
Expected<void> detached(const QString& program, const QStringList& arguments, const QString& workingFolder = {});

// Starts the program with its output where this process writes and hands its end to
// ended(outcome) on the context's thread, only while the context lives; nothing waits
// in between (the context thread's event loop watches the program). A program that is
// still running when this process ends keeps running. Fails as run() does when it
// cannot be started.
// The object name of a running watch (a child of the application object).
inline constexpr char kWatchName[] = "Spawn::watched";
Expected<void> watched(const QString& program, const QStringList& arguments, const QObject* context,
                       std::function<void(Outcome)> ended);

} // namespace Spawn
