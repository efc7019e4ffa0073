#pragma once

#include "platform/Expected.h"

#include <QString>
#include <QStringList>

// Installed applications, found by the id of their desktop entry
// ("org.example.Viewer.desktop") in the XDG applications folders, and started from
// the entry's Exec line: the program and its arguments as a list, never through a
// shell, without files (the entry's file placeholders are left out).
namespace DesktopApps {

// The path of the installed entry with that id; empty when none is installed, when
// the entry is hidden, is no application, or names a TryExec program that is missing.
QString find(const QString& desktopId);

// The program and arguments of an entry's Exec value after the quoting rules of
// desktop entries, with the field codes (%f, %U, %i …) dropped and "%%" read as "%";
// empty when the value is empty or its quotes do not close.
QStringList execArguments(const QString& exec);

// Starts the application of the entry at that path, detached. False when the entry
// cannot be read, has no usable Exec line, or the program cannot be started.
bool launch(const QString& entryPath);
// The same, with the German reason when the program does not start.
Expected<void> start(const QString& entryPath);

} // namespace DesktopApps
