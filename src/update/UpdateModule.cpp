// The entry of the module that carries the updater's use of Qt Network, libarchive and
// OpenSSL's signatures (see UpdateLibrary.h). Everything else in the module is hidden:
// its functions of the same names as the forwarders in the program are its own.
#include "update/NetworkWeb.h"
#include "update/UpdateLibrary.h"

extern "C" __attribute__((visibility("default"))) const void* orvalis_update_library()
{
    static const UpdateLibrary table = [] {
        UpdateLibrary t;
        t.write = &UpdateArchive::write;
        t.entries = &UpdateArchive::entries;
        t.pack = &UpdateArchive::pack;
        t.unpack = &UpdateArchive::unpack;
        t.describe = &SignedList::describe;
        t.makeKeys = &SignedList::makeKeys;
        t.sign = &SignedList::sign;
        t.verify = &SignedList::verify;
        t.web = &NetworkWeb::make;
        return t;
    }();
    return &table;
}
