#pragma once

#include "platform/CameraDevice.h"

#include <cstddef>

// Cameras and phones are reached through libgphoto2 in a module of its own, loaded the
// first time the program looks for a camera while one may be connected (UsbCameras), or
// a directory camera is added. CameraPorts forwards to it; this is the module's table of
// its functions.
struct CameraLibrary {
    size_t size = sizeof(CameraLibrary);

    QList<CameraPort> (*detect)();
    void (*addDirectory)(const QString& path, const QString& name);
    void (*clearDirectories)();
    std::unique_ptr<CameraDevice> (*connect)(const CameraPort& port);

    // The module's table, loaded on the first call from any thread; null when the module
    // or libgphoto2 is missing, and then failure() says so in German.
    static const CameraLibrary* get();
    static QString failure();
};
