#pragma once

#include <functional>

class QObject;

// The signals that ask a program to end (SIGTERM at logout and shutdown, SIGINT from
// Ctrl+C in a terminal, SIGHUP when the terminal goes) stop it the way the user would,
// instead of ending the process on the spot in the middle of its writes: each one calls
// stop on the context's thread, through its event loop, for as long as the context lives.
// The handlers stay installed for the rest of the process.
namespace QuitSignals {

void follow(QObject* context, std::function<void()> stop);

} // namespace QuitSignals
