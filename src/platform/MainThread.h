#pragma once

#include <functional>

// Hands work from a background thread back to the main thread. The work runs in the
// main event loop, after everything already queued there; it is dropped when the
// application object is gone. Objects the work refers to must be checked there
// (hold them as QPointer), because they may have been released in the meantime.
namespace MainThread {

void post(std::function<void()> work);

} // namespace MainThread
