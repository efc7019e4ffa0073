// The entry of the module that reaches cameras through libgphoto2 (see CameraLibrary.h).
// Everything else in the module is hidden: its functions of the same names as the
// forwarders in the program are its own.
#include "platform/CameraLibrary.h"

extern "C" __attribute__((visibility("default"))) const void* orvalis_camera_library()
{
    static const CameraLibrary table = [] {
        CameraLibrary t;
        t.detect = &CameraPorts::detect;
        t.addDirectory = &CameraPorts::addDirectory;
        t.clearDirectories = &CameraPorts::clearDirectories;
        t.connect = &CameraPorts::connect;
        return t;
    }();
    return &table;
}
