#include "mail/MailGMime.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

namespace MailGMime {

namespace {

const GMime* openGMime()
{
    void* const library = ::dlopen(ORVALIS_GMIME_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    auto api = std::make_unique<GMime>();
    bool complete = true;
#define ORVALIS_GMIME_RESOLVE(name)                                                                                    \
    api->name = reinterpret_cast<decltype(api->name)>(::dlsym(library, #name));                                       \
    complete = complete && api->name;
    ORVALIS_GMIME_FUNCTIONS(ORVALIS_GMIME_RESOLVE)
#undef ORVALIS_GMIME_RESOLVE
    if (!complete)
        return nullptr;
    api->g_mime_init();
    return api.release(); // kept for the rest of the run, as the library is
}

} // namespace

const GMime& gmime()
{
    // Opened once, by the first call; calls from other threads meanwhile wait for it.
    static const GMime* const api = openGMime();
    if (!api) {
        static constexpr char text[] = "orvalis-mail: GMime (" ORVALIS_GMIME_LIBRARY ") lässt sich nicht laden.\n";
        (void)!::write(STDERR_FILENO, text, sizeof text - 1);
        std::_Exit(127);
    }
    return *api;
}

} // namespace MailGMime
