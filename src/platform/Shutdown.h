#pragma once

// The program-wide "we are quitting" flag. Long walks and scans on worker threads
// check it between entries and end early once it is set, so that quitting never
// waits for a walk of a big folder tree to finish.
namespace Shutdown {

// Sets the flag; it stays set for the rest of the process.
void request();

bool requested();

// Sets the flag when the application's event loop ends (QCoreApplication::aboutToQuit)
// or, at the latest, when the application object is destroyed.
// Safe to call from any thread and any number of times; does nothing without an
// application object.
void followApplication();

} // namespace Shutdown
