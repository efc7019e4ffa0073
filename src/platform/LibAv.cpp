/*
 * Opens the FFmpeg libraries at run time and fills one table of function pointers from them, all
 * or nothing: get returns null if a library does not open or a function is not found.
 */
#include "platform/LibAv.h"

#include <libavutil/macros.h>
#include <libswscale/version.h>

#include <dlfcn.h>

#include <iterator>

namespace {

// The libraries by the names of the versions the program was built with.
constexpr const char* kLibAvLibraries[] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
};

void* libAvFunction(void* const (&handles)[std::size(kLibAvLibraries)], const char* name)
{
    for (void* handle : handles) {
        // Handles are searched in array order and the first match wins, so the function list need
        // not say which library holds what.
        if (void* function = ::dlsym(handle, name))
            return function;
    }
    return nullptr;
}

const LibAv* loadLibAv()
{
    void* handles[std::size(kLibAvLibraries)] = {};
    for (size_t i = 0; i < std::size(kLibAvLibraries); ++i) {
        // Kept loaded for the rest of the run.
        handles[i] = ::dlopen(kLibAvLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i])
            return nullptr;
    }
    static LibAv functions;
    bool complete = true;
// decltype takes each pointer's type from the FFmpeg headers without needing the symbol at link
// time.
#define ORVALIS_LIBAV_LOAD(name)                                                                                       \
    functions.name = reinterpret_cast<decltype(&::name)>(libAvFunction(handles, #name));                                       \
    complete = complete && functions.name;
    ORVALIS_LIBAV_FUNCTIONS(ORVALIS_LIBAV_LOAD)
#undef ORVALIS_LIBAV_LOAD
    return complete ? &functions : nullptr;
}

} // namespace

const LibAv* LibAv::get()
{
    // Loading runs once, even when first calls race, and a failure is kept for the rest of the run
    // too.
    static const LibAv* const loaded = loadLibAv();
    return loaded;
}
