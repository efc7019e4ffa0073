#pragma once

#include <QStringList>

// The desktop's own properties window for files, offered by the file manager that
// owns "org.freedesktop.FileManager1" on the session bus. This program registers no
// such service; the window exists only while another program provides it.
namespace DesktopProperties {

// True while some program owns the service name on the session bus.
bool isAvailable();

// Asks that program to show its properties window for the items; false when no
// program owns the name or the call could not be sent.
bool show(const QStringList& paths);

} // namespace DesktopProperties
