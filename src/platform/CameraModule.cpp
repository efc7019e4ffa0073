// The entry of the module that reaches cameras through libgphoto2 (see CameraLibrary.h).
// Everything else in the module is hidden: its functions of the same names as the
// forwarders in the program are its own.
#include "platform/CameraLibrary.h"

#include <dlfcn.h>

extern "C" __attribute__((visibility("default"))) const void* orvalis_camera_library()
{
    // libgphoto2 opens every camera driver to learn what it supports and closes it again,
    // at each look for cameras. One driver needs libgd, which brings libheif and the AV1
    // and HEVC decoders (about forty libraries): kept loaded here, they load once with
    // the module instead of at every look, and what they set up when loaded is not lost
    // when they are unloaded. Without libgd nothing is kept.
    static void* const kept = ::dlopen("libgd.so.3", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    Q_UNUSED(kept);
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
