/*
 * Both functions read one static module object, built on first use, so table and failure text
 * always belong to the same object.
 */
#include "platform/VideoLibrary.h"

#include "platform/PlatformModule.h"

namespace {

const PlatformModule::Module<VideoLibrary>& loaded()
{
    static const PlatformModule::Module<VideoLibrary> once(
        ORVALIS_VIDEO_MODULE_FILE, "orvalis_video_library", ORVALIS_VIDEO_MODULE_PATH);
    return once;
}

} // namespace

const VideoLibrary* VideoLibrary::get()
{
    return loaded().table();
}

QString VideoLibrary::failure()
{
    return loaded().failure();
}
