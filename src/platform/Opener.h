#pragma once

#include <QString>

#include <functional>

class QObject;

// Opens a file with the user's default application (the desktop's xdg-open). When
// that fails at once (no application for the type, the file gone, the application
// refusing it), the caller learns the German reason; an application that has been
// running a while and then ends with an error is none of the opener's business.
// Tests replace the handler so that nothing is launched.
namespace Opener {

using Handler = std::function<void(const QString& path)>;
using Failure = std::function<void(const QString& reason)>;

// failed is called on the main thread, only while context lives, and never on success.
void open(const QString& path, const QObject* context = nullptr, Failure failed = {});

// The German reason for an exit status of xdg-open.
QString failureReason(int exitCode);
// The German message of a failed open: "„Übersicht.csv“ konnte nicht geöffnet werden: "
// and the reason; name is the item's name as the user sees it.
QString failureText(const QString& name, const QString& reason);

// Replaces the handler and returns the previous one; an empty handler restores the
// desktop's default. Main thread only.
Handler setHandler(Handler handler);

// Shows an item selected in a file window. The browser window installs its handler
// (a new tab with the item selected); until one is installed, the folder that holds
// the item is opened with the desktop's default application.
void reveal(const QString& path);
Handler setRevealHandler(Handler handler);

// Shows a folder of the program's own (a recipe or receipt folder) to the user. The
// application installs its handler (the folder in a new tab of its window); until one
// is installed, the desktop opens the folder.
void showFolder(const QString& folder);
Handler setFolderHandler(Handler handler);

// Starts the installed application whose desktop entry has this id ("org.example.App"
// or "org.example.App.desktop"). False when none is installed or it cannot be started.
bool launchApplication(const QString& desktopId);

} // namespace Opener
