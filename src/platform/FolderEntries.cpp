#include "platform/FolderEntries.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace FolderEntries {

namespace {

// A folder of 100,000 entries is read in a handful of calls; small folders in one.
constexpr std::size_t kBufferBytes = 256 * 1024;

char* threadBuffer()
{
    // One buffer per thread, kept for the thread's life: walks read thousands of folders.
    thread_local std::unique_ptr<char[]> buffer;
    if (!buffer)
        buffer.reset(new char[kBufferBytes]); // new aligns for any entry record
    return buffer.get();
}

} // namespace

bool read(int folderFd, Take take, void* context)
{
    char* buffer = threadBuffer();
    for (;;) {
        const long got = ::syscall(SYS_getdents64, folderFd, buffer, kBufferBytes);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        for (long offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            take(context, name, std::strlen(name), entry->d_type);
        }
    }
}

} // namespace FolderEntries
