#pragma once

#include <chrono>
#include <optional>

// The program-wide "we are quitting" flag. Long walks and scans on worker threads
// check it between entries and end early once it is set, so that quitting never
// waits for a walk of a big folder tree to finish; work that waited on a volume checks
// it before it changes anything, so that nothing the user left by quitting is done.
namespace Shutdown {

// Sets the flag; it stays set for the rest of the process. The first call notes when.
void request();

bool requested();

// When the flag was set; none before.
std::optional<std::chrono::steady_clock::time_point> requestedAt();

// Sets the flag when the application's event loop ends (QCoreApplication::aboutToQuit)
// or, at the latest, when the application object is destroyed.
// Safe to call from any thread and any number of times; does nothing without an
// application object.
void followApplication();

} // namespace Shutdown
