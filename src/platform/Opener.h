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

// Shows an item selected in a file window. The browser window installs its handler
// (a new tab with the item selected); until one is installed, the folder that holds
// the item is opened with the desktop's default application.
void reveal(const QString& path);
Handler setRevealHandler(Handler handler);

// Starts the installed application whose desktop entry has this id ("org.example.App"
// or "org.example.App.desktop"). False when none is installed or it cannot be started.
bool launchApplication(const QString& desktopId);

} // namespace Opener
