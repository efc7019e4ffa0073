#pragma once

#include <QString>

#include <functional>

// Opens a file with the user's default application (the desktop's xdg-open). The
// result is not looked at: a file that no application takes is simply not opened.
// Tests replace the handler so that nothing is launched.
namespace Opener {

using Handler = std::function<void(const QString& path)>;

void open(const QString& path);

// Replaces the handler and returns the previous one; an empty handler restores the
// desktop's default. Main thread only.
Handler setHandler(Handler handler);

} // namespace Opener
